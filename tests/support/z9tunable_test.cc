/*
 * Pins down the tables of tunables: their numbering, defaults and limits, and the way settings are
 * looked up, parsed, stored, undone and checked. Set applies a comma-separated list with scaling
 * and limits, SetActive stores a number as it is, and IsValid reports on a value without storing
 * it. Unset and UnsetAll return to the value held before the first Set. The tables are shared by
 * the whole process, so the fixture copies the numeric rows before each test and restores them
 * afterwards, and table-driven tests that set values also restore between cases.
 */
#include "support/z9tunable.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <stdio_ext.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msgs/msgconfig.h"
#include "msgs/msgsupp.h"
#include "support/error.h"
#include "support/strbuf.h"
#include "support/z9debug.h"

namespace {

// Every test starts from the tables as loaded and leaves them that way.
class TunableTest : public ::testing::Test {
protected:
    void SetUp() override { Snapshot(); }
    void TearDown() override { Restore(); }

    void Snapshot() { saved.assign(Z9Tunable::list, Z9Tunable::list + Z9TUNE_LAST); }
    // Can be called repeatedly within a test. UnsetAll resets string rows, which the saved copy
    // leaves out. The loop then covers numeric rows altered by SetActive or by direct writes,
    // which carry no set mark and which Unset leaves alone.
    void Restore()
    {
        Z9Tunable::UnsetAll();
        for (int i = 0; i < Z9TUNE_LAST; ++i)
            Z9Tunable::list[i] = saved[i];
    }

    // Holds the numeric rows only, without the nameless row that ends the table.
    std::vector<Z9Tunable::tunable> saved;
};

using NumberingTest = TunableTest;

TEST_F(NumberingTest, EnumerationsMatchTheTables)
{
    struct Case {
        int index;
        const char* name;
    };
    // Samples spread along the tables. A row added to the table but not to the enumeration, or the
    // other way round, shifts what follows and breaks a pair here.
    const Case cases[] = {
        { DT_DB, "db" },
        { DT_RPC, "rpc" },
        { DT_TRACK, "track" },
        { DT_TIME, "time" },
        { DT_HANDLE, "handle" },
        { DT_ELOG, "elog" },
        { DT_WEBSERVER, "webserver" },
        { Z9TUNE_CLUSTER_JOURNAL_SHARED, "cluster.journal.shared" },
        { Z9TUNE_FILESYS_BUFSIZE, "filesys.bufsize" },
        { Z9TUNE_NET_BUFSIZE, "net.bufsize" },
        { Z9TUNE_NET_DELTA_TRANSFER_THRESHOLD, "net.delta.transfer.threshold" },
        { Z9TUNE_SERVER_OOM_ADJ_SCORE, "server.oom_adj_score" },
        { Z9TUNE_ZLIB_COMPRESSION_LEVEL, "zlib.compression.level" },
        { Z9TUNE_ZLIB_DISABLE_OPTIM, "zlib.disable.optim" },
        { Z9TUNE_LBR_SCAN_IGNORE_PATTERN, "lbr.scan.ignore_pattern" },
        { Z9TUNE_SECURITY_DIGEST, "security.digest" },
        { Z9TUNE_S3_CREDENTIALERROR_RETRY, "s3.credentialerror.retry" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(Z9Tunable::GetName(c.index), c.name);
        EXPECT_EQ(Z9Tunable::GetIndex(c.name), c.index);
    }
    // One index space serves both tables: debug areas take 0 to 46, other numeric rows 47 to 448,
    // and string rows 450 to 459. Index 449 belongs to neither. These numbers must change when
    // rows are added.
    EXPECT_EQ(DT_WEBSERVER, 46);
    EXPECT_EQ(DT_LAST, 47);
    EXPECT_EQ(Z9TUNE_LAST, 449);
    EXPECT_EQ(Z9TUNE_LBR_SCAN_IGNORE_PATTERN, 450);
    EXPECT_EQ(Z9TUNE_LAST_STR, 460);
}

TEST_F(NumberingTest, EveryRowIsFoundByItsOwnName)
{
    // Walks both tables in one pass and steps over the index between them, which has no name.
    for (int i = 0; i < Z9TUNE_LAST_STR; ++i) {
        if (i == Z9TUNE_LAST)
            continue;
        const char* name = Z9Tunable::GetName(i);
        ASSERT_NE(name, nullptr) << i;
        // Also catches duplicate names, because a lookup can return only one of the two indexes.
        EXPECT_EQ(Z9Tunable::GetIndex(name), i) << name;
        EXPECT_EQ(Z9Tunable::IsStringTunable(i), i > Z9TUNE_LAST) << name;
        // IsKnown gives 1 for a numeric row, 2 for a string row and 0 for an unknown name.
        EXPECT_EQ(Z9Tunable::IsKnown(name), i > Z9TUNE_LAST ? 2 : 1) << name;
    }
    // Each table ends in a row with a null name. For the string table that is element 460 - 449 -
    // 1 = 10, just after rows 0 to 9.
    EXPECT_EQ(Z9Tunable::list[Z9TUNE_LAST].name, nullptr);
    EXPECT_EQ(Z9Tunable::slist[Z9TUNE_LAST_STR - Z9TUNE_LAST - 1].name, nullptr);
}

TEST_F(NumberingTest, DescriptionsPointAtTheConfigurationCatalog)
{
    // Compares addresses, so a row must point at the catalog entry itself and not at one with
    // equal text.
    EXPECT_EQ(Z9Tunable::GetTunable(Z9TUNE_NET_DELTA_TRANSFER_THRESHOLD)->description,
        &MsgConfig::NetDeltaTransferThreshold);
    EXPECT_EQ(Z9Tunable::GetTunable(DT_RPC)->description, &MsgConfig::Rpc);
    // GetStringTunable counts from 0 within the string table, so 0 here is the row with the shared
    // index 450.
    EXPECT_EQ(Z9Tunable::GetStringTunable(0)->description, &MsgConfig::LbrScanIgnorePattern);
    for (int i = 0; i < Z9TUNE_LAST; ++i)
        EXPECT_NE(Z9Tunable::list[i].description, nullptr) << Z9Tunable::list[i].name;
}

TEST_F(NumberingTest, LookupsOutsideTheTables)
{
    // Takes in both ends, the gap between the tables and the largest int. Pointer lookups answer
    // null, flags answer 0, and GetString answers an empty string, so its result can be used as
    // text directly.
    const int outside[] = { -1, Z9TUNE_LAST, Z9TUNE_LAST_STR, Z9TUNE_LAST_STR + 1, INT_MAX };
    for (int t : outside) {
        SCOPED_TRACE(t);
        EXPECT_EQ(Z9Tunable::GetName(t), nullptr);
        EXPECT_EQ(Z9Tunable::GetTunable(t), nullptr);
        EXPECT_EQ(Z9Tunable::IsSet(t), 0);
        EXPECT_EQ(Z9Tunable::IsSensitive(t), 0);
        EXPECT_STREQ(Z9Tunable::GetString(t), "");
    }
    EXPECT_EQ(Z9Tunable::GetStringTunable(-1), nullptr);
    // There are ten string rows, so 9 is the last valid position.
    EXPECT_EQ(Z9Tunable::GetStringTunable(10), nullptr);
    ASSERT_NE(Z9Tunable::GetStringTunable(9), nullptr);
    EXPECT_STREQ(Z9Tunable::GetStringTunable(9)->name, "s3.credentialerror.retry");

    // Near misses in case, spacing or length. "net" differs from the rest: it is a complete name
    // of its own, not a shortened match for net.bufsize.
    for (const char* name : { "RPC", "Net.Bufsize", "net.bufsize ", "", "net", "nosuch" }) {
        SCOPED_TRACE(name);
        if (!strcmp(name, "net")) {
            EXPECT_EQ(Z9Tunable::IsKnown(name), 1); // the debug area
            continue;
        }
        EXPECT_EQ(Z9Tunable::IsKnown(name), 0);
        EXPECT_EQ(Z9Tunable::GetIndex(name), -1);
        EXPECT_EQ(Z9Tunable::IsSet(name), 0);
        EXPECT_EQ(Z9Tunable::GetLevel(name), 0);
        EXPECT_FALSE(Z9Tunable::IsStringTunable(name));
    }
    EXPECT_EQ(Z9Tunable::IsKnown(nullptr), 0);
    EXPECT_EQ(Z9Tunable::GetIndex(nullptr), -1);
}

using DefaultsTest = TunableTest;

TEST_F(DefaultsTest, RowsCarryTheirDefaultsAndLimits)
{
    struct Case {
        const char* name;
        // mod is the step to which Set rounds up, and k is the factor for a "k" suffix, applied
        // twice for "m".
        int def, min, max, mod, k;
    };
    // A row's limits can leave little choice: dbopen.pagesize, from 8192 to 16384 in steps of
    // 8192, has just two possible values. Where the minimum equals the default, as for rpc.himark,
    // a setting can only raise it.
    const Case cases[] = {
        { "db", 0, 0, 10, 1, 1 },
        { "rpc", 0, 0, 10, 1, 1 },
        { "webserver", 0, 0, 10, 1, 1 },
        { "track", -1, -1, 10, 1, 1 },
        { "stg", 0, 0, 30, 1, 1 },
        { "protect", 1, 0, 10, 1, 1 },
        { "elog", 1, 0, 5, 1, 1 },
        { "diff.slimit1", 10000000, 10000, INT_MAX, 1, 1000 },
        { "diff.slimit2", 100000000, 10000, INT_MAX, 1, 1000 },
        { "diff.sthresh", 50000, 1000, INT_MAX, 1, 1000 },
        { "dm.maxkey", 1024, 64, 4096, 1, 1024 },
        { "filesys.binaryscan", 65536, 0, INT_MAX, 1, 1024 },
        { "filesys.bufsize", 65536, 4096, 10485760, 1, 1024 },
        { "filesys.cachehint", 0, 0, 1, 1, 1 },
        { "filesys.compressedentropy", 750, 0, 800, 1, 1 },
        { "filesys.detectunicode", 1, 0, 1, 1, 1 },
        { "filesys.detectutf8", 2, 0, 2, 1, 1 },
        { "filesys.lockdelay", 90, 1, INT_MAX, 1, 1 },
        { "filesys.locktimeout", 1000, 0, INT_MAX, 1, 1 },
        { "filesys.locktry", 100, 1, INT_MAX, 1, 1 },
        { "filesys.maketmp", 10, 1, INT_MAX, 1, 1000 },
        { "filesys.maxmap", 1073741824, 0, INT_MAX, 1, 1024 },
        { "filesys.maxsymlink", 1024, 1, INT_MAX, 1, 1024 },
        { "filesys.maxtmp", 1000000, 1, INT_MAX, 1, 1000 },
        { "filesys.utf8bom", 1, 0, 2, 1, 1 },
        { "map.joinmax1", 10000, 1, 200000, 1, 1000 },
        { "map.joinmax2", 1000000, 1, INT_MAX, 1, 1000 },
        { "map.maxwild", 10, 1, 10, 1, 1 },
        { "net.autotune", 1, 0, 2, 1, 1 },
        { "net.bufsize", 65536, 1, INT_MAX, 1, 1024 },
        { "net.delta.rpl.threshold", 90, 0, 100, 1, 1 },
        { "net.delta.transfer.threshold", 90, 0, 100, 1, 1 },
        { "net.keepalive.disable", 0, 0, 1, 1, 1000 },
        { "net.keepalive.idle", 180, 0, INT_MAX, 1, 1000 },
        { "net.keepalive.interval", 20, 0, INT_MAX, 1, 1000 },
        { "net.keepalive.count", 6, 0, INT_MAX, 1, 1000 },
        { "net.maxclosewait", 1000, 0, INT_MAX, 1, 1024 },
        { "net.maxwait", 0, 0, INT_MAX, 1, 1024 },
        { "net.nagle", 2, 0, 2, 1, 1 },
        { "net.quickack", 0, 0, 1, 1, 1 },
        { "net.rcvbuflowmark", 0, 0, 32768, 1, 1024 },
        { "net.rcvbufmaxsize", 104857600, 1, 1073741824, 1, 1024 },
        { "net.rcvbufsize", 1048576, 1, INT_MAX, 1, 1024 },
        { "net.rfc3484", 0, 0, 1, 1, 1 },
        { "net.sendlimit", 4096, 1, INT_MAX, 1, 1024 },
        { "net.tcpsize", 524288, 1024, 268435456, 1024, 1024 },
        { "net.backlog", 128, 1, 65536, 1, 1024 },
        { "rpc.delay", 0, 0, INT_MAX, 1, 1 },
        { "rpc.himark", 2000, 2000, INT_MAX, 1, 1024 },
        { "rpc.lowmark", 700, 700, INT_MAX, 1, 1024 },
        { "streamview.dots.low", 0, 0, 1, 1, 1 },
        { "ssl.secondary.suite", 0, 0, 1, 1, 1 },
        { "ssl.client.timeout", 30, 1, INT_MAX, 1, 1 },
        { "ssl.client.tls.version.min", 12, 10, 13, 1, 1 },
        { "ssl.client.tls.version.max", 13, 10, 13, 1, 1 },
        { "ssl.client.cert.validate", 1, 0, 2, 1, 1 },
        { "ssl.tls.version.min", 12, 10, 13, 1, 1 },
        { "ssl.tls.version.max", 12, 10, 13, 1, 1 },
        { "ssl.enable.etm", 1, 0, 1, 1, 1 },
        { "ssl.handshake.blocking", 0, 0, 1, 1, 1 },
        { "zlib.compression.level", -1, -1, 9, 1, 1 },
        { "filesys.restrictsymlinks", 1, 0, 1, 1, 1 },
        { "filesys.symlink.typemap", 0, 0, 1, 1, 1 },
        { "filesys.client.nullsync", 0, 0, 1, 1, 1 },
        { "lbr.verify.out", 1, 0, 1, 1, 1 },
        { "net.delta.transfer.minsize", 131072, 0, INT_MAX, 1, 1024 },
        { "ssl.client.trust.name", 1, 0, 2, 1, 1 },
        { "dbopen.pagesize", 8192, 8192, 16384, 8192, 1024 },
        { "filesys.extendlowmark", 32768, 0, INT_MAX, 1024, 1024 },
        { "net.x3.minsize", 524288, 0, INT_MAX, 1024, 1024 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int t = Z9Tunable::GetIndex(c.name);
        // A misspelt name gives -1, and the case must stop before the row is read.
        ASSERT_GE(t, 0);
        const Z9Tunable::tunable* row = Z9Tunable::GetTunable(t);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->value, c.def);
        EXPECT_EQ(Z9Tunable::Get(t), c.def);
        EXPECT_EQ(row->minVal, c.min);
        EXPECT_EQ(row->maxVal, c.max);
        EXPECT_EQ(row->modVal, c.mod);
        EXPECT_EQ(row->k, c.k);
        // A default does not count as a setting.
        EXPECT_EQ(row->isSet, 0);
    }
}

TEST_F(DefaultsTest, StringRowsCarryTheirDefaults)
{
    EXPECT_STREQ(Z9Tunable::GetString(Z9TUNE_SECURITY_DIGEST), "sha256");
    EXPECT_STREQ(Z9Tunable::GetString("security.digest"), "sha256");
    // The list is information held in the row. Set and IsValid do not compare values with it.
    EXPECT_STREQ(Z9Tunable::GetStringTunable(1)->accepted,
        "sha256,sha224,sha384,sha512,sha512_224,sha512_256,sha3_224,sha3_256,"
        "sha3_384,sha3_512,blake3,md5,sha1");
    // Starts one past Z9TUNE_LAST because that index has no row.
    for (int t = Z9TUNE_LAST + 1; t < Z9TUNE_LAST_STR; ++t) {
        if (t == Z9TUNE_SECURITY_DIGEST)
            continue;
        EXPECT_STREQ(Z9Tunable::GetString(t), "") << Z9Tunable::GetName(t);
    }
    // Asking for a numeric tunable as a string gives empty text, not its digits.
    EXPECT_STREQ(Z9Tunable::GetString("net.bufsize"), "");
    EXPECT_STREQ(Z9Tunable::GetString(Z9TUNE_NET_BUFSIZE), "");
}

using SetTest = TunableTest;

TEST_F(SetTest, ValuesAreScaledClampedAndRounded)
{
    struct Case {
        const char* list;
        int t;
        int want;
    };
    // A value is scaled, then clamped, then rounded up to the step. 100m becomes 104857600 and is
    // cut to 10485760; 1500 with a step of 1024 becomes 2048, while 2048 stays. Suffixes multiply,
    // so 1km is 1024 * 1048576, and reading stops at the first other character, as in 12kb.
    // Unknown, empty and nameless items are skipped, and the last of several settings wins.
    const Case cases[] = {
        { "net.bufsize=64k", Z9TUNE_NET_BUFSIZE, 65536 },
        { "net.bufsize=64K", Z9TUNE_NET_BUFSIZE, 65536 },
        { "net.bufsize=2m", Z9TUNE_NET_BUFSIZE, 2097152 },
        { "net.bufsize=1km", Z9TUNE_NET_BUFSIZE, 1073741824 },
        { "net.bufsize=12kb", Z9TUNE_NET_BUFSIZE, 12288 },
        { "filesys.maketmp=3k", Z9TUNE_FILESYS_MAKETMP, 3000 },
        { "filesys.maketmp=2M", Z9TUNE_FILESYS_MAKETMP, 2000000 },
        { "filesys.bufsize=1", Z9TUNE_FILESYS_BUFSIZE, 4096 },
        { "filesys.bufsize=100m", Z9TUNE_FILESYS_BUFSIZE, 10485760 },
        { "net.tcpsize=1500", Z9TUNE_NET_TCPSIZE, 2048 },
        { "net.tcpsize=2048", Z9TUNE_NET_TCPSIZE, 2048 },
        { "dbopen.pagesize=8193", Z9TUNE_DBOPEN_PAGESIZE, 16384 },
        { "rpc=3", DT_RPC, 3 },
        { "rpc=-5", DT_RPC, 0 },
        { "rpc=abc", DT_RPC, 0 },
        { "rpc", DT_RPC, 0 },
        { "rpc=", DT_RPC, 0 },
        { "track=-1", DT_TRACK, -1 },
        { "stg=25", DT_STG, 25 },
        { "elog=9", DT_ELOG, 5 },
        { "map.maxwild=99", Z9TUNE_MAP_MAXWILD, 10 },
        { "zlib.compression.level=-3", Z9TUNE_ZLIB_COMPRESSION_LEVEL, -1 },
        { "zlib.compression.level=6", Z9TUNE_ZLIB_COMPRESSION_LEVEL, 6 },
        { "bogus=1,,rpc=2,=7", DT_RPC, 2 },
        { "net.bufsize=1k,net.bufsize=2k", Z9TUNE_NET_BUFSIZE, 2048 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // Has to come before the direct write to rpc, which it would otherwise undo.
        Restore();
        Z9Tunable::list[DT_RPC].value = 7; // so that a bare item visibly resets
        Z9Tunable::Set(c.list);
        EXPECT_EQ(Z9Tunable::Get(c.t), c.want);
        // The row is marked even if the value was clamped or missing.
        EXPECT_EQ(Z9Tunable::IsSet(c.t), 1);
    }
}

TEST_F(SetTest, ValuesBeyondThirtyTwoBitsSaturate)
{
    struct Case {
        const char* list;
        int t;
        int want;
    };
    // Arithmetic must be wider than 32 bits until the limits are applied. 4194304k is 2^32, which
    // would wrap to 0, and 4294967297 would wrap to 1. Rounding 2147483000 up to a multiple of
    // 1024 gives 2^31, so the result is INT_MAX although that is no multiple; 2147482624 already
    // is one and stays. Negative values stop at the row's minimum.
    const Case cases[] = {
        // Rounding up to the modulus would pass INT_MAX.
        { "net.x3.minsize=2147483647", Z9TUNE_NET_X3_MINSIZE, INT_MAX },
        { "filesys.extendlowmark=2147483000", Z9TUNE_FILESYS_EXTENDLOWMARK, INT_MAX },
        { "filesys.extendlowmark=2147482624", Z9TUNE_FILESYS_EXTENDLOWMARK, 2147482624 },
        // Suffixes and digit runs that leave 32 bits.
        { "net.bufsize=4096m", Z9TUNE_NET_BUFSIZE, INT_MAX },
        { "net.bufsize=2048m", Z9TUNE_NET_BUFSIZE, INT_MAX },
        { "net.bufsize=4194304k", Z9TUNE_NET_BUFSIZE, INT_MAX },
        { "net.bufsize=99999999999999999999999", Z9TUNE_NET_BUFSIZE, INT_MAX },
        { "net.bufsize=4294967297", Z9TUNE_NET_BUFSIZE, INT_MAX },
        { "map.joinmax2=999999999km", Z9TUNE_MAP_JOINMAX2, INT_MAX },
        { "net.bufsize=-4096m", Z9TUNE_NET_BUFSIZE, 1 },
        { "zlib.compression.level=-4294967296", Z9TUNE_ZLIB_COMPRESSION_LEVEL, -1 },
        { "db.peeking=-99999999999", Z9TUNE_DB_PEEKING, INT_MIN },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        Restore();
        Z9Tunable::Set(c.list);
        EXPECT_EQ(Z9Tunable::Get(c.t), c.want);
    }
}

TEST_F(SetTest, NamesAreExactAndUnknownItemsAreSkipped)
{
    // Spaces are not trimmed, so "rpc " and " rpc" are names of their own, and unknown ones.
    Z9Tunable::Set("RPC=3,Rpc=4,rpc =5, rpc=6");
    EXPECT_EQ(Z9Tunable::Get(DT_RPC), 0);
    EXPECT_EQ(Z9Tunable::IsSet(DT_RPC), 0);
    // None of these three holds an item, so each must return without marking a row.
    Z9Tunable::Set("");
    Z9Tunable::Set(nullptr);
    Z9Tunable::Set(",,,");
    for (int i = 0; i < Z9TUNE_LAST; ++i)
        EXPECT_EQ(Z9Tunable::IsSet(i), 0) << i;
}

TEST_F(SetTest, UnsetRestoresTheValueBeforeTheFirstSet)
{
    Z9Tunable::Set("rpc=1");
    EXPECT_EQ(Z9Tunable::IsSet("rpc"), 1);
    Z9Tunable::Unset("rpc");
    EXPECT_EQ(Z9Tunable::Get(DT_RPC), 0);
    EXPECT_EQ(Z9Tunable::IsSet("rpc"), 0);

    Z9Tunable::Set("net.bufsize=1k");
    Z9Tunable::Set("net.bufsize=2k");
    // The first Set saves the original and later ones leave it alone. Had the second Set saved
    // again, Unset would go back to 1024 instead of 65536.
    EXPECT_EQ(Z9Tunable::GetTunable(Z9TUNE_NET_BUFSIZE)->original, 65536);
    Z9Tunable::Unset("net.bufsize");
    EXPECT_EQ(Z9Tunable::Get(Z9TUNE_NET_BUFSIZE), 65536);

    // A row that was never set keeps whatever SetActive gave it.
    Z9Tunable::SetActive(Z9TUNE_NET_NAGLE, 7);
    Z9Tunable::Unset("net.nagle");
    EXPECT_EQ(Z9Tunable::Get(Z9TUNE_NET_NAGLE), 7);
    // An unknown name is ignored; the call merely has to return.
    Z9Tunable::Unset("nosuch");
}

TEST_F(SetTest, UnsetAllRestoresEveryRow)
{
    // Mixes debug areas, a scaled number and strings, so that both tables have something to undo.
    Z9Tunable::Set("rpc=4,net=2,net.bufsize=1m,security.digest=md5,ssl.keylog.file=/tmp/k");
    Z9Tunable::UnsetAll();
    EXPECT_EQ(Z9Tunable::Get(DT_RPC), 0);
    EXPECT_EQ(Z9Tunable::Get(DT_NET), 0);
    EXPECT_EQ(Z9Tunable::Get(Z9TUNE_NET_BUFSIZE), 65536);
    EXPECT_STREQ(Z9Tunable::GetString(Z9TUNE_SECURITY_DIGEST), "sha256");
    EXPECT_STREQ(Z9Tunable::GetString(Z9TUNE_SSL_KEYLOG_FILE), "");
    // Runs straight across the gap between the tables, where IsSet answers 0 too.
    for (int t = 0; t < Z9TUNE_LAST_STR; ++t)
        EXPECT_EQ(Z9Tunable::IsSet(t), 0) << t;
}

TEST_F(SetTest, SetActiveStoresWithoutLimits)
{
    // The row's maximum is 10, yet 1000 is kept, and the row stays unmarked. Likewise 1500 below
    // is not rounded up to 2048.
    Z9Tunable::SetActive(Z9TUNE_MAP_MAXWILD, 1000);
    EXPECT_EQ(Z9Tunable::Get(Z9TUNE_MAP_MAXWILD), 1000);
    EXPECT_EQ(Z9Tunable::IsSet(Z9TUNE_MAP_MAXWILD), 0);
    Z9Tunable::SetActive(Z9TUNE_NET_TCPSIZE, 1500);
    EXPECT_EQ(Z9Tunable::Get(Z9TUNE_NET_TCPSIZE), 1500);
    // Indexes without a row are ignored. The table's closing row is examined afterwards, because a
    // check that is off by one would write the 5 there.
    Z9Tunable::SetActive(-1, 5);
    Z9Tunable::SetActive(Z9TUNE_LAST, 5);
    EXPECT_EQ(Z9Tunable::list[Z9TUNE_LAST].value, 0);
}

TEST_F(SetTest, StringTunables)
{
    struct Case {
        const char* list;
        int t;
        const char* want;
    };
    // An item is split at its first "=", so "/tmp/a=b" keeps the second one. A comma ends the
    // value, while a colon is ordinary text. A bare name stores an empty string and marks the row,
    // even where the default is not empty.
    const Case cases[] = {
        { "security.digest=md5", Z9TUNE_SECURITY_DIGEST, "md5" },
        { "security.digest=notadigest", Z9TUNE_SECURITY_DIGEST, "notadigest" },
        { "security.digest", Z9TUNE_SECURITY_DIGEST, "" },
        { "ssl.keylog.file=/tmp/a=b", Z9TUNE_SSL_KEYLOG_FILE, "/tmp/a=b" },
        { "ssl.cipher.list=A:B,rpc=2", Z9TUNE_SSL_CIPHER_LIST, "A:B" },
        { "lbr.scan.ignore_pattern=x,lbr.scan.ignore_pattern=y", Z9TUNE_LBR_SCAN_IGNORE_PATTERN,
            "y" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        Restore();
        Z9Tunable::Set(c.list);
        EXPECT_STREQ(Z9Tunable::GetString(c.t), c.want);
        // Goes from index to name and back, so both forms of GetString and IsSet are tried on the
        // same row.
        EXPECT_STREQ(Z9Tunable::GetString(Z9Tunable::GetName(c.t)), c.want);
        EXPECT_EQ(Z9Tunable::IsSet(c.t), 1);
        EXPECT_EQ(Z9Tunable::IsSet(Z9Tunable::GetName(c.t)), 1);
    }
    Restore();
    // The item after a string value must still be applied. rpc then stays at 2, which the later
    // check on the two-argument form relies on.
    Z9Tunable::Set("ssl.cipher.list=A:B,rpc=2");
    EXPECT_EQ(Z9Tunable::Get(DT_RPC), 2);

    Z9Tunable::Set("ssl.client.ca.path", "/etc/ca");
    EXPECT_STREQ(Z9Tunable::GetString(Z9TUNE_SSL_CLIENT_CA_PATH), "/etc/ca");
    Z9Tunable::Unset("ssl.client.ca.path");
    EXPECT_STREQ(Z9Tunable::GetString(Z9TUNE_SSL_CLIENT_CA_PATH), "");
    // A string row without a value holds null, and GetString turns that into an empty string. Code
    // that reads the row directly has to expect the null.
    EXPECT_EQ(Z9Tunable::GetStringTunable(2)->value, nullptr);

    // The two-argument form is for string rows only.
    Z9Tunable::Set("rpc", "5");
    EXPECT_EQ(Z9Tunable::Get(DT_RPC), 2);
    Z9Tunable::Set("nosuch", "5");
}

TEST_F(SetTest, SuccessfulSetsMakeStandardOutputUnbuffered)
{
    // Static because stdout keeps using the buffer it is given, which must not vanish with the
    // stack frame.
    static char buffer[4096];
    struct Case {
        const char* list;
        bool unbuffers;
    };
    // One item that matches a row is enough to switch buffering off; an unknown name or an empty
    // list leaves the stream as it was.
    const Case cases[] = {
        { "rpc=1", true },
        { "security.digest=md5", true },
        { "nosuch=1", false },
        { "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        fflush(stdout);
        // Set afresh for each case, since the previous one may have removed the buffer. The
        // assertion after it confirms the starting state, without which the later comparison would
        // prove nothing.
        setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
        ASSERT_EQ(__fbufsize(stdout), sizeof buffer);
        Z9Tunable::Set(c.list);
        // Read before stdout is detached from the buffer. The test then asks only whether the size
        // shrank, as an unbuffered stream need not report exactly zero.
        size_t size = __fbufsize(stdout);
        fflush(stdout);
        setvbuf(stdout, nullptr, _IONBF, 0);
        EXPECT_EQ(size < sizeof buffer, c.unbuffers);
    }
    fflush(stdout);
    setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    // The two-argument form must switch buffering off just as the list form does.
    Z9Tunable::Set("ssl.keylog.file", "k");
    EXPECT_LT(__fbufsize(stdout), sizeof buffer);
    // Detaches stdout from the local buffer and leaves it unbuffered for the tests that follow.
    setvbuf(stdout, nullptr, _IONBF, 0);
}

using CheckTest = TunableTest;

TEST_F(CheckTest, IsValidReportsWithoutApplying)
{
    struct Case {
        const char* name;
        const char* value;
        // Null marks a value that must be accepted, in which case text is null as well.
        const ErrorId* want;
        const char* text;
    };
    // Limits are inclusive, so rpc takes 10 but not 11. They apply after scaling: 1k is 1024,
    // below the 4096 of filesys.bufsize. Set would clamp such values silently, as it turns elog=9
    // into 5, whereas IsValid reports them. Any text passes for a string tunable.
    const Case cases[] = {
        { "net.bufsize", "64k", nullptr, nullptr },
        { "security.digest", "anything", nullptr, nullptr },
        { "rpc", "10", nullptr, nullptr },
        { "nosuch", "1", &MsgSupp::UnknownTunable, "Unknown configurable: nosuch" },
        { "RPC", "1", &MsgSupp::UnknownTunable, "Unknown configurable: RPC" },
        { "rpc", "11", &MsgSupp::TunableValueTooHigh,
            "Configurable 'rpc' cannot be set to a value greater than '10'." },
        { "filesys.bufsize", "1k", &MsgSupp::TunableValueTooLow,
            "Configurable 'filesys.bufsize' cannot be set to a value less than '4096'." },
        { "zlib.compression.level", "-2", &MsgSupp::TunableValueTooLow,
            "Configurable 'zlib.compression.level' cannot be set to a value less than '-1'." },
        // Would wrap to a small value in 32 bits.
        { "net.bufsize", "4096m", &MsgSupp::TunableValueTooHigh,
            "Configurable 'net.bufsize' cannot be set to a value greater than '2147483647'." },
        { "net.bufsize", "4294967297", &MsgSupp::TunableValueTooHigh,
            "Configurable 'net.bufsize' cannot be set to a value greater than '2147483647'." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        Error e;
        bool ok = Z9Tunable::IsValid(c.name, c.value, &e);
        // The return value and the error must agree: true with an empty error, false with a filled
        // one.
        EXPECT_EQ(ok, c.want == nullptr);
        if (!c.want) {
            EXPECT_FALSE(e.Test());
            continue;
        }
        // The id shows which rule was broken, and the formatted text shows that the name and limit
        // were filled in.
        EXPECT_TRUE(e.CheckId(*c.want));
        StrBuf text;
        e.Fmt(text);
        EXPECT_STREQ(text.Text(), c.text);
    }
    // Checking must leave the tables alone, even for values that were accepted.
    for (int i = 0; i < Z9TUNE_LAST; ++i)
        EXPECT_EQ(Z9Tunable::IsSet(i), 0);
}

TEST_F(CheckTest, IsNumeric)
{
    struct Case {
        const char* text;
        bool want;
    };
    // Accepts an optional minus, at least one digit and at most one suffix, k or m in either case,
    // with nothing after it. That is stricter than Set, which reads 12kb as 12k and multiplies the
    // suffixes of 1km. The scaled value must also fit an int: 2048m is 2147483648, one more than
    // INT_MAX.
    const Case cases[] = {
        { "0", true },
        { "12", true },
        { "-12", true },
        { "-12k", true },
        { "2147483647", true },
        { "2147483648", false },
        { "99999999999999999999999", false },
        { "2097150k", true },
        { "2097151k", false },
        { "2097150K", true },
        { "2047m", true },
        { "2048m", false },
        { "2047M", true },
        { "12kb", false },
        { "12km", false },
        { "12x", false },
        { "1 ", false },
        { "", false },
        { "-", false },
        { "-k", false },
        { "k", false },
        { "+1", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Z9Tunable::IsNumeric(c.text), c.want) << c.text;
    // A null pointer is answered like text that is not a number.
    EXPECT_FALSE(Z9Tunable::IsNumeric(nullptr));
}

} // namespace
