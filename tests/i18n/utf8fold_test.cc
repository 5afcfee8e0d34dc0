// Case folding of UTF-8 text.
#include <gtest/gtest.h>

#include <string>

#include "i18n/casefold.h"
#include "i18n/charcvt.h"
#include "support/strbuf.h"
#include "tests/i18n/cvthelp.h"

namespace {

// Checks that UTF-8 text is folded to a common case and that malformed input is reported. Each row
// gives input, expected output and the expected return value, where 0 means folded to the end and
// 1 means stopped at a bad sequence. The later tests check that output is appended, that the two
// mapping tables are ordered and complete at their ends, and that folding twice equals folding
// once.
struct Case {
    const char* in;
    const char* want;
    int result;
};

// On failure the text folded so far stays in the output: "x", a stray 80 and "y" give "x" and 1.
// The literal is split before "B" because B is a hex digit and would otherwise be read as part of
// the \xAE escape.
const Case cases[] = {
    { "", "", 0 }, { "ABC xyz/09", "abc xyz/09", 0 }, { "\u00C0B", "\u00E0b", 0 },
    { "\u212A", "k", 0 },                  // Kelvin sign
    { "\u017F", "s", 0 },                  // long s
    { "\u00B5", "\u03BC", 0 },             // micro sign
    { "\u0130", "\u0130", 0 },             // no simple folding
    { "\uFF3A\uFF21", "\uFF5A\uFF41", 0 }, // fullwidth
    { "\u0391\u03A3", "\u03B1\u03C3", 0 }, { "\U00010400\U00010427", "\U00010428\U0001044F", 0 },
    { "\U00020400", "\U00020400", 0 }, { "\u00E0", "\u00E0", 0 }, { "A\xC3", "a", 1 }, // cut off
    { "A\xC0\xAE"
      "B",
        "a", 1 },                      // overlong "." is not decoded
    { "\xED\xA0\x80", "", 1 },         // surrogate
    { "x\x80y", "x", 1 },              // stray continuation
    { "\xF8\x88\x80\x80\x80", "", 1 }, // five bytes
};

TEST(Utf8Fold, Table)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.in));
        StrBuf out;
        StrRef in(c.in);
        EXPECT_EQ(CharSetCvt::Utf8Fold(&in, &out), c.result);
        EXPECT_EQ(Hex(std::string(out.Text(), out.Length())), Hex(c.want));
        // The output must be NUL-terminated behind its length, also when it is empty or folding
        // stopped early.
        EXPECT_EQ(out.Text()[out.Length()], 0);
    }
}

TEST(Utf8Fold, Appends)
{
    StrBuf out("keep:");
    StrRef in("AB");
    EXPECT_EQ(CharSetCvt::Utf8Fold(&in, &out), 0);
    EXPECT_STREQ(out.Text(), "keep:ab");
}

TEST(Utf8Fold, TableCoversTheBasicPlane)
{
    ASSERT_GE(caseFoldCount, 975);
    EXPECT_EQ(caseFold[0].cfrom, 0x00B5);
    EXPECT_EQ(caseFold[caseFoldCount - 1].cfrom, 0xFF3A);
    EXPECT_EQ(caseFold[caseFoldCount - 1].cto, 0xFF5A);
    // Strictly ascending source values mean that no character has two foldings.
    for (int i = 1; i < caseFoldCount; ++i)
        ASSERT_LT(caseFold[i - 1].cfrom, caseFold[i].cfrom) << i;
    EXPECT_EQ(extendedCaseFoldCount, 40);
    for (int i = 0; i < extendedCaseFoldCount; ++i) {
        // The 40 capitals U+10400 to U+10427 each fold to the letter 0x28 higher, so the last one
        // gives U+1044F as in the table above.
        EXPECT_EQ(extendedCaseFold[i].cfrom, 0x10400u + i);
        EXPECT_EQ(extendedCaseFold[i].cto, 0x10428u + i);
    }
}

TEST(Utf8Fold, FoldedTextFoldsToItself)
{
    // Every folded value is its own fold, so folding twice changes nothing.
    std::string all;
    for (int i = 0; i < caseFoldCount; ++i) {
        unsigned cp = caseFold[i].cto;
        // Encodes the fold target by hand, using one to three bytes; U+03BC, for example, becomes
        // CE BC.
        if (cp < 0x80) {
            all += static_cast<char>(cp);
        } else if (cp < 0x800) {
            all += static_cast<char>(0xC0 | (cp >> 6));
            all += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            all += static_cast<char>(0xE0 | (cp >> 12));
            all += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            all += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    StrBuf once, twice;
    StrRef in(all.data(), static_cast<unsigned>(all.size()));
    ASSERT_EQ(CharSetCvt::Utf8Fold(&in, &once), 0);
    ASSERT_EQ(CharSetCvt::Utf8Fold(&once, &twice), 0);
    // The first pass must already return its input, since the text consists of fold targets alone.
    // U+0391 folds to U+03B1, which must not fold any further.
    EXPECT_EQ(std::string(once.Text(), once.Length()), all);
    EXPECT_EQ(std::string(twice.Text(), twice.Length()), all);
}

} // namespace
