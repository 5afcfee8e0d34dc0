// The process-wide client character set and its per-thread alternate.
#include <gtest/gtest.h>

#include <thread>

#include "i18n/charset.h"
#include "i18n/globalcharset.h"

namespace {

// Checks that a process-wide character set can be overridden in a single thread. UseAlt(true)
// gives the calling thread its own value, and from then on Set() and Get() in that thread work on
// it until UseAlt(false). The tests look at the value from other threads and join each before
// comparing, so there is no race on the results.
typedef CharSetApi CS;

class GlobalCharSetTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The alternate goes off first: with it on, Set(0) would change this thread's value and
        // leave the process-wide one set for the next test.
        GlobalCharSet::UseAlt(false);
        GlobalCharSet::Set(0);
    }
};

TEST_F(GlobalCharSetTest, SetAndGet)
{
    EXPECT_EQ(GlobalCharSet::Get(), 0);
    GlobalCharSet::Set(CS::UTF_8);
    EXPECT_EQ(GlobalCharSet::Get(), CS::UTF_8);
    GlobalCharSet::Set();
    EXPECT_EQ(GlobalCharSet::Get(), 0);
}

TEST_F(GlobalCharSetTest, AlternateIsForgottenWhenSwitchedOff)
{
    GlobalCharSet::Set(CS::ISO8859_1);
    GlobalCharSet::UseAlt(true);
    EXPECT_EQ(GlobalCharSet::Get(), CS::ISO8859_1);
    GlobalCharSet::Set(CS::SHIFTJIS);
    EXPECT_EQ(GlobalCharSet::Get(), CS::SHIFTJIS);

    int seenElsewhere = -1;
    // The new thread has no alternate and therefore sees ISO 8859-1, not the Shift-JIS set above.
    std::thread([&] { seenElsewhere = GlobalCharSet::Get(); }).join();
    EXPECT_EQ(seenElsewhere, CS::ISO8859_1);

    GlobalCharSet::UseAlt(false);
    EXPECT_EQ(GlobalCharSet::Get(), CS::ISO8859_1);
    // Switching on again starts from the process-wide set.
    GlobalCharSet::UseAlt(true);
    EXPECT_EQ(GlobalCharSet::Get(), CS::ISO8859_1);
}

TEST_F(GlobalCharSetTest, AlternatePerThread)
{
    GlobalCharSet::Set(CS::UTF_8);
    int inThread = -1, processAfter = -1;
    std::thread([&] {
        GlobalCharSet::UseAlt(true);
        GlobalCharSet::Set(CS::KOI8_R);
        inThread = GlobalCharSet::Get();
        GlobalCharSet::UseAlt(false);
    }).join();
    processAfter = GlobalCharSet::Get();
    EXPECT_EQ(inThread, CS::KOI8_R);
    EXPECT_EQ(processAfter, CS::UTF_8);

    // A thread without the alternate writes the process-wide set.
    std::thread([] { GlobalCharSet::Set(CS::CP1250); }).join();
    EXPECT_EQ(GlobalCharSet::Get(), CS::CP1250);
}

} // namespace
