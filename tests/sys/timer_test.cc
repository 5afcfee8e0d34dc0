/*
 * Checks how StrMs writes milliseconds as seconds, and how Timer keeps a moment as seconds and
 * microseconds, turns it into one microsecond count as text and back, and measures elapsed time.
 * The elapsed-time test moves the start back by way of Fmt and Parse, so it need not sleep.
 */
#include "sys/timer.h"

#include <string.h>

#include <string>

#include <gtest/gtest.h>

// Surplus digits are cut, not rounded: 9999 gives 9.99. Below one second no zero precedes the
// point, and from 100000 on the fraction is gone.
TEST(StrMsTest, SecondsWithThreeSignificantDigits)
{
    struct Case {
        int ms;
        const char* text;
    } cases[] = {
        { 0, ".000" },
        { 5, ".005" },
        { 999, ".999" },
        { 1000, "1.00" },
        { 1005, "1.00" },
        { 1234, "1.23" },
        { 9999, "9.99" },
        { 10000, "10.0" },
        { 12345, "12.3" },
        { 99999, "99.9" },
        { 100000, "100" },
        { 123456, "123" },
        { 2147483647, "2147483" },
        { -5, "-.005" },
        { -12345, "-12.3" },
    };
    for (const Case& c : cases) {
        StrMs s(c.ms);
        EXPECT_STREQ(s.Text(), c.text) << c.ms;
        EXPECT_EQ(s.Length(), strlen(c.text)) << c.ms;
    }
}

TEST(StrMsTest, CopiesOwnTheirText)
{
    StrMs a(1234);
    StrMs b(a);
    StrMs c(5);
    c = a;
    EXPECT_STREQ(b.Text(), "1.23");
    EXPECT_STREQ(c.Text(), "1.23");
    // Equal text at different addresses shows that the copies share no buffer.
    EXPECT_NE(b.Text(), a.Text());
    EXPECT_NE(c.Text(), a.Text());
}

TEST(TimerTest, FmtAndParseAreInverse)
{
    struct Case {
        const char* text;
        long long seconds;
        long long usecs;
    } cases[] = {
        { "1234567890123456", 1234567890, 123456 },
        { "0", 0, 0 },
        { "999999", 0, 999999 },
        { "-1500000", -2, 500000 },
    };
    for (const Case& c : cases) {
        Timer t;
        t.Parse(c.text);
        EXPECT_EQ(t.start.seconds, c.seconds) << c.text;
        EXPECT_EQ(t.start.usecs, c.usecs) << c.text;
        // The old content must be replaced, not appended to.
        StrBuf back("junk");
        t.Fmt(back);
        EXPECT_STREQ(back.Text(), c.text);
        Timer u;
        u.Parse(back);
        EXPECT_EQ(u.start.seconds, c.seconds);
    }
}

TEST(TimerTest, TimeCountsMillisecondsFromTheStart)
{
    Timer t;
    t.Start();
    // Move the start 2.5 seconds into the past.
    StrBuf now;
    t.Fmt(now);
    long long us = std::stoll(now.Text()) - 2500000;
    t.Parse(std::to_string(us).c_str());
    int ms = t.Time();
    EXPECT_GE(ms, 2500);
    // A minute of leeway for a slow machine.
    EXPECT_LT(ms, 2500 + 60000);
    EXPECT_GE(t.stop.seconds * 1000000 + t.stop.usecs, us + 2500000);

    // Restart makes the last stop the new start, dropping the 2.5 seconds added above.
    t.Restart();
    EXPECT_EQ(t.start.seconds, t.stop.seconds);
    EXPECT_EQ(t.start.usecs, t.stop.usecs);
    int again = t.Time();
    EXPECT_GE(again, 0);
    EXPECT_LT(again, ms);
}
