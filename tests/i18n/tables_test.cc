// The 8-bit tables against the system's iconv(3), and their shape.
#include <gtest/gtest.h>

#include <iconv.h>

#include <memory>
#include <string>

#include "i18n/charcvt.h"
#include "i18n/charsettables.h"
#include "tests/i18n/cvthelp.h"

namespace {

// Compares the 8-bit conversion tables with the system's iconv in both directions and checks their
// inner structure. Every row of the list below runs through three parameterized tests: shape, all
// 256 bytes to UTF-8, and all code points of the basic plane from UTF-8. Known differences between
// the two sides are skipped explicitly, so any other disagreement fails. Two separate tests fix
// the Mac Roman and cp1252x entries by value.
typedef CharSetApi CS;

// fromOffset is the first byte the table covers, and toMapSize is the number of bytes from there
// up that stand for a character.
struct Table {
    CS::CharSet cs;
    int index;
    const char* iconvName;
    int fromOffset;
    int toMapSize;
};

// A full table has 128 entries from 0x80 or 96 from 0xA0. Sets with undefined bytes have fewer:
// CP1252 leaves five open, hence 123.
const Table tables[] = {
    { CS::WIN_US_OEM, 0, "IBM437", 0x80, 128 },
    { CS::MACOS_ROMAN, 1, "MACINTOSH", 0x80, 128 },
    { CS::ISO8859_15, 2, "ISO-8859-15", 0xA0, 96 },
    { CS::ISO8859_5, 3, "ISO-8859-5", 0xA0, 96 },
    { CS::KOI8_R, 4, "KOI8-R", 0x80, 128 },
    { CS::WIN_CP_1251, 5, "CP1251", 0x80, 127 },
    { CS::WIN_US_ANSI, 6, "CP1252", 0x80, 123 },
    { CS::CP850, 7, "CP850", 0x80, 128 },
    { CS::CP858, 8, "IBM858", 0x80, 128 },
    { CS::CP1253, 9, "CP1253", 0x80, 111 },
    { CS::ISO8859_7, 10, "ISO-8859-7", 0xA0, 93 },
    { CS::CP737, 11, "CP737", 0x80, 128 },
    { CS::CP1250, 12, "CP1250", 0x80, 123 },
    { CS::CP852, 13, "CP852", 0x80, 128 },
    { CS::ISO8859_2, 14, "ISO-8859-2", 0xA0, 96 },
};

// Where glibc keeps an older Mac OS Roman: 0xC6 as U+0394 (now U+2206)
// and 0xF0 as a private U+E01E (now the Apple logo, U+F8FF).
bool IconvIsOlder(const Table& t, unsigned byte)
{
    return t.cs == CS::MACOS_ROMAN && (byte == 0xC6 || byte == 0xF0);
}

void PrintTo(const Table& t, std::ostream* os) { *os << t.iconvName; }

class TableCase : public ::testing::TestWithParam<Table> { };

TEST_P(TableCase, Shape)
{
    const Table& t = GetParam();
    const SimpleCharSet& s = simpleCharSets[t.index];
    EXPECT_EQ(s.fromOffset, t.fromOffset);
    EXPECT_EQ(s.toMapSize, t.toMapSize);
    int defined = 0;
    // fromMap is indexed by the byte less the offset, and 0xFFFD marks a byte without a character.
    // The defined bytes must equal the reverse entries in number.
    for (int b = t.fromOffset; b < 256; ++b)
        defined += s.fromMap[b - t.fromOffset] != 0xFFFD;
    EXPECT_EQ(defined, t.toMapSize);
    // Strictly ascending code points also rule out two reverse entries for the same character.
    for (int i = 1; i < s.toMapSize; ++i)
        ASSERT_LT(s.toMap[i - 1].cfrom, s.toMap[i].cfrom);
    for (int i = 0; i < s.toMapSize; ++i) {
        EXPECT_GT(s.toMap[i].cfrom, 127);
        // Each reverse entry has to lead back: the byte it gives must map to the code point it
        // came from.
        EXPECT_EQ(s.fromMap[s.toMap[i].cto - t.fromOffset], s.toMap[i].cfrom);
    }
}

TEST_P(TableCase, EveryByteAgreesWithIconv)
{
    const Table& t = GetParam();
    auto from = Cvt(t.cs, CS::UTF_8);
    for (unsigned b = 0; b < 256; ++b) {
        std::string in(1, static_cast<char>(b));
        // One converter serves all 256 bytes, so the error left by an undefined byte is cleared
        // before the next one.
        from->ResetErr();
        int len;
        char* ours = from->FastCvt(in.data(), 1, &len);
        std::string theirs;
        bool ok = IconvText("UTF-8", t.iconvName, in, &theirs);
        // Applies to the tables that start at 0xA0: bytes 0x80 to 0x9F must fail here whatever
        // iconv makes of them.
        if (b >= 0x80 && static_cast<int>(b) < t.fromOffset) {
            // C1 controls are no characters of these sets here.
            EXPECT_EQ(ours, nullptr) << std::hex << b;
            continue;
        }
        if (IconvIsOlder(t, b))
            continue;
        // An ASSERT, because the comparison below reads ours and len, which are usable only if the
        // conversion succeeded.
        ASSERT_EQ(ours != nullptr, ok) << std::hex << b;
        if (ok) {
            EXPECT_EQ(Hex(std::string(ours, len)), Hex(theirs)) << std::hex << b;
        }
    }
}

TEST_P(TableCase, EveryBasicPlaneCodePointAgreesWithIconv)
{
    const Table& t = GetParam();
    auto to = Cvt(CS::UTF_8, t.cs);
    int mapped = 0;
    for (unsigned cp = 0x80; cp < 0x10000; ++cp) {
        // Surrogates are not characters and have no valid UTF-8 form.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        std::string in = Utf8Of(cp);
        to->ResetErr();
        int len;
        char* ours = to->FastCvt(in.data(), static_cast<int>(in.size()), &len);
        std::string theirs;
        bool ok = IconvText(t.iconvName, "UTF-8", in, &theirs);
        // Counted before any of the skips below, so that the total at the end covers the exempted
        // code points as well.
        if (ours)
            ++mapped;
        if (cp < 0xA0 && t.fromOffset == 0xA0) {
            EXPECT_EQ(ours, nullptr) << std::hex << cp;
            continue;
        }
        // Both the current and the older code points of the two differing Mac bytes are exempt,
        // since each side maps one pair and not the other.
        if (t.cs == CS::MACOS_ROMAN &&
            (cp == 0x2206 || cp == 0xF8FF || cp == 0x0394 || cp == 0xE01E))
            continue;
        if (!ours && ok) {
            // iconv also maps some characters one way only (to a look-alike).
            std::string back;
            // Converting iconv's byte back must give another character. Getting the same one back
            // would mean a true mapping that the table lacks.
            ASSERT_TRUE(IconvText("UTF-8", t.iconvName, theirs, &back));
            EXPECT_NE(back, in) << std::hex << cp
                                << " round-trips in iconv but has no mapping here";
            continue;
        }
        ASSERT_EQ(ours != nullptr, ok) << std::hex << cp;
        if (ok) {
            EXPECT_EQ(Hex(std::string(ours, len)), Hex(theirs)) << std::hex << cp;
        }
    }
    // Together with the shape test this shows that nothing outside the table is converted and that
    // no entry is unreachable.
    EXPECT_EQ(mapped, t.toMapSize);
}

INSTANTIATE_TEST_SUITE_P(CodePages, TableCase, ::testing::ValuesIn(tables),
    [](const ::testing::TestParamInfo<Table>& info) {
        std::string n = info.param.iconvName;
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

TEST(Tables, MacRomanFollowsApple)
{
    const SimpleCharSet& mac = simpleCharSets[1];
    EXPECT_EQ(mac.fromMap[0xC6 - 0x80], 0x2206);
    EXPECT_EQ(mac.fromMap[0xF0 - 0x80], 0xF8FF);
    EXPECT_EQ(mac.fromMap[0xDB - 0x80], 0x20AC);
}

TEST(Tables, Cp1252x)
{
    const SimpleCharSet& w = simpleCharSets[6];
    // All 128 upper bytes are defined here: the 123 of CP1252 plus the five it leaves open.
    EXPECT_EQ(cp1252x.toMapSize, 128);
    for (int b = 0x80; b < 0x100; ++b) {
        // Starts from the CP1252 value; the switch replaces it for the five open bytes, which hold
        // Cyrillic letters in this table.
        unsigned short want = w.fromMap[b - 0x80];
        switch (b) {
        case 0x81:
            want = 0x0403;
            break;
        case 0x8D:
            want = 0x040C;
            break;
        case 0x8F:
            want = 0x040F;
            break;
        case 0x90:
            want = 0x0452;
            break;
        case 0x9D:
            want = 0x045C;
            break;
        }
        EXPECT_EQ(cp1252x.fromMap[b - 0x80], want) << std::hex << b;
    }
}

} // namespace
