// Character-set names and numbers, discovery from LANG, and the converter
// factory and cache.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "i18n/charcvt.h"
#include "support/strbuf.h"
#include "sys/enviro.h"
#include "tests/i18n/cvthelp.h"

namespace {

// Pins the numbering of the character sets and what is built on it. The first tests tie names,
// numbers and unit sizes together; the LangEnv tests change LANG and check which set discovery
// picks; the last ones ask the factory for converters by pair and check what the cache keeps and
// owns. Numbers just outside the range are tried throughout, since callers may pass plain
// integers.
typedef CharSetApi CS;

TEST(CharSetApi, NamesAndLookupAgree)
{
    EXPECT_EQ(CS::CharSetCount(), 38);
    for (int i = 0; i < CS::CharSetCount(); ++i) {
        ASSERT_NE(CS::Name(i), nullptr) << i;
        // Going from number to name and back also proves the names distinct: if two sets shared
        // one, Lookup could return only one of the numbers.
        EXPECT_EQ(CS::Lookup(CS::Name(i)), i) << CS::Name(i);
    }
    EXPECT_EQ(CS::Name(-1), nullptr);
    EXPECT_EQ(CS::Name(38), nullptr);
    EXPECT_STREQ(CS::Name(CS::NOCONV), "none");
    EXPECT_STREQ(CS::Name(CS::UTF_16), "utf16-nobom");
    EXPECT_STREQ(CS::Name(CS::UTF_16_BOM), "utf16");
    EXPECT_STREQ(CS::Name(CS::UTF_8_UNCHECKED_BOM), "utf8unchecked-bom");
    EXPECT_STREQ(CS::Name(CS::ISO8859_2), "iso8859-2");
}

TEST(CharSetApi, LookupIsExact)
{
    EXPECT_EQ(CS::Lookup("utf8"), CS::UTF_8);
    EXPECT_EQ(CS::Lookup("UTF8"), CS::CSLOOKUP_ERROR);
    EXPECT_EQ(CS::Lookup("utf-8"), CS::CSLOOKUP_ERROR);
    EXPECT_EQ(CS::Lookup("utf8 "), CS::CSLOOKUP_ERROR);
    EXPECT_EQ(CS::Lookup(""), CS::CSLOOKUP_ERROR);
    EXPECT_EQ(CS::Lookup(nullptr), CS::CSLOOKUP_ERROR);
    EXPECT_EQ(CS::Lookup("Auto"), CS::CSLOOKUP_ERROR);
}

// Puts LANG back after each test, so that changes to the process environment do not reach later
// tests.
class LangEnv : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* v = getenv("LANG");
        // An unset LANG differs from an empty one, so its presence is kept apart from its text.
        // The text is copied because setenv may invalidate the pointer from getenv.
        had = v != nullptr;
        if (had)
            saved = v;
    }
    void TearDown() override
    {
        if (had)
            setenv("LANG", saved.c_str(), 1);
        else
            unsetenv("LANG");
    }
    bool had = false;
    std::string saved;
};

TEST_F(LangEnv, DiscoverReadsTheCodeSet)
{
    // The code set lies between the dot and an optional "@", and must match as a whole but in
    // either case: "iso8859-15@euro" is found, while "ISO8859-15X" is not. Whatever is absent or
    // unknown falls back to UTF-8, as "eucJP" without its hyphen does.
    struct {
        const char* lang; // null: unset
        CS::CharSet want;
    } cases[] = {
        { nullptr, CS::UTF_8 },
        { "C", CS::UTF_8 },
        { "en_US", CS::UTF_8 },
        { "en_US.", CS::UTF_8 },
        { "ja_JP.eucJP", CS::UTF_8 },
        { "ja_JP.EUC-JP", CS::EUCJP },
        { "ja_JP.euc-jp", CS::EUCJP },
        { "de_DE.iso8859-15@euro", CS::ISO8859_15 },
        { "de_DE.ISO8859-1", CS::ISO8859_1 },
        { "pl_PL.ISO8859-2", CS::ISO8859_2 },
        { "ru_RU.ISO8859-5", CS::ISO8859_5 },
        { "el_GR.ISO8859-7", CS::ISO8859_7 },
        { "ja_JP.JISX0201.1976-0", CS::SHIFTJIS },
        { "ja_JP.JISX0208.1983-0", CS::SHIFTJIS },
        { "zh_CN.GB2312.1980-0", CS::CP936 },
        { "zh_CN.gb18030", CS::CP936 },
        { "ko_KR.KSC5601.1987-0", CS::CP949 },
        { "en_US.UTF-8", CS::UTF_8 },
        { "en_US.KOI8-R", CS::UTF_8 },
        { "de_DE.ISO8859-15X", CS::UTF_8 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang ? c.lang : "(unset)");
        if (c.lang)
            setenv("LANG", c.lang, 1);
        else
            unsetenv("LANG");
        EXPECT_EQ(CS::Discover(nullptr), c.want);
        EXPECT_EQ(CS::Lookup("auto", nullptr), c.want);
    }
}

TEST_F(LangEnv, DiscoverPrefersTheSettingsStore)
{
    setenv("LANG", "de_DE.ISO8859-1", 1);
    Enviro env;
    env.Update("LANG", "ja_JP.EUC-JP");
    EXPECT_EQ(CS::Lookup("auto", &env), CS::EUCJP);
    // This store was given no LANG, so discovery goes on to the process environment; the update
    // made to env does not show here.
    Enviro plain;
    EXPECT_EQ(CS::Discover(&plain), CS::ISO8859_1);
}

TEST(CharSetApi, UnicodeAndGranularity)
{
    for (int i = -2; i < 40; ++i) {
        // The expected values are spelled out by number, so renumbering a set fails here. Numbers
        // 18, 25 and 26 are Unicode yet have a unit of 1, and anything outside 0 to 37 is not
        // Unicode and has a unit of 0.
        bool uni = i == 1 || i == 3 || (i >= 13 && i <= 26);
        EXPECT_EQ(CS::isUnicode(i), uni) << i;
        int g = (i == 3 || (i >= 13 && i <= 17)) ? 2
            : (i >= 19 && i <= 24)               ? 4
            : (i >= 0 && i < 38)                 ? 1
                                                 : 0;
        EXPECT_EQ(CS::Granularity(i), g) << i;
    }
}

TEST(CharSetApi, NormalizeLanguage)
{
    struct {
        const char* in;
        const char* want;
    } cases[] = {
        { "jp", "ja-JP" },
        { "en_us.ISO8859-1", "en-US" },
        { "en_US", "en-US" },
        { "de", "de" },
        { "fr_ca", "fr-CA" },
        { "pt_br.utf8@x", "pt-BR" },
        { "en", "en" },
        { "ja.eucJP", "ja" },
        { "", "" },
        { "zh-tw", "zh-TW" },
    };
    for (const auto& c : cases) {
        StrBuf b(c.in);
        CS::NormalizeLanguage(b);
        EXPECT_STREQ(b.Text(), c.want) << c.in;
        // The buffer is edited in place, so its length must shrink with the text:
        // "en_us.ISO8859-1" goes from 15 characters to 5.
        EXPECT_EQ(b.Length(), strlen(c.want));
    }
}

TEST(CharSetCvt, FindCvtNeedsUTF8OnOneSide)
{
    EXPECT_EQ(Cvt(CS::SHIFTJIS, CS::EUCJP), nullptr);
    EXPECT_EQ(Cvt(CS::NOCONV, CS::UTF_8), nullptr);
    EXPECT_EQ(Cvt(CS::UTF_8, CS::NOCONV), nullptr);
    EXPECT_EQ(Cvt(CS::ISO8859_1, CS::WIN_US_ANSI), nullptr);
    EXPECT_EQ(Cvt(CS::UTF_8, static_cast<CS::CharSet>(38)), nullptr);
    EXPECT_EQ(Cvt(static_cast<CS::CharSet>(-1), CS::UTF_8), nullptr);
    // Every set has both directions.
    for (int i = 1; i < CS::CharSetCount(); ++i) {
        CS::CharSet cs = static_cast<CS::CharSet>(i);
        EXPECT_NE(Cvt(CS::UTF_8, cs), nullptr) << CS::Name(i);
        EXPECT_NE(Cvt(cs, CS::UTF_8), nullptr) << CS::Name(i);
    }
}

TEST(CharSetCvt, FindCvtRoundTripsEverySet)
{
    const std::string text = "plain ASCII text\n";
    for (int i = 1; i < CS::CharSetCount(); ++i) {
        CS::CharSet cs = static_cast<CS::CharSet>(i);
        auto to = Cvt(CS::UTF_8, cs);
        auto from = Cvt(cs, CS::UTF_8);
        // A missing converter already fails FindCvtNeedsUTF8OnOneSide, so here it is only kept
        // from being dereferenced.
        if (!to || !from)
            continue;
        SCOPED_TRACE(CS::Name(i));
        // Set before any conversion, so that a byte order mark cannot make the returned text
        // differ from the original.
        to->IgnoreBOM();
        from->IgnoreBOM();
        int len1 = 0, len2 = 0;
        char* mid = to->CvtBuffer(text.data(), static_cast<int>(text.size()), &len1);
        ASSERT_NE(mid, nullptr);
        // Output must consist of whole units, so sets with 2-byte or 4-byte units give a multiple
        // of that size.
        EXPECT_EQ(len1 % CS::Granularity(cs), 0);
        char* back = from->CvtBuffer(mid, len1, &len2);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(std::string(back, len2), text);
        // CvtBuffer hands over an array that the caller must free with delete[].
        delete[] mid;
        delete[] back;
    }
}

TEST(CharSetCvtCache, KeepsOneConverterPerPair)
{
    CharSetCvtCache cache;
    // FindCvt on the cache only looks, so an empty cache gives null. FindCachedCvt creates the
    // converter on a miss and stores it, and the cache then owns it, which is why a and b are not
    // deleted here.
    EXPECT_EQ(cache.FindCvt(CS::UTF_8, CS::ISO8859_1), nullptr);
    CharSetCvt* a = CharSetCvt::FindCachedCvt(&cache, CS::UTF_8, CS::ISO8859_1);
    ASSERT_NE(a, nullptr);
    CharSetCvt* b = CharSetCvt::FindCachedCvt(&cache, CS::ISO8859_1, CS::UTF_8);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(CharSetCvt::FindCachedCvt(&cache, CS::UTF_8, CS::ISO8859_1), a);
    EXPECT_EQ(CharSetCvt::FindCachedCvt(&cache, CS::ISO8859_1, CS::UTF_8), b);
    EXPECT_EQ(CharSetCvt::FindCachedCvt(&cache, CS::SHIFTJIS, CS::EUCJP), nullptr);
    EXPECT_EQ(cache.FindCvt(static_cast<CS::CharSet>(99), CS::UTF_8), nullptr);

    // A cached converter comes back with its error reset and its counters
    // running on.
    RunCvt(a, "x\n\xE2\x82\xAC", 16);
    // The "x" and the newline convert, then the euro sign stops the run because ISO 8859-1 lacks
    // it. That leaves both an error and a line count of 2 to look for after the next lookup.
    EXPECT_EQ(a->LastErr(), CharSetCvt::NOMAPPING);
    CharSetCvt* again = cache.FindCvt(CS::UTF_8, CS::ISO8859_1);
    EXPECT_EQ(again->LastErr(), CharSetCvt::NONE);
    EXPECT_EQ(again->LineCnt(), 2);

    // Storing another converter for the pair replaces (and frees) the old.
    EXPECT_TRUE(
        cache.InsertCvt(CS::UTF_8, CS::ISO8859_1, CharSetCvt::FindCvt(CS::UTF_8, CS::ISO8859_1)));
    // From here on a and again point to the freed converter and must not be used.
    EXPECT_NE(cache.FindCvt(CS::UTF_8, CS::ISO8859_1), nullptr);
    CharSetCvt* stray = CharSetCvt::FindCvt(CS::UTF_8, CS::KOI8_R);
    // A pair without UTF-8 has no place in the cache. The refused converter remains the caller's,
    // so it is deleted below.
    EXPECT_FALSE(cache.InsertCvt(CS::KOI8_R, CS::ISO8859_1, stray));
    delete stray;
}

} // namespace
