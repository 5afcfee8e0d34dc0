/*
 * Checks the parsing and formatting of times held as seconds since 1970, with and without
 * nanoseconds. Most tests run a table of cases: set the time zone, parse or format, and compare
 * with a fixed value or text. The zone is process-wide state, so the fixture saves it, starts from
 * UTC and restores it. Failed parses must report an invalid date and leave the value at 0, while
 * times too far out for a calendar breakdown must still format to a fixed fallback. One test runs
 * the fixed-buffer formatters at extreme values to see that they stay inside their buffer.
 */
#include "support/datetime.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "msgs/msgsupp.h"
#include "support/error.h"
#include "support/strbuf.h"

namespace {

constexpr long long kLeapDay = 1709164800;                  // 2024-02-29 00:00:00 UTC
constexpr long long kLeapNoon = 1709212455;                 // 2024-02-29 13:14:15 UTC, a Thursday
constexpr long long kNewYear = 1704067200;                  // 2024-01-01 00:00:00 UTC
constexpr long long kMidsummer = 1719835200;                // 2024-07-01 12:00:00 UTC
constexpr long long kSpringGap = 1711852200;                // 2024-03-31 02:30:00 UTC
constexpr long long kAutumnFold = 1729996200;               // 2024-10-27 02:30:00 UTC
// A struct tm keeps the year as an int counted from 1900, which sets both limits: 2147483647 +
// 1900 = 2147485547 and -2147483648 + 1900 = -2147481748.
constexpr long long kLastBreakable = 67768036191676799LL;   // year 2147485547 ends
constexpr long long kFirstBreakable = -67768040609740800LL; // year -2147481748 begins

// Central Europe by rule, so no zone files are needed: CET, and CEST from
// the last Sunday of March to the last Sunday of October.
constexpr const char* kCet = "CET-1CEST,M3.5.0,M10.5.0/3";
// In POSIX zone rules a positive number lies west of UTC, so PST8 is UTC-8 and CET-1 above is
// UTC+1. Daylight time here runs from the second Sunday of March to the first Sunday of November.
constexpr const char* kPst = "PST8PDT,M3.2.0,M11.1.0";

// Runs each test in a chosen zone and puts the old one back.
class ZoneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = getenv("TZ");
        // An unset TZ and an empty one mean different things, so the flag is kept beside the text.
        // The text is copied because a later setenv may invalidate the pointer from getenv.
        hadTz = tz != nullptr;
        if (tz)
            oldTz = tz;
        Zone("UTC0");
    }
    void TearDown() override
    {
        if (hadTz)
            setenv("TZ", oldTz.c_str(), 1);
        else
            unsetenv("TZ");
        // Makes the C library take up the restored zone; changing the variable alone need not have
        // that effect.
        tzset();
    }
    // Switches the whole process to another zone, so tests call it before the conversion they want
    // to check.
    static void Zone(const char* tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }

    bool hadTz = false;
    std::string oldTz;
};

std::string Text(const Error& e)
{
    StrBuf buf;
    e.Fmt(buf);
    return buf.Text();
}

using SetTest = ZoneTest;

// Covers the forms users type: plain seconds, a date in either field order, a date with a time,
// and a time with an offset. Without an offset the fields are local time.
TEST_F(SetTest, UserForms)
{
    struct Case {
        const char* zone;
        const char* date;
        long long want;
        // Expected to be 1 for a date without a time of day. "86400" is midnight too, but it names
        // a second and so gives 0.
        int wholeDay;
    };
    // An offset is subtracted to reach UTC: midnight at -0800 is 08:00 UTC, or 1704067200 + 28800.
    // East of UTC is written without a sign, so 0130 takes off 5400 seconds. Out-of-range fields
    // roll over: hour 37 on 28 February is 13 o'clock on the 29th.
    const Case cases[] = {
        { "UTC0", "86400", 86400, 0 },
        { "UTC0", "0", 0, 0 },
        { "UTC0", "2024/02/29", kLeapDay, 1 },
        { "UTC0", "2024-02-29", kLeapDay, 1 },
        { "UTC0", "2024/02/29 ", kLeapDay, 1 },
        { "UTC0", "02/29/2024", kLeapDay, 1 },
        { "UTC0", "2024/02/29:13:14:15", kLeapNoon, 0 },
        { "UTC0", "2024/02/29 13:14:15", kLeapNoon, 0 },
        { "UTC0", "2024/02/29 13:14", kLeapNoon - 15, 0 },
        { "UTC0", "2024/02/29 13", kLeapNoon - 14 * 60 - 15, 0 },
        { "UTC0", "2024/13/01", 1735689600, 1 }, // rolls into 2025
        { "UTC0", "2024/00/15", 1702598400, 1 }, // month 0 rolls back into 2023
        { "UTC0", "2024/03/00", kLeapDay, 1 },   // day 0 is the last of February
        { "UTC0", "124/01/01", kNewYear, 1 },    // years up to 1900 count from 1900
        { "JST-9", "2024/02/29", kLeapDay - 9 * 3600, 1 },
        { "JST-9", "2024/02/29 13:14:15", kLeapNoon - 9 * 3600, 0 },
        // An offset names the zone the fields are in, whatever the local one.
        { "UTC0", "2024/01/01 00:00:00 -0800 PST", kNewYear + 8 * 3600, 0 },
        { "JST-9", "2024/01/01 00:00:00 -0800 PST", kNewYear + 8 * 3600, 0 },
        { "IST-5:30", "2024/01/01 00:00:00 -0800 PST", kNewYear + 8 * 3600, 0 },
        { "PST8PDT,M3.2.0,M11.1.0", "2024/01/01 00:00:00 -0800 ", kNewYear + 8 * 3600, 0 },
        { "UTC0", "2024/01/01 00:00:00 0130 X", kNewYear - 90 * 60, 0 },
        { "UTC0", "2024/01/01 00:00:00 -0800 ", kNewYear + 8 * 3600, 0 },
        { "UTC0", "2024/01/01 00:00:00-0800 ", kNewYear + 8 * 3600, 0 },
        // 0000 is UTC, not the local zone.
        { "JST-9", "2024/01/01 00:00:00 0000 UTC", kNewYear, 0 },
        { "JST-9", "2024/01/01 00:00:00 -0000 UTC", kNewYear, 0 },
        { kCet, "2024/07/01 12:00:00 0000 UTC", kMidsummer, 0 },
        // Local time follows the zone's daylight-saving rule.
        { kCet, "2024/01/01 00:00:00", kNewYear - 3600, 0 },
        { kCet, "2024/07/01 12:00:00", kMidsummer - 7200, 0 },
        // With an offset the local rule plays no part, even in the hour the
        // local clocks skip or repeat.
        { kCet, "2024/03/31 02:30:00 0000 UTC", kSpringGap, 0 },
        { kCet, "2024/03/31 02:30:00 -0100 X", kSpringGap + 3600, 0 },
        { kCet, "2024/10/27 02:30:00 -0100 X", kAutumnFold + 3600, 0 },
        { kCet, "2024/10/27 02:30:00 0000 UTC", kAutumnFold, 0 },
        { kPst, "2024/07/01 12:00:00 0200 CEST", kMidsummer - 7200, 0 },
        // Fields out of range roll over with an offset as they do without.
        { kCet, "2024/13/01 00:00:00 0000 UTC", 1735689600, 0 },
        { "JST-9", "2024/00/15 00:00:00 0000 UTC", 1702598400, 0 },
        { "JST-9", "2024/03/00 12:00:00 -0100 X", kLeapDay + 13 * 3600, 0 },
        { "UTC0", "2024/02/28 37:14:15 0000 UTC", kLeapNoon, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.date);
        // The zone has to be in place before Set, which uses it for dates without an offset.
        Zone(c.zone);
        DateTime d;
        Error e;
        d.Set(c.date, &e);
        EXPECT_FALSE(e.Test()) << Text(e);
        EXPECT_EQ(d.Value(), c.want);
        EXPECT_EQ(d.IsWholeDay(), c.wholeDay);
    }
}

// The rejected forms include results before 1970: 00:30 at 0100 is 23:30 UTC on the previous day,
// which would be -1800.
TEST_F(SetTest, UserFormsThatFail)
{
    const char* cases[] = {
        "", "abc", "-5", "2024/xx/01",
        "2024/01/01 00:00:00 -0800", // no blank after the offset
        "2024/01/01 00:00:00 +0800 X",
        "2024/01/01 00:00:00 +0000 UTC", // only "-" may sign the offset
        "1970/01/01 00:30:00 0100 X",    // 23:30 UTC the day before the epoch
        "2024/01/01 00:00:00 -080 X", "2024/01/01 00:00:00 junk", "2024/01/01 12:xx",
        "1969/12/31 23:59:59", // before the epoch
    };
    for (const char* date : cases) {
        SCOPED_TRACE(date);
        // Starts with a value and a whole-day mark, so the checks below show that a failed Set
        // clears both rather than leaving the old date.
        DateTime d(12345);
        d.wholeDay = 1;
        Error e;
        d.Set(date, &e);
        EXPECT_TRUE(e.CheckId(MsgSupp::InvalidDate));
        EXPECT_EQ(Text(e), std::string("Invalid date '") + date + "'.");
        EXPECT_EQ(d.Value(), 0);
        EXPECT_EQ(d.IsWholeDay(), 0);
    }
}

TEST_F(SetTest, NumbersBeyondSixtyFourBits)
{
    DateTime d;
    Error e;
    // 20 nines exceed even an unsigned 64-bit number, so they must be refused instead of wrapping
    // round to some date.
    d.Set("99999999999999999999", &e);
    EXPECT_TRUE(e.CheckId(MsgSupp::InvalidDate));
    EXPECT_EQ(Text(e), "Invalid date '99999999999999999999'.");
    // Past the first number, the message shows the text from that number on.
    struct Case {
        const char* date;
        const char* text;
    };
    const Case later[] = {
        { "2024/99999999999999999999/01", "Invalid date '99999999999999999999/01'." },
        { "2024/01/99999999999999999999", "Invalid date '99999999999999999999'." },
        { "2024/01/01 99999999999999999999:00", "Invalid date '99999999999999999999:00'." },
        { "2024/01/01 00:00:99999999999999999999", "Invalid date '99999999999999999999'." },
    };
    for (const Case& c : later) {
        SCOPED_TRACE(c.date);
        // The same Error serves all the cases, and without this an earlier failure would pass for
        // the current one.
        e.Clear();
        d.Set(c.date, &e);
        EXPECT_TRUE(e.CheckId(MsgSupp::InvalidDate));
        EXPECT_EQ(Text(e), c.text);
        EXPECT_EQ(d.Value(), 0);
    }
    e.Clear();
    // The largest signed 64-bit value is still accepted, which puts the limit exactly at overflow.
    d.Set("9223372036854775807", &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(d.Value(), LLONG_MAX);
}

// A null date is no error and sets the value to 0, unlike the empty string, which is refused.
TEST_F(SetTest, NullAndNow)
{
    DateTime d(5);
    Error e;
    d.Set(nullptr, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(d.Value(), 0);

    // The clock may move on during the test, so "now" is held between two readings instead of
    // being compared with one.
    long long before = DateTime::Now();
    d.Set("now", &e);
    long long after = DateTime::Now();
    EXPECT_FALSE(e.Test());
    EXPECT_GE(d.Value(), before);
    EXPECT_LE(d.Value(), after);
    // Shows that Now returns seconds of the present era and not 0 or some other unit's small
    // count.
    EXPECT_GT(before, kNewYear);
}

// A zone in the text decides the result whatever the local zone is; without one the local zone
// applies.
TEST_F(SetTest, ISO8601)
{
    struct Case {
        const char* zone;
        const char* date;
        long long want;
        int wholeDay;
    };
    // Offsets are subtracted: +05:30 takes 19800 seconds off, and -0100 adds 3600. Fractions are
    // dropped, however many digits they have. Second 60 is allowed for leap seconds and runs into
    // the next minute, so 13:14:60 is 45 seconds after 13:14:15.
    const Case cases[] = {
        { "UTC0", "20240229T131415Z", kLeapNoon, 0 },
        { "UTC0", "2024-02-29T13:14:15Z", kLeapNoon, 0 },
        { "JST-9", "2024-02-29 13:14:15.5+05:30", kLeapNoon - 5 * 3600 - 30 * 60, 0 },
        { "UTC0", "2024-02-29t13:14:15,1234567891234z", kLeapNoon, 0 },
        { "UTC0", "2024-02-29T13:14Z", kLeapNoon - 15, 0 },
        { "UTC0", "2024-02-29T1314Z", kLeapNoon - 15, 0 },
        { "UTC0", "2024-02-29T13:14:15-0100", kLeapNoon + 3600, 0 },
        { "UTC0", "2024-02-29T13:14:15-01", kLeapNoon + 3600, 0 },
        { "UTC0", "2024-02-29T13:14:60Z", kLeapNoon + 45, 0 },
        { "UTC0", "1970-01-01T00:00:00Z", 0, 0 },
        { "UTC0", "3000-12-31T23:59:59Z", 32535215999LL, 0 },
        { "UTC0", "2000-02-29", 951782400, 1 },
        { "JST-9", "2024-02-29", kLeapDay - 9 * 3600, 1 },
        { "JST-9", "2024-02-29T13:14:15", kLeapNoon - 9 * 3600, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.date);
        Zone(c.zone);
        DateTime d;
        Error e;
        d.SetISO8601(c.date, &e);
        EXPECT_FALSE(e.Test()) << Text(e);
        EXPECT_EQ(d.Value(), c.want);
        EXPECT_EQ(d.IsWholeDay(), c.wholeDay);
    }
}

// Unlike the user forms, this parser checks fields against the calendar and does not roll them
// over. Separators must be used throughout the date or not at all, likewise in the time, and an
// hour needs its minutes.
TEST_F(SetTest, ISO8601ThatFails)
{
    // 1900 was no leap year although 2000 was, so 29 February is refused for the one and accepted
    // above for the other. The year 3001 starts one second after the last accepted time.
    const char* cases[] = {
        "2023-02-29",
        "1900-02-29",
        "2024-13-01",
        "2024-00-10",
        "2024-04-31",
        "2024-01-00",
        "2024-01-01T24:00",
        "2024-01-01T23:60",
        "2024-01-01T23:59:61Z",
        "3001-01-01T00:00:00Z",
        "1969-12-31T23:59:59Z",
        "2024-0101",
        "202401-01",
        "2024-01-01X",
        "2024-01-01T12",
        "2024-01-01T12:00Zjunk",
        "2024-01-01T12:00+24",
        "2024-01-01T12:00+05:60",
        "20240101T1200:00Z",
        "2024-01-01T12:00:00.Z",
        "",
        "24-01-01",
    };
    for (const char* date : cases) {
        SCOPED_TRACE(date);
        // The value 7 would remain if a failure left the object alone.
        DateTime d(7);
        Error e;
        d.SetISO8601(date, &e);
        EXPECT_TRUE(e.CheckId(MsgSupp::InvalidDate));
        EXPECT_EQ(Text(e), std::string("Invalid date '") + date + "'.");
        EXPECT_EQ(d.Value(), 0);
    }
}

// The fields stand in fixed columns up to the seconds, 25 characters in all. A one-digit day or a
// missing blank shifts them and is refused, even when extra text makes up the length.
TEST_F(SetTest, RFC5322)
{
    struct Case {
        const char* date;
        long long want;
        bool ok;
    };
    // A day name must be a real one but need not fit the date: Mon is accepted for a Thursday, Xyz
    // is not. Letter case does not matter. The failing rows expect 0, the value a refused date
    // leaves behind.
    const Case cases[] = {
        { "Thu, 01 Jan 1970 00:00:00 GMT", 0, true },
        { "thu, 01 JAN 1970 00:00:00 +0000", 0, true },
        { "Thu, 01 Jan 1970 00:00:00", 0, true },
        { "Mon, 29 Feb 2024 13:14:15 GMT", kLeapNoon, true }, // the day name is not checked
        { "Thu, 01 Jan 1970 00:00:0", 0, false },             // 24 characters
        { "Xyz, 01 Jan 1970 00:00:00 GMT", 0, false },
        { "Thu, 01 Foo 1970 00:00:00 GMT", 0, false },
        { "Thu,01 Jan 1970 00:00:00 GMTX", 0, false },
        { "Thu, 1 Jan 1970 00:00:00 GMTX", 0, false },
        { "Wed, 31 Dec 1969 23:59:59 GMT", 0, false },
        { "Mon, 01 Jan 3001 00:00:00 GMT", 0, false },
        { "Thu, 01 Jan 1970 00-00-00 GMT", 0, false },
        // Fields out of range are refused, not rolled into other dates.
        { "Mon, 99 Feb 2021 99:99:99 GMT", 0, false },
        { "Wed, 31 Feb 2021 00:00:00 GMT", 0, false },
        { "Thu, 29 Feb 2023 00:00:00 GMT", 0, false },
        { "Thu, 00 Jan 1970 00:00:00 GMT", 0, false },
        { "Thu, 01 Jan 1970 24:00:00 GMT", 0, false },
        { "Thu, 01 Jan 1970 00:60:00 GMT", 0, false },
        { "Thu, 01 Jan 1970 00:00:61 GMT", 0, false },
        { "Thu, 01 Jan 1970 00:00:60 GMT", 60, true },
        { "Thu, 29 Feb 2024 13:14:15 GMT", kLeapNoon, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        DateTime d(3);
        Error e;
        d.SetRFC5322(c.date, &e);
        EXPECT_EQ(e.CheckId(MsgSupp::InvalidDate), !c.ok);
        EXPECT_EQ(d.Value(), c.want);
    }
}

// The seconds already count from 1970 in UTC, so the offset is checked for its form but not
// applied: +0100 and -0500 give the same value. It takes one blank and exactly four digits, and
// the sign may be missing.
TEST_F(SetTest, Git)
{
    struct Case {
        const char* text;
        long long want;
        bool ok;
    };
    const Case cases[] = {
        { "1709212455 +0100", kLeapNoon, true },
        { "1709212455 -0500", kLeapNoon, true },
        { "1709212455 0000", kLeapNoon, true },
        { "1709212455", 0, false },
        { "1709212455 +01", 0, false },
        { "1709212455 +01000", 0, false },
        { "1709212455  +0100", 0, false },
        { "abc +0100", 0, false },
        { "1709212455 +01x0", 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DateTime d(3);
        Error e;
        d.SetGit(StrRef(c.text), &e);
        EXPECT_EQ(e.CheckId(MsgSupp::InvalidDate), !c.ok);
        EXPECT_EQ(d.Value(), c.want);
    }
}

// The text is a pointer with a length, not a C string, so bytes past the length must change
// neither the result nor the error message.
TEST_F(SetTest, GitReadsNoFurtherThanItsLength)
{
    struct Case {
        const char* text;
        unsigned length;
        long long want;
        const char* error;
    };
    // In the last two rows the full text would parse as a date, so reading past the given length
    // would show up as a wrong success. In the first two, the bytes behind a complete date would
    // spoil it.
    const Case cases[] = {
        { "1709212455 +0100junk", 16, kLeapNoon, nullptr },
        { "1709212455 +01009", 16, kLeapNoon, nullptr },
        { "17092124559 +0100", 10, 0, "Invalid date '1709212455'." },
        { "1709212455 +0100", 13, 0, "Invalid date '1709212455 +0'." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DateTime d(3);
        Error e;
        d.SetGit(StrRef(c.text, c.length), &e);
        EXPECT_EQ(d.Value(), c.want);
        if (c.error)
            EXPECT_EQ(Text(e), c.error);
        else
            EXPECT_FALSE(e.Test()) << Text(e);
    }

    // Digits up to the very end of a buffer that has no terminating NUL.
    std::unique_ptr<char[]> raw(new char[10]);
    memcpy(raw.get(), "1709212455", 10);
    DateTime d;
    Error e;
    d.SetGit(StrRef(raw.get(), 10), &e);
    EXPECT_EQ(Text(e), "Invalid date '1709212455'.");
    EXPECT_EQ(d.Value(), 0);
}

using FmtTest = ZoneTest;

// One time is written in ten forms. Fmt, FmtDay, FmtTz and FmtUnifiedDiff follow the local zone;
// FmtGit writes the plain seconds with the local offset; the others are in UTC.
TEST_F(FmtTest, EveryForm)
{
    struct Case {
        const char* zone;
        long long t;
        const char *fmt, *utc, *day, *dayUtc, *tz, *unified, *iso, *isoMin, *rfc, *git;
    };
    // A time that cannot be broken down gives 1970/01/01 in the plain forms and second 1 in the
    // longer ones. Local and UTC forms can differ in this: at kLastBreakable, nine hours more pass
    // the last year in JST, so the local forms fall back while the UTC ones still work.
    const Case cases[] = {
        { "UTC0", kLeapNoon, "2024/02/29 13:14:15", "2024/02/29 13:14:15", "2024/02/29",
            "2024/02/29", "+0000 UTC", "2024-02-29 13:14:15.000000000 0000",
            "2024-02-29T13:14:15+00:00", "20240229T131415Z", "Thu, 29 Feb 2024 13:14:15 GMT",
            "1709212455 +0000" },
        { "EET-2", kLeapNoon, "2024/02/29 15:14:15", "2024/02/29 13:14:15", "2024/02/29",
            "2024/02/29", "+0200 EET", "2024-02-29 15:14:15.000000000 0200",
            "2024-02-29T13:14:15+00:00", "20240229T131415Z", "Thu, 29 Feb 2024 13:14:15 GMT",
            "1709212455 +0200" },
        { "PST8PDT,M3.2.0,M11.1.0", kNewYear, "2023/12/31 16:00:00", "2024/01/01 00:00:00",
            "2023/12/31", "2024/01/01", "-0800 PST", "2023-12-31 16:00:00.000000000 -0800",
            "2024-01-01T00:00:00+00:00", "20240101T000000Z", "Mon, 01 Jan 2024 00:00:00 GMT",
            "1704067200 -0800" },
        { "PST8PDT,M3.2.0,M11.1.0", 1719792000, "2024/06/30 17:00:00", "2024/07/01 00:00:00",
            "2024/06/30", "2024/07/01", "-0700 PDT", "2024-06-30 17:00:00.000000000 -0700",
            "2024-07-01T00:00:00+00:00", "20240701T000000Z", "Mon, 01 Jul 2024 00:00:00 GMT",
            "1719792000 -0700" },
        { "IST-5:30", 0, "1970/01/01 05:30:00", "1970/01/01 00:00:00", "1970/01/01", "1970/01/01",
            "+0530 IST", "1970-01-01 05:30:00.000000000 0530", "1970-01-01T00:00:00+00:00",
            "19700101T000000Z", "Thu, 01 Jan 1970 00:00:00 GMT", "0 +0530" },
        // The last second whose year still fits the breakdown.
        { "UTC0", 67768036191676799LL, "2147485547/12/31 23:59:59", "2147485547/12/31 23:59:59",
            "2147485547/12/31", "2147485547/12/31", "+0000 UTC",
            "2147485547-12-31 23:59:59.000000000 0000", "2147485547-12-31T23:59:59+00:00",
            "21474855471231T235959Z", "Wed, 31 Dec 2147485547 23:59:59 GMT",
            "67768036191676799 +0000" },
        // The local clock and its offset at the last and first seconds that break
        // down, from either side of UTC.
        { kPst, kLastBreakable, "2147485547/12/31 15:59:59", "2147485547/12/31 23:59:59",
            "2147485547/12/31", "2147485547/12/31", "-0800 PST",
            "2147485547-12-31 15:59:59.000000000 -0800", "2147485547-12-31T23:59:59+00:00",
            "21474855471231T235959Z", "Wed, 31 Dec 2147485547 23:59:59 GMT",
            "67768036191676799 -0800" },
        { "JST-9", kFirstBreakable, "-2147481748/01/01 09:00:00", "-2147481748/01/01 00:00:00",
            "-2147481748/01/01", "-2147481748/01/01", "+0900 JST",
            "-2147481748-01-01 09:00:00.000000000 0900", "-2147481748-01-01T00:00:00+00:00",
            "-21474817480101T000000Z", "Thu, 01 Jan -2147481748 00:00:00 GMT",
            "-67768040609740800 +0900" },
        { kCet, kMidsummer, "2024/07/01 14:00:00", "2024/07/01 12:00:00", "2024/07/01",
            "2024/07/01", "+0200 CEST", "2024-07-01 14:00:00.000000000 0200",
            "2024-07-01T12:00:00+00:00", "20240701T120000Z", "Mon, 01 Jul 2024 12:00:00 GMT",
            "1719835200 +0200" },
        { "UTC0", -1, "1969/12/31 23:59:59", "1969/12/31 23:59:59", "1969/12/31", "1969/12/31",
            "+0000 UTC", "1969-12-31 23:59:59.000000000 0000", "1969-12-31T23:59:59+00:00",
            "19691231T235959Z", "Wed, 31 Dec 1969 23:59:59 GMT", "-1 +0000" },
        // Too far out to break down.
        { "UTC0", LLONG_MIN, "1970/01/01", "1970/01/01", "1970/01/01", "1970/01/01", "+0000",
            "1970-01-01 00:00:01.000000000 0000", "1970-01-01T00:00:01+00:00", "19700101T000001Z",
            "Thu, 01 Jan 1970 00:00:01 GMT", "1 +0000" },
        { "JST-9", kLastBreakable, "1970/01/01", "2147485547/12/31 23:59:59", "1970/01/01",
            "2147485547/12/31", "+0000", "1970-01-01 00:00:01.000000000 0000",
            "2147485547-12-31T23:59:59+00:00", "21474855471231T235959Z",
            "Wed, 31 Dec 2147485547 23:59:59 GMT", "1 +0000" },
        { "UTC0", LLONG_MAX, "1970/01/01", "1970/01/01", "1970/01/01", "1970/01/01", "+0000",
            "1970-01-01 00:00:01.000000000 0000", "1970-01-01T00:00:01+00:00", "19700101T000001Z",
            "Thu, 01 Jan 1970 00:00:01 GMT", "1 +0000" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.t));
        Zone(c.zone);
        DateTime d(c.t);
        // One buffer serves all the forms in turn, so each text is compared before the next call
        // overwrites it.
        char buf[DateTime::DateTimeBufSize];
        d.Fmt(buf);
        EXPECT_STREQ(buf, c.fmt);
        d.FmtUTC(buf);
        EXPECT_STREQ(buf, c.utc);
        d.FmtDay(buf);
        EXPECT_STREQ(buf, c.day);
        d.FmtDayUTC(buf);
        EXPECT_STREQ(buf, c.dayUtc);
        d.FmtTz(buf);
        EXPECT_STREQ(buf, c.tz);
        d.FmtUnifiedDiff(buf);
        EXPECT_STREQ(buf, c.unified);
        d.FmtISO8601(buf);
        EXPECT_STREQ(buf, c.iso);
        d.FmtISO8601Min(buf);
        EXPECT_STREQ(buf, c.isoMin);
        d.FmtRFC5322(buf);
        EXPECT_STREQ(buf, c.rfc);
        // FmtGit adds to what the buffer holds, while the forms above write from the start of
        // theirs.
        StrBuf git("git: ");
        d.FmtGit(git);
        EXPECT_EQ(std::string(git.Text()), std::string("git: ") + c.git);
    }
}

// What a formatter writes, the matching parser must read back as the same second.
TEST_F(FmtTest, FormatsParseBack)
{
    // A zone off UTC shows mistakes between local time and UTC that would cancel out at UTC0. It
    // has no daylight time, so no local hour occurs twice and the text from Fmt has one meaning.
    Zone("EET-2");
    // The last value is the end of the year 3000, the latest that SetISO8601 accepts.
    const long long times[] = { 0, 86400, kLeapNoon, kNewYear, 32535215999LL };
    for (long long t : times) {
        SCOPED_TRACE(t);
        DateTime d(t), back;
        char buf[DateTime::DateTimeBufSize];
        Error e;
        d.Fmt(buf);
        back.Set(buf, &e);
        EXPECT_EQ(back.Value(), t);
        d.FmtISO8601(buf);
        back.SetISO8601(buf, &e);
        EXPECT_EQ(back.Value(), t);
        d.FmtISO8601Min(buf);
        back.SetISO8601(buf, &e);
        EXPECT_EQ(back.Value(), t);
        d.FmtRFC5322(buf);
        back.SetRFC5322(buf, &e);
        EXPECT_EQ(back.Value(), t);
        StrBuf git;
        d.FmtGit(git);
        back.SetGit(git, &e);
        EXPECT_EQ(back.Value(), t);
        // The Error is passed to all five parsers and looked at once, so a failure in one of them
        // is still seen here.
        EXPECT_FALSE(e.Test()) << Text(e);
    }
}

// The offset is in seconds east of UTC, so that local time is the value plus the offset. Times
// that cannot be broken down locally give 0 with no daylight saving.
TEST_F(FmtTest, TzOffset)
{
    struct Case {
        const char* zone;
        long long t;
        int offset;
        int isdst;
    };
    // The rows around the clock changes sit one second apart: 5400 seconds before 02:30 UTC is
    // 01:00 UTC, the first second under the new offset, and 5401 before is the last under the old
    // one.
    const Case cases[] = {
        { "UTC0", kLeapNoon, 0, 0 },
        { "EET-2", kLeapNoon, 7200, 0 },
        { "IST-5:30", kLeapNoon, 19800, 0 },
        { "PST8PDT,M3.2.0,M11.1.0", kNewYear, -28800, 0 },
        { "PST8PDT,M3.2.0,M11.1.0", 1719792000, -25200, 1 },
        { "UTC0", LLONG_MAX, 0, 0 },
        { "UTC0", LLONG_MIN, 0, 0 },
        { kCet, kNewYear, 3600, 0 },
        { kCet, kMidsummer, 7200, 1 },
        { kCet, kSpringGap, 7200, 1 },
        // The clocks change at 01:00 UTC.
        { kCet, kSpringGap - 5400, 7200, 1 },
        { kCet, kSpringGap - 5401, 3600, 0 },
        { kCet, kAutumnFold - 5400, 3600, 0 },
        { kCet, kAutumnFold - 5401, 7200, 1 },
        // At the ends of what breaks down, where the UTC fields read back as
        // local time no longer fit a breakdown.
        { kPst, kLastBreakable, -28800, 0 },
        { "JST-9", kFirstBreakable, 32400, 0 },
        { "JST-9", kLastBreakable, 0, 0 },
        { kPst, kFirstBreakable, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.t));
        Zone(c.zone);
        DateTime d(c.t);
        // No zone gives -5, so a call that failed to write the flag would be noticed.
        int isdst = -5;
        EXPECT_EQ(d.TzOffset(&isdst), c.offset);
        EXPECT_EQ(isdst, c.isdst);
        // The flag pointer may be left out, which must not change the offset.
        EXPECT_EQ(d.TzOffset(), c.offset);
    }
}

// Zone files carry the history of a place: names and offsets of the past
// come from the breakdown of that time, not from today's rule.
TEST_F(FmtTest, ZoneFromZoneFiles)
{
    // The other tests get by with rule strings, but this one needs the installed zone data and is
    // skipped without it.
    if (access("/usr/share/zoneinfo/Europe/Berlin", R_OK) != 0)
        GTEST_SKIP() << "no zone files on this machine";
    struct Case {
        long long t;
        int offset;
        int isdst;
        const char* tz;
    };
    // Berlin's mean time was 3208 seconds ahead, which is 53 minutes and 28 seconds. TzOffset
    // keeps the seconds, but the four digits of FmtTz have no place for them and show +0053.
    const Case cases[] = {
        { kNewYear, 3600, 0, "+0100 CET" }, { kMidsummer, 7200, 1, "+0200 CEST" },
        { -5364662400LL, 3208, 0, "+0053 LMT" }, // 1800-01-01, local mean time
    };
    Zone("Europe/Berlin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        DateTime d(c.t);
        int isdst = -5;
        EXPECT_EQ(d.TzOffset(&isdst), c.offset);
        EXPECT_EQ(isdst, c.isdst);
        char buf[DateTime::DateTimeBufSize];
        d.FmtTz(buf);
        EXPECT_STREQ(buf, c.tz);
    }
    Error e;
    DateTime d;
    // Repeats two of the rule-string cases with a zone file: 02:30 is a local hour skipped that
    // night but is given in UTC, and noon in July is local summer time, two hours ahead.
    d.Set("2024/03/31 02:30:00 0000 UTC", &e);
    EXPECT_EQ(d.Value(), kSpringGap);
    d.Set("2024/07/01 12:00:00", &e);
    EXPECT_EQ(d.Value(), kMidsummer - 7200);
    EXPECT_FALSE(e.Test()) << Text(e);
}

TEST_F(FmtTest, ZoneNames)
{
    // The widest offset leaves 57 characters of the buffer for a name.
    std::string fits(57, 'A'), over(58, 'A'), huge(300, 'A');
    struct Case {
        std::string zone;
        std::string want;
    };
    // Angle brackets in a zone string allow names with digits and signs, or very long ones. "+0300
    // " takes 6 characters, so with 57 for the name and the terminator 64 bytes are used. When the
    // name is dropped, the blank in front of it goes too.
    const Case cases[] = {
        { "<+03>-3", "+0300 +03" },
        { "<" + fits + ">-3", "+0300 " + fits },
        // A name that does not fit whole is left out rather than cut.
        { "<" + over + ">-3", "+0300" },
        { "<" + huge + ">-3", "+0300" },
        { "<" + huge + ">+11", "-1100" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        Zone(c.zone.c_str());
        DateTime d(kLeapNoon);
        char buf[DateTime::DateTimeBufSize];
        d.FmtTz(buf);
        EXPECT_EQ(std::string(buf), c.want);
    }
}

// The span runs from the object to the argument and is split into hours, minutes and seconds.
// Hours are not folded into days, so 360000 seconds are 100:00:00.
TEST_F(FmtTest, Elapsed)
{
    struct Case {
        long long from, to;
        const char* hms;
        const char* iso;
    };
    // Each part keeps its own sign: -65 seconds divide into 0 hours, -1 minute and -5 seconds. For
    // the widest span, 2^64 - 1 = 18446744073709551615 is 5124095576030431 hours and 15 seconds.
    const Case cases[] = {
        { 0, 3725, "01:02:05", "PT01H02M05S" },
        { 100, 100, "00:00:00", "PT00H00M00S" },
        { 0, 86399, "23:59:59", "PT23H59M59S" },
        { 0, 360000, "100:00:00", "PT100H00M00S" },
        // Backwards spans keep the signs of C's truncating division.
        { 3725, 0, "-1:-2:-5", "PT-1H-2M-5S" },
        { 65, 0, "00:-1:-5", "PT00H-1M-5S" },
        // Spans of up to 2^64 - 1 seconds, which 64 bits cannot hold.
        { LLONG_MIN, LLONG_MAX, "5124095576030431:00:15", "PT5124095576030431H00M15S" },
        { LLONG_MAX, LLONG_MIN, "-5124095576030431:00:-15", "PT-5124095576030431H00M-15S" },
        { 0, LLONG_MAX, "2562047788015215:30:07", "PT2562047788015215H30M07S" },
        { 0, LLONG_MIN, "-2562047788015215:-30:-8", "PT-2562047788015215H-30M-8S" },
        { -1, LLONG_MAX, "2562047788015215:30:08", "PT2562047788015215H30M08S" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.to));
        char buf[DateTime::DateTimeBufSize];
        DateTime(c.from).FmtElapsed(buf, DateTime(c.to));
        EXPECT_STREQ(buf, c.hms);
        DateTime(c.from).FmtElapsedISO8601(buf, DateTime(c.to));
        EXPECT_STREQ(buf, c.iso);
    }
}

// Up to 48 hours the time is shown as a clock and a blank is added to the units; beyond that whole
// days are shown and the units stay as they were.
TEST_F(FmtTest, UptimeDisplay)
{
    struct Case {
        long long seconds;
        const char* result;
        const char* units;
    };
    // 172800 seconds are exactly two days and still take the clock form, while 172801 / 86400
    // gives 2 days, the rest dropped. Negative times stay below the limit, however large, and keep
    // the clock form.
    const Case cases[] = {
        { 3725, "01:02:05", "u " },
        { 0, "00:00:00", "u " },
        { 172800, "48:00:00", "u " },
        { 172801, "r2", "u" },
        { 864000, "r10", "u" },
        { LLONG_MAX, "r106751991167300", "u" },
        { -1, "00:00:-1", "u " },
        { LLONG_MIN, "-2562047788015215:-30:-8", "u " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // The starting letters tell the two ways of writing apart: the day count is appended to
        // result, while the clock form replaces what was there.
        StrBuf result("r"), units("u");
        DateTime::UptimeDisplay(c.seconds, result, units);
        EXPECT_STREQ(result.Text(), c.result);
        EXPECT_STREQ(units.Text(), c.units);
    }
}

TEST_F(FmtTest, CentralTimeRoundTrips)
{
    // The offset is fixed on first use, here in a zone east of UTC. The
    // system clock counts UTC seconds, so file times pass through unchanged:
    // a zone offset here would shift every file time by it.
    const char* zones[] = { kCet, "UTC0", "EET-2", kPst };
    for (const char* z : zones) {
        SCOPED_TRACE(z);
        Zone(z);
        for (long long t : { 0LL, kLeapNoon, 1719792000LL, kSpringGap, kAutumnFold }) {
            // The two round trips below would succeed with any fixed shift, since it cancels out.
            // This check is the one that requires the shift to be zero.
            EXPECT_EQ(DateTime::Centralize(t), t);
            EXPECT_EQ(DateTime::Centralize(DateTime::Localize(t)), t);
            EXPECT_EQ(DateTime::Localize(DateTime::Centralize(t)), t);
        }
    }
}

// Every formatter, at the extremes of what it can be given, writes a
// terminated text inside the room the header promises and not a byte past.
TEST_F(FmtTest, FormattersStayInsideTheirBuffer)
{
    constexpr size_t kRoom = DateTime::DateTimeBufSize;
    // Lets one buffer and one limit serve both classes.
    static_assert(DateTimeHighPrecision::DTHighPrecisionBufSize == kRoom);
    constexpr size_t kGuard = 32;
    // One name is far too long for the buffer and must be left out, the other is the longest that
    // still fits, so both outcomes are tried.
    const std::string longName = "<" + std::string(300, 'A') + ">-3";
    const std::string fitName = "<" + std::string(57, 'A') + ">+11";
    // The array keeps pointers into fitName and longName, which therefore have to stay alive and
    // unchanged through the loops.
    const char* zones[] = { "UTC0", "JST-9", kPst, kCet, "<+0530>-5:30", fitName.c_str(),
        longName.c_str() };
    // Values on both sides of the breakdown limits, and a day inside them, so that a zone offset
    // can push a local time over the edge or leave it just within.
    const long long times[] = {
        LLONG_MIN,
        LLONG_MIN + 1,
        kFirstBreakable - 1,
        kFirstBreakable,
        kFirstBreakable + 86400,
        -1,
        0,
        1,
        kLeapNoon,
        kSpringGap,
        kLastBreakable - 86400,
        kLastBreakable,
        kLastBreakable + 1,
        LLONG_MAX - 1,
        LLONG_MAX,
    };
    // Besides the two ends of the normal range these include values that are no proper nanosecond
    // count; negative or ten-digit numbers must not make the text outgrow the buffer.
    const int nanos[] = { 0, 999999999, INT_MIN, INT_MAX, -1 };

    // Member pointers let one loop call all the formatters of the same signature. The differing
    // signatures are why there are three such tables.
    struct Form {
        const char* name;
        void (DateTime::*fmt)(char*) const;
    };
    const Form forms[] = {
        { "Fmt", &DateTime::Fmt },
        { "FmtUTC", &DateTime::FmtUTC },
        { "FmtDay", &DateTime::FmtDay },
        { "FmtDayUTC", &DateTime::FmtDayUTC },
        { "FmtTz", &DateTime::FmtTz },
        { "FmtUnifiedDiff", &DateTime::FmtUnifiedDiff },
        { "FmtISO8601", &DateTime::FmtISO8601 },
        { "FmtISO8601Min", &DateTime::FmtISO8601Min },
        { "FmtRFC5322", &DateTime::FmtRFC5322 },
    };
    struct Span {
        const char* name;
        void (DateTime::*fmt)(char*, const DateTime&) const;
    };
    const Span spans[] = {
        { "FmtElapsed", &DateTime::FmtElapsed },
        { "FmtElapsedISO8601", &DateTime::FmtElapsedISO8601 },
    };
    struct Precise {
        const char* name;
        void (DateTimeHighPrecision::*fmt)(char*) const;
    };
    const Precise precise[] = {
        { "HP Fmt", &DateTimeHighPrecision::Fmt },
        { "HP FmtISO8601", &DateTimeHighPrecision::FmtISO8601 },
    };

    // The room the formatters may use comes first, followed by guard bytes that belong to this
    // array, so a small overrun lands in memory that can be examined.
    char buf[kRoom + kGuard];
    size_t longest = 0;
    auto check = [&](const char* form, auto&& write) {
        SCOPED_TRACE(form);
        // Filling the room with x means that a NUL found afterwards was written by this call and
        // is not left from an earlier, shorter text.
        memset(buf, 'x', kRoom);
        memset(buf + kRoom, 0xa5, kGuard);
        write(buf);
        // The cast matters where char is signed: 0xa5 would then read as -91 and never equal the
        // expected value.
        for (size_t i = kRoom; i < kRoom + kGuard; ++i)
            ASSERT_EQ(static_cast<unsigned char>(buf[i]), 0xa5) << "written at " << i;
        // The search is limited to the room, so a missing terminator gives null here instead of
        // running on into the guard bytes.
        const void* end = memchr(buf, '\0', kRoom);
        ASSERT_NE(end, nullptr) << "no terminator inside the buffer";
        size_t len = static_cast<const char*>(end) - buf;
        EXPECT_GT(len, 0u);
        if (len > longest)
            longest = len;
    };

    for (const char* z : zones) {
        Zone(z);
        for (long long t : times) {
            // Cut to 20 characters to keep a 300-letter zone name out of the failure messages.
            SCOPED_TRACE(std::string(z).substr(0, 20) + " " + std::to_string(t));
            DateTime d(t);
            for (const Form& f : forms)
                check(f.name, [&](char* b) { (d.*f.fmt)(b); });
            // Each time is paired with each other time and itself, in both directions, so the
            // widest positive and negative spans are among them.
            for (const Span& s : spans)
                for (long long t2 : times)
                    check(s.name, [&](char* b) { (d.*s.fmt)(b, DateTime(t2)); });
            for (const Precise& p : precise)
                for (int n : nanos)
                    check(p.name, [&](char* b) { (DateTimeHighPrecision(t, n).*p.fmt)(b); });

            // The StrBuf forms grow their buffer; their texts must still be whole.
            StrBuf git;
            d.FmtGit(git);
            EXPECT_NE(strchr(git.Text(), ' '), nullptr);
            StrBuf result, units;
            DateTime::UptimeDisplay(t, result, units);
            EXPECT_GT(result.Length(), 0u);
        }
    }
    // The longest forms: a name filling the room, and two 64-bit spans.
    EXPECT_EQ(longest, kRoom - 1);
}

// A difference of two 64-bit values can need 65 bits with its sign, and the nanoseconds can add a
// few seconds more. The text must still show the exact whole seconds.
TEST(HighPrecisionTest, ElapsedBeyondSixtyFourBits)
{
    struct Case {
        long long s1;
        int n1;
        long long s2;
        int n2;
        const char* text;
    };
    // Nanoseconds outside their normal range count too: from INT_MIN to INT_MAX is 4294967295, or
    // 4 whole seconds, which turns a last part of 615 into 619. Spans under a second are shown in
    // milliseconds with their sign, and fractions are cut toward zero.
    const Case cases[] = {
        { LLONG_MIN, 0, LLONG_MAX, 999999999, "18446744073709551615s" },
        { LLONG_MAX, 999999999, LLONG_MIN, 0, "-18446744073709551615s" },
        { LLONG_MIN, INT_MIN, LLONG_MAX, INT_MAX, "18446744073709551619s" },
        { 0, 0, LLONG_MAX, 0, "9223372036854775807s" },
        { 0, 0, LLONG_MIN, 0, "-9223372036854775808s" },
        { 0, INT_MIN, 0, INT_MAX, "4s" },
        { 0, 500000000, 0, 0, "-500ms" },
        { 0, 0, -1, 0, "-1s" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The old content shows that FmtElapsed replaces the buffer's text and does not append.
        StrBuf buf("old");
        DateTimeHighPrecision(c.s1, c.n1).FmtElapsed(buf, DateTimeHighPrecision(c.s2, c.n2));
        EXPECT_STREQ(buf.Text(), c.text);
    }
}

// Sums and differences carry or borrow so that the nanoseconds end up between 0 and 999999999.
TEST(HighPrecisionTest, Arithmetic)
{
    struct Case {
        long long s1;
        int n1;
        char op;
        long long s2;
        int n2;
        long long ws;
        int wn;
    };
    // A negative result keeps positive nanoseconds above a lower second: 0.000000100 - 1.000000200
    // is -1.000000100, held as -2 seconds and 999999900 nanoseconds.
    const Case cases[] = {
        { 1, 900000000, '+', 0, 200000000, 2, 100000000 },
        { 1, 0, '+', 2, 999999999, 3, 999999999 },
        { 5, 100, '-', 1, 200, 3, 999999900 },
        { 0, 100, '-', 1, 200, -2, 999999900 },
        { 3, 500000000, '-', 3, 500000000, 0, 0 },
    };
    for (const Case& c : cases) {
        DateTimeHighPrecision a(c.s1, c.n1), b(c.s2, c.n2);
        if (c.op == '+')
            a += b;
        else
            a -= b;
        EXPECT_EQ(a.Seconds(), c.ws);
        EXPECT_EQ(a.Nanos(), c.wn);
    }
}

// Compare looks at the seconds first and gives -1 or 1 if they differ; within one second it
// returns the difference in nanoseconds, 5 - 2 = 3. Callers can rely on the sign but not on the
// size.
TEST(HighPrecisionTest, Comparisons)
{
    struct Case {
        long long s1;
        int n1;
        long long s2;
        int n2;
        int cmp;
    };
    const Case cases[] = {
        { 1, 5, 2, 0, -1 },
        { 2, 0, 1, 5, 1 },
        { 1, 5, 1, 2, 3 },
        { 1, 2, 1, 5, -3 },
        { 7, 7, 7, 7, 0 },
    };
    for (const Case& c : cases) {
        DateTimeHighPrecision a(c.s1, c.n1), b(c.s2, c.n2);
        EXPECT_EQ(a.Compare(b), c.cmp);
        // Reduces the result to -1, 0 or 1, from which the answers of all six operators follow.
        int sign = (c.cmp > 0) - (c.cmp < 0);
        EXPECT_EQ(a == b, sign == 0);
        EXPECT_EQ(a != b, sign != 0);
        EXPECT_EQ(a < b, sign < 0);
        EXPECT_EQ(a <= b, sign <= 0);
        EXPECT_EQ(a > b, sign > 0);
        EXPECT_EQ(a >= b, sign >= 0);
    }
}

// The span runs from the object to the argument. From one second up it is shown in whole seconds,
// below that in whole milliseconds, in both cases with the rest cut off: 1.5 seconds is 1s and
// 999999 nanoseconds is 0ms.
TEST(HighPrecisionTest, ElapsedAndUnits)
{
    struct Case {
        long long s1;
        int n1;
        long long s2;
        int n2;
        long long nanos;
        const char* text;
    };
    // The third row borrows across the second: 11.1 - 10.9 is one second less 800000000
    // nanoseconds, which leaves 200ms.
    const Case cases[] = {
        { 10, 0, 11, 500000000, 1500000000, "1s" },
        { 10, 0, 10, 250000000, 250000000, "250ms" },
        { 10, 900000000, 11, 100000000, 200000000, "200ms" },
        { 10, 0, 13, 0, 3000000000LL, "3s" },
        { 10, 0, 10, 0, 0, "0ms" },
        { 10, 0, 10, 999999, 999999, "0ms" },
    };
    for (const Case& c : cases) {
        DateTimeHighPrecision a(c.s1, c.n1), b(c.s2, c.n2);
        EXPECT_EQ(a.ElapsedNanos(b), c.nanos);
        StrBuf buf("old");
        a.FmtElapsed(buf, b);
        EXPECT_STREQ(buf.Text(), c.text);
    }
    DateTimeHighPrecision t(2, 345678901);
    EXPECT_EQ(t.ToNanos(), 2345678901LL);
    // Cut, not rounded: 2345.678901 milliseconds give 2345.
    EXPECT_EQ(t.ToMs(), 2345);
}

TEST_F(FmtTest, HighPrecisionForms)
{
    // Five nanoseconds must be padded to nine digits; without the zeros, .5 would read as half a
    // second.
    DateTimeHighPrecision t(kLeapNoon, 5);
    char buf[DateTimeHighPrecision::DTHighPrecisionBufSize];
    t.Fmt(buf);
    EXPECT_STREQ(buf, "2024/02/29 13:14:15 000000005");
    t.FmtISO8601(buf);
    EXPECT_STREQ(buf, "2024-02-29T13:14:15.000000005Z");
    // Fmt moves with the zone while FmtISO8601 stays in UTC, as its closing Z says.
    Zone("EET-2");
    t.Fmt(buf);
    EXPECT_STREQ(buf, "2024/02/29 15:14:15 000000005");
    t.FmtISO8601(buf);
    EXPECT_STREQ(buf, "2024-02-29T13:14:15.000000005Z");

    // Both forms hold up to the last second that breaks down, with a ten-digit year and the
    // largest fraction.
    Zone("UTC0");
    DateTimeHighPrecision last(67768036191676799LL, 999999999);
    last.Fmt(buf);
    EXPECT_STREQ(buf, "2147485547/12/31 23:59:59 999999999");
    last.FmtISO8601(buf);
    EXPECT_STREQ(buf, "2147485547-12-31T23:59:59.999999999Z");
}

// The precise clock is held between two readings of whole seconds, so it must count from the same
// start as DateTime::Now.
TEST(HighPrecisionTest, NowIsTheWallClock)
{
    long long before = DateTime::Now();
    DateTimeHighPrecision now;
    now.Now();
    long long after = DateTime::Now();
    // time() may read a coarse clock that turns over up to a tick after the
    // precise one, so the precise second may run one ahead of it.
    EXPECT_GE(now.Seconds(), before);
    EXPECT_LE(now.Seconds(), after + 1);
    EXPECT_GE(now.Nanos(), 0);
    EXPECT_LT(now.Nanos(), 1000000000);
}

} // namespace
