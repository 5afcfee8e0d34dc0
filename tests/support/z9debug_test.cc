/*
 * Checks how debug levels combine a process-wide value with per-thread overrides, how printed
 * pieces become whole lines, and how configurations are installed, cloned and destroyed. Process
 * levels live in Z9Tunable::list, which the fixture copies before a test and writes back
 * afterwards. Overrides and the installed configuration belong to a thread, so tests that change
 * them run their body through OnThread and leave nothing behind. Printed text gathers in the
 * installed configuration's buffer and goes on to its hook, its error log or standard output,
 * where Lines, a temporary file or a capture picks it up.
 */
#include "support/z9debug.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/strbuf.h"
#include "sys/errorlog.h"

namespace {

class DebugTest : public ::testing::Test {
protected:
    void SetUp() override { saved.assign(Z9Tunable::list, Z9Tunable::list + Z9TUNE_LAST); }
    void TearDown() override
    {
        // UnsetAll takes care of the string settings, which the saved copy does not cover. The
        // loop then puts back numeric rows that were changed without being marked as set, as
        // SetLevel(42) does.
        Z9Tunable::UnsetAll();
        for (int i = 0; i < Z9TUNE_LAST; ++i)
            Z9Tunable::list[i] = saved[i];
    }

    // Runs f on a new thread, whose overrides start empty and die with it.
    template <typename F> static void OnThread(F f)
    {
        // Joining before the return lets f capture the caller's locals by reference. A failed
        // ASSERT inside f leaves only f, so the caller carries on after this call.
        std::thread t(f);
        t.join();
    }

    std::vector<Z9Tunable::tunable> saved;
};

// The context handed to the hook must be a Lines object that outlives the configuration using it,
// so tests declare it before the configuration.
struct Lines {
    std::vector<std::string> got;
    static void Hook(void* context, const StrPtr* line)
    {
        // Copies the text by its length, so the record does not depend on what later happens to
        // the line's buffer.
        static_cast<Lines*>(context)->got.emplace_back(line->Text(), line->Length());
    }
};

using LevelTest = DebugTest;

TEST_F(LevelTest, ThreadOverridesRaiseButNeverLowerTheLevel)
{
    struct Case {
        int process;
        const char* local;
        int level;
        int getLevel;
    };
    // Level gives the larger of the process value and the override, while GetLevel by name gives
    // the override itself if there is one. With process 2 and "rpc=0" that is 2 against 0.
    // Overrides are clamped to the row's limits, so 99 becomes 10 and -3 becomes 0, and a bare
    // "rpc" counts as 0.
    const Case cases[] = {
        { 2, "", 2, 2 },
        { 2, "rpc=0", 2, 0 },
        { 2, "rpc=5", 5, 5 },
        { 0, "rpc=99", 10, 10 },
        { 0, "rpc=-3", 0, 0 },
        { 1, "rpc", 1, 0 },
        { 0, "net=3", 0, 0 },
        { 0, "net.bufsize=5,rpc=4", 4, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local);
        // Written straight into the row, which leaves it unmarked; IsSet by index must therefore
        // stay 0 even while the thread has an override.
        Z9Tunable::list[DT_RPC].value = c.process;
        OnThread([&] {
            z9debug.SetTLocal(c.local);
            EXPECT_EQ(z9debug.Level(DT_RPC), c.level);
            EXPECT_EQ(z9debug.GetLevel("rpc"), c.getLevel);
            EXPECT_EQ(Z9Tunable::IsSet(DT_RPC), 0);
        });
        EXPECT_EQ(z9debug.Level(DT_RPC), c.process);
    }
    // The last case names net.bufsize, which is no debug area, so the thread form passes over it
    // and the process keeps its default.
    EXPECT_EQ(Z9Tunable::Get(Z9TUNE_NET_BUFSIZE), 65536);
}

TEST_F(LevelTest, OverridesBelongToTheirThread)
{
    OnThread([] {
        z9debug.SetTLocal("ssl=4,time=1");
        EXPECT_EQ(z9debug.Level(DT_SSL), 4);
        // By name, IsSet also sees this thread's override; by index, it reports only the process
        // row.
        EXPECT_EQ(z9debug.IsSet("ssl"), 1);
        EXPECT_EQ(z9debug.IsSet(DT_SSL), 0);
        EXPECT_EQ(z9debug.IsSet("rpc"), 0);
        // Started from a thread that holds overrides, so any inheritance would show up here as
        // level 4.
        OnThread([] {
            EXPECT_EQ(z9debug.Level(DT_SSL), 0);
            EXPECT_EQ(z9debug.IsSet("ssl"), 0);
        });
    });
    EXPECT_EQ(z9debug.Level(DT_SSL), 0);
    EXPECT_EQ(z9debug.Level(DT_TIME), 0);
    // -1 means that the area has no override on this thread. Zero could not serve, because "rpc=0"
    // is a real override.
    for (int i = 0; i < DT_LAST; ++i)
        EXPECT_EQ(z9debugOverride[i], -1) << i;
}

TEST_F(LevelTest, TrackStartsBelowZero)
{
    EXPECT_EQ(z9debug.Level(DT_TRACK), -1);
    OnThread([] {
        z9debug.SetTLocal("track=2");
        EXPECT_EQ(z9debug.Level(DT_TRACK), 2);
    });
}

TEST_F(LevelTest, SetLevelSetsEveryAreaWithoutMarkingIt)
{
    struct Case {
        const char* text;
        int want;
    };
    // Leading digits count and the rest is dropped, so "12abc" gives 12; text without digits gives
    // 0 and a negative number is raised to 0. The upper limit of 10 that "rpc=99" meets is not
    // applied here.
    const Case cases[] = {
        { "3", 3 },
        { "0", 0 },
        { "12abc", 12 },
        { "abc", 0 },
        { "", 0 },
        { "-1", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        z9debug.SetLevel(c.text);
        for (int i = 0; i < DT_LAST; ++i) {
            EXPECT_EQ(z9debug.Level(i), c.want) << i;
            EXPECT_EQ(z9debug.IsSet(i), 0) << i;
        }
    }
    // The integer form stores 42 past the row limit as well. The cluster row lies outside the
    // debug areas and must not be touched.
    z9debug.SetLevel(42);
    EXPECT_EQ(z9debug.Level(DT_RPC), 42);
    EXPECT_EQ(z9debug.Level(DT_WEBSERVER), 42);
    EXPECT_EQ(Z9Tunable::Get(Z9TUNE_CLUSTER_JOURNAL_SHARED), 0);
}

TEST_F(LevelTest, SetLevelPassesSettingsOn)
{
    // Text with name=value items is handed to the settings parser, which marks rows as set and
    // scales suffixes, so 1k becomes 1024. The net area stays 0 because names are matched whole.
    z9debug.SetLevel("rpc=3,net.bufsize=1k");
    EXPECT_EQ(z9debug.Level(DT_RPC), 3);
    EXPECT_EQ(z9debug.IsSet(DT_RPC), 1);
    EXPECT_EQ(Z9Tunable::Get(Z9TUNE_NET_BUFSIZE), 1024);
    EXPECT_EQ(z9debug.Level(DT_NET), 0);
    // A setting of the settings store changes nothing here.
    z9debug.SetLevel("Z9PORT=ssl:1666");
    // "ssl" is part of a value here, not an area name. Had the text been read as a plain level,
    // rpc would have dropped from 3 to 0.
    EXPECT_EQ(z9debug.Level(DT_SSL), 0);
    EXPECT_EQ(z9debug.Level(DT_RPC), 3);
}

TEST_F(LevelTest, ShowLevels)
{
    StrBuf buf;
    // With 0 only rows marked as set are listed; with 1 the whole of both tables is.
    z9debug.ShowLevels(0, buf);
    EXPECT_STREQ(buf.Text(), "");

    // Text already in the buffer must survive, as ShowLevels appends.
    buf << "kept\n";
    z9debug.Set("rpc=3,net.bufsize=2k,security.digest=md5,ssl.keylog.file");
    z9debug.ShowLevels(0, buf);
    EXPECT_STREQ(
        buf.Text(), "kept\nrpc: 3\nnet.bufsize: 2048\nsecurity.digest: md5\nssl.keylog.file: \n");

    buf.Clear();
    z9debug.Unset("security.digest");
    z9debug.ShowLevels(1, buf);
    std::string all(buf.Text());
    size_t lines = 0;
    for (char ch : all)
        lines += ch == '\n';
    // One line per row: Z9TUNE_LAST numeric rows plus 10 string rows. Adding a string tunable
    // means changing the 10.
    EXPECT_EQ(lines, static_cast<size_t>(Z9TUNE_LAST + 10));
    // The leading newline ties the name to the start of a line, so a longer name ending the same
    // way cannot match.
    EXPECT_NE(all.find("\ntrack: -1\n"), std::string::npos);
    EXPECT_NE(all.find("\nzlib.compression.level: -1\n"), std::string::npos);
    EXPECT_NE(all.find("\nsecurity.digest: sha256\n"), std::string::npos);
    EXPECT_NE(all.find("\nlbr.scan.ignore_pattern: \n"), std::string::npos);
    // rfind with position 0 can match only at the very start, which suits the first line, as no
    // newline precedes it.
    EXPECT_EQ(all.rfind("db: 0\n", 0), 0u);
}

using OutputTest = DebugTest;

TEST_F(OutputTest, LinesReachTheHookWhole)
{
    struct Case {
        std::vector<std::string> pieces;
        std::vector<std::string> want;
    };
    const std::string longText(300, 'x');
    // Text is held until it ends in a newline, then passed on in one call. "a\nb" therefore waits
    // for "c\n", and the hook gets both lines together.
    const Case cases[] = {
        { { "one\n" }, { "one\n" } },
        { { "par", "tial\n" }, { "partial\n" } },
        { { "a\nb", "c\n" }, { "a\nbc\n" } },
        { { "no newline" }, {} },
        { { longText + "\n" }, { longText + "\n" } },
        { { "x\n", longText, "y\n" }, { "x\n", longText + "y\n" } },
        { { "", "\n" }, { "\n" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pieces.front());
        // A new thread and configuration for each case keep the unfinished "no newline" text from
        // running into the next case.
        OnThread([&] {
            Lines lines;
            Z9DebugConfig cfg;
            cfg.hook = Lines::Hook;
            cfg.context = &lines;
            cfg.Install();
            for (const std::string& p : c.pieces)
                z9debug.printf("%s", p.c_str());
            EXPECT_EQ(lines.got, c.want);
        });
    }
}

TEST_F(OutputTest, FormatsArgumentsAndKeepsErrno)
{
    OnThread([] {
        Lines lines;
        Z9DebugConfig cfg;
        cfg.hook = Lines::Hook;
        cfg.context = &lines;
        cfg.Install();
        // printf has to keep errno, so that it can stand between a failing call and the code that
        // examines the error.
        errno = EAGAIN;
        z9debug.printf("%s %d %05.1f|%-4s|\n", "rpc", -12, 3.25, "ab");
        EXPECT_EQ(errno, EAGAIN);
        ASSERT_EQ(lines.got.size(), 1u);
        // 3.25 is a tie in binary and rounds to the even digit, 3.2; the width of five with zero
        // fill makes it 003.2.
        EXPECT_EQ(lines.got[0], "rpc -12 003.2|ab  |\n");
    });
}

TEST_F(OutputTest, WithoutConfigurationLinesGoToStandardOutput)
{
    OnThread([] {
        ::testing::internal::CaptureStdout();
        z9debug.printf("plain %d\n", 7);
        fflush(stdout);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "plain 7\n");
    });
}

TEST_F(OutputTest, ConfigurationWithoutHookWritesStandardOutput)
{
    OnThread([] {
        Z9DebugConfig cfg;
        cfg.Install();
        ::testing::internal::CaptureStdout();
        z9debug.printf("first ");
        z9debug.printf("line\n");
        fflush(stdout);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "first line\n");

        // The time area adds the timestamp and process prefix.
        z9debug.SetTLocal("time=1");
        ::testing::internal::CaptureStdout();
        z9debug.printf("stamped\n");
        fflush(stdout);
        // Kept in a named string because the match results hold iterators into it.
        std::string out = ::testing::internal::GetCapturedStdout();
        std::regex want(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \d{9} pid (\d+): stamped\n)");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(out, m, want)) << out;
        EXPECT_EQ(m[1].str(), std::to_string(getpid()));
    });
}

TEST_F(OutputTest, EventPrefixesTheNextLine)
{
    OnThread([] {
        Lines lines;
        Z9DebugConfig cfg;
        cfg.hook = Lines::Hook;
        cfg.context = &lines;
        cfg.Install();
        // Event only puts the timestamp and pid prefix in the buffer. Without a newline nothing
        // reaches the hook until the printf completes the line.
        z9debug.Event();
        EXPECT_TRUE(lines.got.empty());
        z9debug.printf("event\n");
        ASSERT_EQ(lines.got.size(), 1u);
        std::regex want(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \d{9} pid \d+: event\n)");
        EXPECT_TRUE(std::regex_match(lines.got[0], want)) << lines.got[0];
    });
}

using ConfigTest = DebugTest;

TEST_F(ConfigTest, AllocRemembersTheLargestRoom)
{
    struct Case {
        unsigned length;
        int ask;
        int want;
        int msz;
    };
    // Each result depends on the msz left by earlier rows, so their order matters. The return
    // value is msz less the text length: 50 used of 80 leaves 30. Asking for 31 raises msz to 50 +
    // 31 = 81.
    const Case cases[] = {
        { 0, 80, 80, 80 },
        { 0, 10, 80, 80 },
        { 50, 10, 30, 80 },
        { 50, 30, 30, 80 },
        { 50, 31, 31, 81 },
        { 100, 200, 200, 300 },
        { 0, 1, 300, 300 },
    };
    Z9DebugConfig cfg;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ask);
        StrBuf* b = cfg.Buffer();
        b->Clear();
        // Only the length of the text matters here; its bytes are never read.
        b->Alloc(c.length);
        EXPECT_EQ(cfg.Alloc(c.ask), c.want);
        EXPECT_EQ(cfg.msz, c.msz);
    }
    EXPECT_EQ(cfg.Buffer(), cfg.Buffer());
}

TEST_F(ConfigTest, DestroyingTheInstalledConfigurationUninstallsIt)
{
    OnThread([] {
        EXPECT_EQ(Z9DebugConfig::Installed(), nullptr);
        EXPECT_EQ(Z9DebugConfig::ThreadClone(), nullptr);
        {
            Z9DebugConfig a;
            Z9DebugConfig b;
            a.Install();
            // b replaces a. Locals are destroyed in reverse order, so b uninstalls itself first
            // and a is not put back.
            b.Install();
            EXPECT_EQ(Z9DebugConfig::Installed(), &b);
        }
        EXPECT_EQ(Z9DebugConfig::Installed(), nullptr);
        {
            Z9DebugConfig a;
            a.Install();
            {
                Z9DebugConfig other; // never installed: leaves a in place
            }
            EXPECT_EQ(Z9DebugConfig::Installed(), &a);
        }
        EXPECT_EQ(Z9DebugConfig::Installed(), nullptr);
    });
}

TEST_F(ConfigTest, ClonesCarryNoHookOrBuffer)
{
    OnThread([] {
        Lines lines;
        Z9DebugConfig cfg;
        cfg.hook = Lines::Hook;
        cfg.context = &lines;
        // This unfinished text must not travel to the clone, and must still be here for the final
        // printf to complete.
        cfg.Buffer()->Set("pending");
        cfg.Install();
        Z9DebugConfig* clone = Z9DebugConfig::ThreadClone();
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->buf, nullptr);
        EXPECT_EQ(clone->hook, nullptr);
        EXPECT_EQ(clone->context, nullptr);
        EXPECT_EQ(clone->elog, nullptr);
        EXPECT_EQ(clone->cloned, 0);

        // A worker installs the clone and collects its own lines.
        std::thread worker([clone] {
            clone->Install();
            ::testing::internal::CaptureStdout();
            z9debug.printf("worker\n");
            fflush(stdout);
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), "worker\n");
            // The worker owns the clone and deletes it on the thread where it was installed, which
            // clears that thread's pointer and leaves cfg installed on the other.
            delete clone;
            EXPECT_EQ(Z9DebugConfig::Installed(), nullptr);
        });
        worker.join();
        EXPECT_EQ(Z9DebugConfig::Installed(), &cfg);
        z9debug.printf(" line\n");
        EXPECT_EQ(lines.got, std::vector<std::string> { "pending line\n" });
    });
}

// A file that cannot be opened yields an empty string, so the comparison fails instead of
// throwing.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(ConfigTest, LinesGoToTheErrorLogAndClonesGetTheirOwn)
{
    // mkdtemp fills in the X's in place, so this has to be a writable array.
    char dir[] = "/tmp/z9debugXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/debug.log";
    OnThread([&] {
        // Declared before cfg, so the log outlives the configuration that points at it.
        ErrorLog log;
        log.SetLog(path.c_str());
        Z9DebugConfig cfg;
        cfg.elog = &log;
        cfg.Install();
        z9debug.printf("to the log %d\n", 1);

        Z9DebugConfig* clone = cfg.Clone();
        ASSERT_NE(clone, nullptr);
        // Marks a clone that holds its own copy of the log: a different object, but with the same
        // file name.
        EXPECT_EQ(clone->cloned, 1);
        ASSERT_NE(clone->elog, nullptr);
        EXPECT_NE(clone->elog, &log);
        EXPECT_STREQ(clone->elog->Name(), log.Name());
        std::thread worker([clone] {
            clone->Install();
            z9debug.printf("from the worker\n");
            delete clone; // frees its copy of the log
        });
        worker.join();
    });
    // Both writers have been joined by now, and the worker started after the first line was
    // written, so the order is fixed.
    EXPECT_EQ(ReadFile(path), "to the log 1\nfrom the worker\n");
    // The file goes first, since rmdir removes only empty directories.
    unlink(path.c_str());
    rmdir(dir);
}

TEST_F(ConfigTest, OutputWithoutBufferDoesNothing)
{
    Lines lines;
    Z9DebugConfig cfg;
    cfg.hook = Lines::Hook;
    cfg.context = &lines;
    // Buffer() has not been called yet, so there is no text to pass on and the hook stays silent.
    cfg.Output();
    EXPECT_TRUE(lines.got.empty());
    cfg.Buffer()->Set("direct\n");
    cfg.Output();
    EXPECT_EQ(lines.got, std::vector<std::string> { "direct\n" });
}

TEST_F(ConfigTest, TsPid2StrBufReplacesTheText)
{
    // The old text must vanish, so a caller has to add its own text after the prefix is written.
    StrBuf out("old text");
    Z9DebugConfig::TsPid2StrBuf(out);
    std::regex want(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \d{9} pid \d+: )");
    EXPECT_TRUE(std::regex_match(std::string(out.Text(), out.Length()), want)) << out.Text();
}

} // namespace
