/*
 * Takes mapping lines apart and builds new ones. The readers get the left side through LeftPath,
 * which skips what Markers counts, and then cut a depot, a stream or a relative path out of it.
 * CloneLine works the other way: it checks a depot path with InvalidChars and TooWide, picks a
 * left side for it and joins the two with AppendSide. Searches are bounded by lengths, and nothing
 * is kept between calls.
 */
#include "client/remotespecline.h"

#include <cstring>

#include "msgs/msgclient.h"

namespace {

const char* Find(const char* p, unsigned n, char c)
{
    return static_cast<const char*>(memchr(p, c, n));
}

bool StartsWithDir(const StrPtr& path, const StrPtr& dir)
{
    // An empty dir matches nothing, and neither does a path equal to dir. The length test also
    // keeps the index of the '/' inside the path.
    return dir.Length() && path.Length() > dir.Length() &&
        !memcmp(path.Text(), dir.Text(), dir.Length()) && path.Text()[dir.Length()] == '/';
}

} // namespace

unsigned RemoteSpecLine::Markers(const StrPtr& line)
{
    // One quote at most: a second one closes an empty quoted side.
    bool quote = false;
    unsigned i = 0;
    for (; i < line.Length(); ++i) {
        char c = line.Text()[i];
        if (c == '"' && !quote)
            quote = true;
        else if (c != '+' && c != '-')
            break;
    }
    return i;
}

bool RemoteSpecLine::LeftPath(const StrPtr& line, StrBuf& path)
{
    path.Clear();
    unsigned m = Markers(line);
    const char* p = line.Text() + m;
    unsigned rest = line.Length() - m;
    // A quote among the markers means the side ends at the next quote, not at a space: -"//d/a b"
    // //x has two markers and yields //d/a b.
    if (Find(line.Text(), m, '"')) {
        const char* q = Find(p, rest, '"');
        if (!q || q == p)
            return false;
        path.Set(p, static_cast<unsigned>(q - p));
        return true;
    }
    const char* q = Find(p, rest, ' ');
    path.Set(p, q ? static_cast<unsigned>(q - p) : rest);
    return true;
}

void RemoteSpecLine::GetDepotName(const StrPtr& line, StrBuf& depot)
{
    depot.Clear();
    StrBuf path;
    if (!LeftPath(line, path) || path.Length() < 2 || path[0] != '/' || path[1] != '/')
        return;
    const char* slash = Find(path.Text() + 2, path.Length() - 2, '/');
    if (slash)
        depot.Set(path.Text() + 2, static_cast<unsigned>(slash - path.Text() - 2));
}

void RemoteSpecLine::GetStreamName(StrBuf& out, const StrPtr& line)
{
    out.Clear();
    StrBuf path;
    // The length test keeps the search from offset 2 within the path. "//depot/main/..." gives
    // "//depot/main", while "//depot/main" has no second '/' and gives nothing.
    if (line.Length() <= 4 || !LeftPath(line, path) || path.Length() < 3)
        return;
    const char* end = path.End();
    const char* first = Find(path.Text() + 2, path.Length() - 2, '/');
    if (!first)
        return;
    const char* second = Find(first + 1, static_cast<unsigned>(end - first - 1), '/');
    if (second)
        out.Set(path.Text(), static_cast<unsigned>(second - path.Text()));
}

void RemoteSpecLine::Trim(const StrPtr& stream, const StrPtr& line, StrBuf& share)
{
    share.Clear();
    StrBuf path;
    if (!LeftPath(line, path) || !StartsWithDir(path, stream))
        return;
    // The extra one drops the '/' after the stream: "//s/main/a/..." in "//s/main" leaves "a/...".
    share.Append(path.Text() + stream.Length() + 1, path.Length() - stream.Length() - 1);
}

bool RemoteSpecLine::InStream(const StrPtr& stream, const StrPtr& line)
{
    StrBuf path;
    return LeftPath(line, path) && StartsWithDir(path, stream);
}

int RemoteSpecLine::InvalidChars(const char* text, int n)
{
    for (int i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '@' || c == '%' || c == '*' || c == '#')
            return 1;
        if (c == '.' && i + 2 < n && text[i + 1] == '.' && text[i + 2] == '.')
            return 2;
    }
    return 0;
}

int RemoteSpecLine::TooWide(const StrPtr& path, int levels, int exact)
{
    const char* p = path.Text();
    unsigned n = path.Length();
    if (n < 2 || p[0] != '/' || p[1] != '/' || (n > 2 && p[2] == '/'))
        return 1;
    if (levels <= 0)
        return 0;
    // This is the index of the second leading '/', so the first search starts at the depot name.
    // With two levels, not exact, "//depot/..." finds the '/' at 7 and then no other, so it
    // returns 1; "//depot/main/..." finds 7 and 12 with text after it and returns 0.
    unsigned prev = 1;
    for (int level = 1; level <= levels; ++level) {
        const char* next = Find(p + prev + 1, n - prev - 1, '/');
        bool last = level == levels;
        if (last && exact) {
            // The last level is the name itself: no '/' may follow it.
            return next ? 1 : 0;
        }
        if (!next)
            return 1;
        unsigned at = static_cast<unsigned>(next - p);
        // An empty name short of the last level (//a//b, or //a/ with
        // nothing after it) is no path of that depth.
        if (!last && (at + 1 == n || p[at + 1] == '/'))
            return 1;
        if (last)
            return at + 1 == n ? 1 : 0;
        prev = at;
    }
    return 0;
}

bool RemoteSpecLine::HasLineBreak(const StrPtr& value)
{
    return Find(value.Text(), value.Length(), '\n') || Find(value.Text(), value.Length(), '\r');
}

void RemoteSpecLine::AppendSide(StrBuf& line, const StrPtr& side)
{
    bool quote = Find(side.Text(), side.Length(), ' ') != nullptr;
    if (quote)
        line.Append("\"");
    line.Append(&side);
    if (quote)
        line.Append("\"");
}

const ErrorId* RemoteSpecLine::CloneLine(const StrPtr& path, const StrPtr& stream, StrBuf& line)
{
    line.Clear();
    const char* p = path.Text();
    unsigned n = path.Length();

    // A quote or a line break would end the side or the form field early.
    if (HasLineBreak(path) || Find(p, n, '"') || HasLineBreak(stream) ||
        Find(stream.Text(), stream.Length(), '"'))
        return &MsgClient::ClonePathHasIllegal;

    // This is the first "/..." in the path, so "//a/b/.../c/..." does not count as wild and
    // InvalidChars refuses its dots below.
    const char* dots = static_cast<const char*>(memmem(p, n, "/...", 4));
    bool wild = dots && dots == p + n - 4;
    bool single = false;
    if (TooWide(path, 2, 0)) {
        if (wild)
            return &MsgClient::ClonePathTooWide;
        // What is left must be a single file right under a depot, such as "//depot/readme": a
        // depot name that is not empty and no '/' at the end.
        const char* slash = n > 3 ? Find(p + 2, n - 2, '/') : nullptr;
        if (!slash || slash == p + 2 || p[n - 1] == '/' || p[0] != '/' || p[1] != '/')
            return &MsgClient::ClonePathNoMap;
        single = true;
    }

    // The "/..." that ends a wild path is its only wildcard; a plain path
    // may hold none.
    switch (InvalidChars(p, wild ? static_cast<int>(n) - 4 : static_cast<int>(n))) {
    case 1:
        return &MsgClient::ClonePathHasIllegal;
    case 2:
        return &MsgClient::ClonePathHasWild;
    }

    StrBuf left;
    if (single) {
        left.Set(stream);
        const char* last = p + n;
        // Backs up to the last '/', which is copied along with the name. "//depot/readme" cloned
        // into "//stream/main" gives "//stream/main/readme //depot/readme".
        while (last > p && last[-1] != '/')
            --last;
        left.Append(last - 1, static_cast<unsigned>(p + n - last + 1));
    } else if (wild) {
        left.Set(stream);
        left.Append("/...");
    } else {
        left.Set(path);
    }
    AppendSide(line, left);
    line.Append(" ");
    AppendSide(line, path);
    return nullptr;
}
