/*
 * Pins the limits that decide whether an amount is over at a given level, and the mapping from a
 * user count to a level. Each threshold row builds its own Tracker, so rows do not affect each
 * other. Limits are inclusive: an amount equal to the limit is already over. Levels outside -1 to
 * 5 are pulled to the nearest end.
 */
#include "support/tracker.h"

#include <gtest/gtest.h>

namespace {

TEST(TrackerTest, ThresholdsByLevel)
{
    struct Case {
        int level;
        TrackerType t;
        long long amount;
        bool over;
    };
    // Several rows pair up around a limit: at level 2, TT_RPC_MSGS is not over at 9999 and is over
    // at 10000.
    const Case cases[] = {
        { -1, TT_RPC_MSGS, 999999999, false }, { -1, TT_RPC_MSGS, 1000000000, true },
        { -1, TT_DT_BYTES, 999999999, false }, { -1, TT_DB_LOCKS, 1, true },
        { -1, TT_DB_PAGE_OUT, 1, true }, { -1, TT_DB_READ_WAIT, 1, false },
        { 0, TT_RPC_MSGS, 1, true }, { 0, TT_DT_FALLBACKS, 0, false }, { 1, TT_DT_TIME, 1, true },
        { 2, TT_RPC_MSGS, 9999, false }, { 2, TT_RPC_MSGS, 10000, true },
        { 2, TT_RPC_MBYTES, 10, true }, { 3, TT_RPC_MBYTES, 99, false },
        { 3, TT_RPC_MBYTES, 100, true }, { 3, TT_RPC_ERRORS, 1, true },
        { 4, TT_DT_FILES, 9999, false }, { 4, TT_DT_FILES, 10000, true },
        { 5, TT_DT_CHUNKS, 9999999, false }, { 5, TT_DT_CHUNKS, 10000000, true },
        { 9, TT_DT_TIME, 4999, false }, // above 5 counts as 5
        { 9, TT_DT_TIME, 5000, true },
        { -7, TT_RPC_ERRORS, 999999999, false }, // below -1 counts as -1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " type " << c.t);
        Tracker tracker(c.level);
        EXPECT_EQ(tracker.Over(c.t, c.amount), c.over);
    }
    EXPECT_EQ(Tracker(-7).level, -1);
    EXPECT_EQ(Tracker(9).level, 5);
    // TT_LAST is the end marker and not a counter, so even a huge amount is not over.
    EXPECT_FALSE(Tracker(0).Over(TT_LAST, 1000000000000LL));
}

TEST(TrackerTest, EveryCounterAtLevelsZeroAndOne)
{
    for (int t = 0; t < TT_LAST; ++t) {
        for (int level : { 0, 1 }) {
            Tracker tracker(level);
            EXPECT_TRUE(tracker.Over(static_cast<TrackerType>(t), 1)) << t;
            EXPECT_FALSE(tracker.Over(static_cast<TrackerType>(t), 0)) << t;
        }
    }
    // Adding a counter in the middle of the enum would shift the later ones and fail here.
    EXPECT_EQ(TT_RPC_MSGS, 20);
    EXPECT_EQ(TT_LT_OPENS, 38);
    EXPECT_EQ(TT_DT_FILES, 56);
    EXPECT_EQ(TT_LAST, 61);
}

TEST(TrackerTest, UsersToLevel)
{
    struct Case {
        int users, level;
    };
    // The bands start at 0, 5, 100 and 1000 users.
    const Case cases[] = { { 0, 2 }, { 4, 2 }, { 5, 3 }, { 99, 3 }, { 100, 4 }, { 999, 4 },
        { 1000, 5 }, { 100000, 5 } };
    for (const Case& c : cases)
        EXPECT_EQ(Tracker::UsersToLevel(c.users), c.level) << c.users;
}

} // namespace
