/*
 * Implements the string comparisons, the number conversions and the storage management of StrBuf.
 * A StrBuf starts on a shared empty buffer and moves to a malloc block when it first needs room;
 * appends that don't fit inline arrive in Add(), which picks a growth rule, copes with a source
 * inside the string itself and writes the closing NUL if asked. Growth functions expect length to
 * be raised to the need beforehand, with the old value passed along for use on failure. The
 * case-aware comparisons read the process-wide caseUse, so changing it changes the order of
 * strings already sorted.
 */
#include "support/strbuf.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include "support/bytes.h"

StrPtr::CaseUse StrPtr::caseUse = StrPtr::ST_UNIX;
bool StrPtr::foldingSet = false;

static char nullStrRefText[1] = { 0 };
StrRef StrRef::null(nullStrRefText, 0);

// The text of StrBufs that own no block. They all read the same bytes, so the methods test
// OnShared() or size before they write or free.
alignas(8) char StrBuf::nullStrBuf[8] = { 0 };

namespace {

inline unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 0x20 : c; }

// isspace() only for ASCII: bytes of 0x80 and above are never white space.
inline bool IsWhite(unsigned char c) { return c < 0x80 && isspace(c); }
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

constexpr unsigned MaxLen = 0xFFFFFFFFu;

// A 32-bit length that would wrap is an allocation the platform can't make.
inline unsigned NeedLen(unsigned a, unsigned long long b)
{
    unsigned long long n = static_cast<unsigned long long>(a) + b;
    if (n > MaxLen)
        throw std::bad_alloc();
    return static_cast<unsigned>(n);
}

inline int HexVal(char c) { return Bytes::HexValue(static_cast<unsigned char>(c)); }

constexpr const char* hexDigits = Bytes::hexUpper;

} // namespace

// ---- StrPtr ----

int StrPtr::StartsWith(const char* s, int l) const
{
    // For a string under 2 GB a negative l fails here too, since it turns into a huge unsigned
    // value.
    if (static_cast<unsigned>(l) > length)
        return 0;
    return memcmp(buffer, s, static_cast<unsigned>(l)) == 0;
}

int StrPtr::EndsWith(const char* s, int l) const
{
    if (static_cast<unsigned>(l) > length)
        return 0;
    return memcmp(buffer + length - static_cast<unsigned>(l), s, static_cast<unsigned>(l)) == 0;
}

int StrPtr::CCompare(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    // Testing x for NUL is enough: if y ends first, its 0 differs from the byte in x and stops the
    // loop.
    while (*x && Fold(*x) == Fold(*y))
        ++x, ++y;
    return Fold(*x) - Fold(*y);
}

int StrPtr::CCompareN(const char* a, const char* b, int n)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (; n > 0; --n, ++x, ++y) {
        if (Fold(*x) != Fold(*y))
            return Fold(*x) - Fold(*y);
        if (!*x)
            break;
    }
    return 0;
}

int StrPtr::SCompare(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    switch (caseUse) {
    case ST_UNIX:
        while (*x && *x == *y)
            ++x, ++y;
        return *x - *y;
    case ST_WINDOWS:
        return CCompare(a, b);
    case ST_HYBRID:
    default: {
        // Folded order first; exact bytes only break ties.
        int exact = 0;
        // Remembers the first difference in case while the folded texts agree. "Ab" against "aB"
        // gives 'A' - 'a', a negative result, while "B" against "a" is settled by the folded
        // letters alone.
        while (*x && Fold(*x) == Fold(*y)) {
            if (!exact && *x != *y)
                exact = *x - *y;
            ++x, ++y;
        }
        if (Fold(*x) != Fold(*y))
            return Fold(*x) - Fold(*y);
        return exact;
    }
    }
}

// Looks at no more than this string's length, so "ab" against "abc" gives 0. If s is shorter, its
// NUL differs from the byte here and ends the loop, so s must be NUL-terminated.
int StrPtr::SCompareN(const StrPtr& s) const
{
    const unsigned char* x = UText();
    const unsigned char* y = s.UText();
    int exact = 0;
    for (unsigned i = 0; i < length; ++i) {
        unsigned char a = x[i], b = y[i];
        switch (caseUse) {
        case ST_UNIX:
            if (a != b)
                return a - b;
            break;
        case ST_WINDOWS:
        case ST_HYBRID:
        default:
            if (Fold(a) != Fold(b))
                return Fold(a) - Fold(b);
            if (!exact && a != b)
                exact = a - b;
            break;
        }
        if (!a)
            return caseUse == ST_HYBRID ? exact : 0;
    }
    return 0;
}

int StrPtr::XCompareN(const StrPtr& s) const { return strncmp(buffer, s.buffer, length); }

int StrPtr::SCompareF(unsigned char a, unsigned char b)
{
    if (caseUse == ST_UNIX)
        return a - b;
    return Fold(a) - Fold(b);
}

// Not the same test as SCompareF() == 0: under ST_HYBRID 'a' and 'A' are unequal here, but
// SCompareF() returns 0 for them.
int StrPtr::SEqualF(unsigned char a, unsigned char b)
{
    if (caseUse == ST_WINDOWS)
        return Fold(a) == Fold(b);
    return a == b;
}

// Natural order: white space is skipped, digit runs compare as numbers and other bytes compare
// folded. "file9" sorts before "file10", and "a 1" equals "A1".
int StrPtr::NCompare(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (;;) {
        while (IsWhite(*x))
            ++x;
        while (IsWhite(*y))
            ++y;
        if (!*x && !*y)
            return 0;

        if (IsDigit(*x) && IsDigit(*y)) {
            int r = 0;
            // A zero at the head of either run selects digit-by-digit order, where the first
            // difference decides: in "1.05" against "1.5" the runs "05" and "5" differ at once and
            // "1.05" comes first.
            if (*x == '0' || *y == '0') {
                // Leading zeros: compare as fractions, left-aligned.
                const unsigned char* p = x;
                const unsigned char* q = y;
                for (;; ++p, ++q) {
                    bool dp = IsDigit(*p), dq = IsDigit(*q);
                    if (!dp && !dq)
                        break;
                    if (!dp) {
                        r = -1;
                        break;
                    }
                    if (!dq) {
                        r = 1;
                        break;
                    }
                    if (*p != *q) {
                        r = *p < *q ? -1 : 1;
                        break;
                    }
                }
            } else {
                const unsigned char* p = x;
                const unsigned char* q = y;
                // The longer run is the larger number, so the first differing digit is only kept
                // in bias until both runs end. For "10" against "9" bias becomes -1, but the
                // second run ends first and the result is 1.
                int bias = 0;
                for (;; ++p, ++q) {
                    bool dp = IsDigit(*p), dq = IsDigit(*q);
                    if (!dp && !dq) {
                        r = bias;
                        break;
                    }
                    if (!dp) {
                        r = -1;
                        break;
                    }
                    if (!dq) {
                        r = 1;
                        break;
                    }
                    if (!bias && *p != *q)
                        bias = *p < *q ? -1 : 1;
                }
            }
            if (r)
                return r;
        }

        // Equal runs fall through to here and are stepped over one digit at a time. If just one
        // text has ended, its 0 is the smaller byte and the function returns before either pointer
        // passes a NUL.
        unsigned char fa = Fold(*x), fb = Fold(*y);
        if (fa < fb)
            return -1;
        if (fa > fb)
            return 1;
        ++x, ++y;
    }
}

int StrPtr::Atoi(const char* p) { return static_cast<int>(strtol(p, nullptr, 10)); }

// Decimal only, unlike the two-argument form, whose base 0 also takes prefixes: "010" is 10 here
// and 8 there, and "0x10" is 0 here and 16 there. Parsing stops at the first byte that isn't a
// digit.
long long StrPtr::Atoi64(const char* p)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    while (*s && *s < 0x80 && isspace(*s))
        ++s;
    if (*s >= 0x80)
        return 0;
    bool neg = false;
    if (*s == '+' || *s == '-')
        neg = *s++ == '-';
    // Collected unsigned so that too many digits wrap instead of overflowing a signed value. The
    // most negative number works as well: its digits give 2^63, whose unsigned negation is 2^63
    // again and converts to LLONG_MIN.
    unsigned long long v = 0;
    while (IsDigit(*s))
        v = v * 10 + (*s++ - '0');
    return static_cast<long long>(neg ? 0 - v : v);
}

bool StrPtr::Atoi64(const char* p, long long* out)
{
    // strtoll reports a range error through errno alone, so errno is cleared for the call and the
    // caller's value put back afterwards.
    int saved = errno;
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(p, &end, 0);
    bool range = errno == ERANGE && (v == LLONG_MIN || v == LLONG_MAX);
    errno = saved;
    *out = v;
    // The whole text must be a number: "12x" returns false although *out holds 12, and an empty
    // text fails because end never moves.
    return end != p && *end == 0 && !range;
}

// Checks the range but not the syntax: "12x" returns true with 12, and text without digits returns
// true with 0.
bool StrPtr::Atoi64Lite(const char* p, long long* out)
{
    int saved = errno;
    errno = 0;
    long long v = strtoll(p, nullptr, 0);
    bool range = errno == ERANGE && (v == LLONG_MIN || v == LLONG_MAX);
    errno = saved;
    *out = v;
    return !range;
}

bool StrPtr::IsNumeric(bool allowDouble) const
{
    const unsigned char* s = UText();
    while (IsWhite(*s))
        ++s;
    if (*s == '+' || *s == '-')
        ++s;
    // A sign or white space alone isn't a number.
    if (!*s)
        return false;
    bool dot = false;
    for (; *s; ++s) {
        if (IsDigit(*s))
            continue;
        if (*s == '.' && allowDouble && !dot) {
            dot = true;
            continue;
        }
        return false;
    }
    return true;
}

// Writes backwards from end, one past the caller's buffer, and returns the first character, which
// is usually not the start of that buffer. The longest result, LLONG_MIN, takes 20 characters and
// the NUL, so 21 bytes are needed.
char* StrPtr::Itoa64(long long v, char* end)
{
    *--end = 0;
    // Negated as unsigned, because -LLONG_MIN doesn't fit in a long long.
    unsigned long long u =
        v < 0 ? 0 - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
        *--end = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0)
        *--end = '-';
    return end;
}

// Fills backwards like Itoa64(), with the "0x" written last. Sixteen digits, the prefix and the
// NUL need 19 bytes.
char* StrPtr::Itox64(unsigned long long v, char* end)
{
    *--end = 0;
    do {
        *--end = hexDigits[v & 15];
        v >>= 4;
    } while (v);
    *--end = 'x';
    *--end = '0';
    return end;
}

// ---- StrBuf ----

StrBuf::StrBuf(StrBuf&& s) noexcept : StrPtr(s.buffer, s.length), size(s.size) { s.StringInit(); }

StrBuf& StrBuf::operator=(StrBuf&& s) noexcept
{
    if (this != &s) {
        if (!OnShared())
            std::free(buffer);
        buffer = s.buffer;
        length = s.length;
        size = s.size;
        // The block now belongs to this string; s goes back to the shared buffer so that its
        // destructor doesn't free it too.
        s.StringInit();
    }
    return *this;
}

StrBuf::~StrBuf()
{
    if (!OnShared())
        std::free(buffer);
}

// Gives the block back, whereas Clear() keeps it for reuse.
void StrBuf::Reset()
{
    if (!OnShared())
        std::free(buffer);
    StringInit();
}

// The caller has already raised length to the need: put it back when the
// block can't be had, so a caught failure leaves a string that reads only
// what it holds.
//
// Owned blocks come from malloc, so that growth can realloc: a large block
// then usually grows in place or by remapping, without copying the text.
char* StrBuf::NewBlock(unsigned long long n, unsigned oldlen)
{
    // A failed realloc leaves the old block valid and still owned, so with the old length restored
    // the string is unchanged.
    char* nb = static_cast<char*>(OnShared() ? std::malloc(n) : std::realloc(buffer, n));
    if (!nb) {
        length = oldlen;
        throw std::bad_alloc();
    }
    return nb;
}

void StrBuf::Reset(const StrPtr* s)
{
    const char* p = s->Text();
    if (!OnShared() && p >= buffer && p < buffer + size) {
        // Our own text: copy it out before the block it lives in is freed.
        StrBuf t;
        t.UAppend(s);
        *this = std::move(t);
        return;
    }
    Reset();
    Set(s);
}

// Sizes the block from length, which already includes the new bytes. A first block gets one spare
// byte, so a need of 6 allocates 7; beyond 4095 it is exact. Later growth adds half plus 45, so a
// need of 100 allocates 195 and a run of small appends seldom reallocates.
void StrBuf::Grow(unsigned oldlen)
{
    unsigned need = length;
    unsigned long long nsize;
    if (OnShared()) {
        nsize = need <= 4095 ? need + 1ull : need;
    } else if (need >= 0x70000000u) {
        nsize = MaxLen;
    } else {
        nsize = (3ull * need + 90) / 2;
        if (nsize > MaxLen)
            nsize = MaxLen;
        if (nsize < need)
            nsize = need;
    }
    buffer = NewBlock(nsize, oldlen);
    size = static_cast<unsigned>(nsize);
}

// Exact growth, with no slack: memory is saved, but the next append has to reallocate again.
void StrBuf::Reserve(unsigned oldlen)
{
    buffer = NewBlock(length, oldlen);
    size = length;
}

void StrBuf::Set(const char* p)
{
    // Passing the string its own buffer recomputes length, which suits a caller that has written a
    // C string straight into the block.
    if (p == buffer) {
        SetLength();
        return;
    }
    if (!OnShared() && p > buffer && p < buffer + size) {
        // A text inside our own storage: slide it down.
        unsigned n = static_cast<unsigned>(strlen(p));
        memmove(buffer, p, n + 1);
        length = n;
        return;
    }
    Clear();
    Append(p);
}

void StrBuf::Set(const StrPtr* s)
{
    const char* p = s->Text();
    // A string on the shared buffer has length 0, so the cut below, which writes a NUL, isn't
    // reached for it.
    if (p == buffer) {
        // Our own text, or a prefix view of it.
        if (s->Length() < length) {
            length = s->Length();
            buffer[length] = 0;
        }
        return;
    }
    if (!OnShared() && p > buffer && p < buffer + size) {
        // Since p lies past the start of the block, a view that ends within the block leaves at
        // least one byte free for the NUL.
        unsigned n = s->Length();
        memmove(buffer, p, n);
        length = n;
        buffer[n] = 0;
        return;
    }
    Clear();
    UAppend(s);
}

void StrBuf::Set(const char* p, unsigned n)
{
    if (!OnShared() && p >= buffer && p < buffer + length &&
        static_cast<size_t>(p - buffer) + n <= length) {
        // Our own text: Clear() would put its NUL over the first byte.
        StrRef own(p, n);
        Set(&own);
        return;
    }
    Clear();
    Append(p, n);
}

// The one append behind every Append, UAppend, BlockAppend and Extend:
// exact growth or the growth rule, a source that may lie in our own text
// or not, and a NUL after the text or none.
void StrBuf::Add(const char* p, unsigned n, bool exact, bool mayOverlap, bool terminate)
{
    // Appending nothing still has work to do in an owned block when a NUL is wanted, since
    // Extend() may have left the text without one.
    if (!n && (OnShared() || !terminate))
        return; // the shared buffer already reads as ""
    unsigned oldlen = length;
    // The NUL is counted in length for the moment so that the size test and the growth cover it.
    // Adding 2 bytes to 3 asks for 6, and the last line sets length to 5.
    length = NeedLen(oldlen, n + (terminate ? 1ull : 0ull));
    if (size < length) {
        bool inside = mayOverlap && !OnShared() && p >= buffer && p < buffer + size;
        // Growth may move the block and leave p dangling, so a source within it is remembered as
        // an offset and rebuilt afterwards.
        size_t off = inside ? static_cast<size_t>(p - buffer) : 0;
        if (exact)
            Reserve(oldlen);
        else
            Grow(oldlen);
        if (inside)
            p = buffer + off;
    }
    // Asked again after growth, because p and buffer may both have changed.
    if (mayOverlap && Holds(p))
        memmove(buffer + oldlen, p, n);
    else
        memcpy(buffer + oldlen, p, n);
    if (!terminate)
        return;
    buffer[oldlen + n] = 0;
    length = oldlen + n;
}

void StrBuf::BlockAppend(const char* p, unsigned n) { Add(p, n, true, true, true); }
void StrBuf::UBlockAppend(const char* p, unsigned n) { Add(p, n, true, false, true); }

// Adds n bytes to length and returns where they start. They are uninitialized and no NUL follows
// them, so the caller fills them and calls Terminate() if it needs a C string. The pointer holds
// until the block is next reallocated or freed.
char* StrBuf::Alloc(unsigned n)
{
    unsigned oldlen = length;
    length = NeedLen(oldlen, n);
    if (size < length || (OnShared() && length))
        Grow(oldlen);
    return buffer + oldlen;
}

// As Alloc(), but with exact growth, for a string that isn't expected to grow again.
char* StrBuf::BlockAlloc(unsigned n)
{
    unsigned oldlen = length;
    length = NeedLen(oldlen, n);
    if (size < length || (OnShared() && length))
        Reserve(oldlen);
    return buffer + oldlen;
}

void StrBuf::Extend(const char* p, unsigned n) { Add(p, n, false, true, false); }

void StrBuf::Terminate()
{
    if (length >= size) {
        if (OnShared() && !length)
            return; // already reads as ""
        // length is raised by one just to make Grow() find room for the NUL, then put back, since
        // the NUL isn't part of the text.
        unsigned oldlen = length;
        length = NeedLen(oldlen, 1);
        Grow(oldlen);
        length = oldlen;
    }
    buffer[length] = 0;
}

void StrBuf::Fill(const char* c, unsigned n)
{
    // Overwrites existing text and never extends it; a larger n is cut to length.
    if (n > length)
        n = length;
    if (n)
        memset(buffer, c[0], n);
}

// Cuts the blanks at the end of the text, where a NUL byte counts as the end. "ab  " gives stop 4
// and end 2, so length becomes 2. If a NUL inside the text follows the blanks, all from the first
// of those blanks on is dropped.
void StrBuf::TruncateBlanks()
{
    unsigned stop = 0, end = 0;
    for (; stop < length && buffer[stop]; ++stop)
        if (buffer[stop] != ' ')
            end = stop + 1;
    if (end == stop)
        return; // no blanks before the stop: nothing to cut
    length = end;
    buffer[length] = 0;
}

void StrBuf::TrimBlanks()
{
    unsigned start = 0;
    while (start < length && buffer[start] == ' ')
        ++start;
    unsigned end = length;
    while (end > start && buffer[end - 1] == ' ')
        --end;
    // Leaving early also keeps the NUL write below away from the shared buffer, whose length is 0.
    if (start == 0 && end == length)
        return;
    memmove(buffer, buffer + start, end - start);
    length = end - start;
    buffer[length] = 0;
}

void StrBuf::Wipe()
{
    if (OnShared())
        return;
    // Writes through a volatile pointer can't be dropped by the compiler as dead stores. The loop
    // covers size, not length, so leftovers of longer earlier text go too.
    volatile char* p = buffer;
    for (unsigned i = 0; i < size; ++i)
        p[i] = 0;
    length = 0;
}

// Replaces the prefix shared with prev by its length in two hex digits. With prev "//depot/a", the
// text "//depot/b" shares 8 bytes and becomes "08b". UnCompress() needs the same prev to restore
// it.
void StrBuf::Compress(StrPtr* prev)
{
    unsigned p = 0;
    unsigned lim = length < prev->Length() ? length : prev->Length();
    // 255 is the largest count that two hex digits can hold; a longer common prefix is simply kept
    // in the remainder.
    if (lim > 255)
        lim = 255;
    while (p < lim && buffer[p] && buffer[p] == prev->Text()[p])
        ++p;

    unsigned nlen = length - p + 2;
    // Room for the remainder, two digits and the NUL, plus one spare byte.
    unsigned nsize = NeedLen(length - p, 4);
    char* nb = static_cast<char*>(std::malloc(nsize));
    if (!nb)
        throw std::bad_alloc();
    nb[0] = hexDigits[p >> 4];
    nb[1] = hexDigits[p & 15];
    memcpy(nb + 2, buffer + p, length - p);
    nb[nlen] = 0;
    // Freed after the copy, because the remainder was read from the old block. A failed malloc
    // above leaves the string as it was.
    if (!OnShared())
        std::free(buffer);
    buffer = nb;
    length = nlen;
    size = nsize;
}

void StrBuf::UnCompress(StrPtr* prev)
{
    if (length < 2)
        return;
    int hi = HexVal(buffer[0]), lo = HexVal(buffer[1]);
    unsigned p = (hi < 0 || lo < 0) ? 0 : static_cast<unsigned>(hi * 16 + lo);
    // Never trust the stored prefix beyond what the previous string holds.
    if (p > prev->Length())
        p = prev->Length();

    // The remainder is copied out first, because the prefix is about to be written over it.
    StrBuf rest;
    rest.UAppend(buffer + 2, length - 2);
    Clear();
    Append(prev->Text(), p);
    UAppend(&rest);
}

// Replaces a tail shared with path by the offset in path where it starts, stored as two hex digits
// over the first two bytes. With path "//d/main/a.c" and placeholder "xx", "xxsrc/main/a.c" shares
// 9 bytes and becomes "03src", returning 3. A result of 0 means left as it was, and -1 that the
// whole string is a tail of path.
int StrBuf::EncodeTail(StrPtr& path, const char* placeholder)
{
    int plen = static_cast<int>(path.Length());
    int len = static_cast<int>(length);
    if (plen < 3)
        return 0;
    const char* slash = static_cast<const char*>(memchr(path.Text() + 2, '/', plen - 2));
    if (!slash)
        return 0;
    int i = static_cast<int>(slash - path.Text());
    // The match may reach back to the first slash at or after offset 2 of path, and no further.
    int r = len < plen - i ? len : plen - i;
    if (r == 0)
        return 0;
    if (placeholder && (len < 2 || buffer[0] != placeholder[0] || buffer[1] != placeholder[1]))
        return 0;

    int m = 0;
    while (m < r && buffer[len - 1 - m] == path.Text()[plen - 1 - m])
        ++m;
    if (m == 0)
        return 0;

    int k;
    // Two bytes have to remain at the front for the digits. If all but one byte matched, one
    // matched byte is given back; if all matched, there is no room.
    if (m <= len - 2)
        k = m;
    else if (m == len - 1)
        k = m - 1;
    else
        return -1;
    if (k == 0)
        return 0;

    int q = plen - k;
    if (q > 255)
        return 0;
    length = static_cast<unsigned>(len - k);
    buffer[0] = hexDigits[q >> 4];
    buffer[1] = hexDigits[q & 15];
    buffer[length] = 0;
    return q;
}

// Undoes EncodeTail(): "03src" with path "//d/main/a.c" gets path's text from offset 3 appended
// and "xx" put back in front. Returns the offset, 0 if the string carries no encoding, and -1 if
// path is empty or the digits are unusable.
int StrBuf::DecodeTail(StrPtr& path, const char* placeholder)
{
    if (!path.Length())
        return -1;
    if (length < 2)
        return 0;
    bool ph = placeholder && placeholder[0] && placeholder[1];
    // The placeholder is still in place, so the string was never encoded.
    if (ph && buffer[0] == placeholder[0] && buffer[1] == placeholder[1])
        return 0;
    int hi = HexVal(buffer[0]), lo = HexVal(buffer[1]);
    if (hi < 0 || lo < 0)
        return -1;
    int q = hi * 16 + lo;
    if (q < 3 || q > 255)
        return -1;
    if (ph) {
        buffer[0] = placeholder[0];
        buffer[1] = placeholder[1];
    }
    if (static_cast<unsigned>(q) > path.Length())
        return -1;
    Append(path.Text() + q);
    return q;
}

StrBuf& StrBuf::operator<<(const StrNum& s)
{
    UAppend(&s);
    return *this;
}
StrBuf& StrBuf::operator<<(int v)
{
    StrNum n(v);
    UAppend(&n);
    return *this;
}
StrBuf& StrBuf::operator<<(long v)
{
    StrNum n(v);
    UAppend(&n);
    return *this;
}
StrBuf& StrBuf::operator<<(long long v)
{
    StrNum n(v);
    UAppend(&n);
    return *this;
}
StrBuf& StrBuf::operator<<(unsigned v)
{
    StrNum n(static_cast<long long>(v));
    UAppend(&n);
    return *this;
}
StrBuf& StrBuf::operator<<(unsigned long v)
{
    // Converted here rather than through StrNum, because an unsigned long may exceed a long long.
    // Its 20 digits and the NUL fit in 24 bytes.
    char b[24];
    char* e = b + sizeof(b);
    *--e = 0;
    do {
        *--e = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    Append(e);
    return *this;
}

// ---- StrNum, StrHuman, StrFixed ----

StrNum& StrNum::operator=(const StrNum& o)
{
    memcpy(buf, o.buf, sizeof(buf));
    // buffer must point into this object's own buf, at the same offset as in o; a copied pointer
    // would refer to the other object.
    buffer = buf + (o.buffer - o.buf);
    length = o.length;
    return *this;
}

void StrNum::Set(long long v)
{
    buffer = Itoa64(v, buf + sizeof(buf));
    length = static_cast<unsigned>(buf + sizeof(buf) - 1 - buffer);
}

void StrNum::SetHex(long long v)
{
    buffer = Itox64(static_cast<unsigned long long>(v), buf + sizeof(buf));
    length = static_cast<unsigned>(buf + sizeof(buf) - 1 - buffer);
}

// Writes zeros backwards in front of the digits, starting over the minus sign, which is then
// written again: -7 with 4 digits becomes "-0007".
void StrNum::Set(long long v, int digits)
{
    Set(v);
    bool neg = v < 0;
    int have = static_cast<int>(length) - (neg ? 1 : 0);
    int room = static_cast<int>(buffer - buf);
    int pad = digits - have;
    // Padding is limited to the free bytes before the number, so an overlarge digits yields fewer
    // zeros instead of writing ahead of buf.
    if (pad > room - (neg ? 1 : 0))
        pad = room - (neg ? 1 : 0);
    if (pad <= 0)
        return;
    char* first = buffer + (neg ? 1 : 0);
    char* p = first;
    for (int i = 0; i < pad; ++i)
        *--p = '0';
    if (neg)
        *--p = '-';
    buffer = p;
    length += static_cast<unsigned>(pad);
}

// Divides by factor until the value is below it or the last unit is reached, keeping one rounded
// decimal from the last division. 1536 with factor 1024 leaves remainder 512, so r is 50 and d is
// 5, giving "1.5K". Negative values print as 0B, and a factor of 1 or less counts as 1024.
char* StrHuman::Itoa64(long long v, char* end, int factor)
{
    static const char units[] = "BKMGTP";
    unsigned long long f = factor > 1 ? static_cast<unsigned long long>(factor) : 1024;
    unsigned long long u = v < 0 ? 0 : static_cast<unsigned long long>(v);
    *--end = 0;
    if (u < f) {
        *--end = 'B';
        char tmp[24];
        char* d = StrPtr::Itoa64(static_cast<long long>(u), tmp + sizeof(tmp));
        size_t n = strlen(d);
        end -= n;
        memcpy(end, d, n);
        return end;
    }
    int unit = 0;
    unsigned long long r = 0;
    do {
        r = (u % f) * 100 / f;
        u /= f;
        ++unit;
    } while (u >= f && unit < 5);

    int d = static_cast<int>((r + 5) / 10); // half away from zero
    *--end = units[unit];
    // The decimal rounded up to a whole: 2047 gives r 99 and d 10, so it prints as "2K".
    if (d == 10) {
        ++u;
    } else if (d != 0) {
        *--end = static_cast<char>('0' + d);
        *--end = '.';
    }
    char tmp[24];
    char* digits = StrPtr::Itoa64(static_cast<long long>(u), tmp + sizeof(tmp));
    size_t n = strlen(digits);
    end -= n;
    memcpy(end, digits, n);
    return end;
}

void StrHuman::Set(long long v, int factor)
{
    buffer = Itoa64(v, buf + sizeof(buf), factor);
    length = static_cast<unsigned>(strlen(buffer));
}

void StrFixed::SetBufferSize(unsigned n)
{
    // The same size keeps the buffer with its bytes. Another size gets new, uninitialized memory,
    // and nothing is carried over.
    if (buffer && n == length)
        return;
    delete[] buffer;
    buffer = new char[n ? n : 1];
    length = n;
}
