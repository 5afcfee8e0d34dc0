/*
 * Drives ProgressReport through a recording subclass and a clock set by hand, so that its
 * half-second throttle can be checked to the millisecond without sleeping. The fixture sets the
 * clock before each test, and a Recorder built afterwards counts its first half second from that
 * moment. Position and Increment then either add an entry to the recorder's list or leave it
 * alone, and the tests compare that list with the steps taken. The last test runs on the default
 * clock instead.
 */
#include "support/progress.h"

#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A clock the test moves by hand.
long long fakeNow = 0;
long long FakeClock() { return fakeNow; }

struct Report {
    int flag;
    int fieldChanged;
    long long position;
};

// Records what each report saw and clears the change bits, as the engine's
// reporters do.
class Recorder : public ProgressReport {
public:
    Recorder() : ProgressReport(FakeClock) { }
    void DoReport(int flag) override
    {
        // The entry is copied before the bits are cleared, so it keeps what this report was made
        // with. Clearing them lets the next entry show just the changes made since.
        got.push_back({ flag, fieldChanged, position });
        fieldChanged = 0;
    }
    std::vector<Report> got;
};

class ProgressTest : public ::testing::Test {
protected:
    // The clock is a global shared by the tests, so it is put back before a Recorder is built. The
    // value is large enough to stay positive when a case steps back by 1000.
    void SetUp() override { fakeNow = 100000; }
};

// The engine's reporters override these with the parameter types they name.
static_assert(
    std::is_same_v<decltype(&ProgressReport::Units), void (ProgressReport::*)(ProgressUnits)>);
static_assert(std::is_same_v<decltype(&ProgressReport::Total), void (ProgressReport::*)(long)>);
static_assert(
    std::is_same_v<decltype(&ProgressReport::Position), void (ProgressReport::*)(long, int)>);

TEST_F(ProgressTest, Construction)
{
    Recorder r;
    EXPECT_EQ(r.fieldChanged, 16);
    EXPECT_EQ(r.units, PRU_UNSPECIFIED);
    EXPECT_EQ(r.total, -1);
    EXPECT_EQ(r.position, 0);
    EXPECT_EQ(r.lastReportedPosition, 0);
    EXPECT_EQ(r.needfinal, 0);
    EXPECT_STREQ(r.description.Text(), "");
    EXPECT_TRUE(r.got.empty());
}

TEST_F(ProgressTest, FieldsMarkWhatChanged)
{
    Recorder r;
    // Construction leaves bit 16 set; dropping it lets the checks below compare exact values.
    r.fieldChanged = 0;
    r.Description(StrRef("sending"));
    EXPECT_EQ(r.fieldChanged, ProgressReport::FC_DESCRIPTION);
    EXPECT_STREQ(r.description.Text(), "sending");
    r.Units(PRU_KBYTES);
    EXPECT_EQ(r.units, PRU_KBYTES);
    r.Total(1000);
    EXPECT_EQ(r.total, 1000);
    // The bits add up across the setters, as no report has come in between to clear them.
    EXPECT_EQ(r.fieldChanged, 1 | 2 | 4);
    EXPECT_TRUE(r.got.empty());

    r.fieldChanged = 0;
    r.Position(0, 0); // unchanged
    EXPECT_EQ(r.fieldChanged, 0);
    r.Increment(0, 0);
    EXPECT_EQ(r.fieldChanged, 0);
    r.Position(10, 0);
    EXPECT_EQ(r.fieldChanged, ProgressReport::FC_POSITION);
    r.Increment(5, 0);
    EXPECT_EQ(r.position, 15);
    r.Increment();
    EXPECT_EQ(r.position, 16);
    r.Increment(-6);
    EXPECT_EQ(r.position, 10);
}

TEST_F(ProgressTest, ReportsAtMostOncePerHalfSecond)
{
    struct Step {
        // Time is relative to the previous step: 500, 499, 1, 500 puts the calls at 500, 999, 1000
        // and 1500 ms after construction, and the second is held back 499 ms after the first
        // report.
        long long advanceMs;
        long position;
        int flag;
        bool reports;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "too soon after construction", { { 100, 1, 0, false }, { 399, 2, 0, false } } },
        { "two calls 100 ms apart", { { 500, 1, 0, true }, { 100, 2, 0, false } } },
        { "each half second",
            { { 500, 1, 0, true }, { 499, 2, 0, false }, { 1, 3, 0, true }, { 500, 4, 0, true } } },
        { "forced reports pass at once",
            { { 0, 1, 1, true }, { 0, 2, 2, true }, { 10, 3, 0, false } } },
        { "a forced report leaves the timer", { { 499, 1, 1, true }, { 1, 2, 0, true } } },
        { "unchanged position still reports", { { 600, 0, 0, true } } },
        { "a clock that steps back", { { -1000, 1, 0, false }, { 2000, 2, 0, true } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakeNow = 100000;
        Recorder r;
        size_t expected = 0;
        for (const Step& s : c.steps) {
            fakeNow += s.advanceMs;
            r.Position(s.position, s.flag);
            if (s.reports) {
                ++expected;
                // This must stop the test on failure, because back() below needs an entry to read.
                ASSERT_EQ(r.got.size(), expected);
                EXPECT_EQ(r.got.back().flag, s.flag);
                EXPECT_EQ(r.got.back().position, s.position);
            }
            EXPECT_EQ(r.got.size(), expected);
        }
    }
}

TEST_F(ProgressTest, IncrementGoesThroughTheSameThrottle)
{
    Recorder r;
    fakeNow += 500;
    r.Increment(3, 0);
    fakeNow += 10;
    r.Increment(3, 0);
    // The total reaches 3, 6 and 9. The second call is held back 10 ms after the first report, and
    // this one passes because its flag forces it.
    r.Increment(3, 1);
    ASSERT_EQ(r.got.size(), 2u);
    EXPECT_EQ(r.got[0].position, 3);
    EXPECT_EQ(r.got[0].fieldChanged, 16 | 8);
    EXPECT_EQ(r.got[1].position, 9);
    EXPECT_EQ(r.got[1].flag, 1);
    // Bit 16 went out with the first report, so just the position bit is left.
    EXPECT_EQ(r.got[1].fieldChanged, 8);
}

TEST_F(ProgressTest, TheRealClockMovesForward)
{
    // A final report never waits, whatever the clock.
    struct Plain : ProgressReport {
        void DoReport(int flag) override { flags.push_back(flag); }
        std::vector<int> flags;
    } r;
    r.Position(5, 2);
    EXPECT_EQ(r.flags, std::vector<int> { 2 });
    long long a = ProgressReport::MonotonicMs();
    long long b = ProgressReport::MonotonicMs();
    // Both reads may fall in the same millisecond, so equal values are accepted.
    EXPECT_LE(a, b);
}

} // namespace
