/*
 * Text and byte utilities over StrBuf, StrPtr and StrRef: variable expansion, packed integers and
 * strings, word and line splitting, hexadecimal and Base64, escapes, depot paths, name checks and
 * hashing. The editing functions share one pattern: a scan finds the next special byte, the
 * untouched run before it is copied to the output, and the start of the run moves on. The
 * unpacking functions take their data as a reference and move it past what they read, so they must
 * be called in the order of the packing. Character counting and cutting follow the global client
 * character set, and fall back to bytes when none is set.
 */
#include "support/strops.h"

#include <climits>
#include <cstring>
#include <memory>

#include "i18n/charset.h"
#include "i18n/charstep.h"
#include "i18n/globalcharset.h"
#include "i18n/utf8valid.h"
#include "msgs/msgdm.h"
#include "msgs/msgdm2.h"
#include "support/bytes.h"
#include "support/error.h"
#include "support/regmatch.h"
#include "support/strdict.h"
#include "support/z9debug.h"
#include "support/z9tunable.h"
#include "sys/errorlog.h"

namespace {

// First c in [p, end), or null.
const char* Find(const char* p, const char* end, char c)
{
    // Callers search from one past their last hit, which may be end itself. The test also keeps a
    // start beyond end from becoming a huge size_t.
    if (p >= end)
        return nullptr;
    return static_cast<const char*>(memchr(p, c, static_cast<size_t>(end - p)));
}

// First pair a, b in [p, end), or null.
const char* Find2(const char* p, const char* end, char a, char b)
{
    // The search resumes one byte after a failed first byte, so overlapping candidates are seen:
    // in "''%" the pair '% is found at the second quote.
    for (const char* q = Find(p, end, a); q; q = Find(q + 1, end, a))
        if (q + 1 < end && q[1] == b)
            return q;
    return nullptr;
}

void Put(StrBuf& o, const char* from, const char* to)
{
    // An empty or reversed range writes nothing. RmUniquote counts on this for "%'%", where the
    // start of the quoted text lies past its end.
    if (to > from)
        o.Append(from, static_cast<unsigned>(to - from));
}

// Names are looked up by their first 63 bytes, NUL-terminated for the
// dictionaries that compare C strings.
StrPtr* Lookup(StrDict& dict, const char* name, const char* end)
{
    char var[64];
    size_t n = static_cast<size_t>(end - name);
    if (n > sizeof(var) - 1)
        n = sizeof(var) - 1;
    memcpy(var, name, n);
    var[n] = 0;
    return dict.GetVar(StrRef(var, static_cast<unsigned>(n)));
}

// The next '%' in [p, end) that does not open quoted text. Each %'...'%
// on the way is copied to o without its quotes (with the text before it),
// p moving past it. Null when no such '%' is left or a quote is not
// closed; p stands after the last text copied.
const char* NextPercent(StrBuf& o, const char*& p, const char* end)
{
    while (p < end) {
        const char* q = Find(p, end, '%');
        if (!q)
            return nullptr;
        if (q + 1 >= end || q[1] != '\'')
            return q;
        // Percent signs inside the quotes are skipped, since the search is for the closing pair.
        // In "a%'b%c'%d%x%" this copies "a" and "b%c", leaves p at "d" and returns the '%' before
        // "x"; copying the "d" is left to the caller.
        const char* s = Find2(q + 2, end, '\'', '%');
        if (!s)
            return nullptr;
        Put(o, p, q);
        Put(o, q + 2, s);
        p = s + 2;
    }
    return nullptr;
}

} // namespace

// Appends buf to o with "%%" as '%' and %name% as its value, or as nothing when it is unset. A
// bracketed form depends on the value: "[pre-%x%-post|none]" gives "pre-5-post" when x is 5, and
// "none" when x is unset or empty.
void StrOps::Expand2(StrBuf& o, const StrPtr& buf, StrDict& dict)
{
    const char* p = buf.Text();
    const char* end = p + buf.Length();

    while (p < end) {
        const char* q = NextPercent(o, p, end);
        if (!q)
            break;
        const char* e = Find(q + 1, end, '%');
        // p still stands before the unfinished text here, so the copy after the loop writes it out
        // unchanged.
        if (!e)
            break;
        if (e == q + 1) {
            Put(o, p, q);
            o.Append("%", 1);
            p = e + 1;
            continue;
        }

        StrPtr* found = Lookup(dict, q + 1, e);
        // Stays empty when the name is not found, so an unset variable and an empty one take the
        // same path below.
        StrRef val;
        if (found)
            val = *found;

        // Only the text between the last copy and this '%' is searched, so a bracket opened before
        // an earlier variable is not matched again.
        const char* open = Find(p, q, '[');
        if (!open) {
            Put(o, p, q);
            Put(o, val.Text(), val.End());
            p = e + 1;
            continue;
        }

        const char* close = Find(e + 1, end, ']');
        // Without a closing bracket nothing from p on has been written yet, and the rest goes out
        // as it stands, '[' included.
        if (!close)
            break;
        const char* bar = Find(e + 1, close, '|');
        Put(o, p, open);
        if (val.Length()) {
            Put(o, open + 1, q);
            Put(o, val.Text(), val.End());
            Put(o, e + 1, bar ? bar : close);
        } else if (bar) {
            Put(o, bar + 1, close);
        }
        // The text from the variable to the bracket has been dealt with as plain text. A second
        // %name% inside the same brackets is therefore not expanded.
        p = close + 1;
    }

    // Whatever could not be parsed is copied as it stands.
    Put(o, p, end);
}

// Strips the quotes from %'text'% and leaves other pairs alone: "a%'b'%c%d%" becomes "abc%d%".
// Since no dictionary is involved, the variables stay in place for a later expansion.
void StrOps::RmUniquote(StrBuf& o, const StrPtr& buf)
{
    const char* p = buf.Text();
    const char* end = p + buf.Length();

    while (p < end) {
        const char* q = Find(p, end, '%');
        if (!q)
            break;
        const char* e = Find(q + 1, end, '%');
        if (!e)
            break;
        // q[1] can be read because e lies beyond q. For "%%" it is the closing '%' itself, and the
        // pair is kept whole.
        if (q[1] == '\'') {
            Put(o, p, q);
            // Without the quote before the closing '%'; "%'%" has none.
            Put(o, q + 2, e - 1);
        } else {
            Put(o, p, e + 1);
        }
        p = e + 1;
    }
    Put(o, p, end);
}

void StrOps::PackInt(StrBuf& o, int v)
{
    unsigned char b[4];
    // Least significant byte first, whatever the host: 258 is packed as 02 01 00 00.
    Bytes::WriteLE32(b, static_cast<uint32_t>(v));
    o.Append(reinterpret_cast<char*>(b), 4);
}

void StrOps::PackIntA(StrBuf& o, int v)
{
    char digits[24];
    const char* s = StrPtr::Itoa(v, digits + sizeof(digits));
    // The NUL is part of the data.
    o.Append(s, static_cast<unsigned>(strlen(s)) + 1);
}

// The length goes first, so s may hold NULs. "abc" becomes 03 00 00 00 followed by the three
// letters.
void StrOps::PackString(StrBuf& o, const StrPtr& s)
{
    PackInt(o, static_cast<int>(s.Length()));
    o.Append(s.Text(), s.Length());
}

// The same layout with a textual length: "abc" becomes '3', a NUL, then the three letters. The NUL
// separates the length from data that may itself begin with a digit.
void StrOps::PackStringA(StrBuf& o, const StrPtr& s)
{
    PackIntA(o, static_cast<int>(s.Length()));
    o.Append(s.Text(), s.Length());
}

int StrOps::UnpackInt(StrRef& o)
{
    // Short input gives 0 and leaves o where it was, so a caller that must tell this from a packed
    // 0 has to look at the length of o.
    if (o.Length() < 4)
        return 0;
    unsigned u = Bytes::ReadLE32(o.UText());
    o.Set(o.Text() + 4, o.Length() - 4);
    return static_cast<int>(u);
}

// Reads what PackIntA wrote: from "-12", a NUL and "x" it returns -12 and leaves o at "x". Empty
// input gives 0. Values outside the int range come back as the nearest limit, so "9999999999"
// gives INT_MAX.
int StrOps::UnpackIntA(StrRef& o)
{
    const unsigned char* p = o.UText();
    const unsigned char* end = o.UEnd();
    bool neg = p < end && *p == '-';
    if (neg)
        ++p;

    // Every byte before the NUL counts as a digit. Clamped well outside
    // the int range at each step, so that nothing overflows.
    const long long limit = 1LL << 40;
    long long v = 0;
    for (; p < end && *p; ++p) {
        // A byte below '0' gives a negative digit, a space for instance -16, which is why v is
        // clamped on both sides.
        v = v * 10 + (*p - '0');
        if (v > limit)
            v = limit;
        if (v < -limit)
            v = -limit;
    }
    // Steps over the NUL. When there is none the digits ran to the end, and o is left empty.
    if (p < end)
        ++p;
    o.Set(reinterpret_cast<const char*>(p), static_cast<unsigned>(end - p));

    if (neg)
        v = -v;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

namespace {

// Takes up to len bytes off the front of o into s.
void TakeString(StrRef& o, int len, StrRef& s)
{
    // The length comes from the packed data. A negative one is taken as 0 and one that is too
    // large is cut to what is left, so the read stays within o.
    unsigned n = len < 0 ? 0 : static_cast<unsigned>(len);
    if (n > o.Length())
        n = o.Length();
    s.Set(o.Text(), n);
    o.Set(o.Text() + n, o.Length() - n);
}

void TakeString(StrRef& o, int len, StrBuf& s)
{
    StrRef v;
    TakeString(o, len, v);
    // s may be the very buffer that o views. When the taken text already starts at its beginning,
    // cutting the length is enough and no bytes are copied onto themselves.
    if (s.Text() == v.Text())
        s.SetLength(v.Length());
    else
        s.Set(v.Text(), v.Length());
}

} // namespace

// In these four the length is unpacked while the arguments are evaluated. As o is passed by
// reference, TakeString then finds it already past the length and at the first byte of the text.
void StrOps::UnpackString(StrRef& o, StrBuf& s) { TakeString(o, UnpackInt(o), s); }
void StrOps::UnpackString(StrRef& o, StrRef& s) { TakeString(o, UnpackInt(o), s); }
void StrOps::UnpackStringA(StrRef& o, StrBuf& s) { TakeString(o, UnpackIntA(o), s); }
void StrOps::UnpackStringA(StrRef& o, StrRef& s) { TakeString(o, UnpackIntA(o), s); }

namespace {

using Bytes::hexLower;
using Bytes::hexUpper;
// The position of a character is its six-bit value, and ByteTables builds the reverse mapping from
// this order.
constexpr char base64Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char defaultWild[] = "@#%*";

struct ByteTables {
    signed char base64[256]; // value of a Base64 character, else -1

    constexpr ByteTables() : base64()
    {
        // All entries start as -1 so that the 64 set next are the only valid ones; value 0 belongs
        // to 'A' and cannot mark a bad character.
        for (int i = 0; i < 256; ++i)
            base64[i] = -1;
        for (int i = 0; i < 64; ++i)
            base64[static_cast<unsigned char>(base64Chars[i])] = static_cast<signed char>(i);
    }
};

constexpr ByteTables tables;

inline int HexVal(unsigned char c) { return Bytes::HexValue(c); }

// Locale-independent: the library's notion of white space and printable
// text is that of the C locale, over ASCII only.
inline bool IsWhite(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool IsPrint(unsigned char c) { return c >= 0x20 && c < 0x7f; }
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool IsAlnum(unsigned char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The end of s read as a C string: its first NUL, or its length.
inline const char* CEnd(const StrPtr& s) { return s.Text() + strnlen(s.Text(), s.Length()); }

// strchr finds the terminator when asked for 0, so without the first test a NUL would count as a
// member of every set.
inline bool InSet(const char* t, unsigned char c) { return c && strchr(t, c); }

// Always two digits, so that PutUnescaped can read the result back: '%' becomes "%25" and a tab
// "%09".
void PutEscape(StrBuf& o, unsigned char c)
{
    char b[3] = { '%', hexUpper[c >> 4], hexUpper[c & 15] };
    o.Append(b, 3);
}

// Copies [p, end) to o with each %XX (two hexadecimal digits) turned into
// its byte; when only is given, for the bytes in it alone. "%%" and the
// byte after it are copied as they stand.
void PutUnescaped(StrBuf& o, const char* p, const char* end, const char* only)
{
    const char* q = p;
    while (q < end) {
        // An escape needs three bytes. A '%' nearer to the end than that stays in the run and is
        // copied as it is.
        if (*q != '%' || end - q < 3) {
            ++q;
            continue;
        }
        // Skipping all three bytes keeps the second '%' from opening an escape of its own: "%%41"
        // stays "%%41" and does not become "%A".
        if (q[1] == '%') {
            q += 3;
            continue;
        }
        int hi = HexVal(static_cast<unsigned char>(q[1]));
        int lo = HexVal(static_cast<unsigned char>(q[2]));
        if (hi < 0 || lo < 0) {
            ++q;
            continue;
        }
        unsigned char c = static_cast<unsigned char>((hi << 4) | lo);
        // Escapes of other bytes stay in the text: with "@#%*" as the set, "%2A%41" becomes
        // "*%41". InSet refuses 0, so "%00" is decoded only when no set is given.
        if (only && !InSet(only, c)) {
            q += 3;
            continue;
        }
        Put(o, p, q);
        o.Append(reinterpret_cast<const char*>(&c), 1);
        p = q = q + 3;
    }
    Put(o, p, end);
}

void PutInt(StrBuf& o, long long v)
{
    char digits[24];
    o.Append(StrPtr::Itoa64(v, digits + sizeof(digits)));
}

// s itself, or a copy of it in keep when it views o's storage.
const StrPtr& Copied(const StrBuf& o, const StrPtr& s, StrBuf& keep)
{
    const char* start = o.Text();
    // A BufSize of 0 means that o owns no storage s could view. The copy below ends at the first
    // NUL, which suits the callers, as they read their inputs as C strings.
    if (!o.BufSize() || s.Text() < start || s.Text() >= start + o.BufSize())
        return s;
    keep.Set(s.Text(), static_cast<unsigned>(CEnd(s) - s.Text()));
    return keep;
}

void SameObjectAbort(const char* what)
{
    Error e;
    e.Set(MsgDm::DevErr) << what;
    AssertLog.Abort(&e);
}

// Splits buf into words ending at an unquoted byte for which sep holds.
template <class Sep> int SplitWords(StrBuf& tmp, const char* buf, char** vec, int maxVec, Sep sep)
{
    // Text that lives in tmp itself would be overwritten as it is read.
    StrBuf keep;
    if (tmp.BufSize() && buf >= tmp.Text() && buf < tmp.Text() + tmp.BufSize()) {
        keep.Set(buf);
        buf = keep.Text();
    }
    // Measured after the possible switch to keep, and before tmp is cleared.
    size_t len = strlen(buf);
    tmp.Clear();
    // Sized once so that the words never move: a word takes no more bytes
    // than it consumed, and its NUL takes the byte of the separator.
    char* out = tmp.Alloc(static_cast<unsigned>(len + 1));
    char* w = out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(buf);
    int count = 0;

    while (count < maxVec) {
        // A run of separators counts as one, so repeated separators yield no empty words. Text
        // left over once maxVec words are found is dropped.
        while (*p && sep(*p))
            ++p;
        if (!*p)
            break;
        // The pointers lead into tmp and hold only as long as tmp is neither changed nor
        // destroyed.
        vec[count++] = w;
        bool quoted = false;
        for (; *p; ++p) {
            if (*p == '"') {
                // A doubled quote is one literal quote, inside quoted text or outside it; a single
                // one switches quoting and is not copied. Thus a "b c" d gives three words, the
                // second being b c. A quote that is never closed runs to the end of the text.
                if (p[1] == '"') {
                    *w++ = '"';
                    ++p;
                } else {
                    quoted = !quoted;
                }
                continue;
            }
            if (!quoted && sep(*p))
                break;
            *w++ = static_cast<char>(*p);
        }
        *w++ = 0;
    }

    // Each word writes at least its NUL, so w still at out means that no word was found.
    if (w == out)
        *out = 0;
    tmp.SetLength(w == out ? 0 : static_cast<unsigned>(w - out - 1));
    return count;
}

} // namespace

// Words and lines.

int StrOps::Words(StrBuf& tmp, const char* buf, char** vec, int maxVec)
{
    return SplitWords(tmp, buf, vec, maxVec, IsWhite);
}

int StrOps::Words(StrBuf& tmp, const char* buf, char** vec, int maxVec, char s)
{
    // The splitter hands over unsigned bytes. Compared with a plain char, a separator of 0x80 or
    // above would not match where char is signed.
    unsigned char sep = static_cast<unsigned char>(s);
    return SplitWords(tmp, buf, vec, maxVec, [sep](unsigned char c) { return c == sep; });
}

// Splits at spaces and tabs like Words, but takes quoted text through a regular expression and
// accepts single quotes as well. The words are stored one after another in tmp, each with its NUL,
// and vec points to them. A failure of the expression gives 0 words and is merged into e when
// there is one.
int StrOps::WordsQ(StrBuf& tmp, StrRef cmd, char** vec, int maxVec, Error* e)
{
    Error re;
    RegMatch words(RegMatch::grep);
    words.compile("\"([^\"]*)\"|'([^']*)'|([^\"' \t]+)", &re);
    if (re.Test()) {
        if (e)
            e->Merge(re);
        return 0;
    }

    // The matcher reads C strings; cmd need not be one.
    StrBuf text(cmd);
    unsigned len = text.Length();
    // cmd was copied to text first, so it may view tmp.
    tmp.Clear();
    char* out = tmp.Alloc(len + 1);
    char* w = out;
    *out = 0;
    if (maxVec <= 0) {
        tmp.SetLength(0);
        return 0;
    }
    // Set before anything is found, so that with 0 words vec[0] is an empty string.
    vec[0] = out;

    int count = 0;
    unsigned pos = 0;
    while (count < maxVec && pos < len) {
        const char* p = text.Text() + pos;
        int m = words.matches(p, &re);
        if (re.Test()) {
            if (e)
                e->Merge(re);
            tmp.SetLength(0);
            return 0;
        }
        if (!m)
            break;
        // Blanks are stepped over one at a time, and the search is repeated from the next byte.
        if (*p == ' ' || *p == '\t') {
            ++pos;
            continue;
        }

        // The match may start past p when a quote is never closed; the
        // word is then what the regular expression found.
        size_t b = words.begin();
        size_t end = words.end();
        const char* ms = p + b;
        size_t mlen = end - b;
        // A bare word cannot contain a quote, so a quote in front means that one of the quoted
        // alternatives matched. The five bytes of "a b" with its quotes become the three of a b,
        // and an empty pair gives an empty word.
        if (mlen >= 2 && (*ms == '"' || *ms == '\'')) {
            ++ms;
            mlen -= 2;
        }
        if (static_cast<size_t>(w - out) + mlen + 1 > len + 1)
            break;
        memcpy(w, ms, mlen);
        w += mlen;
        *w++ = 0;
        // The next slot is filled ahead with the place where a further word would go. Entries from
        // the returned count on are not words.
        if (++count < maxVec)
            vec[count] = w;
        pos += static_cast<unsigned>(end) + 1;
    }

    tmp.SetLength(w == out ? 0 : static_cast<unsigned>(w - out - 1));
    return count;
}

int StrOps::Lines(StrBuf& o, char** vec, int maxVec)
{
    // Works in place: line ends in o are overwritten with NULs and vec points into o, whose length
    // does not change. "a\r\n\nb" gives "a", an empty line and "b". A line end at the very end of
    // the text starts no further line, and text beyond maxVec lines is left as it is.
    char* p = o.Text();
    char* end = const_cast<char*>(CEnd(o));
    int count = 0;

    while (count < maxVec && p < end) {
        vec[count++] = p;
        while (p < end && *p != '\n' && *p != '\r')
            ++p;
        if (p == end)
            break;
        if (*p == '\r') {
            *p++ = 0;
            if (p < end && *p == '\n')
                *p++ = 0;
        } else {
            *p++ = 0;
        }
    }
    return count;
}

// Case and simple edits.

void StrOps::Lower(StrBuf& o)
{
    // Only ASCII letters change. Bytes from 0x80 up are left alone, so UTF-8 sequences stay
    // intact; the same holds for Upper and Caps.
    char* p = o.Text();
    for (unsigned i = 0; i < o.Length(); ++i)
        if (p[i] >= 'A' && p[i] <= 'Z')
            p[i] = static_cast<char>(p[i] - 'A' + 'a');
}

void StrOps::Upper(StrBuf& o)
{
    char* p = o.Text();
    for (unsigned i = 0; i < o.Length(); ++i)
        if (p[i] >= 'a' && p[i] <= 'z')
            p[i] = static_cast<char>(p[i] - 'a' + 'A');
}

void StrOps::Caps(StrBuf& o)
{
    char* p = o.Text();
    if (o.Length() && *p >= 'a' && *p <= 'z')
        *p = static_cast<char>(*p - 'a' + 'A');
}

void StrOps::Indent(StrBuf& o, const StrPtr& buf)
{
    const char* p = buf.Text();
    const char* end = buf.End();
    while (p < end) {
        const char* nl = Find(p, end, '\n');
        // The last line gets a newline even if it had none: "a\nb" becomes "\ta\n\tb\n". Empty
        // input adds nothing.
        const char* stop = nl ? nl : end;
        o.Append("\t", 1);
        Put(o, p, stop);
        o.Append("\n", 1);
        p = nl ? nl + 1 : end;
    }
}

// Overwrites the storage string refers to, so others viewing the same bytes see the change. It
// stops at the first NUL.
void StrOps::Sub(StrPtr& string, char target, char replacement)
{
    char* p = string.Text();
    char* end = p + string.Length();
    for (; p < end && *p; ++p)
        if (*p == target)
            *p = replacement;
}

void StrOps::Replace(StrBuf& o, const StrPtr& i, const StrPtr& s, const StrPtr& r)
{
    if (&o == &i) {
        SameObjectAbort("StrOps::Replace() input and output are the same!");
        return;
    }
    // A view into o's own storage would be overwritten as o is written.
    StrBuf iv, sv, rv;
    const StrPtr& in = Copied(o, i, iv);
    const StrPtr& ss = Copied(o, s, sv);
    const StrPtr& rr = Copied(o, r, rv);
    const char* p = in.Text();
    const char* end = CEnd(in);
    const char* find = ss.Text();
    unsigned n = static_cast<unsigned>(CEnd(ss) - find);
    // Has to come after the three Copied calls, which save any input that views o.
    o.Clear();

    // An empty search text has nothing to replace.
    if (n) {
        for (const char* q = Find(p, end, *find); q; q = Find(q, end, *find)) {
            // Too little text is left for a match here, and so also at any later position.
            if (static_cast<size_t>(end - q) < n)
                break;
            if (memcmp(q, find, n)) {
                ++q;
                continue;
            }
            Put(o, p, q);
            Put(o, rr.Text(), CEnd(rr));
            // The search goes on after the match and does not look at the replacement. Matches do
            // not overlap: replacing "aa" by "b" in "aaa" gives "ba".
            p = q = q + n;
        }
    }
    Put(o, p, end);
}

// Writes each '*' as "...", with a numbered %%n in front when a '.' comes before it: "a.*" becomes
// "a.%%1..." and "a*" becomes "a...".
void StrOps::ReplaceWild(StrBuf& o, const StrPtr& i)
{
    if (&o == &i) {
        SameObjectAbort("StrOps::ReplaceWild() input and output are the same!");
        return;
    }
    StrBuf iv;
    const StrPtr& in = Copied(o, i, iv);
    const char* p = in.Text();
    const char* end = CEnd(in);
    o.Clear();
    int digit = 0;
    for (const char* q = p; q < end; ++q) {
        if (*q != '*')
            continue;
        Put(o, p, q);
        // The first test keeps q[-1] inside the text when it begins with '*'.
        if (q > in.Text() && q[-1] == '.') {
            char pos[3] = { '%', '%', static_cast<char>('1' + digit) };
            o.Append(pos, 3);
            // The number must stay a single digit, so after %%9 the count starts again at 1.
            digit = (digit + 1) % 9;
        }
        o.Append("...", 3);
        p = q + 1;
    }
    Put(o, p, end);
}

void StrOps::StripNewline(StrBuf& o)
{
    unsigned n = o.Length();
    const char* t = o.Text();
    // Takes off one line end at most: "a\n\n" keeps its first newline, and "\r\n" goes as a unit.
    if (n >= 2 && t[n - 2] == '\r' && t[n - 1] == '\n')
        n -= 2;
    else if (n && (t[n - 1] == '\n' || t[n - 1] == '\r'))
        --n;
    if (n == o.Length())
        return;
    o.SetLength(n);
    o.Terminate();
}

void StrOps::LFtoCRLF(const StrBuf* in, StrBuf* out)
{
    // out is cleared before in is read, so converting in place needs a copy of the input.
    if (in == out) {
        StrBuf copy(*in);
        LFtoCRLF(&copy, out);
        return;
    }
    out->Clear();
    const char* p = in->Text();
    const char* end = in->End();
    for (const char* q = Find(p, end, '\n'); q; q = Find(p, end, '\n')) {
        Put(*out, p, q);
        out->Append("\r\n", 2);
        p = q + 1;
    }
    Put(*out, p, end);
}

// Variable expansion.

void StrOps::Expand(StrBuf& o, const StrPtr& buf, StrDict& dict, StrDict* u)
{
    // Unlike Expand2, this one knows neither quoted text nor brackets, and it keeps unknown names.
    const char* p = buf.Text();
    const char* end = CEnd(buf);
    StrBuf name;

    while (p < end) {
        const char* q = Find(p, end, '%');
        if (!q)
            break;
        Put(o, p, q);
        const char* e = Find(q + 1, end, '%');
        // So "50% off" becomes "50 off".
        if (!e) {
            // A lone '%' is dropped.
            p = q + 1;
            break;
        }
        p = e + 1;
        if (e == q + 1) {
            o.Append("%", 1);
            continue;
        }
        name.Set(q + 1, static_cast<unsigned>(e - q - 1));
        if (StrPtr* val = dict.GetVar(name)) {
            o.Append(val->Text(), val->Length());
            continue;
        }
        // The name stays with both percent signs, so a later pass can still expand it. When u is
        // given, it collects such names with an empty value.
        Put(o, q, e + 1);
        if (u)
            u->SetVar(name, StrRef());
    }
    Put(o, p, end);
}

// Adds the index to each variable name: with i = 2, "%x%" becomes "%x2%". NextPercent copies
// quoted text without its quotes on the way, and "%%" becomes '%'.
void StrOps::AddIndex(StrBuf& o, const StrPtr& buf, int i)
{
    const char* p = buf.Text();
    const char* end = CEnd(buf);

    while (p < end) {
        const char* q = NextPercent(o, p, end);
        if (!q)
            break;
        const char* e = Find(q + 1, end, '%');
        if (!e)
            break;
        Put(o, p, q);
        if (e == q + 1) {
            o.Append("%", 1);
        } else {
            Put(o, q, e);
            PutInt(o, i);
            o.Append("%", 1);
        }
        p = e + 1;
    }
    Put(o, p, end);
}

// Hexadecimal, Base64, digests.

namespace {

void ToHex(const unsigned char* octet, unsigned len, StrBuf& hex, const char* digits)
{
    // With no bytes there is nothing to allocate, but hex still has to end in a NUL.
    if (!len) {
        hex.Terminate();
        return;
    }
    Bytes::ToHex(octet, len, hex.Alloc(2 * len), digits);
    hex.Terminate();
}

} // namespace

void StrOps::OtoX(const unsigned char* octet, unsigned len, StrBuf& hex)
{
    ToHex(octet, len, hex, hexUpper);
}

void StrOps::OtoX(const StrPtr& octet, StrBuf& hex)
{
    ToHex(octet.UText(), octet.Length(), hex, hexUpper);
}

void StrOps::OtoXlower(const unsigned char* octet, unsigned len, StrBuf& hex)
{
    ToHex(octet, len, hex, hexLower);
}

void StrOps::OtoXlower(const StrPtr& octet, StrBuf& hex)
{
    ToHex(octet.UText(), octet.Length(), hex, hexLower);
}

char StrOps::OtoXlower(unsigned char nibble) { return hexLower[nibble & 15]; }

void StrOps::XtoO(char* hex, unsigned char* octet, int octetLen)
{
    // Fills all octetLen bytes whatever the length of the text. A character that is not a
    // hexadecimal digit counts as 0.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(hex);
    int i = 0;
    // A NUL ends the digits: nothing past a short text is read.
    for (; i < octetLen && p[0] && p[1]; ++i, p += 2) {
        int hi = HexVal(p[0]);
        int lo = HexVal(p[1]);
        octet[i] = static_cast<unsigned char>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo));
    }
    // A last digit without a partner is the high half of its byte: "abc" read into two bytes gives
    // ab c0.
    if (i < octetLen && p[0]) {
        int hi = HexVal(p[0]);
        octet[i++] = static_cast<unsigned char>((hi < 0 ? 0 : hi) << 4);
    }
    for (; i < octetLen; ++i)
        octet[i] = 0;
}

void StrOps::XtoO(const StrPtr& hex, StrBuf& octet)
{
    // Works by whole pairs, so an odd last digit is dropped here: "abc" gives the one byte ab.
    unsigned n = hex.Length() / 2;
    if (!n) {
        octet.Terminate();
        return;
    }
    const unsigned char* p = hex.UText();
    unsigned char* w = reinterpret_cast<unsigned char*>(octet.Alloc(n));
    for (unsigned i = 0; i < n; ++i, p += 2) {
        int hi = HexVal(p[0]);
        int lo = HexVal(p[1]);
        w[i] = static_cast<unsigned char>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo));
    }
    octet.Terminate();
}

bool StrOps::IsDigest(const StrPtr& s)
{
    if (s.Length() != 32)
        return false;
    for (unsigned i = 0; i < 32; ++i)
        if (Bytes::HexValue(s.UText()[i]) < 0)
            return false;
    return true;
}

bool StrOps::IsSha1(const StrPtr& s)
{
    // Shortened forms are accepted as well, from 6 digits up to the full 40.
    if (s.Length() < 6 || s.Length() > 40)
        return false;
    for (unsigned i = 0; i < s.Length(); ++i)
        if (HexVal(s.UText()[i]) < 0)
            return false;
    return true;
}

// The length without '=' padding: a rest of one byte takes two characters and a rest of two takes
// three. For 5 bytes that is 4 + 3 = 7. OtoBase64 allocates exactly this much, so the two must be
// changed together.
unsigned StrOps::Base64Len(unsigned len)
{
    static const unsigned tail[3] = { 0, 2, 3 };
    return len / 3 * 4 + tail[len % 3];
}

void StrOps::OtoBase64(const unsigned char* octet, unsigned len, StrBuf& buf)
{
    unsigned n = Base64Len(len);
    if (!n) {
        buf.Terminate();
        return;
    }
    char* w = buf.Alloc(n);
    unsigned i = 0;
    for (; i + 3 <= len; i += 3) {
        // Three bytes make 24 bits, written as four groups of six from the top: "Man" becomes
        // "TWFu".
        unsigned v = (octet[i] << 16) | (octet[i + 1] << 8) | octet[i + 2];
        *w++ = base64Chars[v >> 18];
        *w++ = base64Chars[(v >> 12) & 63];
        *w++ = base64Chars[(v >> 6) & 63];
        *w++ = base64Chars[v & 63];
    }
    // The one or two bytes left over are put at the top of the 24 bits, with zeros filling the
    // last character: "M" becomes "TQ".
    if (len - i == 1) {
        unsigned v = octet[i] << 16;
        *w++ = base64Chars[v >> 18];
        *w++ = base64Chars[(v >> 12) & 63];
    } else if (len - i == 2) {
        unsigned v = (octet[i] << 16) | (octet[i + 1] << 8);
        *w++ = base64Chars[v >> 18];
        *w++ = base64Chars[(v >> 12) & 63];
        *w++ = base64Chars[(v >> 6) & 63];
    }
    buf.Terminate();
}

void StrOps::Base64toO(const char* buf, unsigned char* octet, int octLen)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(buf);
    int o = 0;
    while (o < octLen) {
        // Up to four characters, stopping at the end of the text.
        unsigned v = 0;
        int got = 0;
        for (; got < 4 && *p && *p != '='; ++got, ++p) {
            // A character outside the alphabet is neither skipped nor refused; it takes its place
            // as six zero bits.
            int c = tables.base64[*p];
            v = (v << 6) | static_cast<unsigned>(c < 0 ? 0 : c);
        }
        if (!got)
            break;
        // Lines a short group up with a full one, so that its bytes are found at the same shifts.
        // "TQ" is 0x4D0, which moved up by 12 bits has 0x4D, 'M', as its top byte.
        v <<= 6 * (4 - got);
        unsigned char b[3] = { static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v) };
        // A group of n characters carries n - 1 whole bytes.
        for (int k = 0; k < got - 1 && o < octLen; ++k)
            octet[o++] = b[k];
        if (got < 4)
            break;
    }
    // The caller's buffer is filled to its end even when the text is short.
    for (; o < octLen; ++o)
        octet[o] = 0;
}

// Escapes.

void StrOps::WildToStr(const StrPtr& i, StrBuf& o, const char* t)
{
    // Cleared before i is read, so i must not view o. With the default set "a*b" becomes "a%2Ab".
    // '%' is in that set too, which lets StrToWild with the same set restore the text exactly.
    o.Clear();
    const char* p = i.Text();
    const char* end = i.End();
    for (const char* q = p; q < end; ++q) {
        unsigned char c = static_cast<unsigned char>(*q);
        if (!InSet(t, c))
            continue;
        Put(o, p, q);
        PutEscape(o, c);
        p = q + 1;
    }
    Put(o, p, end);
}

void StrOps::WildToStr(const StrPtr& i, StrBuf& o) { WildToStr(i, o, defaultWild); }

void StrOps::StrToWild(const StrPtr& i, StrBuf& o, const char* t)
{
    o.Clear();
    PutUnescaped(o, i.Text(), i.End(), t);
}

void StrOps::StrToWild(const StrPtr& i, StrBuf& o) { StrToWild(i, o, defaultWild); }

void StrOps::WildCompat(const StrPtr& i, StrBuf& o)
{
    o.Clear();
    const char* p = i.Text();
    const char* end = i.End();
    // Looks for "%%" followed by a digit and drops one '%': "a%%1" becomes "a%1". Other pairs are
    // kept.
    for (const char* q = Find2(p, end, '%', '%'); q; q = Find2(q + 1, end, '%', '%')) {
        if (q + 2 >= end || !IsDigit(static_cast<unsigned char>(q[2])))
            continue;
        Put(o, p, q + 1);
        p = q + 2;
        q = q + 2;
    }
    Put(o, p, end);
}

void StrOps::MaskNonPrintable(const StrPtr& i, StrBuf& o)
{
    o.Set(i.Text(), i.Length());
    unsigned char* p = o.UText();
    // One byte replaces one byte, so the length stays the same. Bytes from 0x80 up are kept, since
    // they may belong to multi-byte characters.
    for (unsigned k = 0; k < o.Length(); ++k)
        if (p[k] < 0x80 && !IsPrint(p[k]))
            p[k] = '_';
}

void StrOps::EncodeNonPrintable(const StrPtr& i, StrBuf& o, int maskp, int cmdSafe)
{
    o.Clear();
    const char* p = i.Text();
    const char* end = CEnd(i);
    for (const char* q = p; q < end; ++q) {
        unsigned char c = static_cast<unsigned char>(*q);
        // With cmdSafe everything but ASCII letters and digits is escaped, bytes from 0x80 up
        // included: "a b" becomes "a%20b". Otherwise just the ASCII control characters are, and
        // '%' too if maskp is set, which keeps text that already looks like an escape from being
        // decoded later.
        bool escape = cmdSafe ? !IsAlnum(c) : (c < 0x80 && !IsPrint(c)) || (maskp && c == '%');
        if (!escape)
            continue;
        Put(o, p, q);
        PutEscape(o, c);
        p = q + 1;
    }
    Put(o, p, end);
}

void StrOps::DecodeNonPrintable(const StrPtr& i, StrBuf& o)
{
    o.Clear();
    PutUnescaped(o, i.Text(), CEnd(i), nullptr);
}

// Packed form (the older part is above).

void StrOps::PackInt64(StrBuf& o, long long v)
{
    unsigned long long u = static_cast<unsigned long long>(v);
    char b[8];
    // Shifting instead of copying the memory of v gives the same byte order on every host.
    for (int k = 0; k < 8; ++k)
        b[k] = static_cast<char>((u >> (8 * k)) & 0xff);
    o.Append(b, 8);
}

void StrOps::PackIntV(StrBuf& o, long long v)
{
    // Values from 0 to 2^31 - 1 take the four bytes of PackInt, and their top bit is clear. That
    // bit set in the first word announces a second one, so 2^31 is packed as the words 0x80000000
    // and 1.
    if (v >= 0 && v < (1LL << 31)) {
        PackInt(o, static_cast<int>(v));
        return;
    }
    unsigned long long u = static_cast<unsigned long long>(v);
    PackInt(o, static_cast<int>(static_cast<unsigned>((u & 0x7fffffffu) | 0x80000000u)));
    // v >> 31 taken as 32 bits carries bits 31 to 62 and the sign.
    PackInt(o, static_cast<int>(static_cast<unsigned>((v >> 31) & 0xffffffff)));
}

void StrOps::PackChar(StrBuf& o, const char* c, int length)
{
    if (length <= 0)
        return;
    const char* nul = static_cast<const char*>(memchr(c, 0, static_cast<size_t>(length)));
    // Nothing after the first NUL is sent: "ab" in an 8-byte field takes 3 bytes. A field without
    // a NUL goes out in full, with nothing to mark its end.
    unsigned n = nul ? static_cast<unsigned>(nul - c + 1) : static_cast<unsigned>(length);
    o.Append(c, n);
}

// No length is written, so the reader has to know it: UnpackOctet takes it from the size of its
// target.
void StrOps::PackOctet(StrBuf& o, const StrPtr& s) { o.Append(s.Text(), s.Length()); }

long long StrOps::UnpackInt64(StrRef& o)
{
    if (o.Length() < 8)
        return 0;
    unsigned long long u = Bytes::ReadLE64(o.UText());
    o.Set(o.Text() + 8, o.Length() - 8);
    return static_cast<long long>(u);
}

long long StrOps::UnpackIntV(StrRef& o)
{
    if (o.Length() < 4)
        return 0;
    const unsigned char* b = o.UText();
    unsigned w1 = Bytes::ReadLE32(b);
    if (!(w1 & 0x80000000u)) {
        o.Set(o.Text() + 4, o.Length() - 4);
        return w1;
    }
    // The first word promised a second that is not there. Nothing is consumed, as with the other
    // short reads.
    if (o.Length() < 8)
        return 0;
    unsigned w2 = Bytes::ReadLE32(b + 4);
    o.Set(o.Text() + 8, o.Length() - 8);
    return static_cast<long long>((static_cast<unsigned long long>(w2) << 31) | (w1 & 0x7fffffffu));
}

int StrOps::UnpackChar(StrRef& o, char* c, int l)
{
    if (l <= 0)
        return 0;
    unsigned n = o.Length() < static_cast<unsigned>(l) ? o.Length() : static_cast<unsigned>(l);
    const char* nul = static_cast<const char*>(memchr(o.Text(), 0, n));
    if (nul)
        n = static_cast<unsigned>(nul - o.Text() + 1);
    memcpy(c, o.Text(), n);
    o.Set(o.Text() + n, o.Length() - n);
    // The count includes the NUL. 0 means that none was found within l bytes: the bytes were still
    // copied and taken off o, but c is not terminated.
    return nul ? static_cast<int>(n) : 0;
}

void StrOps::UnpackOctet(StrRef& o, const StrPtr& s)
{
    unsigned n = o.Length() < s.Length() ? o.Length() : s.Length();
    // Writes into the storage s already has, up to its present length. When o is shorter, the rest
    // of s keeps its old bytes. memmove allows s to overlap the data being read.
    memmove(s.Text(), o.Text(), n);
    o.Set(o.Text() + n, o.Length() - n);
}

// Character-set aware.

namespace {

// A stepper over s in the client character set, or null when none is set.
std::unique_ptr<CharStep> Stepper(const StrPtr& s)
{
    int cs = GlobalCharSet::Get();
    if (cs == CharSetApi::NOCONV)
        return nullptr;
    return std::unique_ptr<CharStep>(CharStep::Create(s.Text(), cs, s.End()));
}

} // namespace

int StrOps::CharCnt(const StrPtr& s)
{
    std::unique_ptr<CharStep> step = Stepper(s);
    if (!step)
        return static_cast<int>(s.Length());
    return step->CountChars(s.End());
}

void StrOps::CharCopy(const StrPtr& s, StrBuf& t, int length)
{
    if (length < 0)
        length = 0;
    // A character takes at least one byte, so text of no more than length bytes has no more than
    // length characters and can be copied whole without a stepper.
    if (s.Length() <= static_cast<unsigned>(length)) {
        t.Set(s.Text(), s.Length());
        return;
    }
    std::unique_ptr<CharStep> step = Stepper(s);
    const char* stop = step ? step->Next(length) : s.Text() + length;
    if (stop > s.End())
        stop = s.End();
    t.Set(s.Text(), static_cast<unsigned>(stop - s.Text()));
}

int StrOps::SafeLen(const StrPtr& s)
{
    if (GlobalCharSet::Get() != CharSetApi::UTF_8)
        return static_cast<int>(s.Length());
    CharSetUTF8Valid v;
    const char* at = s.Text();
    int r = v.Valid(s.Text(), static_cast<int>(s.Length()), &at);
    if (r == CharSetUTF8Valid::VALID)
        return static_cast<int>(s.Length());
    return static_cast<int>(at - s.Text());
}

// Depot paths.

void StrOps::GetDepotFileExtension(const StrBuf& path, StrBuf& ext)
{
    // A dot counts only after the last slash: "//d/v1.2/file" has no extension, and "a.tar.gz" has
    // "gz". Without one, ext is left as it was.
    const char* dot = strrchr(path.Text(), '.');
    const char* slash = strrchr(path.Text(), '/');
    if (dot && (!slash || dot > slash))
        ext.Set(dot + 1);
}

void StrOps::GetDepotName(const char* path, StrBuf& n)
{
    // path[1] is read only after path[0] proved to be '/', so an empty string is not read past its
    // NUL.
    if (path[0] != '/' || path[1] != '/')
        return;
    const char* slash = strchr(path + 2, '/');
    if (slash)
        n.Append(path + 2, static_cast<unsigned>(slash - path - 2));
}

int StrOps::StreamNameInPath(const char* path, int depth, StrBuf& name)
{
    // Counts slashes after the first two bytes, starting at 0, and takes everything before the one
    // numbered depth: in "//depot/main/x" depth 1 gives "//depot/main". If there are too few
    // slashes, name is not touched.
    if (depth < 0)
        return 0;
    const char* p = path;
    for (int k = 0; k < 2 && *p; ++k)
        ++p;
    for (int seen = 0;; ++p) {
        p = strchr(p, '/');
        if (!p)
            return 0;
        if (seen++ == depth)
            break;
    }
    name.Set(path, static_cast<unsigned>(p - path));
    return depth;
}

void StrOps::CommonPath(StrBuf& o, int& mdir, const StrPtr& n)
{
    // An empty o marks the first path, which contributes its directory up to and including the
    // last slash. Later calls can only shorten o.
    if (!o.Length()) {
        const char* start = n.Text();
        const char* slash = nullptr;
        for (const char* q = start; q < n.End(); ++q)
            if (*q == '/')
                slash = q;
        o.Set(start, slash ? static_cast<unsigned>(slash - start + 1) : 0);
        return;
    }

    const unsigned char* a = o.UText();
    const unsigned char* b = n.UText();
    unsigned len = o.Length() < n.Length() ? o.Length() : n.Length();
    unsigned k = 0;
    for (; k < len; ++k) {
        if (a[k] == b[k])
            continue;
        // Bytes differing in just 0x20, such as 'a' and 'A', may be one letter in two cases;
        // SEqual decides whether they count as equal.
        if ((a[k] ^ b[k]) == 0x20 && StrPtr::SEqual(a[k], b[k]))
            continue;
        break;
    }

    // A slash after the common part, in either path, means that they part above the last level:
    // "//d/a/" and "//d/b/x" share "//d/" and set mdir. Once set, it stays set.
    bool restSlash = memchr(a + k, '/', o.Length() - k) || memchr(b + k, '/', n.Length() - k);
    o.SetLength(k);
    if (mdir || restSlash) {
        mdir = 1;
        if (k && o.Text()[k - 1] == '.')
            o.SetLength(k - 1);
    }
    o.Terminate();
}

// Validation, display, hashing.

void StrOps::CheckStr(const StrPtr* in, int check, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    // Comes before the DSC_ANY exit, so the length limit holds for names that are otherwise not
    // checked.
    if (in->Length() > static_cast<unsigned>(Z9Tunable::Get(Z9TUNE_DM_MAXKEY))) {
        e->Set(MsgDm::IdTooLong);
        return;
    }
    if (check == DSC_ANY)
        return;

    char* text = in->Text();
    char* stop = const_cast<char*>(CEnd(*in));
    if (!(check & DSC_DASHNUM) && in->Length() && *text == '-') {
        e->Set(MsgDm::IdHasDash) << *in;
        return;
    }
    if (!(check & DSC_EMPTY) && !in->Length()) {
        e->Set(MsgDm::IdEmpty);
        return;
    }

    // Both look no further than stop, which makes the look-ahead by up to three bytes below valid
    // at the end of the text.
    auto at = [stop](const char* p, char c) { return p < stop && *p == c; };
    auto endsComponent = [stop](const char* p) { return p >= stop || *p == '/'; };
    bool digits = true;

    for (char* p = text; p < stop; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        const ErrorId* bad = nullptr;
        if (!IsDigit(c))
            digits = false;

        if (c < 0x80 && !IsPrint(c)) {
            bad = &MsgDm::IdNonPrint;
        } else if (c == ' ') {
            // DSC_CLEAN turns spaces into '_' in the caller's own text, although in is a pointer
            // to const.
            if (check & DSC_NOWHITESPACE)
                bad = &MsgDm2::IdHasWhitespace;
            else if (check & DSC_CLEAN)
                *p = '_';
        } else if (c == '@' || c == '#') {
            if (!(check & DSC_REV))
                bad = &MsgDm::IdHasRev;
        } else if (c == '/') {
            if (!(check & DSC_SLASH)) {
                bad = &MsgDm::IdHasSlash;
            } else if (!(check & DSC_REL)) {
                // The first slash is exempt so that a leading "//" passes, while "a//b" and a
                // trailing '/' are empty components. The second test catches "/." and "/.." as
                // whole components, and lets "/.x" and "/..." through.
                if (p != text && endsComponent(p + 1))
                    bad = &MsgDm::IdNullDir;
                else if (at(p + 1, '.') &&
                    (endsComponent(p + 2) || (at(p + 2, '.') && endsComponent(p + 3))))
                    bad = &MsgDm::IdRelPath;
            }
        } else {
            // DSC_NOTAPERCENT refuses any '%', DSC_NOPERCENT just the doubled "%%".
            if (!(check & DSC_WILD) && (c == '*' || (c == '.' && at(p + 1, '.') && at(p + 2, '.'))))
                bad = &MsgDm::IdWild;
            else if ((check & DSC_NOTAPERCENT) && c == '%')
                bad = &MsgDm::IdHasPercent;
            else if ((check & DSC_NOPERCENT) && c == '%' && at(p + 1, '%'))
                bad = &MsgDm::IdWild;
            else if ((check & DSC_NOCOMMA) && c == ',')
                bad = &MsgDm::IdHasComma;
            else if ((check & DSC_NOEQUALS) && c == '=')
                bad = &MsgDm2::IdHasEquals;
        }

        if (bad) {
            e->Set(*bad) << *in;
            return;
        }
    }

    // digits is still true for empty text, hence the test that there was something to look at.
    if (digits && stop > text && !(check & (DSC_DASHNUM | DSC_NNEGNUM))) {
        e->Set(MsgDm::IdNumber) << *in;
        return;
    }
    if (!(check & DSC_EMBEDNUL) && stop < in->End())
        e->Set(MsgDm::IdEmbeddedNul) << *in;
}

bool StrOps::IsSecretName(const StrPtr& name)
{
    // The single-sign-on answer is a credential too; only by its exact name,
    // since the letters turn up inside harmless names.
    if (name == "sso")
        return true;
    static const char* const words[] = { "password", "passwd", "ticket", "token", "secret" };
    for (const char* w : words) {
        unsigned n = static_cast<unsigned>(strlen(w));
        // Finds the word anywhere in the name, in any case, so "MyPassword1" counts. Written as a
        // sum, the condition also holds for names shorter than the word, where a subtraction would
        // wrap around.
        for (unsigned i = 0; i + n <= name.Length(); ++i) {
            unsigned j = 0;
            while (j < n &&
                static_cast<unsigned char>(tolower(name.UText()[i + j])) ==
                    static_cast<unsigned char>(w[j]))
                ++j;
            if (j == n)
                return true;
        }
    }
    return false;
}

void StrOps::Dump(const StrPtr& s)
{
    StrBuf line;
    for (unsigned k = 0; k < s.Length(); ++k) {
        unsigned char c = s.UText()[k];
        if (IsPrint(c)) {
            line.Append(reinterpret_cast<const char*>(&c), 1);
        } else {
            // A NUL is shown as <00>, so line has none inside and the "%s" below prints all of it.
            char b[4] = { '<', hexLower[c >> 4], hexLower[c & 15], '>' };
            line.Append(b, 4);
        }
    }
    line.Append("\n", 1);
    z9debug.printf("%s", line.Text());
}

namespace {

// The shown form of one argument of ScrunchArgs.
void ShowArg(const StrPtr& arg, const char* unsafeChars, StrBuf& shown)
{
    if (!unsafeChars) {
        shown.Set(arg.Text(), arg.Length());
        return;
    }
    StrBuf safe;
    StrOps::WildToStr(arg, safe, unsafeChars);
    // maskp is 0 because the first step has just written '%' signs, which would otherwise be
    // escaped a second time.
    StrOps::EncodeNonPrintable(safe, shown, 0, 0);
}

// The text after the first skip characters of s.
const char* SkipChars(const StrPtr& s, int skip)
{
    int cs = GlobalCharSet::Get();
    if (cs == CharSetApi::NOCONV)
        return s.Text() + skip;
    std::unique_ptr<CharStep> step(CharStep::Create(s.Text(), cs, s.End()));
    return step->Next(skip);
}

} // namespace

void StrOps::ScrunchArgs(
    StrBuf& out, int argc, StrPtr* argv, int targetLength, int delim, const char* unsafeChars)
{
    if (argc <= 0)
        return;
    // The share of one argument, at least a quarter of the target: 80 characters and ten arguments
    // give 20 each.
    int b = targetLength / (argc < 4 ? argc : 4);
    StrBuf shown;
    ShowArg(argv[argc - 1], unsafeChars, shown);
    int lastLen = CharCnt(shown);
    int used = CharCnt(out);
    // Room is kept for the last argument, counted as b at most. With a target of 80, an empty out
    // and a last argument of 30 characters, the others may use 80 - 20 = 60.
    long long limit = static_cast<long long>(targetLength) + used - (lastLen < b ? lastLen : b);
    char d = static_cast<char>(delim);
    StrBuf part;

    for (int k = 0; k < argc - 1; ++k) {
        ShowArg(argv[k], unsafeChars, shown);
        int len = CharCnt(shown);
        // An argument is counted at its shortened size. At the first that does not fit, the number
        // of those left out is written instead, not counting the last one: stopping at k = 3 of
        // ten gives "(6)".
        if (static_cast<long long>(used) + (len < b ? len : b) > limit) {
            part.Set("(");
            PutInt(part, argc - 1 - k);
            part.Append(")", 1);
            if (d)
                part.Append(&d, 1);
            out.Append(part.Text(), part.Length());
            used += CharCnt(part);
            break;
        }
        if (len > b) {
            // Equal pieces from both ends around "...": with b = 20 that is 8 + 3 + 8 = 19
            // characters.
            int h = (b - 3) / 2;
            if (h < 0)
                h = 0;
            CharCopy(shown, part, h);
            part.Append("...", 3);
            const char* tail = SkipChars(shown, len - h);
            part.Append(tail, static_cast<unsigned>(shown.End() - tail));
        } else {
            part.Set(shown);
        }
        if (d)
            part.Append(&d, 1);
        out.Append(part.Text(), part.Length());
        used += CharCnt(part);
    }

    // Made again because the loop reused shown. The last argument is written whole, even when it
    // is longer than b.
    ShowArg(argv[argc - 1], unsafeChars, shown);
    out.Append(shown.Text(), shown.Length());
}

int StrOps::HashStringToBucket(const StrPtr& in, int buckets)
{
    if (buckets <= 0)
        return 0;
    unsigned t = 0;
    // Unsigned arithmetic wraps, so long input is well defined, and reading unsigned bytes gives
    // the same bucket on every platform. "ab" is 97 * 293 + 98 = 28519, which with 10 buckets is
    // 9.
    for (unsigned k = 0; k < in.Length(); ++k)
        t = t * 293 + in.UText()[k];
    return static_cast<int>(t % static_cast<unsigned>(buckets));
}

int StrOps::PartitionBucketSum(const StrPtr& in, int buckets)
{
    return PartitionBucketSumOnSignedCharPlatform(in, buckets);
}

int StrOps::PartitionBucketSumOnSignedCharPlatform(const StrPtr& in, int buckets)
{
    if (buckets <= 0)
        return 0;
    long long s = 0;
    for (unsigned k = 0; k < in.Length(); ++k)
        s += static_cast<signed char>(in.Text()[k]);
    if (s >= 0)
        return static_cast<int>(s % buckets);
    // A negative sum that is a multiple of buckets gives 0; any other falls back to the unsigned
    // sum. With 10 buckets the byte EC is -20 and gives 0, while E9 is -23 and gives 233 % 10 = 3.
    // Changing either rule would move existing names to other buckets.
    if (s % buckets == 0)
        return 0;
    return PartitionBucketSumOnUnsignedCharPlatform(in, buckets);
}

int StrOps::PartitionBucketSumOnUnsignedCharPlatform(const StrPtr& in, int buckets)
{
    if (buckets <= 0)
        return 0;
    unsigned s = 0;
    for (unsigned k = 0; k < in.Length(); ++k)
        s += in.UText()[k];
    return static_cast<int>(s % static_cast<unsigned>(buckets));
}
