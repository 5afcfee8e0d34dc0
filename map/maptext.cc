/*
 * Turns mapping lines into text and back, keeping no state between calls. On the way out, markers
 * and quotes are appended to a buffer; on the way in, quotes are dropped, a leading marker becomes
 * the type and the pair is inserted into a MapApi. InsertLine takes both sides in one string,
 * InsertSides takes them separately.
 */
#include "map/maptext.h"

#include "support/strbuf.h"

#include <cstring>

namespace MapText {

// Leaves t untouched when c is no marker, so callers set it to MapInclude first.
bool MarkerType(char c, MapType* t)
{
    switch (c) {
    case '-':
        *t = MapExclude;
        return true;
    case '+':
        *t = MapOverlay;
        return true;
    case '&':
        *t = MapOneToMany;
        return true;
    default:
        return false;
    }
}

const char* Marker(MapType t)
{
    // Indexed by the MapType value, so the strings must follow the order of the enum.
    static const char* const markers[] = { "", "-", "+", "&" };
    return t >= MapInclude && t <= MapOneToMany ? markers[t] : "";
}

bool HasBlank(const StrPtr* s) { return memchr(s->Text(), ' ', s->Length()) != nullptr; }

void AppendSide(StrBuf& out, const char* marker, const StrPtr* side)
{
    bool quote = HasBlank(side);
    if (quote)
        out.Append("\"");
    out.Append(marker);
    out.Append(side);
    if (quote)
        out.Append("\"");
}

void AppendLine(StrBuf& out, MapType t, const StrPtr* left, const StrPtr* right)
{
    // A blank on either side quotes both: excluding a b with c gives "-a b" "c".
    bool quote = HasBlank(left) || HasBlank(right);
    if (quote)
        out.Append("\"");
    out.Append(Marker(t));
    out.Append(left);
    out.Append(quote ? "\" \"" : " ");
    out.Append(right);
    if (quote)
        out.Append("\"");
}

// The first unquoted blank switches to rhs, and later ones are dropped. The input must not refer
// to either buffer, as both are cleared first.
void SplitLine(const StrPtr& in, StrBuf& lhs, StrBuf& rhs)
{
    lhs.Clear();
    rhs.Clear();
    StrBuf* half = &lhs;
    bool quoted = false;
    for (unsigned i = 0; i < in.Length(); ++i) {
        char c = in.Text()[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == ' ' && !quoted)
            half = &rhs;
        else
            half->Extend(c);
    }
    lhs.Terminate();
    rhs.Terminate();
}

void InsertLine(MapApi* map, const StrPtr& line)
{
    StrBuf lhs, rhs;
    SplitLine(line, lhs, rhs);
    MapType t = MapInclude;
    StrRef left(lhs);
    if (left.Length() && MarkerType(left.Text()[0], &t))
        left.Set(left.Text() + 1, left.Length() - 1);
    // With no second half the line maps to itself, without the marker: -//a/b inserts //a/b on
    // both sides as MapExclude.
    map->Insert(left, rhs.Length() ? static_cast<const StrPtr&>(rhs) : left, t);
}

bool ReadSide(const StrPtr& in, StrBuf& out, MapType* t)
{
    bool quoted = false, marked = false;
    unsigned taken = 0;
    out.Clear();
    for (unsigned i = 0; i < in.Length(); ++i) {
        char c = in.Text()[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!taken && !quoted && (c == ' ' || c == '\t'))
            continue;
        // Quotes are not counted in taken, so the marker may stand on either side of the opening
        // quote. Only the first counted character qualifies: --a leaves -a.
        if (!taken++ && MarkerType(c, t)) {
            marked = true;
            continue;
        }
        out.Extend(c);
    }
    out.Terminate();
    return marked;
}

void InsertSides(MapApi* map, const StrPtr& left, const StrPtr& right)
{
    StrBuf l, r;
    MapType t = MapInclude;
    ReadSide(left, l, &t);
    // Both calls share t, so if each side has a marker, the right one wins.
    ReadSide(right, r, &t);
    map->Insert(l, r, t);
}

void CopyLines(MapApi* from, MapApi* to, bool swap)
{
    // The count is read again on each pass, so the two maps must be different objects.
    for (int i = 0; i < from->Count(); ++i) {
        const StrPtr* l = from->GetLeft(i);
        const StrPtr* r = from->GetRight(i);
        to->Insert(swap ? *r : *l, swap ? *l : *r, from->GetType(i));
    }
}

} // namespace MapText
