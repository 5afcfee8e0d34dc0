// Converters between UTF-8 and UTF-16, UTF-32 and UTF-8 itself.
#include "i18n/charcvt.h"

#include <cstdint>
#include <cstring>

#include "i18n/charstep.h"
#include "i18n/utf8valid.h"

typedef unsigned char uchar;

// Noncharacters that never come in from a file.
static bool NonChar(unsigned cp) { return cp >= 0xFDD0 && cp <= 0xFDEF; }

namespace {

// What tells UTF-16 from UTF-32 in the loops they share: a unit of W bytes
// in either byte order, and how a character goes into units and back.
template <int W> struct Units;

// A code point up to U+FFFF fits one unit and a larger one becomes a surrogate pair, so a
// character is 2 or 4 bytes long here.
template <> struct Units<2> {
    // A byte-order mark read in the other order.
    static constexpr unsigned swappedMark = 0xFFFE;

    // A nonzero little puts the low byte first: U+20AC is stored as AC 20, otherwise as 20 AC.
    // Bits above the sixteenth are dropped, so PutChar splits larger code points first.
    static void Put(uchar* d, unsigned u, int little)
    {
        d[little ? 0 : 1] = static_cast<uchar>(u);
        d[little ? 1 : 0] = static_cast<uchar>(u >> 8);
    }
    static unsigned Get(const uchar* s, int little)
    {
        return little ? s[0] | (s[1] << 8) : (s[0] << 8) | s[1];
    }

    // The bytes cp takes, and writing them.
    static int Need(unsigned cp) { return cp > 0xFFFF ? 4 : 2; }
    static void PutChar(uchar* d, unsigned cp, int little)
    {
        if (cp > 0xFFFF) {
            // 0xD7C0 is 0xD800 less 0x40, which folds the subtraction of 0x10000 into the
            // addition. U+1F600 gives 0x7D + 0xD7C0 = 0xD83D, then 0x200 | 0xDC00 = 0xDE00.
            Put(d, (cp >> 10) + 0xD7C0, little);
            Put(d + 2, (cp & 0x3FF) | 0xDC00, little);
        } else {
            Put(d, cp, little);
        }
    }

    // The character whose first unit u stands at s: its length in bytes
    // with *cp set, 0 when the input ends inside it, -1 when it has no
    // UTF-8 form.
    static int GetChar(unsigned u, const uchar* s, const uchar* se, int little, unsigned* cp)
    {
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A pair may be split between two buffers, so a high surrogate at the very end counts
            // as incomplete, not as unmappable.
            if (se - s < 4)
                return 0;
            // The constant used below is (0xD800 << 10) + 0xDC00 - 0x10000, which removes both
            // surrogate bases at once: (0xD83D << 10) + 0xDE00 - 0x35FDC00 = 0x1F600.
            unsigned low = Get(s + 2, little);
            if (low < 0xDC00 || low > 0xDFFF)
                return -1;
            *cp = (u << 10) + low - 0x35FDC00;
            return 4;
        }
        // A low surrogate is valid only as the second half of a pair, which the branch above has
        // already consumed.
        if ((u >= 0xDC00 && u <= 0xDFFF) || NonChar(u))
            return -1;
        *cp = u;
        return 2;
    }
};

// Every code point fits one unit, so GetChar never answers 0 here; FromUnits has made sure that
// the four bytes are present.
template <> struct Units<4> {
    // The mark 0x0000FEFF with its four bytes reversed.
    static constexpr unsigned swappedMark = 0xFFFE0000;

    static void Put(uchar* d, unsigned u, int little)
    {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // memcpy keeps the store valid at an address that is not aligned to four bytes.
        uint32_t v = little ? u : __builtin_bswap32(u);
        memcpy(d, &v, 4);
#else
        // Placing bytes by shifting gives the same result whatever the byte order of the machine.
        for (int i = 0; i < 4; ++i)
            d[little ? i : 3 - i] = static_cast<uchar>(u >> (8 * i));
#endif
    }
    static unsigned Get(const uchar* s, int little)
    {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // One load, swapped for big-endian units.
        uint32_t u;
        memcpy(&u, s, 4);
        return little ? u : __builtin_bswap32(u);
#else
        unsigned u = 0;
        for (int i = 0; i < 4; ++i)
            u |= static_cast<unsigned>(s[little ? i : 3 - i]) << (8 * i);
        return u;
#endif
    }

    static int Need(unsigned) { return 4; }
    static void PutChar(uchar* d, unsigned cp, int little) { Put(d, cp, little); }

    // The unnamed parameters keep the signature equal to that of Units<2>, so FromUnits can call
    // either one.
    static int GetChar(unsigned u, const uchar*, const uchar*, int, unsigned* cp)
    {
        // Beyond U+10FFFF there is no UTF-8 to write.
        if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF) || NonChar(u))
            return -1;
        *cp = u;
        return 4;
    }
};

} // namespace

// A character is consumed only once its whole output fits, so s and d stay on character boundaries
// and a later call can resume there. While checkBOM is 1 a mark may still be written, 2 means it
// has been written, and 0 that the first character has been looked at.
template <int W>
int CharSetCvtUTF16::ToUnits(const char** src, const char* srcEnd, char** dst, char* dstEnd)
{
    typedef Units<W> U;
    const uchar* s = Bytes(*src);
    const uchar* se = Bytes(srcEnd);
    uchar* d = Bytes(*dst);
    uchar* de = Bytes(dstEnd);

    while (s < se && d < de) {
        // Runs of ASCII, the common case, without the general decoder.
        if (*s < 0x80 && !checkBOM && de - d >= W) {
            // Where the byte goes in its unit; the others are zero.
            int lo = fileinvert ? 0 : W - 1;
            // With fewer than W bytes of room the run ends, the outer test fails too, and the
            // general path below reports PARTIALCHAR.
            while (s < se && *s < 0x80 && de - d >= W) {
                for (int i = 0; i < W; ++i)
                    d[i] = 0;
                // For W = 4 and fileinvert 0, lo is 3 and the letter A becomes 00 00 00 41.
                d[lo] = *s;
                d += W;
                Count(*s++);
            }
            continue;
        }
        // The mark waits for the first input byte, so empty input gives empty output.
        if (checkBOM == 1 && bom) {
            if (de - d < W + 1) {
                lasterr = PARTIALCHAR;
                break;
            }
            U::Put(d, 0xFEFF, fileinvert);
            d += W;
            // The value 2 prevents a second mark if the output is full now and the converter is
            // called again, yet still lets the test below drop a mark that the source itself
            // begins with.
            checkBOM = 2;
            continue;
        }
        unsigned cp;
        int n;
        uchar b = *s;
        // C3 A9, for example, gives 0x03 << 6 | 0x29 = 0xE9.
        if (b >= 0xC2 && b <= 0xDF && se - s >= 2 && (s[1] & 0xC0) == 0x80) {
            // Two and three bytes (leads without overlong or surrogate
            // forms) decoded here; the rest by the general decoder.
            cp = (b & 0x1Fu) << 6 | (s[1] & 0x3Fu);
            n = 2;
        } else if (b >= 0xE1 && b <= 0xEF && b != 0xED && se - s >= 3 && (s[1] & 0xC0) == 0x80 &&
            (s[2] & 0xC0) == 0x80) {
            cp = (b & 0x0Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
            n = 3;
        } else {
            // Besides four-byte, malformed and cut sequences, this takes the leads 0xE0 and 0xED,
            // whose second byte needs a narrower check, and ASCII while checkBOM is set or room is
            // short.
            n = DecodeUTF8(s, se, 4, &cp);
            if (n <= 0) {
                lasterr = n == UTF8_PARTIAL ? PARTIALCHAR : NOMAPPING;
                break;
            }
        }
        // Only the first character can be a byte-order mark; a later U+FEFF is converted like any
        // other character.
        if (checkBOM) {
            checkBOM = 0;
            if (cp == 0xFEFF) {
                s += n;
                continue;
            }
        }
        int need = U::Need(cp);
        if (de - d < need) {
            lasterr = PARTIALCHAR;
            break;
        }
        U::PutChar(d, cp, fileinvert);
        d += need;
        s += n;
        Count(cp);
    }
    return Reached(src, s, dst, d);
}

// The mirror of ToUnits. A leading mark is dropped, and one in the swapped order also flips
// fileinvert, so everything after it is read the other way round. Without a mark the order stays
// as it was.
template <int W>
int CharSetCvtUTF16::FromUnits(const char** src, const char* srcEnd, char** dst, char* dstEnd)
{
    typedef Units<W> U;
    const uchar* s = Bytes(*src);
    const uchar* se = Bytes(srcEnd);
    uchar* d = Bytes(*dst);
    uchar* de = Bytes(dstEnd);

    while (s < se && d < de) {
        // Runs of ASCII, as in ToUnits.
        if (!checkBOM && se - s >= W && U::Get(s, fileinvert) < 0x80) {
            int little = fileinvert;
            unsigned a;
            // Each unit yields a single byte here, so d < de is all the room that is needed.
            while (se - s >= W && d < de && (a = U::Get(s, little)) < 0x80) {
                *d++ = static_cast<uchar>(a);
                s += W;
                Count(a);
            }
            continue;
        }
        // A tail shorter than one unit stays unread, to be offered again with the bytes that
        // complete it.
        if (se - s < W) {
            lasterr = PARTIALCHAR;
            break;
        }
        unsigned u = U::Get(s, fileinvert);
        if (checkBOM) {
            checkBOM = 0;
            if (u == 0xFEFF) {
                s += W;
                continue;
            }
            if (u == U::swappedMark) {
                fileinvert = !fileinvert;
                s += W;
                continue;
            }
        }
        unsigned cp;
        int n = U::GetChar(u, s, se, fileinvert, &cp);
        // 0 means that more input may complete the character, -1 that no further input would help.
        if (n <= 0) {
            lasterr = n == 0 ? PARTIALCHAR : NOMAPPING;
            break;
        }
        int len = UTF8Length(cp);
        if (de - d < len) {
            lasterr = PARTIALCHAR;
            break;
        }
        if (len == 2) {
            d[0] = static_cast<uchar>(0xC0 | cp >> 6);
            d[1] = static_cast<uchar>(0x80 | (cp & 0x3F));
            d += 2;
        } else if (len == 3) {
            // U+20AC gives 0xE0 | 0x02, 0x80 | 0x02 and 0x80 | 0x2C, that is E2 82 AC.
            d[0] = static_cast<uchar>(0xE0 | cp >> 12);
            d[1] = static_cast<uchar>(0x80 | (cp >> 6 & 0x3F));
            d[2] = static_cast<uchar>(0x80 | (cp & 0x3F));
            d += 3;
        } else {
            // len is 4 or 1 here; 1 happens just for a first character that skipped the ASCII run
            // because checkBOM was set.
            d = EncodeUTF8(cp, d);
        }
        s += n;
        Count(cp);
    }
    return Reached(src, s, dst, d);
}

// ---- UTF-8 to UTF-16 and UTF-32 ----

CharSetCvt* CharSetCvtUTF816::Clone() { return new CharSetCvtUTF816(invert, bom); }
// Passes invert, not fileinvert, so an order learned from the mark of one file does not carry over
// into the new converter.
CharSetCvt* CharSetCvtUTF816::ReverseCvt() { return new CharSetCvtUTF168(invert, bom); }

int CharSetCvtUTF816::Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd)
{
    return ToUnits<2>(src, srcEnd, dst, dstEnd);
}

CharSetCvt* CharSetCvtUTF832::Clone() { return new CharSetCvtUTF832(invert, bom); }
CharSetCvt* CharSetCvtUTF832::ReverseCvt() { return new CharSetCvtUTF328(invert, bom); }

int CharSetCvtUTF832::Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd)
{
    return ToUnits<4>(src, srcEnd, dst, dstEnd);
}

// ---- UTF-16 and UTF-32 to UTF-8 ----

CharSetCvt* CharSetCvtUTF168::Clone() { return new CharSetCvtUTF168(invert, bom); }
CharSetCvt* CharSetCvtUTF168::ReverseCvt() { return new CharSetCvtUTF816(invert, bom); }
CharStep* CharSetCvtUTF168::FromCharStep(const char* p) { return new CharStepUnit(p, 2); }

int CharSetCvtUTF168::Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd)
{
    return FromUnits<2>(src, srcEnd, dst, dstEnd);
}

CharSetCvt* CharSetCvtUTF328::Clone() { return new CharSetCvtUTF328(invert, bom); }
CharSetCvt* CharSetCvtUTF328::ReverseCvt() { return new CharSetCvtUTF832(invert, bom); }
CharStep* CharSetCvtUTF328::FromCharStep(const char* p) { return new CharStepUnit(p, 4); }

int CharSetCvtUTF328::Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd)
{
    return FromUnits<4>(src, srcEnd, dst, dstEnd);
}

// ---- UTF-8 to UTF-8 ----

CharSetCvtUTF8UTF8::CharSetCvtUTF8UTF8(int dir, int flg) : direction(dir), flags(flg)
{
    // validator has to be null in all other cases, since the destructor deletes it and Cvt tests
    // it to decide whether to check the text.
    if (direction == -1 && (flags & VALIDATE))
        validator = new CharSetUTF8Valid;
}

CharSetCvtUTF8UTF8::~CharSetCvtUTF8UTF8() { delete validator; }

CharSetCvt* CharSetCvtUTF8UTF8::Clone() { return new CharSetCvtUTF8UTF8(direction, flags); }
// The flags stay the same but act differently once direction is negated: BOM matters for direction
// 1, VALIDATE for -1.
CharSetCvt* CharSetCvtUTF8UTF8::ReverseCvt() { return new CharSetCvtUTF8UTF8(-direction, flags); }

// Length of the part of [s, s + len) that ends on a character boundary,
// judged by the last lead byte before the cut.
static long WholeChars(const uchar* s, long len)
{
    // Four bytes back are enough to find the lead of a character of up to four bytes. With 61 62
    // 63 E3 81 and len 5, the lead at 3 wants three bytes, 3 + 3 exceeds 5, and the result is 3.
    for (long i = len - 1; i >= 0 && i >= len - 4; --i) {
        uchar b = s[i];
        if (b < 0x80)
            return len;
        if (b >= 0xC0) {
            long want = 1 + CharSetCvt::bytesFromUTF8[b];
            return i + want > len ? i : len;
        }
    }
    return len;
}

// Both sides are UTF-8, so this is a block copy whose length is the smaller of input and room,
// shortened where needed to end on a whole character. Without a validator, input that itself ends
// inside a character is copied as it is.
int CharSetCvtUTF8UTF8::Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd)
{
    static const uchar mark[3] = { 0xEF, 0xBB, 0xBF };
    const uchar* s = Bytes(*src);
    const uchar* se = Bytes(srcEnd);
    uchar* d = Bytes(*dst);
    uchar* de = Bytes(dstEnd);

    if (checkBOM && s < se) {
        long have = se - s;
        // One or two bytes that match the front of the mark settle nothing yet. checkBOM stays
        // set, so the test is repeated when more input is there.
        if (have < 3 && !memcmp(s, mark, static_cast<size_t>(have))) {
            lasterr = PARTIALCHAR;
            return 0;
        }
        // The source's mark is skipped in both directions, so it is not copied through behind the
        // one written below.
        if (have >= 3 && !memcmp(s, mark, 3)) {
            s += 3;
            *src = reinterpret_cast<const char*>(s);
        }
        if (direction == 1 && (flags & BOM)) {
            if (de - d < 3) {
                lasterr = PARTIALCHAR;
                return 0;
            }
            memcpy(d, mark, 3);
            d += 3;
            *dst = reinterpret_cast<char*>(d);
        }
        checkBOM = 0;
    }

    long in = se - s;
    long room = de - d;
    long len = in < room ? in : room;
    if (len <= 0)
        return 0;

    if (validator) {
        const char* stop;
        int r = validator->Valid(reinterpret_cast<const char*>(s), static_cast<int>(len), &stop);
        if (r != CharSetUTF8Valid::VALID) {
            lasterr = r == CharSetUTF8Valid::INVALID ? NOMAPPING : PARTIALCHAR;
            // Only the bytes before stop are copied. The rest will be offered again from its first
            // byte, so the validator must forget what it has read of it.
            len = reinterpret_cast<const uchar*>(stop) - s;
            validator->Reset();
        }
        // Counted after len has been shortened, so that a newline in the part left behind is not
        // counted twice.
        for (long i = 0; i < len; ++i)
            if (s[i] == '\n')
                ++linecnt;
    } else if (len < in) {
        // Cut by the room: never write the front of a character.
        len = WholeChars(s, len);
        // The room is smaller than the first character; nothing is consumed.
        if (!len) {
            lasterr = PARTIALCHAR;
            return 0;
        }
    }

    memcpy(d, s, static_cast<size_t>(len));
    return Reached(src, s + len, dst, d + len);
}
