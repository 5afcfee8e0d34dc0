// Converters between UTF-8 and the double-byte Asian character sets.
#include "i18n/charcvtcjk.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "i18n/charstep.h"
#include "i18n/cjktables.h"
#include "support/z9debug.h"

// Converts text between UTF-8 and Shift-JIS, EUC-JP and the code pages 949, 936 and 950. Two
// shared loops, ToUTF8 and FromUTF8, handle buffer limits, errors, the UTF-8 form and counting,
// while each set supplies a function for one character, backed by a 65536-entry index. A decode
// function returns the bytes it used, 0 for a character cut short, or a negative number for one
// without a mapping; an encode function returns the bytes it wrote, or 0 for no mapping. The
// printmap methods write single mappings to the debug output.
typedef unsigned char uchar;

// Marks an empty slot in an index. As it is also the value of U+FFFD, a code whose table entry is
// U+FFFD counts as unmapped.
static const unsigned short MISSING = 0xFFFD;

// ---- lookups ----

// Each table indexed by code once, on first use: the same answers as
// MapThru over the sorted table, without the binary search per character.
static std::unique_ptr<unsigned short[]> BuildIndex(const MapEnt* table, int count)
{
    // This form of new leaves the memory uninitialised, so the fill has to come before the
    // entries. With 0x10000 slots, any unsigned short is a valid subscript.
    std::unique_ptr<unsigned short[]> index(new unsigned short[0x10000]);
    std::fill(index.get(), index.get() + 0x10000, MISSING);
    for (int i = 0; i < count; ++i)
        index[table[i].cfrom] = table[i].cto;
    return index;
}

// Each pair of template arguments has its own static, so every table gets one index. The language
// guarantees that it is built once even if several threads arrive together. Later calls only
// return the pointer.
template <const MapEnt* Table, const int* Count> static const unsigned short* Index()
{
    static const std::unique_ptr<unsigned short[]> index = BuildIndex(Table, *Count);
    return index.get();
}

// ---- the loops ----

template <class Decode>
int CharSetCvt::ToUTF8(
    const char** src, const char* srcEnd, char** dst, char* dstEnd, Decode decode)
{
    const uchar* s = Bytes(*src);
    const uchar* se = Bytes(srcEnd);
    uchar* d = Bytes(*dst);
    uchar* de = Bytes(dstEnd);

    while (s < se && d < de) {
        unsigned cp;
        int n = decode(s, se, &cp);
        if (n <= 0) {
            lasterr = n == 0 ? PARTIALCHAR : NOMAPPING;
            break;
        }
        if (cp < 0x80) {
            *d++ = static_cast<uchar>(cp);
        } else if (cp < 0x800) {
            // The room is checked before anything is written or the source moves, so the character
            // stays unread and a later call with more room can convert it whole.
            if (de - d < 2) {
                lasterr = PARTIALCHAR;
                break;
            }
            d[0] = static_cast<uchar>(0xC0 | (cp >> 6));
            d[1] = static_cast<uchar>(0x80 | (cp & 0x3F));
            d += 2;
        } else {
            // The tables hold the Basic Multilingual Plane only.
            if (de - d < 3) {
                lasterr = PARTIALCHAR;
                break;
            }
            // U+3042 gives E3 81 82: 3 from the top four bits, then 1 and 2 from the groups of
            // six.
            d[0] = static_cast<uchar>(0xE0 | (cp >> 12));
            d[1] = static_cast<uchar>(0x80 | ((cp >> 6) & 0x3F));
            d[2] = static_cast<uchar>(0x80 | (cp & 0x3F));
            d += 3;
        }
        s += n;
        Count(cp);
    }
    return Reached(src, s, dst, d);
}

// checkBOM stays set until the first character has been consumed, so U+FEFF is dropped only at the
// start of the text. Later on it is an ordinary character that needs a mapping.
template <class Encode>
int CharSetCvtFromUTF8::FromUTF8(
    const char** src, const char* srcEnd, char** dst, char* dstEnd, Encode encode)
{
    const uchar* s = Bytes(*src);
    const uchar* se = Bytes(srcEnd);
    uchar* d = Bytes(*dst);
    uchar* de = Bytes(dstEnd);

    while (s < se && d < de) {
        if (*s < 0x80) {
            // ASCII never reaches encode, so the tables have no say in it, and the loop condition
            // already ensures the one byte of room.
            uchar b = *s++;
            *d++ = b;
            checkBOM = 0;
            Count(b);
            continue;
        }
        // Well-formed two- and three-byte characters inline (E0 and ED,
        // whose second byte has a narrower range, take the full decoder).
        unsigned cp;
        int n;
        uchar b = *s;
        // E3 81 82 gives 3 << 12 | 1 << 6 | 2, which is U+3042. Testing the length first keeps
        // s[1] and s[2] inside the input.
        if (b >= 0xE1 && b <= 0xEF && b != 0xED && se - s >= 3 && (s[1] & 0xC0) == 0x80 &&
            (s[2] & 0xC0) == 0x80) {
            cp = (b & 0x0Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
            n = 3;
        } else if (b >= 0xC2 && b <= 0xDF && se - s >= 2 && (s[1] & 0xC0) == 0x80) {
            cp = (b & 0x1Fu) << 6 | (s[1] & 0x3Fu);
            n = 2;
        } else {
            n = DecodeUTF8(s, se, 3, &cp);
            if (n <= 0) {
                lasterr = n == UTF8_PARTIAL ? PARTIALCHAR : NOMAPPING;
                break;
            }
        }
        // The character is encoded here first because its length is known only afterwards. The
        // longest form, a supplementary EUC-JP code, takes three bytes.
        uchar out[4];
        // The encode functions use cp as a subscript into 0x10000 entries without checking it, so
        // nothing above U+FFFF may get this far.
        int len = encode(cp, out);
        if (!len) {
            // A set that has a code for U+FEFF converts it, since this test is reached only when
            // encode found none.
            if (checkBOM && cp == 0xFEFF) {
                s += n;
                checkBOM = 0;
                continue;
            }
            lasterr = NOMAPPING;
            break;
        }
        if (de - d < len) {
            lasterr = PARTIALCHAR;
            break;
        }
        for (int i = 0; i < len; ++i)
            *d++ = out[i];
        s += n;
        checkBOM = 0;
        Count(cp);
    }
    return Reached(src, s, dst, d);
}

// Two bytes, high first.
static int PutPair(unsigned code, uchar* out)
{
    out[0] = static_cast<uchar>(code >> 8);
    out[1] = static_cast<uchar>(code);
    return 2;
}

// The size of the code decides the length: 0x41 is written as one byte, 0x82A0 as 82 A0.
static int PutCode(unsigned code, uchar* out)
{
    if (code <= 0xFF) {
        out[0] = static_cast<uchar>(code);
        return 1;
    }
    return PutPair(code, out);
}

// ---- debug lines ----

static void PrintFromUnicode(unsigned short from, const char* to)
{
    z9debug.printf("U+%04x -> %s\n", from, to);
}

static void PrintFromUnicode(unsigned short from, const char* to, unsigned short back)
{
    // 0xFFFE, not MISSING, says here that the code has no way back.
    if (back == 0xFFFE)
        z9debug.printf("U+%04x -> %s -> unknown\n", from, to);
    else
        z9debug.printf("U+%04x -> %s -> U+%04x\n", from, to, back);
}

static void PrintToUnicode(const char* from, unsigned short to)
{
    z9debug.printf("%s -> U+%04x\n", from, to);
}

// The way back is text here, so a null pointer takes the place of 0xFFFE; the callers make that
// change.
static void PrintToUnicode(const char* from, unsigned short to, const char* back)
{
    if (!back)
        z9debug.printf("%s -> U+%04x -> unknown\n", from, to);
    else
        z9debug.printf("%s -> U+%04x -> %s\n", from, to, back);
}

namespace {

// A code in four hexadecimal digits, or an EUC-JP code as its bytes read
// in six characters: a byte, a half-width katakana after 0x8E, a
// supplementary code after 0x8F, a two-byte code.
struct CodeName {
    // The longest text is six characters and its terminator.
    char text[16];
    explicit CodeName(unsigned short code) { snprintf(text, sizeof text, "%04x", code); }
    // With euc set, 0x00B1 reads "  8eb1", 0x3021 reads "8fb0a1" and 0xB0A1 reads "  b0a1". The
    // exclusive or puts back the high bits that supplementary codes are kept without.
    CodeName(unsigned short code, bool euc)
    {
        if (!euc)
            snprintf(text, sizeof text, "%04x", code);
        else if (code < 0x80)
            snprintf(text, sizeof text, "%6x", code);
        else if (code <= 0xFF)
            snprintf(text, sizeof text, "  8e%2x", code);
        else if (code < 0x8000)
            snprintf(text, sizeof text, "8f%4x", code ^ 0x8080);
        else
            snprintf(text, sizeof text, "  %4x", code);
    }
};

} // namespace

// ---- Shift-JIS ----

// The user-defined area: leads 0xF0-0xF9 with the trails 0x40-0xFC but
// 0x7F, 188 a lead, onto U+E000-U+E757.
static const unsigned SJIS_PUA = 0xE000;
// One past the last: 10 leads of 188 cells make 1880, or 0x758.
static const unsigned SJIS_PUA_END = 0xE758;

// Bytes that are a character of their own: 0x21-0x7F, the half-width
// katakana 0xA1-0xDF, and the vendor's 0x80, 0xA0 and 0xFD-0xFF, which
// lead no double-byte code (as leads they could never be read back).
static bool SjisSingle(uchar b) { return b < 0x81 || (b >= 0xA0 && b <= 0xDF) || b >= 0xFD; }

// The caller passes in the index, so it is fetched once per conversion rather than once per
// character. At least one byte must be present.
static int SjisDecode(const uchar* s, const uchar* se, unsigned* cp, const unsigned short* fwd)
{
    uchar b = *s;
    if (b <= 0x20) {
        *cp = b;
        return 1;
    }
    // This comes before the second byte is read; otherwise a half-width katakana would swallow the
    // character after it.
    if (SjisSingle(b)) {
        unsigned v = fwd[b];
        if (v == MISSING)
            return -1;
        *cp = v;
        return 1;
    }
    if (se - s < 2)
        return 0;
    uchar t = s[1];
    // The table has the first say. The user-defined formula serves only the pairs for which it has
    // no entry.
    unsigned v = fwd[b << 8 | t];
    if (v == MISSING) {
        if (b < 0xF0 || b > 0xF9 || t < 0x40 || t > 0xFC || t == 0x7F)
            return -1;
        // The last term closes the gap at 0x7F: F0 7E is cell 62, U+E03E, and F0 80 is cell 63,
        // U+E03F. The next lead starts 188 further on, so F1 40 is U+E0BC.
        v = SJIS_PUA + (b - 0xF0) * 188u + (t - 0x40u) - (t >= 0x80 ? 1 : 0);
    }
    *cp = v;
    return 2;
}

// The inverse of SjisDecode, in the same order: the table first, then the user-defined area. It
// returns 0 when neither has the character.
static int SjisEncode(unsigned cp, uchar* out)
{
    unsigned code = Index<UCS2toShiftJis, &UCS2toShiftJisCount>()[cp];
    if (code == MISSING) {
        if (cp < SJIS_PUA || cp >= SJIS_PUA_END)
            return 0;
        unsigned i = cp - SJIS_PUA;
        unsigned cell = i % 188;
        // Cells above 62 skip the trail 0x7F: U+E03E gives F0 7E and U+E03F gives F0 80. This must
        // stay in step with the formula in SjisDecode.
        code = (0xF0 + i / 188) << 8 | (0x40 + cell + (cell > 62 ? 1 : 0));
    }
    return PutCode(code, out);
}

// Clone and ReverseCvt make a new object and copy no state from this one. The same holds for the
// other converters below.
CharSetCvt* CharSetCvtShiftJistoUTF8::Clone() { return new CharSetCvtShiftJistoUTF8; }
CharSetCvt* CharSetCvtShiftJistoUTF8::ReverseCvt() { return new CharSetCvtUTF8toShiftJis; }
CharStep* CharSetCvtShiftJistoUTF8::FromCharStep(const char* p) { return new CharStepShiftJis(p); }
int CharSetCvtShiftJistoUTF8::MapCount() { return ShiftJistoUCS2Count; }

int CharSetCvtShiftJistoUTF8::Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd)
{
    // Fetched once outside the loop and captured by value, which spares a check of the static's
    // initialisation for each character.
    const unsigned short* fwd = Index<ShiftJistoUCS2, &ShiftJistoUCS2Count>();
    return ToUTF8(src, srcEnd, dst, dstEnd, [fwd](const uchar* s, const uchar* se, unsigned* cp) {
        return SjisDecode(s, se, cp, fwd);
    });
}

void CharSetCvtShiftJistoUTF8::printmap(unsigned short from, unsigned short to)
{
    PrintToUnicode(CodeName(from).text, to);
}

void CharSetCvtShiftJistoUTF8::printmap(unsigned short from, unsigned short to, unsigned short back)
{
    // The temporary CodeName objects live until the end of the whole statement, so their text is
    // still there while the line is printed.
    PrintToUnicode(CodeName(from).text, to, back == 0xFFFE ? nullptr : CodeName(back).text);
}

CharSetCvt* CharSetCvtUTF8toShiftJis::Clone() { return new CharSetCvtUTF8toShiftJis; }
CharSetCvt* CharSetCvtUTF8toShiftJis::ReverseCvt() { return new CharSetCvtShiftJistoUTF8; }
int CharSetCvtUTF8toShiftJis::MapCount() { return UCS2toShiftJisCount; }

int CharSetCvtUTF8toShiftJis::Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd)
{
    return FromUTF8(
        src, srcEnd, dst, dstEnd, [](unsigned cp, uchar* out) { return SjisEncode(cp, out); });
}

void CharSetCvtUTF8toShiftJis::printmap(unsigned short from, unsigned short to)
{
    PrintFromUnicode(from, CodeName(to).text);
}

void CharSetCvtUTF8toShiftJis::printmap(unsigned short from, unsigned short to, unsigned short back)
{
    PrintFromUnicode(from, CodeName(to).text, back);
}

// ---- EUC-JP ----

// Rows 85-94 of the two-byte set onto U+E000-U+E3AB, and of the
// supplementary set onto U+E3AC-U+E757, 94 a row.
static const unsigned EUC_PUA = 0xE000;
// Ten rows of 94 are 940 characters, or 0x3AC, so the second block starts right where the first
// ends.
static const unsigned EUC_PUA_SUPP = 0xE3AC;
// One past the last character of the second block, 0x3AC after EUC_PUA_SUPP.
static const unsigned EUC_PUA_END = 0xE758;

static bool EucByte(uchar b) { return b >= 0xA1 && b <= 0xFE; }

static unsigned EucLook(unsigned code)
{
    return Index<EUCJPtoUCS2, &EUCJPtoUCS2Count>()[code & 0xFFFF];
}

// A user-defined character from its two bytes (lead, trail), else MISSING.
static unsigned EucUser(uchar lead, uchar trail, unsigned base)
{
    // The trail has to be checked as well, or a bad one would land in a neighbouring row.
    if (lead < 0xF5 || lead > 0xFE || !EucByte(trail))
        return MISSING;
    // F5 A1 is the base itself. F6 A2 lies one row and one cell further, at base + 95, which is
    // U+E05F in the first block.
    return base + (lead - 0xF5u) * 94 + (trail - 0xA1u);
}

// The first byte settles the form: one byte below 0x80, two after 0x8E, three after 0x8F, and two
// after the rest. Input that ends before its form is complete returns 0, ahead of any lookup.
static int EucDecode(const uchar* s, const uchar* se, unsigned* cp)
{
    uchar b = *s;
    // 0x7F is a control like the others, never a lead.
    if (b <= 0x20 || b == 0x7F) {
        *cp = b;
        return 1;
    }
    unsigned v;
    int n;
    if (b < 0x7F) {
        v = EucLook(b);
        n = 1;
    } else if (b == 0x8E) {
        if (se - s < 2)
            return 0;
        uchar t = s[1];
        n = 2;
        if (t <= 0x20)
            v = t;
        else if (t >= 0xA1 && t <= 0xDF) // only katakana; 8E 2F is no slash
            v = EucLook(t);
        else
            v = MISSING;
    } else if (b == 0x8F) {
        if (se - s < 3)
            return 0;
        uchar l = s[1], t = s[2];
        n = 3;
        // Supplementary codes are looked up without their high bits: B0 A1 after 8F becomes
        // 0x3021. The type is signed so that a pair below 0x8080 turns negative instead of
        // wrapping round to a large code.
        int code = (l << 8 | t) - 0x8080;
        if (code >= 0 && code <= 0x20) {
            v = static_cast<unsigned>(code);
        } else if (EucByte(l) && EucByte(t)) {
            v = EucLook(static_cast<unsigned>(code));
            if (v == MISSING)
                v = EucUser(l, t, EUC_PUA_SUPP);
        } else {
            // Other bytes would alias the single-byte codes.
            v = MISSING;
        }
    } else {
        if (se - s < 2)
            return 0;
        uchar t = s[1];
        n = 2;
        // The lead is at least 0x80 here, so the code is 0x8000 or more and cannot meet a
        // supplementary one, of which the highest is 0x7E7E.
        v = EucLook(static_cast<unsigned>(b << 8 | t));
        if (v == MISSING)
            v = EucUser(b, t, EUC_PUA);
    }
    if (v == MISSING)
        return -1;
    *cp = v;
    return n;
}

// The code's range alone tells which form to write: below 0xA1 one byte, up to 0xDF a katakana
// after 8E, above 0xA0FF a plain pair, and what lies between a supplementary code after 8F.
static int EucEncode(unsigned cp, uchar* out)
{
    unsigned code = Index<UCS2toEUCJP, &UCS2toEUCJPCount>()[cp];
    if (code == MISSING) {
        if (cp < EUC_PUA || cp >= EUC_PUA_END)
            return 0;
        // Supplementary codes are kept without their high bits.
        unsigned i = cp < EUC_PUA_SUPP ? cp - EUC_PUA : cp - EUC_PUA_SUPP;
        // U+E05F is cell 95, row 1 and column 1, so it becomes 0xF5A1 + 0x101 = 0xF6A2. The second
        // block starts at 0x7521, which is 0xF5A1 less 0x8080.
        code = (cp < EUC_PUA_SUPP ? 0xF5A1 : 0x7521) + (i / 94) * 256 + i % 94;
    }
    if (code < 0xA1) {
        out[0] = static_cast<uchar>(code);
        return 1;
    }
    if (code <= 0xDF) {
        out[0] = 0x8E;
        out[1] = static_cast<uchar>(code);
        return 2;
    }
    if (code > 0xA0FF)
        return PutPair(code, out);
    out[0] = 0x8F;
    // Adding 0x8080 restores the high bits: 0x3021 is written as 8F B0 A1, three bytes in all.
    return 1 + PutPair(code + 0x8080, out + 1);
}

CharSetCvt* CharSetCvtEUCJPtoUTF8::Clone() { return new CharSetCvtEUCJPtoUTF8; }
CharSetCvt* CharSetCvtEUCJPtoUTF8::ReverseCvt() { return new CharSetCvtUTF8toEUCJP; }
CharStep* CharSetCvtEUCJPtoUTF8::FromCharStep(const char* p) { return new CharStepEUCJP(p); }
int CharSetCvtEUCJPtoUTF8::MapCount() { return EUCJPtoUCS2Count; }

int CharSetCvtEUCJPtoUTF8::Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd)
{
    return ToUTF8(src, srcEnd, dst, dstEnd,
        [](const uchar* s, const uchar* se, unsigned* cp) { return EucDecode(s, se, cp); });
}

void CharSetCvtEUCJPtoUTF8::printmap(unsigned short from, unsigned short to)
{
    PrintToUnicode(CodeName(from, true).text, to);
}

void CharSetCvtEUCJPtoUTF8::printmap(unsigned short from, unsigned short to, unsigned short back)
{
    PrintToUnicode(
        CodeName(from, true).text, to, back == 0xFFFE ? nullptr : CodeName(back, true).text);
}

CharSetCvt* CharSetCvtUTF8toEUCJP::Clone() { return new CharSetCvtUTF8toEUCJP; }
CharSetCvt* CharSetCvtUTF8toEUCJP::ReverseCvt() { return new CharSetCvtEUCJPtoUTF8; }
int CharSetCvtUTF8toEUCJP::MapCount() { return UCS2toEUCJPCount; }

int CharSetCvtUTF8toEUCJP::Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd)
{
    // ASCII is copied: the table maps 0x21-0x7E to themselves.
    return FromUTF8(
        src, srcEnd, dst, dstEnd, [](unsigned cp, uchar* out) { return EucEncode(cp, out); });
}

void CharSetCvtUTF8toEUCJP::printmap(unsigned short from, unsigned short to)
{
    PrintFromUnicode(from, CodeName(to, true).text);
}

void CharSetCvtUTF8toEUCJP::printmap(unsigned short from, unsigned short to, unsigned short back)
{
    PrintFromUnicode(from, CodeName(to, true).text, back);
}

// ---- code pages 949, 936 and 950 ----

// The index of one of the code pages' tables.
static const unsigned short* IndexOf(const MapEnt* table)
{
    // The tables are told apart by address, so a copy of one would not be recognised.
    if (table == Cp949toUCS2)
        return Index<Cp949toUCS2, &Cp949toUCS2Count>();
    if (table == UCS2toCp949)
        return Index<UCS2toCp949, &UCS2toCp949Count>();
    if (table == Cp936toUCS2)
        return Index<Cp936toUCS2, &Cp936toUCS2Count>();
    if (table == UCS2toCp936)
        return Index<UCS2toCp936, &UCS2toCp936Count>();
    if (table == Cp950toUCS2)
        return Index<Cp950toUCS2, &Cp950toUCS2Count>();
    if (table == UCS2toCp950)
        return Index<UCS2toCp950, &UCS2toCp950Count>();
    // With no index, the Cvt methods search the table itself through MapThru.
    return nullptr;
}

// The index is looked up at construction, so the first converter for a table pays for building it
// and later ones share it. The map is kept by pointer and has to outlive the converter.
CharSetCvtCptoUTF8::CharSetCvtCptoUTF8(const MapEnt* map, int size)
    : toMap(map), toMapSize(size), index(IndexOf(map))
{
}

CharSetCvtUTF8toCp::CharSetCvtUTF8toCp(const MapEnt* map, int size)
    : toMap(map), toMapSize(size), index(IndexOf(map))
{
}

int CharSetCvtCptoUTF8::Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd)
{
    // Filled on the first conversion rather than in the constructor, where a virtual call would
    // not yet reach the derived class's isDoubleByte. After that, each character costs one array
    // read instead of a call.
    if (!leadsKnown) {
        for (int b = 0; b < 256; ++b)
            leads[b] = isDoubleByte(b) ? 1 : 0;
        leadsKnown = true;
    }
    return ToUTF8(src, srcEnd, dst, dstEnd, [this](const uchar* s, const uchar* se, unsigned* cp) {
        unsigned code = *s;
        int n = 1;
        if (leads[code]) {
            // A lead at the very end of the input is reported as cut short, not as unmapped.
            if (se - s < 2)
                return 0;
            code = code << 8 | s[1];
            n = 2;
        }
        // Only single bytes can pass this test, since the leads of all three code pages start at
        // 0x81 or above and make codes of at least 0x8100.
        if (code <= 0x7F) {
            *cp = code;
            return n;
        }
        unsigned v = index ? index[code]
                           : MapThru(static_cast<unsigned short>(code), toMap, toMapSize, MISSING);
        if (v == MISSING)
            return -1;
        *cp = v;
        return n;
    });
}

void CharSetCvtCptoUTF8::printmap(unsigned short from, unsigned short to)
{
    PrintToUnicode(CodeName(from).text, to);
}

void CharSetCvtCptoUTF8::printmap(unsigned short from, unsigned short to, unsigned short back)
{
    PrintToUnicode(CodeName(from).text, to, back == 0xFFFE ? nullptr : CodeName(back).text);
}

int CharSetCvtUTF8toCp::Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd)
{
    // Needs no lead table: PutCode takes the length from the code found. A zero makes FromUTF8 try
    // the byte order mark and then report NOMAPPING.
    return FromUTF8(src, srcEnd, dst, dstEnd, [this](unsigned cp, uchar* out) {
        unsigned code =
            index ? index[cp] : MapThru(static_cast<unsigned short>(cp), toMap, toMapSize, MISSING);
        return code == MISSING ? 0 : PutCode(code, out);
    });
}

void CharSetCvtUTF8toCp::printmap(unsigned short from, unsigned short to)
{
    PrintFromUnicode(from, CodeName(to).text);
}

void CharSetCvtUTF8toCp::printmap(unsigned short from, unsigned short to, unsigned short back)
{
    PrintFromUnicode(from, CodeName(to).text, back);
}

// Passing the global table itself lets IndexOf recognise it and supply the shared index.
CharSetCvtCp949toUTF8::CharSetCvtCp949toUTF8() : CharSetCvtCptoUTF8(Cp949toUCS2, Cp949toUCS2Count)
{
}
CharSetCvt* CharSetCvtCp949toUTF8::Clone() { return new CharSetCvtCp949toUTF8; }
CharSetCvt* CharSetCvtCp949toUTF8::ReverseCvt() { return new CharSetCvtUTF8toCp949; }
CharStep* CharSetCvtCp949toUTF8::FromCharStep(const char* p) { return new CharStepCP949(p); }
// 0xC9 and 0xFE do not count as leads, so Cvt looks them up as single bytes and leaves the next
// byte for its own turn.
int CharSetCvtCp949toUTF8::isDoubleByte(int lead)
{
    return lead >= 0x81 && lead <= 0xFD && lead != 0xC9;
}
int CharSetCvtCp949toUTF8::MapCount() { return Cp949toUCS2Count; }

CharSetCvtUTF8toCp949::CharSetCvtUTF8toCp949() : CharSetCvtUTF8toCp(UCS2toCp949, UCS2toCp949Count)
{
}
CharSetCvt* CharSetCvtUTF8toCp949::Clone() { return new CharSetCvtUTF8toCp949; }
CharSetCvt* CharSetCvtUTF8toCp949::ReverseCvt() { return new CharSetCvtCp949toUTF8; }
int CharSetCvtUTF8toCp949::MapCount() { return UCS2toCp949Count; }

CharSetCvtCp936toUTF8::CharSetCvtCp936toUTF8() : CharSetCvtCptoUTF8(Cp936toUCS2, Cp936toUCS2Count)
{
}
CharSetCvt* CharSetCvtCp936toUTF8::Clone() { return new CharSetCvtCp936toUTF8; }
CharSetCvt* CharSetCvtCp936toUTF8::ReverseCvt() { return new CharSetCvtUTF8toCp936; }
CharStep* CharSetCvtCp936toUTF8::FromCharStep(const char* p) { return new CharStepCN(p); }
// Only 0x80 and 0xFF of the upper half are left to be looked up alone.
int CharSetCvtCp936toUTF8::isDoubleByte(int lead) { return lead >= 0x81 && lead <= 0xFE; }
int CharSetCvtCp936toUTF8::MapCount() { return Cp936toUCS2Count; }

CharSetCvtUTF8toCp936::CharSetCvtUTF8toCp936() : CharSetCvtUTF8toCp(UCS2toCp936, UCS2toCp936Count)
{
}
CharSetCvt* CharSetCvtUTF8toCp936::Clone() { return new CharSetCvtUTF8toCp936; }
CharSetCvt* CharSetCvtUTF8toCp936::ReverseCvt() { return new CharSetCvtCp936toUTF8; }
int CharSetCvtUTF8toCp936::MapCount() { return UCS2toCp936Count; }

CharSetCvtCp950toUTF8::CharSetCvtCp950toUTF8() : CharSetCvtCptoUTF8(Cp950toUCS2, Cp950toUCS2Count)
{
}
CharSetCvt* CharSetCvtCp950toUTF8::Clone() { return new CharSetCvtCp950toUTF8; }
CharSetCvt* CharSetCvtCp950toUTF8::ReverseCvt() { return new CharSetCvtUTF8toCp950; }
CharStep* CharSetCvtCp950toUTF8::FromCharStep(const char* p) { return new CharStepCN(p); }
// The leads come in two ranges. 0xC7 and 0xC8 between them, and the bytes outside, such as 0x80
// and 0xFA, are looked up as single bytes.
int CharSetCvtCp950toUTF8::isDoubleByte(int lead)
{
    return (lead >= 0xA1 && lead <= 0xC6) || (lead >= 0xC9 && lead <= 0xF9);
}
int CharSetCvtCp950toUTF8::MapCount() { return Cp950toUCS2Count; }

CharSetCvtUTF8toCp950::CharSetCvtUTF8toCp950() : CharSetCvtUTF8toCp(UCS2toCp950, UCS2toCp950Count)
{
}
CharSetCvt* CharSetCvtUTF8toCp950::Clone() { return new CharSetCvtUTF8toCp950; }
// Each direction names the other's class, so reversing twice leads back to a converter of the
// first kind.
CharSetCvt* CharSetCvtUTF8toCp950::ReverseCvt() { return new CharSetCvtCp950toUTF8; }
int CharSetCvtUTF8toCp950::MapCount() { return UCS2toCp950Count; }
