#include "map/maptext.h"

#include "support/strbuf.h"

#include <cstring>

namespace MapText {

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

void CopyLines(MapApi* from, MapApi* to, bool swap)
{
    for (int i = 0; i < from->Count(); ++i) {
        const StrPtr* l = from->GetLeft(i);
        const StrPtr* r = from->GetRight(i);
        to->Insert(swap ? *r : *l, swap ? *l : *r, from->GetType(i));
    }
}

} // namespace MapText
