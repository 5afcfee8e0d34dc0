// Converters between UTF-8 and the 8-bit character sets: ISO 8859-1 by
// arithmetic, the others through their tables.
#include "i18n/charcvt.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// Turns text between UTF-8 and one-byte character sets inside buffers the caller supplies. Each
// Cvt walks a source and a destination pointer forward until either side runs out or a character
// cannot be finished, notes the reason in lasterr and hands the positions to Reached. ASCII goes
// through CopyAscii; the rest is computed for ISO 8859-1 and looked up in a shared SimpleCvtTables
// for the other sets. The pointers move only past whole characters, so a stop leaves the source at
// the start of the character that caused it.
typedef unsigned char uchar;

// Direct lookups for one 8-bit set, built from its tables on first use and
// kept for the process: the byte of each code point below 0x10000 (by
// pages of 256; 0xFFFF: none), and the UTF-8 form of each byte above 127
// (length 0: undefined).
struct SimpleCvtTables {
    static constexpr unsigned short None = 0xFFFF;
    // A null page means that no code point in that block of 256 has a byte, which saves storing
    // blocks full of None.
    const unsigned short* pages[256] = {};
    // Owns the arrays that pages points into. Each is allocated separately, so its address holds
    // when the vector grows.
    std::vector<std::unique_ptr<std::array<unsigned short, 256>>> store;
    uchar utf8[128][4] = {};
    uchar utf8Len[128] = {};

    // The high byte picks the page and the low byte the entry: U+20AC is entry 0xAC of page 0x20.
    // Code points from 0x10000 up never touch the array and give None.
    unsigned short ToByte(unsigned cp) const
    {
        const unsigned short* page = cp < 0x10000 ? pages[cp >> 8] : nullptr;
        return page ? page[cp & 0xFF] : None;
    }
};

namespace {

// The lock covers both the search and the building, so two threads cannot build the same set
// twice. Entries are never erased, which keeps the returned pointer valid after the lock is
// released.
const SimpleCvtTables* TablesFor(const SimpleCharSet* cs)
{
    static std::mutex lock;
    static std::map<const SimpleCharSet*, std::unique_ptr<SimpleCvtTables>> built;
    std::lock_guard<std::mutex> hold(lock);
    // A set not seen before gets an empty entry here, and the reference lets the new tables be
    // stored straight into it.
    std::unique_ptr<SimpleCvtTables>& t = built[cs];
    if (t)
        return t.get();
    t = std::make_unique<SimpleCvtTables>();
    for (int i = 0; i < cs->toMapSize; ++i) {
        const MapEnt& m = cs->toMap[i];
        unsigned pg = m.cfrom >> 8;
        if (!t->pages[pg]) {
            t->store.push_back(std::make_unique<std::array<unsigned short, 256>>());
            // make_unique zeroes the array, and a zero would read as a mapping to byte 0, so None
            // must be filled in before any entry is set.
            t->store.back()->fill(SimpleCvtTables::None);
            t->pages[pg] = t->store.back()->data();
        }
        const_cast<unsigned short*>(t->pages[pg])[m.cfrom & 0xFF] = m.cto;
    }
    for (int b = 0x80; b < 0x100; ++b) {
        // The from table starts at fromOffset. Bytes below it keep length 0 and are later refused
        // with NOMAPPING.
        if (b < cs->fromOffset)
            continue;
        unsigned cp = cs->fromMap[b - cs->fromOffset];
        if (cp == 0xFFFD)
            continue;
        uchar* u = t->utf8[b - 0x80];
        if (cp < 0x80) {
            u[0] = static_cast<uchar>(cp);
            t->utf8Len[b - 0x80] = 1;
        } else if (cp < 0x800) {
            // U+0416 gives 0xC0 | 0x10 and 0x80 | 0x16, the bytes D0 96.
            u[0] = static_cast<uchar>(0xC0 | cp >> 6);
            u[1] = static_cast<uchar>(0x80 | (cp & 0x3F));
            t->utf8Len[b - 0x80] = 2;
        } else {
            // U+20AC gives E2 82 AC: the top four bits, then two groups of six.
            u[0] = static_cast<uchar>(0xE0 | cp >> 12);
            u[1] = static_cast<uchar>(0x80 | (cp >> 6 & 0x3F));
            u[2] = static_cast<uchar>(0x80 | (cp & 0x3F));
            t->utf8Len[b - 0x80] = 3;
        }
    }
    return t.get();
}

} // namespace

// ---- ISO 8859-1 to UTF-8 ----

CharSetCvt* CharSetCvt8859_1toUTF8::Clone() { return new CharSetCvt8859_1toUTF8; }
CharSetCvt* CharSetCvt8859_1toUTF8::ReverseCvt() { return new CharSetCvtUTF8to8859_1; }

// Every byte has a Unicode value here, so the one error this loop sets is PARTIALCHAR, when a
// single byte of room is left for a two-byte character.
int CharSetCvt8859_1toUTF8::Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd)
{
    const uchar* s = Bytes(*src);
    const uchar* se = Bytes(srcEnd);
    uchar* d = Bytes(*dst);
    uchar* de = Bytes(dstEnd);

    while (s < se && d < de) {
        if (*s < 0x80) {
            CopyAscii(s, se, d, de);
            continue;
        }
        if (de - d < 2) {
            lasterr = PARTIALCHAR;
            break;
        }
        // A run of the upper half, two bytes each, none a newline.
        const uchar* start = s;
        // E9 becomes C3 A9. The room for two bytes was checked before the loop and is checked
        // again before each further round.
        do {
            uchar b = *s++;
            d[0] = static_cast<uchar>(0xC0 | b >> 6);
            d[1] = static_cast<uchar>(0x80 | (b & 0x3F));
            d += 2;
        } while (s < se && *s >= 0x80 && de - d >= 2);
        charcnt += static_cast<int>(s - start);
    }
    return Reached(src, s, dst, d);
}

// ---- UTF-8 to ISO 8859-1 ----

CharSetCvt* CharSetCvtUTF8to8859_1::Clone() { return new CharSetCvtUTF8to8859_1; }
CharSetCvt* CharSetCvtUTF8to8859_1::ReverseCvt() { return new CharSetCvt8859_1toUTF8; }

// Only the leads C2 and C3 encode U+0080 to U+00FF, so any other lead is refused, apart from a
// byte order mark at the start.
int CharSetCvtUTF8to8859_1::Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd)
{
    const uchar* s = Bytes(*src);
    const uchar* se = Bytes(srcEnd);
    uchar* d = Bytes(*dst);
    uchar* de = Bytes(dstEnd);

    while (s < se && d < de) {
        uchar b = *s;
        int n = 1;
        unsigned cp = b;
        if (b < 0x80) {
            CopyAscii(s, se, d, de);
            checkBOM = 0;
            continue;
        }
        {
            if (b == 0xC2 || b == 0xC3) {
                if (se - s < 2) {
                    lasterr = PARTIALCHAR;
                    break;
                }
                // Only a continuation byte completes the character; C2 2F
                // must not turn into a slash.
                if (s[1] < 0x80 || s[1] > 0xBF) {
                    lasterr = NOMAPPING;
                    break;
                }
                // After C2 the second byte already is the character; after C3 it lies 0x40 too
                // low, so C3 A9 gives A9 + 40 = E9.
                cp = b == 0xC2 ? s[1] : s[1] + 0x40u;
                n = 2;
            } else if (checkBOM && b == 0xEF) {
                static const uchar mark[3] = { 0xEF, 0xBB, 0xBF };
                // Compares as much of the mark as has arrived. EF or EF BB at the end of the input
                // is reported as PARTIALCHAR, while EF BB 41 is refused at once.
                long have = se - s < 3 ? se - s : 3;
                bool prefix = have < 2 || (s[1] == mark[1] && (have < 3 || s[2] == mark[2]));
                if (!prefix) {
                    lasterr = NOMAPPING;
                    break;
                }
                if (have < 3) {
                    lasterr = PARTIALCHAR;
                    break;
                }
                // The mark is dropped: nothing is written for it and it is not counted.
                s += 3;
                checkBOM = 0;
                continue;
            } else {
                lasterr = NOMAPPING;
                break;
            }
        }
        *d++ = static_cast<uchar>(cp);
        s += n;
        checkBOM = 0;
        Count(cp);
    }
    return Reached(src, s, dst, d);
}

// ---- 8-bit tables to UTF-8 ----

CharSetCvt* CharSetCvtSimpletoUTF8::Clone() { return new CharSetCvtSimpletoUTF8(charinfo); }
CharSetCvt* CharSetCvtSimpletoUTF8::ReverseCvt() { return new CharSetCvtUTF8toSimple(charinfo); }
CharSetCvt* CharSetCvtSimpletoUTF8::NewCP1252x() { return new CharSetCvtSimpletoUTF8(&cp1252x); }

int CharSetCvtSimpletoUTF8::Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd)
{
    const uchar* s = Bytes(*src);
    const uchar* se = Bytes(srcEnd);
    uchar* d = Bytes(*dst);
    uchar* de = Bytes(dstEnd);
    if (!tables)
        tables = TablesFor(charinfo);

    while (s < se && d < de) {
        uchar b = *s;
        if (b < 0x80) {
            CopyAscii(s, se, d, de);
            continue;
        }
        int len = tables->utf8Len[b - 0x80];
        if (!len) {
            lasterr = NOMAPPING;
            break;
        }
        const uchar* u = tables->utf8[b - 0x80];
        // A fixed four-byte copy needs room for four. The bytes beyond len are overwritten by the
        // next character or lie past the position handed to Reached.
        if (de - d >= 4) {
            memcpy(d, u, 4); // whole, whatever its length
        } else if (de - d < len) {
            lasterr = PARTIALCHAR;
            break;
        } else {
            for (int k = 0; k < len; ++k)
                d[k] = u[k];
        }
        d += len;
        Count(len == 1 ? u[0] : 0x80);
        ++s;
    }
    return Reached(src, s, dst, d);
}

// ---- UTF-8 to 8-bit tables ----

CharSetCvt* CharSetCvtUTF8toSimple::Clone() { return new CharSetCvtUTF8toSimple(charinfo); }
CharSetCvt* CharSetCvtUTF8toSimple::ReverseCvt() { return new CharSetCvtSimpletoUTF8(charinfo); }

int CharSetCvtUTF8toSimple::Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd)
{
    const uchar* s = Bytes(*src);
    const uchar* se = Bytes(srcEnd);
    uchar* d = Bytes(*dst);
    uchar* de = Bytes(dstEnd);
    if (!tables)
        tables = TablesFor(charinfo);

    while (s < se && d < de) {
        if (*s < 0x80) {
            CopyAscii(s, se, d, de);
            checkBOM = 0;
            continue;
        }
        unsigned cp;
        int n;
        uchar b = *s;
        // Leads C0 and C1 could only start overlong forms, so they are left to DecodeUTF8 along
        // with everything malformed.
        if (b >= 0xC2 && b <= 0xDF && se - s >= 2 && (s[1] & 0xC0) == 0x80) {
            // Two bytes, where most of these sets' letters are.
            cp = (b & 0x1Fu) << 6 | (s[1] & 0x3Fu);
            n = 2;
        } else {
            n = DecodeUTF8(s, se, 3, &cp);
            if (n <= 0) {
                lasterr = n == UTF8_PARTIAL ? PARTIALCHAR : NOMAPPING;
                break;
            }
        }
        unsigned out = cp;
        if (cp > 127) {
            out = tables->ToByte(cp);
            // None is 0xFFFF and so fails this test too. The byte order mark is looked for only
            // after the lookup fails, so a set with a byte for U+FEFF would convert it.
            if (out >= 256) {
                if (checkBOM && cp == 0xFEFF) {
                    s += n;
                    checkBOM = 0;
                    continue;
                }
                lasterr = NOMAPPING;
                break;
            }
        }
        *d++ = static_cast<uchar>(out);
        s += n;
        checkBOM = 0;
        Count(cp);
    }
    return Reached(src, s, dst, d);
}
