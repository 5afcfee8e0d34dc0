/*
 * Checks the Enviro settings store by giving it known inputs and comparing what lookups, listings
 * and file rewrites produce. Settings come from four places: values set by the program, config
 * files named by Z9CONFIG and searched for upward from a directory, the process environment, and
 * one per-user file at enviroPath. Config values appear only after Config() or LoadConfig() has
 * run. Lookups are cached, so a test that changes its inputs sees the effect through a new Enviro,
 * Reload() or another Config(). Tunables such as rpc live outside the store and outlast it, which
 * is why tests unset them by hand.
 */
#include "sys/enviro.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msgs/msgsupp.h"
#include "support/error.h"
#include "support/strarray.h"
#include "support/z9debug.h"
#include "tests/support/temphome.h"

namespace {

using temphome::Exists;
using temphome::Slurp;
using temphome::Spit;
using temphome::Str;

// Walks every entry of the Error instead of asking for its overall state, because one Set() call
// can leave a warning and a failure together. An empty Error skips the loop and gives false.
bool Holds(const Error& e, const ErrorId& id)
{
    for (int i = 0; i < e.GetErrorCount(); ++i)
        if (e.CheckIdi(i, id))
            return true;
    return false;
}

// Every test runs with its own HOME and working directory, and with none of
// the settings of the calling environment; all is put back afterwards.
class EnviroTest : public temphome::TempHomeTest {
protected:
    void SetUp() override
    {
        // These four are listed by hand; the loop below adds every name the store itself knows, so
        // a name added to its table is cleared here without touching the test.
        std::vector<std::string> names = { "HOME", "PWD", "USER", "USERPROFILE" };
        // Ends at the first index the store rejects, which KnownNames pins at 55.
        for (int i = 0; Enviro::HasVariable(i); ++i) {
            StrBuf n;
            enviro.GetVarName(i, n);
            names.push_back(n.Text());
        }
        // HOME is on the list, so the clearing has to come before the setenv further down, or the
        // new home would be wiped again.
        ClearVars(names);

        // A fatal assertion inside a helper only returns from that helper. The wrapper stops SetUp
        // as well, so no test goes on with an empty root.
        ASSERT_NO_FATAL_FAILURE(MakeRoot("z9enviro"));
        home = root + "/home";
        ws = root + "/ws";
        // Two levels below ws, so an upward search from here passes start, ws/a and ws. Tests put
        // config files at each of these three levels.
        start = ws + "/a/b";
        mkdir(home.c_str(), 0755);
        mkdir(ws.c_str(), 0755);
        mkdir((ws + "/a").c_str(), 0755);
        mkdir(start.c_str(), 0755);
        setenv("HOME", home.c_str(), 1);

        ASSERT_TRUE(Enter(start));
        // Only the path is stored. No file exists there until a test writes one or Set() creates
        // it.
        enviroPath = home + "/.z9enviro";
    }

    std::string home, ws, start, enviroPath;
};

TEST_F(EnviroTest, PrecedenceProgramThenConfigThenEnvironmentThenFile)
{
    struct Case {
        bool file, env, config, update;
        // Null stands for a variable that is not set. Str() turns both this and a null result of
        // Get() into the same text, so the two can be compared.
        const char* want;
        Enviro::ItemType type;
    };
    // The rows add one source at a time from weakest to strongest: file, environment, config,
    // program. The two rows after the first three and the full one check config alone and nothing
    // at all.
    const Case cases[] = {
        { true, false, false, false, "file:1", Enviro::ENVIRO },
        { true, true, false, false, "env:1", Enviro::ENV },
        { true, true, true, false, "config:1", Enviro::CONFIG },
        { false, false, true, false, "config:1", Enviro::CONFIG },
        { true, true, true, true, "program:1", Enviro::UPDATE },
        { false, false, false, false, nullptr, Enviro::UNSET },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << c.env << c.config << c.update);
        // All rows share one home and one environment, so the leftovers of the previous row go
        // first. For a missing file unlink just fails, which is fine here.
        unlink(enviroPath.c_str());
        unlink((start + "/z9test.cfg").c_str());
        unsetenv("Z9PORT");
        setenv("Z9CONFIG", "z9test.cfg", 1);
        if (c.file)
            Spit(enviroPath, "Z9PORT=file:1\n");
        if (c.env)
            setenv("Z9PORT", "env:1", 1);
        if (c.config)
            Spit(start + "/z9test.cfg", "Z9PORT=config:1\n");

        Enviro env;
        // Done before Config() on purpose: the config file is loaded later and still must not
        // replace the program's value.
        if (c.update)
            env.Update("Z9PORT", "program:1");
        env.Config(StrRef(start.c_str()));
        EXPECT_EQ(Str(env.Get("Z9PORT")), Str(c.want));
        EXPECT_EQ(env.GetType("Z9PORT"), c.type);
    }
}

TEST_F(EnviroTest, FormatNamesTheOrigin)
{
    setenv("Z9CONFIG", "z9test.cfg", 1);
    setenv("Z9PORT", "env:1", 1);
    setenv("Z9HOST", "envhost", 1);
    Spit(enviroPath, "Z9PORT=file:1\nZ9USER=fileuser\n");
    // The full path is needed because Format() prints where the file was found, not the bare name
    // held in Z9CONFIG.
    std::string cfg = start + "/z9test.cfg";
    Spit(cfg, "Z9PORT=config:1\n");

    Enviro env;
    env.Config(StrRef(start.c_str()));
    env.Update("Z9CLIENT", "mine");

    struct Case {
        const char* var;
        int quiet;
        std::string want;
    };
    // A config value names its file, an enviro file value gets "(enviro)", and an environment
    // value has no suffix. Quiet mode drops the suffix. Z9CLIENT, set by Update(), and Z9TRUST,
    // not set at all, both give empty text. Z9CONFIG lists the files loaded, with a space before
    // the closing bracket.
    const Case cases[] = {
        { "Z9PORT", 0, "Z9PORT=config:1 (config '" + cfg + "')" },
        { "Z9PORT", 1, "Z9PORT=config:1" },
        { "Z9USER", 0, "Z9USER=fileuser (enviro)" },
        { "Z9HOST", 0, "Z9HOST=envhost" },
        { "Z9CLIENT", 0, "" },
        { "Z9TRUST", 0, "" },
        { "Z9CONFIG", 0, "Z9CONFIG=z9test.cfg (config '" + cfg + "' )" },
        { "Z9CONFIG", 1, "Z9CONFIG=z9test.cfg" },
    };
    for (const Case& c : cases) {
        // Starts with text in it so that the rows expecting an empty string prove the buffer is
        // cleared, not merely left alone.
        StrBuf out("junk");
        env.Format(c.var, &out, c.quiet);
        EXPECT_EQ(std::string(out.Text()), c.want) << c.var;
    }
}

TEST_F(EnviroTest, ConfigFilesAreFoundUpwardNearestFirst)
{
    setenv("Z9CONFIG", "z9test.cfg", 1);
    std::string nearCfg = start + "/z9test.cfg";
    std::string farCfg = ws + "/z9test.cfg";
    // $configdir stands for the directory of the file holding the line, so the same word gives
    // start + "/ws" here and ws + "/ign" in the far file.
    Spit(nearCfg, "Z9CLIENT=near\nZ9ROOT=$configdir/ws\n");
    // Z9CLIENT is in both files and the nearer one wins. Z9USER is only here, which shows that the
    // search goes on upward after a first hit.
    Spit(farCfg, "Z9CLIENT=far\nZ9USER=faruser\nZ9IGNORE=$configdir/ign\n");

    Enviro env;
    env.Config(StrRef(start.c_str()));
    EXPECT_EQ(Str(env.Get("Z9CLIENT")), "near");
    EXPECT_EQ(Str(env.Get("Z9USER")), "faruser");
    EXPECT_EQ(Str(env.Get("Z9ROOT")), start + "/ws");
    EXPECT_EQ(Str(env.Get("Z9IGNORE")), ws + "/ign");

    const StrArray* list = env.GetConfigs();
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(std::string(list->Get(0)->Text()), nearCfg);
    EXPECT_EQ(std::string(list->Get(1)->Text()), farCfg);
    // GetConfigs() is ordered nearest first, while GetConfig() gives the last file loaded, hence
    // the far one.
    EXPECT_EQ(std::string(env.GetConfig()->Text()), farCfg);
    // Goes up by one with each Config() call: 1 here, 2 after the second search below.
    EXPECT_EQ(env.Generation(), 1);

    StrBuf line;
    env.Format("Z9CONFIG", &line);
    EXPECT_EQ(std::string(line.Text()),
        "Z9CONFIG=z9test.cfg (config '" + nearCfg + "', '" + farCfg + "' )");

    // A new search starts afresh: the near file gone, the far one rules.
    unlink(nearCfg.c_str());
    env.Config(StrRef(start.c_str()));
    EXPECT_EQ(Str(env.Get("Z9CLIENT")), "far");
    // Only the near file set this, so a null result shows that the second search dropped the
    // values of the first.
    EXPECT_EQ(Str(env.Get("Z9ROOT")), "<null>");
    EXPECT_EQ(env.GetConfigs()->Count(), 1);
    EXPECT_EQ(env.Generation(), 2);
}

TEST_F(EnviroTest, NoConfigVariableLeavesEverythingAsItWas)
{
    Enviro env;
    env.Config(StrRef(start.c_str()));
    EXPECT_EQ(env.GetConfigs()->Count(), 0);
    // With no file loaded GetConfig() still returns a usable string, this placeholder, not a null
    // pointer.
    EXPECT_EQ(std::string(env.GetConfig()->Text()), "noconfig");
    StrBuf line;
    env.Format("Z9CONFIG", &line);
    EXPECT_EQ(std::string(line.Text()), "");
}

TEST_F(EnviroTest, HomeIsSubstituted)
{
    struct Case {
        const char* home;
        std::string want;
    };
    // The value is "$home/x". A trailing slash on the home is not doubled, so "/users/me/" gives
    // "/users/me/x" and "/" gives "/x".
    const Case cases[] = {
        { "/users/me", "/users/me/x" },
        { "/users/me/", "/users/me/x" },
        { "/", "/x" },
    };
    for (const Case& c : cases) {
        setenv("HOME", c.home, 1);
        setenv("Z9TRUST", "$home/x", 1);
        Enviro env;
        EXPECT_EQ(Str(env.Get("Z9TRUST")), c.want) << c.home;
        StrBuf h;
        // The result is false only for the row whose home is "/"; both other rows expect true.
        EXPECT_EQ(env.GetHome(h), std::string(c.home) != "/");
    }
    unsetenv("HOME");
    Enviro env;
    // With HOME unset the call returns true yet leaves the buffer as it was, so the result alone
    // does not tell whether a home was stored.
    StrBuf h("kept");
    EXPECT_TRUE(env.GetHome(h));
    EXPECT_EQ(std::string(h.Text()), "kept");
    // Z9TRUST still holds "$home/x" from the last row. With no home the word expands to nothing
    // and "/x" is left.
    EXPECT_EQ(Str(env.Get("Z9TRUST")), "/x");
}

TEST_F(EnviroTest, ConfigFileOfAnotherUserAboveIsSkipped)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    // A level left by an earlier test in the same process would spoil the check on rpc below.
    Z9Tunable::Unset("rpc");
    setenv("Z9CONFIG", "z9test.cfg", 1);
    // Lies between start and ws, so the search meets it before the user's own file. That file must
    // still be found: a skipped file does not end the search.
    std::string planted = ws + "/a/z9test.cfg";
    Spit(planted, "Z9PORT=evil:1666\nZ9EDITOR=/tmp/evil\nrpc=4\n");
    ASSERT_EQ(chown(planted.c_str(), 12345, 12345), 0);
    std::string mine = ws + "/z9test.cfg";
    Spit(mine, "Z9CLIENT=mine\n");

    Enviro env;
    env.Config(StrRef(start.c_str()));
    EXPECT_EQ(Str(env.Get("Z9PORT")), "<null>");
    EXPECT_EQ(Str(env.Get("Z9EDITOR")), "<null>");
    EXPECT_EQ(Str(env.Get("Z9CLIENT")), "mine");
    // A config line can feed both the variables and the tunables, so skipping a file has to be
    // checked on both sides.
    EXPECT_NE(z9debug.Level(DT_RPC), 4);
    ASSERT_EQ(env.GetConfigs()->Count(), 1);
    EXPECT_EQ(std::string(env.GetConfigs()->Get(0)->Text()), mine);

    // Nor does the starting directory make another user's file the user's.
    std::string here = start + "/z9test.cfg";
    Spit(here, "Z9PORT=here:1666\n");
    ASSERT_EQ(chown(here.c_str(), 12345, 12345), 0);
    env.Config(StrRef(start.c_str()));
    EXPECT_EQ(Str(env.Get("Z9PORT")), "<null>");
    // Still one file, the one in ws: the new file in start was left out although the search begins
    // there.
    EXPECT_EQ(env.GetConfigs()->Count(), 1);
    Z9Tunable::Unset("rpc");
}

TEST_F(EnviroTest, ConfigFilesOthersCouldWriteOrThatAreNotFilesAreSkipped)
{
    Z9Tunable::Unset("rpc");
    setenv("Z9CONFIG", "z9test.cfg", 1);
    // Acceptable by owner and mode, so when the symlink row below is refused, the reason is the
    // link and not what it points to.
    std::string mine = ws + "/mine.cfg";
    Spit(mine, "Z9PORT=linked:1\n");
    chmod(mine.c_str(), 0644);

    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const std::string body = "Z9PORT=planted:1\nrpc=4\n";
    // The device and FIFO rows also guard against hanging: /dev/zero has no end, and opening a
    // FIFO to read normally blocks until someone opens it to write. The kind of file must
    // therefore be settled before its content is read.
    const Case cases[] = {
        { "group-writable",
            [&](const std::string& p) {
                Spit(p, body);
                // Set explicitly after writing, since the umask could strip the group bit from the
                // mode given at creation.
                chmod(p.c_str(), 0664);
            } },
        { "world-writable",
            [&](const std::string& p) {
                Spit(p, body);
                // 0646 lets others write but not the group, so this row tests that one bit apart
                // from the row above.
                chmod(p.c_str(), 0646);
            } },
        { "symlink to a file of the user's",
            [&](const std::string& p) { ASSERT_EQ(symlink(mine.c_str(), p.c_str()), 0); } },
        { "symlink to an endless device",
            [&](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); } },
        { "FIFO", [&](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); } },
        { "directory", [&](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); } },
        { "larger than a settings file can be",
            [&](const std::string& p) {
                Spit(p, body);
                // Extends the file to 5 << 20 = 5242880 bytes, padded with zeros. The first lines
                // remain valid settings, so the size is what gets it refused.
                ASSERT_EQ(truncate(p.c_str(), 5 << 20), 0);
            } },
    };
    // Each of the seven kinds is tried both in the starting directory and in one above it, as
    // neither place may relax the checks.
    for (const std::string& dir : { start, ws }) {
        for (const Case& c : cases) {
            std::string cfg = dir + "/z9test.cfg";
            ASSERT_NO_FATAL_FAILURE(c.make(cfg)) << c.what;
            Enviro env;
            env.Config(StrRef(start.c_str()));
            EXPECT_EQ(Str(env.Get("Z9PORT")), "<null>") << c.what << " in " << dir;
            EXPECT_EQ(env.GetConfigs()->Count(), 0) << c.what << " in " << dir;
            EXPECT_NE(z9debug.Level(DT_RPC), 4) << c.what << " in " << dir;
            std::error_code ec;
            // Works for files, FIFOs and empty directories alike, and removes a symlink itself, so
            // mine.cfg is still there for the second directory.
            std::filesystem::remove(cfg, ec);
        }
    }

    // The same file, private to the user, is read.
    std::string cfg = start + "/z9test.cfg";
    // The first line ends in CR LF and the second in LF; the CR must not become part of the value.
    Spit(cfg, "Z9PORT=own:1\r\nZ9USER=bob\n");
    chmod(cfg.c_str(), 0644);
    Enviro env;
    env.Config(StrRef(start.c_str()));
    EXPECT_EQ(Str(env.Get("Z9PORT")), "own:1");
    EXPECT_EQ(Str(env.Get("Z9USER")), "bob");
    Z9Tunable::Unset("rpc");
}

TEST_F(EnviroTest, SettingLinesReachTheTunables)
{
    Z9Tunable::Unset("rpc");
    Z9Tunable::Unset("net");
    setenv("Z9CONFIG", "z9test.cfg", 1);
    Spit(start + "/z9test.cfg", "rpc=3\nZ9PORT=1666\n");
    Spit(enviroPath, "net=2\n");
    Enviro env;
    env.Config(StrRef(start.c_str()));
    // No Get() has been called yet, so creating the store and running Config() is enough for both
    // files to reach the tunables.
    EXPECT_EQ(z9debug.Level(DT_RPC), 3);
    EXPECT_EQ(z9debug.Level(DT_NET), 2);
    // Still kept as variables under their names.
    EXPECT_EQ(Str(env.Get("rpc")), "3");
    Z9Tunable::Unset("rpc");
    Z9Tunable::Unset("net");
}

TEST_F(EnviroTest, LinesAreSplitAtTheFirstEquals)
{
    // The name is everything before the first equals sign, spaces included: "Z9USER = bob" sets
    // "Z9USER " to " bob". Spaces and a CR at the end of the line are cut. A line without an
    // equals sign does not stop the ones after it.
    Spit(enviroPath,
        "# Z9CLIENT=commented\n"
        "Z9USER = bob\n"
        "Z9PORT=ssl:a=b:1666   \n"
        "no equals here\n"
        "Z9HOST=crlf\r\n");
    Enviro env;
    EXPECT_EQ(Str(env.Get("Z9CLIENT")), "<null>");
    EXPECT_EQ(Str(env.Get("Z9USER ")), " bob");
    EXPECT_EQ(Str(env.Get("Z9USER")), "<null>");
    EXPECT_EQ(Str(env.Get("Z9PORT")), "ssl:a=b:1666");
    EXPECT_EQ(Str(env.Get("Z9HOST")), "crlf");
    EXPECT_EQ(Str(env.Get("# Z9CLIENT")), "<null>"); // a comment sets nothing
}

TEST_F(EnviroTest, CommentLinesSetNoTunables)
{
    Z9Tunable::Unset("rpc");
    Z9Tunable::Unset("net");
    setenv("Z9CONFIG", "z9test.cfg", 1);
    // The second line has a comma followed by what looks like a setting of its own. The leading #
    // must cover the whole line, not just the part up to the comma.
    Spit(start + "/z9test.cfg", "#rpc=3\n#note,net=4\n");
    Spit(enviroPath, "#x,rpc=5\n");
    Enviro env;
    env.Config(StrRef(start.c_str()));
    EXPECT_EQ(Str(env.Get("Z9PORT")), "<null>");
    EXPECT_EQ(z9debug.Level(DT_RPC), 0);
    EXPECT_EQ(z9debug.Level(DT_NET), 0);
    // A level of 0 could also mean that rpc was set to 0; this shows it was not set at all.
    EXPECT_FALSE(Z9Tunable::IsSet("rpc"));
}

TEST_F(EnviroTest, ListingsNeverShowThePassword)
{
    setenv("Z9CONFIG", "z9test.cfg", 1);
    Spit(start + "/z9test.cfg", "Z9PASSWD=hunter2\n");
    setenv("Z9USER", "bob", 1);
    Enviro env;
    env.Config(StrRef(start.c_str()));
    EXPECT_EQ(Str(env.Get("Z9PASSWD")), "hunter2"); // still usable
    StrBuf out;
    env.Format("Z9PASSWD", &out, 1);
    EXPECT_EQ(std::string(out.Text()), "Z9PASSWD=********");
    // Without quiet mode the origin is added to the line, so this only checks that the value
    // itself is absent.
    env.Format("Z9PASSWD", &out, 0);
    EXPECT_EQ(std::string(out.Text()).find("hunter2"), std::string::npos);

    testing::internal::CaptureStdout();
    env.List(0);
    std::string listed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(listed.find("hunter2"), std::string::npos);
    // The password line has to be present in masked form. Leaving it out altogether would pass the
    // check above but fail here.
    EXPECT_NE(listed.find("Z9PASSWD=********"), std::string::npos);
    EXPECT_NE(listed.find("Z9USER=bob"), std::string::npos);
}

TEST_F(EnviroTest, SetCreatesWithCrLfAndRewritesWithLf)
{
    Enviro env;
    Error e;
    env.Set("Z9PORT", "1666", &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(Slurp(enviroPath), "Z9PORT=1666\r\n");
    // Set() also updates the store it is called on, so the new value shows without Reload().
    EXPECT_EQ(Str(env.Get("Z9PORT")), "1666");
    EXPECT_EQ(env.GetType("Z9PORT"), Enviro::ENVIRO);

    env.Set("Z9USER", "bob", &e);
    EXPECT_FALSE(e.Test());
    // The first line was written with CR LF; rewriting the file for a second variable turns every
    // line ending into LF.
    EXPECT_EQ(Slurp(enviroPath), "Z9PORT=1666\nZ9USER=bob\n");

    env.Set("Z9PORT", "1777", &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(Slurp(enviroPath), "Z9PORT=1777\nZ9USER=bob\n");
    EXPECT_EQ(Str(env.Get("Z9PORT")), "1777");

    // A fresh store reads what was written.
    Enviro other;
    EXPECT_EQ(Str(other.Get("Z9PORT")), "1777");
    EXPECT_EQ(Str(other.Get("Z9USER")), "bob");

    // A new file takes the line even when the value is empty.
    unlink(enviroPath.c_str());
    Enviro empty;
    // In an existing file an empty value removes the line instead, as the next test shows.
    empty.Set("Z9CLIENT", "", &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(Slurp(enviroPath), "Z9CLIENT=\r\n");
}

TEST_F(EnviroTest, SetWithEmptyValueRemovesTheFirstMatchOnly)
{
    Spit(enviroPath, "# note=kept\nZ9PORT=1\nZ9USER=bob   \nZ9PORT=2\n");
    Enviro env;
    Error e;
    env.Set("Z9PORT", "", &e);
    EXPECT_FALSE(e.Test());
    // Only the first Z9PORT line goes and the later one stays. The comment survives, and the
    // spaces after bob are lost in the rewrite.
    EXPECT_EQ(Slurp(enviroPath), "# note=kept\nZ9USER=bob\nZ9PORT=2\n");

    // Nothing to remove: the file stays and the call reports failure.
    env.Set("Z9CLIENT", "", &e);
    EXPECT_TRUE(Holds(e, MsgSupp::NoUnixReg));
    EXPECT_EQ(Slurp(enviroPath), "# note=kept\nZ9USER=bob\nZ9PORT=2\n");
}

TEST_F(EnviroTest, PasswordIsNeverWritten)
{
    Spit(enviroPath, "Z9USER=bob\n");
    // The name is matched without regard to case, so another spelling does not get the password
    // onto disk.
    const char* names[] = { "Z9PASSWD", "z9passwd", "Z9PassWd" };
    for (const char* n : names) {
        Enviro env;
        Error e;
        env.Set(n, "secret", &e);
        EXPECT_FALSE(e.Test()) << n;
        // Set() declines without leaving even a message, so a caller cannot learn from the Error
        // that nothing was stored. SetEnviro() tells by returning false.
        EXPECT_EQ(e.GetSeverity(), E_EMPTY) << n;
        EXPECT_FALSE(env.SetEnviro(n, "secret", &e)) << n;
        EXPECT_EQ(Slurp(enviroPath), "Z9USER=bob\n") << n;
        EXPECT_EQ(Str(env.Get("Z9PASSWD")), "<null>");
    }
    // Nor is a new file made for it.
    unlink(enviroPath.c_str());
    Enviro env;
    Error e;
    env.Set("Z9PASSWD", "secret", &e);
    EXPECT_FALSE(Exists(enviroPath));
}

TEST_F(EnviroTest, SetUnderAnEnvironmentVariableWarns)
{
    Spit(enviroPath, "Z9PORT=file:1\n");
    setenv("Z9PORT", "env:1", 1);
    Enviro env;
    EXPECT_EQ(Str(env.Get("Z9PORT")), "env:1");
    Error e;
    env.Set("Z9PORT", "file:2", &e);
    EXPECT_TRUE(Holds(e, MsgSupp::HidesVar));
    // The write succeeded: the warning comes alone.
    EXPECT_FALSE(Holds(e, MsgSupp::NoUnixReg));
    EXPECT_EQ(e.GetErrorCount(), 1);
    EXPECT_EQ(Slurp(enviroPath), "Z9PORT=file:2\n");
    // The file now says file:2, but the environment ranks above it, which is what the warning is
    // about.
    EXPECT_EQ(Str(env.Get("Z9PORT")), "env:1");

    Error e2;
    // False does not mean the write failed here: the file holds the new value, and the result goes
    // with the warning.
    EXPECT_FALSE(env.SetEnviro("Z9PORT", "file:3", &e2));
    EXPECT_TRUE(Holds(e2, MsgSupp::HidesVar));
    EXPECT_EQ(Slurp(enviroPath), "Z9PORT=file:3\n");
}

TEST_F(EnviroTest, SetRefusesTextThatWouldAddLines)
{
    Spit(enviroPath, "Z9USER=bob\n");
    struct Case {
        const char* var;
        const char* value;
    };
    // Each text would read back as something else. A line break would start a second setting, and
    // the name "Z9EDITOR=vi" with value "x" would be written as "Z9EDITOR=vi=x" and read as
    // Z9EDITOR set to "vi=x".
    const Case cases[] = {
        { "Z9USER", "bob\nZ9PORT=evil:1" },
        { "Z9USER", "bob\rZ9PORT=evil:1" },
        { "Z9PORT\nZ9EDITOR", "x" },
        { "Z9EDITOR=vi", "x" },
    };
    for (const Case& c : cases) {
        Enviro env;
        Error e;
        env.Set(c.var, c.value, &e);
        EXPECT_TRUE(e.Test()) << c.var;
        EXPECT_EQ(Slurp(enviroPath), "Z9USER=bob\n") << c.var;
        EXPECT_EQ(Str(env.Get("Z9USER")), "bob");
    }
}

TEST_F(EnviroTest, RewriteKeepsAPrivateFilePrivate)
{
    Spit(enviroPath, "Z9USER=bob\n");
    ASSERT_EQ(chmod(enviroPath.c_str(), 0600), 0);
    Enviro env;
    Error e;
    env.Set("Z9PORT", "1666", &e);
    EXPECT_FALSE(e.Test());
    struct stat sb;
    ASSERT_EQ(stat(enviroPath.c_str(), &sb), 0);
    // Masks out the owner's bits and wants nothing for group and others: 0600 & 0077 is 0, whereas
    // 0644 would leave 044.
    EXPECT_EQ(sb.st_mode & 0077, 0u);
    EXPECT_EQ(Slurp(enviroPath), "Z9USER=bob\nZ9PORT=1666\n");
}

TEST_F(EnviroTest, UpdateSurvivesConfigButNotReload)
{
    setenv("Z9CONFIG", "z9test.cfg", 1);
    Spit(start + "/z9test.cfg", "Z9CLIENT=config\n");
    Enviro env;
    env.Update("Z9CLIENT", "program");
    env.Config(StrRef(start.c_str()));
    EXPECT_EQ(Str(env.Get("Z9CLIENT")), "program");
    env.Reload();
    // Reload() drops the config values as well as the program's, so the variable stays unset until
    // Config() runs again.
    EXPECT_EQ(Str(env.Get("Z9CLIENT")), "<null>");
    env.Config(StrRef(start.c_str()));
    EXPECT_EQ(Str(env.Get("Z9CLIENT")), "config");
}

TEST_F(EnviroTest, LookupsAreCachedUntilReload)
{
    Enviro env;
    // This first lookup is what stores "unset"; without it the setenv below would be seen at once.
    EXPECT_EQ(env.GetType("Z9CLIENT"), Enviro::UNSET);
    setenv("Z9CLIENT", "late", 1);
    EXPECT_EQ(Str(env.Get("Z9CLIENT")), "<null>");
    env.Reload();
    EXPECT_EQ(Str(env.Get("Z9CLIENT")), "late");
    EXPECT_EQ(env.GetItem("Z9CLIENT")->checked, 1);
}

TEST_F(EnviroTest, EnviroFileCanBeChosen)
{
    std::string other = home + "/other";
    Spit(enviroPath, "Z9USER=default\n");
    Spit(other, "Z9USER=other\n");
    Enviro env;
    EXPECT_EQ(Str(env.Get("Z9USER")), "default");
    // Z9USER has just been looked up and cached, so choosing another file must also discard what
    // came from the old one. A null path goes back to the default file.
    env.SetEnviroFile(other.c_str());
    EXPECT_EQ(Str(env.Get("Z9USER")), "other");
    EXPECT_EQ(std::string(env.GetEnviroFile()->Text()), other);
    env.SetEnviroFile(nullptr);
    EXPECT_EQ(Str(env.Get("Z9USER")), "default");

    setenv("Z9ENVIRO", other.c_str(), 1);
    Enviro byVar;
    EXPECT_EQ(Str(byVar.Get("Z9USER")), "other");

    unsetenv("Z9ENVIRO");
    unsetenv("HOME");
    Enviro none;
    // With neither Z9ENVIRO nor HOME there is no place for the file. The path is null, and Set()
    // reports NoUnixReg.
    EXPECT_EQ(none.GetEnviroFile(), nullptr);
    Error e;
    none.Set("Z9USER", "x", &e);
    EXPECT_TRUE(Holds(e, MsgSupp::NoUnixReg));
}

TEST_F(EnviroTest, SystemIgnoreReadsOnlyEnvironmentAndFile)
{
    setenv("Z9CONFIG", "z9test.cfg", 1);
    const char* name = "Z9_srv:1666_SYSTEMIGNORE";
    Spit(start + "/z9test.cfg", std::string(name) + "=config\n");
    Enviro env;
    env.Config(StrRef(start.c_str()));
    EXPECT_EQ(Str(env.Get(name)), "config");
    // Get() accepts the config value but this call does not: a config file cannot supply this
    // setting.
    EXPECT_EQ(Str(env.GetSystemIgnore(name)), "<null>");

    Spit(enviroPath, std::string(name) + "=file\n");
    Enviro fromFile;
    fromFile.Update(name, "program");
    // The file does hold a value, yet the program's value hides it and the result is null. There
    // is no falling back to the weaker source.
    EXPECT_EQ(Str(fromFile.GetSystemIgnore(name)), "<null>");
    Enviro plain;
    EXPECT_EQ(Str(plain.GetSystemIgnore(name)), "file");
    setenv(name, "env", 1);
    Enviro withEnv;
    EXPECT_EQ(Str(withEnv.GetSystemIgnore(name)), "env");
    // IsKnown() rejects names of this form, so the clearing in SetUp() cannot be relied on to
    // remove it.
    unsetenv(name);
}

TEST_F(EnviroTest, KnownNames)
{
    EXPECT_TRUE(Enviro::HasVariable(0));
    // 54 is the last valid index. Adding a name to the table means changing these limits, and the
    // positions checked below too if it sorts before them.
    EXPECT_TRUE(Enviro::HasVariable(54));
    EXPECT_FALSE(Enviro::HasVariable(55));
    EXPECT_FALSE(Enviro::HasVariable(-1));

    Enviro env;
    StrBuf n("untouched");
    env.GetVarName(55, n);
    EXPECT_EQ(std::string(n.Text()), "untouched");
    env.GetVarName(0, n);
    EXPECT_EQ(std::string(n.Text()), "Z9ALIASES");
    env.GetVarName(54, n);
    EXPECT_EQ(std::string(n.Text()), "Z9ZEROSYNC");
    env.GetVarName(39, n);
    EXPECT_EQ(std::string(n.Text()), "Z9PASSWD");

    StrBuf out;
    EXPECT_FALSE(env.FormatVariable(55, &out));
    setenv("Z9ZEROSYNC", "zs", 1);
    // A new store is used because env may already have cached the variable as unset.
    Enviro fresh;
    EXPECT_TRUE(fresh.FormatVariable(54, &out));
    EXPECT_EQ(std::string(out.Text()), "Z9ZEROSYNC=zs");
    StrBuf v;
    fresh.GetVarValue(54, v);
    EXPECT_EQ(std::string(v.Text()), "zs");

    struct Case {
        const char* name;
        bool known;
    };
    // Names must match in full, so Z9PORTS fails. Z9_..._CHARSET is accepted with any server in
    // the middle, even none, but the SYSTEMIGNORE form is not.
    const Case cases[] = {
        { "Z9PORT", true },
        { "Z9WEBSERVICEFLAGS", true },
        { "Z9PORTS", false },
        { "Z9_ssl:server:1666_CHARSET", true },
        { "Z9_CHARSET", true },
        { "Z9_CHARSE", false },
        { "Z9_server_SYSTEMIGNORE", false },
        { "X9_server_CHARSET", false },
        { "HOME", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Enviro::IsKnown(c.name), c.known) << c.name;
}

TEST_F(EnviroTest, CopyTakesTheValues)
{
    setenv("Z9CONFIG", "z9test.cfg", 1);
    Spit(start + "/z9test.cfg", "Z9CLIENT=config\n");
    Enviro env;
    env.Config(StrRef(start.c_str()));
    env.Update("Z9USER", "program");
    Enviro copy(env);
    EXPECT_EQ(Str(copy.Get("Z9CLIENT")), "config");
    EXPECT_EQ(copy.GetType("Z9CLIENT"), Enviro::CONFIG);
    EXPECT_EQ(Str(copy.Get("Z9USER")), "program");
    EXPECT_EQ(copy.GetConfigs()->Count(), 1);
    EXPECT_EQ(copy.Generation(), 1);
    // Changing the copy must leave the original alone, so the two cannot share their items.
    copy.Update("Z9USER", "changed");
    EXPECT_EQ(Str(env.Get("Z9USER")), "program");
}

TEST_F(EnviroTest, SyntaxCheckReportsUnknownNames)
{
    setenv("Z9CONFIG", "z9test.cfg", 1);
    // One line of each kind: an unknown name, a comment, a known variable and a tunable. Only the
    // first may be reported.
    Spit(start + "/z9test.cfg", "Z9PROT=1666\n#Z9X=1\nZ9PORT=1666\nfilesys.bufsize=65536\n");
    Enviro env;
    testing::internal::CaptureStdout();
    env.LoadConfig(StrRef(start.c_str()), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Unrecognized variable name Z9PROT."), std::string::npos) << out;
    EXPECT_EQ(out.find("Z9X"), std::string::npos) << out;
    EXPECT_EQ(out.find("Z9PORT"), std::string::npos) << out;
    EXPECT_EQ(out.find("filesys"), std::string::npos) << out;
    // The check only reports; the unknown name is stored like any other.
    EXPECT_EQ(Str(env.Get("Z9PROT")), "1666");
    Z9Tunable::Unset("filesys.bufsize");

    // The environment file of a store not yet used is checked too.
    Spit(enviroPath, "Z9USR=bob\nZ9USER=bob\n");
    Enviro fresh;
    testing::internal::CaptureStdout();
    fresh.LoadEnviro(1);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Unrecognized variable name Z9USR."), std::string::npos) << out;
    EXPECT_EQ(out.find("Z9USER"), std::string::npos) << out;
    EXPECT_EQ(Str(fresh.Get("Z9USR")), "bob");
}

} // namespace
