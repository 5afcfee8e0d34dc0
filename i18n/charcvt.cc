// The converter base, the converter factory and cache, and the buffer
// conversions shared by every converter.
#include "i18n/charcvt.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "i18n/charcvtcjk.h"
#include "i18n/charstep.h"
#include "i18n/utf8lead.h"
#include "support/z9debug.h"

// Creates the converter for a pair of character sets, keeps converters in a per-client cache, and
// drives a converter's Cvt over whole buffers. FindCachedCvt asks the cache first and falls back
// to FindCvt, which leaves the choice of class to NewCvt. CvtBuffer and FastConvert save the
// converter's state, call the virtual Cvt, and when the output does not fit they double the
// buffer, restore the state and convert again from the start. Errors stay set in lasterr, so each
// attempt begins with ResetErr. The UTF-8 coding and table lookup functions are static and keep no
// state.
const std::array<char, 256> CharSetCvt::bytesFromUTF8 =
    Utf8Lead::Table<char>([](unsigned char b) { return Utf8Lead::Announced(b); });

// Each entry is the sum of the lead and continuation marker bits after shifting. For two bytes
// that is (0xC0 << 6) + 0x80 = 0x3080. DecodeUTF8 accepts at most four bytes, so it uses only the
// first four entries.
const unsigned CharSetCvt::offsetsFromUTF8[6] = {
    0x00000000u,
    0x00003080u,
    0x000E2080u,
    0x03C82080u,
    0xFA082080u,
    0x82082080u,
};

// Text returned by FastCvt or FastCvtQues lives in fastbuf and dies with the converter.
CharSetCvt::~CharSetCvt() { delete[] fastbuf; }

CharSetCvt* CharSetCvt::Clone() { return new CharSetCvt; }

// A plain byte copy is its own inverse, so the opposite direction is the same class.
CharSetCvt* CharSetCvt::ReverseCvt() { return new CharSetCvt; }

int CharSetCvt::Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd)
{
    // Copies as much as both sides allow. Running out of room sets no error; the caller notices it
    // because *src has not reached srcEnd.
    long in = srcEnd - *src;
    long room = dstEnd - *dst;
    long n = in < room ? in : room;
    if (n > 0) {
        memcpy(*dst, *src, static_cast<size_t>(n));
        *src += n;
        *dst += n;
    }
    return 0;
}

void CharSetCvt::printmap(unsigned short from, unsigned short to, unsigned short back)
{
    // 0xFFFE as the value mapped back stands for no mapping.
    if (back == 0xFFFE)
        z9debug.printf("%04x -> %04x -> unknown\n", from, to);
    else
        z9debug.printf("%04x -> %04x -> %04x\n", from, to, back);
}

void CharSetCvt::printmap(unsigned short from, unsigned short to)
{
    z9debug.printf("%04x -> %04x\n", from, to);
}

CharStep* CharSetCvt::FromCharStep(const char* p) { return new CharStep(p); }

CharStep* CharSetCvtFromUTF8::FromCharStep(const char* p) { return new CharStepUTF8(p); }

void CharSetCvt::SaveState(State& s) const
{
    s.linecnt = linecnt;
    s.charcnt = charcnt;
    // The base has neither of these fields but clears them, so that a State is always fully set.
    s.checkBOM = 0;
    s.fileinvert = 0;
}

void CharSetCvt::RestoreState(const State& s)
{
    linecnt = s.linecnt;
    charcnt = s.charcnt;
}

void CharSetCvtFromUTF8::SaveState(State& s) const
{
    // The base call must come first: it zeroes checkBOM, which is then filled with the real value.
    CharSetCvt::SaveState(s);
    s.checkBOM = checkBOM;
}

void CharSetCvtFromUTF8::RestoreState(const State& s)
{
    CharSetCvt::RestoreState(s);
    checkBOM = s.checkBOM;
}

void CharSetCvtUTF16::SaveState(State& s) const
{
    // Goes first for the same reason: the call chain down to the base clears fileinvert.
    CharSetCvtFromUTF8::SaveState(s);
    s.fileinvert = fileinvert;
}

void CharSetCvtUTF16::RestoreState(const State& s)
{
    CharSetCvtFromUTF8::RestoreState(s);
    fileinvert = s.fileinvert;
}

// ---- UTF-8 coding ----

int CharSetCvt::DecodeUTF8(
    const unsigned char* p, const unsigned char* end, int maxlen, unsigned* cp)
{
    unsigned b = p[0];
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    // The table gives the continuation bytes, so n is the whole length. A caller whose target
    // cannot hold characters beyond three bytes passes maxlen 3 and gets UTF8_BAD for the longer
    // ones.
    int n = bytesFromUTF8[b] + 1;
    // A continuation byte as lead, C0 and C1 (only ever overlong) and
    // F5 up (beyond U+10FFFF) start nothing.
    if (n == 1 || b < 0xC2 || b > 0xF4 || n > maxlen)
        return UTF8_BAD;

    // The first continuation byte's range excludes overlong forms,
    // surrogates and values above U+10FFFF.
    unsigned lo = 0x80, hi = 0xBF;
    // The limits follow from the smallest and largest values allowed: E0 A0 80 is U+0800, ED 9F BF
    // is U+D7FF just below the surrogates, F0 90 80 80 is U+10000 and F4 8F BF BF is U+10FFFF.
    if (b == 0xE0)
        lo = 0xA0;
    else if (b == 0xED)
        hi = 0x9F;
    else if (b == 0xF0)
        lo = 0x90;
    else if (b == 0xF4)
        hi = 0x8F;

    unsigned v = b;
    for (int i = 1; i < n; ++i) {
        // The end is tested byte by byte, so a bad byte that is present wins over a missing one:
        // E0 80 at the end of the input is UTF8_BAD, not UTF8_PARTIAL.
        if (p + i >= end)
            return UTF8_PARTIAL;
        unsigned c = p[i];
        if (c < lo || c > hi)
            return UTF8_BAD;
        // Only the first continuation byte has a narrowed range; the later ones take any value
        // from 80 to BF.
        lo = 0x80;
        hi = 0xBF;
        // Marker bits are added in unmasked and taken off in one subtraction at the end. E2 82 AC
        // accumulates to 0xE412C, and less 0xE2080 that is U+20AC.
        v = (v << 6) + c;
    }
    *cp = v - offsetsFromUTF8[n - 1];
    return n;
}

unsigned char* CharSetCvt::EncodeUTF8(unsigned cp, unsigned char* out)
{
    // Nothing is checked here: cp must be a valid code point and out must have room for its whole
    // length. U+20AC is written as E2 82 AC, and the pointer returned is one past the last byte.
    if (cp < 0x80) {
        *out++ = static_cast<unsigned char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<unsigned char>(0xC0 | (cp >> 6));
        *out++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<unsigned char>(0xE0 | (cp >> 12));
        *out++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<unsigned char>(0xF0 | (cp >> 18));
        *out++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    }
    return out;
}

unsigned short CharSetCvt::MapThru(
    unsigned short value, const MapEnt* table, int count, unsigned short def)
{
    // A binary search, so the table must be sorted by ascending cfrom. With a count of 0 the loop
    // does not run and def is returned.
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        if (table[mid].cfrom == value)
            return table[mid].cto;
        if (table[mid].cfrom < value)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return def;
}

// ---- buffer conversions ----

// More room than any one character (or byte-order mark) needs: a partial
// character with this much room left was cut off by the end of the input,
// and a larger buffer would not help. With less left the buffer grows,
// even when the stop is where the previous attempt stopped: a mark and the
// first character together may need more than one doubling gives.
static const long ROOM_FOR_ONE = 10;

char* CharSetCvt::CvtBuffer(const char* s, int slen, int* retlen)
{
    // A null s is accepted only together with a length of 0.
    if (slen < 0 || (!s && slen))
        return nullptr;
    const char* end = s + slen;
    // Rounds the first guess up to an even size: 5 becomes 6 and 4 stays 4.
    long size = (static_cast<long>(slen) + 1) & ~1L;
    State st;
    SaveState(st);

    for (;;) {
        ResetErr();
        // The two extra bytes are not offered to Cvt; they hold the double NUL that also ends text
        // in 16-bit units.
        char* buf = new char[static_cast<size_t>(size) + 2];
        const char* src = s;
        char* dst = buf;
        Cvt(&src, end, &dst, buf + size);
        // Success is judged by the input being used up, since the result of Cvt says nothing about
        // it.
        if (src == end) {
            dst[0] = 0;
            dst[1] = 0;
            if (retlen)
                *retlen = static_cast<int>(dst - buf);
            return buf;
        }
        long left = buf + size - dst;
        delete[] buf;
        // A character without a mapping would stop a larger buffer at the same place.
        if (lasterr == NOMAPPING)
            return nullptr;
        if (lasterr == PARTIALCHAR && left > ROOM_FOR_ONE)
            return nullptr;
        size = size ? size * 2 : 2;
        // The length is reported as an int, so a buffer beyond that range is refused.
        if (size > INT_MAX - 2)
            return nullptr;
        RestoreState(st);
    }
}

char* CharSetCvt::FastCvt(const char* s, int slen, int* retlen)
{
    return FastConvert(s, slen, retlen, false);
}

char* CharSetCvt::FastCvtQues(const char* s, int slen, int* retlen)
{
    return FastConvert(s, slen, retlen, true);
}

char* CharSetCvt::FastConvert(const char* s, int slen, int* retlen, bool ques)
{
    // The bound on slen keeps 2 * slen + 2 within an int.
    if (slen < 0 || slen > INT_MAX / 2 - 2 || (!s && slen))
        return nullptr;
    // Text handed back from this very buffer is converted from a copy:
    // the buffer is rewritten and may be replaced.
    if (fastbuf && s >= fastbuf && s < fastbuf + fastsize) {
        // The recursion goes one level deep at most, because the copy lies outside fastbuf.
        std::unique_ptr<char[]> copy(new char[static_cast<size_t>(slen) + 1]);
        memcpy(copy.get(), s, static_cast<size_t>(slen));
        return FastConvert(copy.get(), slen, retlen, ques);
    }
    // The buffer is kept between calls and replaced only when it is too small. A 10-byte text that
    // needs a new one gets 22 bytes, 20 of them for output.
    if (fastsize < slen + 2) {
        delete[] fastbuf;
        fastbuf = nullptr;
        fastsize = 2 * slen + 2;
        fastbuf = new char[static_cast<size_t>(fastsize)];
    }
    const char* end = s + slen;
    State st;
    SaveState(st);

    for (;;) {
        ResetErr();
        const char* src = s;
        char* dst = fastbuf;
        // Holds back two bytes for the terminator, so writing it after the loop needs no further
        // check.
        char* room = fastbuf + fastsize - 2;
        for (;;) {
            Cvt(&src, end, &dst, room);
            // Leaves the inner loop unless a "?" is both wanted and possible: the text is not
            // finished, the stop was for a missing mapping, and a byte is free.
            if (!ques || src == end || lasterr != NOMAPPING || dst >= room)
                break;
            *dst++ = '?';
            // The stepper knows the source character set, so a multi-byte character is skipped
            // whole and yields one "?". SetEnd tells it where the input stops.
            CharStep* step = FromCharStep(src);
            step->SetEnd(end);
            src = step->Next();
            delete step;
            // The error is sticky. Left set, a later stop for lack of room could be taken for
            // another unmappable character and replaced by "?".
            ResetErr();
        }
        if (src == end) {
            dst[0] = 0;
            dst[1] = 0;
            if (retlen)
                *retlen = static_cast<int>(dst - fastbuf);
            return fastbuf;
        }
        // Without room for its "?", an unmappable character waits for a
        // larger buffer.
        if (lasterr == NOMAPPING && !(ques && dst >= room))
            return nullptr;
        if (lasterr == PARTIALCHAR && room - dst > ROOM_FOR_ONE)
            return nullptr;
        // Stops before the doubling below would overflow an int.
        if (fastsize > INT_MAX / 2)
            return nullptr;
        int bigger = fastsize * 2;
        delete[] fastbuf;
        // Cleared before the allocation so that, if new throws, the destructor does not free the
        // old block again.
        fastbuf = nullptr;
        fastbuf = new char[static_cast<size_t>(bigger)];
        fastsize = bigger;
        // The output so far went with the old buffer, so the next attempt converts from s again
        // and needs the counters and mark state from before the first one.
        RestoreState(st);
    }
}

// ---- the factory ----

// The 8-bit sets by their table; -1 for the others.
static int SimpleTable(CharSetApi::CharSet cs)
{
    // The numbers are indexes into simpleCharSets and must follow the order of that array; a wrong
    // one would convert silently with another set's table.
    switch (cs) {
    case CharSetApi::WIN_US_OEM:
        return 0;
    case CharSetApi::MACOS_ROMAN:
        return 1;
    case CharSetApi::ISO8859_15:
        return 2;
    case CharSetApi::ISO8859_5:
        return 3;
    case CharSetApi::KOI8_R:
        return 4;
    case CharSetApi::WIN_CP_1251:
        return 5;
    case CharSetApi::WIN_US_ANSI:
        return 6;
    case CharSetApi::CP850:
        return 7;
    case CharSetApi::CP858:
        return 8;
    case CharSetApi::CP1253:
        return 9;
    case CharSetApi::ISO8859_7:
        return 10;
    case CharSetApi::CP737:
        return 11;
    case CharSetApi::CP1250:
        return 12;
    case CharSetApi::CP852:
        return 13;
    case CharSetApi::ISO8859_2:
        return 14;
    default:
        return -1;
    }
}

// Byte order and mark of the UTF-16 and UTF-32 sets; false for the others.
static bool UnicodeForm(CharSetApi::CharSet cs, int* order, int* bom, bool* wide)
{
    // Both arrays share one index. UTF_16 takes entry 0, and the sets from UTF_16_LE on count from
    // 1, so UTF_16_LE gets order 1 and no mark. The UTF-32 sets count from 0. This relies on the
    // enumerators of each range being consecutive and in this order.
    static const int orders[6] = { -1, 1, 0, 1, 0, -1 };
    static const int boms[6] = { 0, 0, 0, 1, 1, 1 };
    int i;
    if (cs == CharSetApi::UTF_16) {
        i = 0;
        *wide = false;
    } else if (cs >= CharSetApi::UTF_16_LE && cs <= CharSetApi::UTF_16_BOM) {
        i = cs - CharSetApi::UTF_16_LE + 1;
        *wide = false;
    } else if (cs >= CharSetApi::UTF_32 && cs <= CharSetApi::UTF_32_BOM) {
        i = cs - CharSetApi::UTF_32;
        *wide = true;
    } else {
        // The outputs are left unset here, so the caller may read them only after true.
        return false;
    }
    *order = orders[i];
    *bom = boms[i];
    return true;
}

// Converter from UTF-8 to cs (toUtf8 false) or from cs to UTF-8.
static CharSetCvt* NewCvt(CharSetApi::CharSet cs, bool toUtf8)
{
    int table = SimpleTable(cs);
    if (table >= 0) {
        if (toUtf8)
            return new CharSetCvtSimpletoUTF8(&simpleCharSets[table]);
        return new CharSetCvtUTF8toSimple(&simpleCharSets[table]);
    }
    int order, bom;
    bool wide;
    if (UnicodeForm(cs, &order, &bom, &wide)) {
        if (wide) {
            if (toUtf8)
                return new CharSetCvtUTF328(order, bom);
            return new CharSetCvtUTF832(order, bom);
        }
        if (toUtf8)
            return new CharSetCvtUTF168(order, bom);
        return new CharSetCvtUTF816(order, bom);
    }
    // The direction is seen from the library: -1 reads a file into UTF-8, 1 writes UTF-8 out to a
    // file.
    int dir = toUtf8 ? -1 : 1;
    switch (cs) {
    case CharSetApi::UTF_8:
        // FindCvt gets here only with toUtf8 false, because a UTF_8 to UTF_8 pair matches its
        // first test; the fixed 1 is then the same as dir.
        return new CharSetCvtUTF8UTF8(1, CharSetCvtUTF8UTF8::VALIDATE);
    case CharSetApi::UTF_8_BOM:
        return new CharSetCvtUTF8UTF8(dir, CharSetCvtUTF8UTF8::BOM | CharSetCvtUTF8UTF8::VALIDATE);
    case CharSetApi::UTF_8_UNCHECKED:
        return new CharSetCvt;
    case CharSetApi::UTF_8_UNCHECKED_BOM:
        return new CharSetCvtUTF8UTF8(dir, CharSetCvtUTF8UTF8::BOM);
    case CharSetApi::ISO8859_1:
        if (toUtf8)
            return new CharSetCvt8859_1toUTF8;
        return new CharSetCvtUTF8to8859_1;
    case CharSetApi::SHIFTJIS:
        if (toUtf8)
            return new CharSetCvtShiftJistoUTF8;
        return new CharSetCvtUTF8toShiftJis;
    case CharSetApi::EUCJP:
        if (toUtf8)
            return new CharSetCvtEUCJPtoUTF8;
        return new CharSetCvtUTF8toEUCJP;
    case CharSetApi::CP949:
        if (toUtf8)
            return new CharSetCvtCp949toUTF8;
        return new CharSetCvtUTF8toCp949;
    case CharSetApi::CP936:
        if (toUtf8)
            return new CharSetCvtCp936toUTF8;
        return new CharSetCvtUTF8toCp936;
    case CharSetApi::CP950:
        if (toUtf8)
            return new CharSetCvtCp950toUTF8;
        return new CharSetCvtUTF8toCp950;
    default:
        // A set without a converter ends here, and the null travels back through FindCvt to the
        // caller.
        return nullptr;
    }
}

CharSetCvt* CharSetCvt::FindCvt(CharSet from, CharSet to)
{
    // One side has to be UTF_8. Two other sets are not chained through UTF-8 here; such a pair
    // gives null.
    if (from == UTF_8)
        return NewCvt(to, false);
    if (to == UTF_8)
        return NewCvt(from, true);
    return nullptr;
}

CharSetCvt* CharSetCvt::FindCachedCvt(CharSetCvtCache* cache, CharSet from, CharSet to)
{
    // Ownership depends on the cache: without one the caller must delete the converter, with one
    // the cache keeps it and the caller must not.
    if (!cache)
        return FindCvt(from, to);
    if (CharSetCvt* cvt = cache->FindCvt(from, to))
        return cvt;
    CharSetCvt* cvt = FindCvt(from, to);
    // The cache refuses a pair it has no slot for. The new converter then has no owner, so it is
    // destroyed and the caller gets null.
    if (cvt && !cache->InsertCvt(from, to, cvt)) {
        delete cvt;
        return nullptr;
    }
    return cvt;
}

// ---- the cache ----

static bool Known(CharSetApi::CharSet cs) { return cs >= 0 && cs < CharSetApi::CharSetCount(); }

CharSetCvtCache::~CharSetCvtCache()
{
    // A table that was never needed is still null. Unused entries inside a table are null as well,
    // and deleting those does nothing.
    for (CharSetCvt** table : { fromUtf8To, toUtf8From }) {
        if (!table)
            continue;
        for (int i = 0; i < CharSetApi::CharSetCount(); ++i)
            delete table[i];
        delete[] table;
    }
}

CharSetCvt** CharSetCvtCache::Slot(CharSetApi::CharSet from, CharSetApi::CharSet to, bool create)
{
    // The set numbers become array indexes below, so values out of range are turned away first.
    if (!Known(from) || !Known(to))
        return nullptr;
    CharSetCvt*** table;
    int index;
    // Tests the sides in the same order as CharSetCvt::FindCvt, so UTF_8 to UTF_8 has a single
    // slot, in fromUtf8To.
    if (from == CharSetApi::UTF_8) {
        table = &fromUtf8To;
        index = to;
    } else if (to == CharSetApi::UTF_8) {
        table = &toUtf8From;
        index = from;
    } else {
        return nullptr;
    }
    // A table is allocated on the first insertion; a mere lookup leaves it null. Its entries start
    // out null, which marks them as empty.
    if (!*table) {
        if (!create)
            return nullptr;
        *table = new CharSetCvt*[CharSetApi::CharSetCount()]();
    }
    return &(*table)[index];
}

CharSetCvt* CharSetCvtCache::FindCvt(CharSetApi::CharSet from, CharSetApi::CharSet to)
{
    // Only the error is reset on a hit. Line and character counts and the byte-order mark state
    // carry over from the last use, so a caller starting a new text has to reset them.
    CharSetCvt** slot = Slot(from, to, false);
    if (!slot || !*slot)
        return nullptr;
    (*slot)->ResetErr();
    return *slot;
}

bool CharSetCvtCache::InsertCvt(CharSetApi::CharSet from, CharSetApi::CharSet to, CharSetCvt* cvt)
{
    CharSetCvt** slot = Slot(from, to, true);
    // On false the converter still belongs to the caller.
    if (!slot)
        return false;
    // Inserting the converter already kept must not delete it, or the slot would be left pointing
    // at freed memory.
    if (*slot != cvt)
        delete *slot;
    *slot = cvt;
    return true;
}
