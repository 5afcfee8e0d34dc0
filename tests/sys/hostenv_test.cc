/*
 * Checks what HostEnv reports about per-user files, the working directory, the user and the host,
 * comparing its answers with values the tests plant or ask of the system directly. The fixture
 * first clears the variables that could sway an answer, then moves into a fresh root directory. A
 * test then sets variables, or fills an Enviro store, before it calls a getter. Environment and
 * working directory belong to the whole process, so the steps within a test depend on their order.
 */
#include "sys/hostenv.h"

#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/error.h"
#include "sys/enviro.h"
#include "tests/support/temphome.h"

namespace {

// Runs each test with its own HOME and working directory and without the
// variables that steer the answers; all is put back afterwards.
class HostEnvTest : public temphome::TempHomeTest {
protected:
    void SetUp() override
    {
        // An inherited value would win over the planted ones: GetCwd answers with PWD when it is
        // set, and GetUser with USER.
        ClearVars({ "HOME", "PWD", "USER", "Z9TICKETS", "Z9TRUST", "Z9ALIASES", "Z9ENVIRO" });
        ASSERT_NO_FATAL_FAILURE(MakeRoot("z9hostenv"));
        ASSERT_TRUE(Enter(root));
        // The real directory, as the system spells it.
        char cwd[4096];
        // The root may have been reached through a symbolic link, in which case getcwd spells it
        // differently. Comparisons with the system's answer must therefore use this spelling.
        real = getcwd(cwd, sizeof cwd) ? cwd : root;
    }

    std::string real;
};

TEST_F(HostEnvTest, PerUserFiles)
{
    struct Case {
        const char* home;
        const char* tickets;
        bool ok;
        std::string ticketFile, trustFile, aliasesFile;
    };
    // A trailing slash on HOME must not double the separator. Z9TICKETS is taken word for word,
    // even when relative, and needs no HOME at all.
    const Case cases[] = {
        { "/home/me", nullptr, true, "/home/me/.z9tickets", "/home/me/.z9trust",
            "/home/me/.z9aliases" },
        { "/home/me/", nullptr, true, "/home/me/.z9tickets", "/home/me/.z9trust",
            "/home/me/.z9aliases" },
        { "/home/me", "rel/tix", true, "rel/tix", "/home/me/.z9trust", "/home/me/.z9aliases" },
        { nullptr, "any text", true, "any text", "", "" },
        { nullptr, nullptr, false, "", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticketFile);
        // Both variables are set or unset in every round, because the environment carries over
        // from the row before.
        if (c.home)
            setenv("HOME", c.home, 1);
        else
            unsetenv("HOME");
        if (c.tickets)
            setenv("Z9TICKETS", c.tickets, 1);
        else
            unsetenv("Z9TICKETS");

        StrBuf tickets, trust, aliases;
        EXPECT_EQ(HostEnv::GetTicketFile(tickets), c.ok);
        EXPECT_EQ(std::string(tickets.Text()), c.ticketFile);
        // These two depend on HOME alone, not on c.ok: the row with a ticket path but no HOME
        // succeeds for tickets and fails here.
        EXPECT_EQ(HostEnv::GetTrustFile(trust), c.home != nullptr);
        EXPECT_EQ(std::string(trust.Text()), c.trustFile);
        EXPECT_EQ(HostEnv::GetAliasesFile(aliases), c.home != nullptr);
        EXPECT_EQ(std::string(aliases.Text()), c.aliasesFile);
    }

    // Without a home, the caller's buffer is left as it was.
    StrBuf kept("kept");
    EXPECT_FALSE(HostEnv::GetTrustFile(kept));
    EXPECT_EQ(std::string(kept.Text()), "kept");
}

TEST_F(HostEnvTest, FilesComeThroughTheGivenStore)
{
    setenv("HOME", root.c_str(), 1);
    {
        std::ofstream f(root + "/.z9enviro");
        f << "Z9TRUST=/from/file\n";
    }
    StrBuf trust;
    // A temporary store of its own sees the environment file.
    EXPECT_TRUE(HostEnv::GetTrustFile(trust));
    EXPECT_EQ(std::string(trust.Text()), "/from/file");

    Enviro env;
    // HOME still names the directory whose file says /from/file, so this shows that a value put
    // into the store by the program takes precedence.
    env.Update("Z9TRUST", "/from/program");
    EXPECT_TRUE(HostEnv::GetTrustFile(trust, &env));
    EXPECT_EQ(std::string(trust.Text()), "/from/program");
}

TEST_F(HostEnvTest, WorkingDirectory)
{
    StrBuf cwd;
    EXPECT_TRUE(HostEnv::GetCwd(cwd));
    EXPECT_EQ(std::string(cwd.Text()), real);

    // PWD is believed without a check against the real directory, while GetCwdbyCS passes it over
    // and asks the system.
    setenv("PWD", "/not/where/we/are", 1);
    Error e;
    EXPECT_TRUE(HostEnv::GetCwd(cwd, &e, nullptr));
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(std::string(cwd.Text()), "/not/where/we/are");
    EXPECT_TRUE(HostEnv::GetCwdbyCS(cwd, 0));
    EXPECT_EQ(std::string(cwd.Text()), real);

    Enviro env;
    env.Update("PWD", "/from/store");
    EXPECT_TRUE(HostEnv::GetCwd(cwd, &env));
    EXPECT_EQ(std::string(cwd.Text()), "/from/store");
}

TEST_F(HostEnvTest, WorkingDirectoryTheSystemCannotTell)
{
    // Deeper than the 256 bytes the answer may hold.
    std::string deep = real;
    // Each level adds 41 bytes, so the loop stops at 340 bytes at most, unless the root was longer
    // to begin with.
    while (deep.size() < 300) {
        deep += "/" + std::string(40, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    ASSERT_EQ(chdir(deep.c_str()), 0);
    StrBuf cwd("junk");
    Error e;
    EXPECT_FALSE(HostEnv::GetCwd(cwd, &e, nullptr));
    EXPECT_TRUE(e.Test());
    StrBuf text;
    e.Fmt(text);
    EXPECT_NE(std::string(text.Text()).find("getcwd"), std::string::npos) << text.Text();
    // Unlike GetTrustFile, which leaves the buffer alone, a failed GetCwd empties it.
    EXPECT_EQ(cwd.Length(), 0u);
    EXPECT_FALSE(HostEnv::GetCwdbyCS(cwd, 0));

    // A directory removed under the process.
    std::string gone = real + "/gone";
    ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
    ASSERT_EQ(chdir(gone.c_str()), 0);
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    Error e2;
    EXPECT_FALSE(HostEnv::GetCwdbyCS(cwd, &e2, 0));
    EXPECT_TRUE(e2.Test());
}

TEST_F(HostEnvTest, UserAndHost)
{
    struct passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    std::string name = pw->pw_name;
    int uidWanted = static_cast<int>(pw->pw_uid);

    StrBuf user;
    // With USER cleared by the fixture, the name has to come from the password database.
    EXPECT_TRUE(HostEnv::GetUser(user));
    EXPECT_EQ(std::string(user.Text()), name);
    setenv("USER", "someone", 1);
    EXPECT_TRUE(HostEnv::GetUser(user));
    EXPECT_EQ(std::string(user.Text()), "someone");

    int uid = -1;
    EXPECT_TRUE(HostEnv::GetUid(uid));
    EXPECT_EQ(uid, uidWanted);

    char want[256];
    ASSERT_EQ(gethostname(want, sizeof want), 0);
    StrBuf host;
    // A host name of 64 bytes or more is expected to fail, so the text is compared only below that
    // length.
    EXPECT_EQ(HostEnv::GetHost(host), strlen(want) < 64);
    if (strlen(want) < 64) {
        EXPECT_EQ(std::string(host.Text()), want);
    }
}

} // namespace
