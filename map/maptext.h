// Mapping lines as the scripting layers write them: a one-character type
// marker in front of the left side, and a side in double quotes when it
// holds a blank.
#pragma once

#include "support/mapapi.h"

class StrBuf;
class StrPtr;

namespace MapText {

// The type a marker character stands for; false (t untouched) for any
// other character.
bool MarkerType(char c, MapType* t);
// "", "-", "+" or "&".
const char* Marker(MapType t);
bool HasBlank(const StrPtr* s);
// The marker and the side, both in double quotes when the side holds a
// blank.
void AppendSide(StrBuf& out, const char* marker, const StrPtr* side);
// The whole line: marker, left, blank, right; both sides quoted when either
// holds a blank.
void AppendLine(StrBuf& out, MapType t, const StrPtr* left, const StrPtr* right);
// The two sides of one text, split at the first blank outside double
// quotes (the quotes dropped, blanks between the sides dropped); rhs stays
// empty for a one-path text.
void SplitLine(const StrPtr& in, StrBuf& lhs, StrBuf& rhs);
// One text as a line: a marker in front of the left side sets the type;
// a one-path text maps the path (without its marker) to itself.
void InsertLine(MapApi* map, const StrPtr& line);
// One side given on its own: leading blanks outside quotes dropped, the
// quotes dropped; a marker in front sets t (true then). A marker counts as
// taken, so a blank or marker after it belongs to the path.
bool ReadSide(const StrPtr& in, StrBuf& out, MapType* t);
// Two sides as a line; a marker on the right wins over one on the left.
void InsertSides(MapApi* map, const StrPtr& left, const StrPtr& right);
// Every line of `from`, in order and with its type, inserted into `to`,
// the sides swapped when asked.
void CopyLines(MapApi* from, MapApi* to, bool swap);

} // namespace MapText
