/*
 * Checks Random by its bounds and its spread rather than by fixed values: integers must stay
 * within both inclusive ends, a small range must be covered in full, and strings must have the
 * asked length and replace what the buffer held.
 */
#include "support/random.h"

#include <climits>
#include <set>

#include <gtest/gtest.h>

#include "support/strbuf.h"

namespace {

TEST(RandomTest, IntegersStayInTheirRange)
{
    struct Case {
        int low, high;
    };
    // The full int range has 2^32 values, more than an int can count, so computing its width in
    // int would overflow.
    const Case cases[] = {
        { 1, 100 },
        { 0, 0 },
        { -5, 5 },
        { 7, 8 },
        { INT_MIN, INT_MAX },
        { INT_MAX - 1, INT_MAX },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.low);
        for (int i = 0; i < 2000; ++i) {
            int v = Random::Integer(c.low, c.high);
            ASSERT_GE(v, c.low);
            ASSERT_LE(v, c.high);
        }
    }
}

TEST(RandomTest, SmallRangesAreCovered)
{
    std::set<int> seen;
    // With even draws, the chance that one given value is missed 5000 times is 0.9^5000,
    // practically zero.
    for (int i = 0; i < 5000 && seen.size() < 10; ++i)
        seen.insert(Random::Integer(1, 10));
    EXPECT_EQ(seen.size(), 10u);
}

TEST(RandomTest, Strings)
{
    struct Case {
        int length;
        char low, high;
    };
    const Case cases[] = {
        { 16, 'a', 'z' },
        { 1, '0', '9' },
        { 200, 'A', 'A' },
        { 0, 'a', 'z' },
        { 64, ' ', '~' },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        StrBuf buf("previous contents");
        Random::String(&buf, c.length, c.low, c.high);
        ASSERT_EQ(buf.Length(), static_cast<unsigned>(c.length));
        EXPECT_EQ(buf.Text()[c.length], '\0');
        for (int i = 0; i < c.length; ++i) {
            EXPECT_GE(buf.Text()[i], c.low);
            EXPECT_LE(buf.Text()[i], c.high);
        }
    }
    StrBuf a, b;
    Random::String(&a, 32, 'a', 'z');
    Random::String(&b, 32, 'a', 'z');
    // Two equal strings of 32 random letters are too unlikely to happen by chance, so equality
    // would mean a repeating sequence.
    EXPECT_STRNE(a.Text(), b.Text());
}

} // namespace
