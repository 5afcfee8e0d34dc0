// Thresholds above which a resource count is worth reporting at a given
// tracking level.
#pragma once

// Numbers the tracked counters consecutively from 0, so TT_LAST, at 61, equals how many there are
// and is not a counter itself. A new entry belongs before TT_LAST; placing it in the middle shifts
// the value of every entry after it.
enum TrackerType {
    TT_SERVER_FATAL = 0,
    TT_SERVER_AUTH,
    TT_SERVER_CLOCK,
    TT_SERVER_CPU,
    TT_SERVER_MEM,
    TT_SERVER_PAUSED,
    TT_DB_LOCKS,
    TT_DB_ROWS_IN,
    TT_DB_ROWS_OUT,
    TT_DB_PAGE_IN,
    TT_DB_PAGE_OUT,
    TT_DB_READ_WAIT,
    TT_DB_WRITE_WAIT,
    TT_DB_PEEK_WAIT,
    TT_DB_READ_HELD,
    TT_DB_WRITE_HELD,
    TT_DB_PEEK_HELD,
    TT_DB_WEDGED,
    TT_DB_REORG_CNT,
    TT_DB_SPLIT_CNT,
    TT_RPC_MSGS,
    TT_RPC_MBYTES,
    TT_RPC_ERRORS,
    TT_RMTDB_ROWS,
    TT_RMTDB_TIME,
    TT_TRIGGER_TIME,
    PX_SUB_ADDS,
    PX_SUB_FAILS,
    PX_FAULTS,
    PX_FAULTS_MB,
    PX_FAULTS_OTH,
    PX_FLUSHES,
    PX_DELIVERIES,
    PX_DELIVERIES_BYTES,
    PX_TOT_FAULTS,
    PX_TOT_FAULTS_BYTES,
    PX_DIRECT_COUNT,
    PX_DIRECT_BYTES,
    TT_LT_OPENS,
    TT_LT_CLOSES,
    TT_LT_CHECKINS,
    TT_LT_EXISTS,
    TT_LT_READS,
    TT_LT_READBYTES,
    TT_LT_WRITES,
    TT_LT_WRITEBYTES,
    TT_LT_DIGESTS,
    TT_LT_FILESIZES,
    TT_LT_MODTIMES,
    TT_LT_COPIES,
    TT_LT_DELETES,
    TT_LT_S3UPLOADS,
    TT_LT_S3DOWNLOADS,
    TT_LT_S3DELETES,
    TT_LT_S3STATS,
    TT_LT_S3RETRIES,
    TT_DT_FILES,
    TT_DT_CHUNKS,
    TT_DT_BYTES,
    TT_DT_TIME,
    TT_DT_FALLBACKS,
    TT_LAST // 61
};

// Holds one tracking level, which the constructor passes through SetLevel so that it starts within
// -1 to 5: 9 becomes 5 and -7 becomes -1.
class Tracker {
public:
    explicit Tracker(int level = 0) { SetLevel(level); }

    // Levels below -1 count as -1, above 5 as 5.
    void SetLevel(int l) { level = l < -1 ? -1 : l > 5 ? 5 : l; }
    int GetLevel() const { return level; }

    bool Over(TrackerType t, long long amount) const;

    static int UsersToLevel(int users);

    // Public, so a direct assignment bypasses the clamp; change it through SetLevel to keep the
    // range.
    int level;
};
