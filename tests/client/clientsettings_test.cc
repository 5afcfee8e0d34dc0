// The settings getters of the engine over temporary trees, and the
// system-ignore check.
#include <gtest/gtest.h>
#include <unistd.h>

#include "client/clientapi.h"
#include "support/ticket.h"
#include "sys/enviro.h"
#include "tests/client/clienttest.h"

using namespace clienttest;

namespace {

// Copying by length keeps zero bytes, which a copy from Text() alone would cut at.
std::string S(const StrPtr& p) { return std::string(p.Text(), p.Length()); }

// TempHome strips the settings that would leak in from the machine, but USER is not among those,
// so it is fixed here. It goes through Save, which puts the old value back when home is destroyed.
class ClientSettings : public ::testing::Test {
protected:
    TempHome home;
    void SetUp() override { home.Save("USER", "tester"); }
};

TEST_F(ClientSettings, DefaultsWithNothingSet)
{
    Client c;
    // Only the ending is checked, which leaves the host part of the default open. A port shorter
    // than five characters would make substr throw.
    EXPECT_EQ(S(c.GetPort()).substr(S(c.GetPort()).size() - 5), ":1666");
    EXPECT_EQ(S(c.GetUser()), "tester");
    std::string host = S(c.GetHost());
    ASSERT_FALSE(host.empty());
    // The default client is the host name up to its first dot. Without a dot, find returns npos
    // and substr keeps the whole name.
    EXPECT_EQ(S(c.GetClient()), host.substr(0, host.find('.')));
    EXPECT_EQ(S(c.GetClientNoHost()), "");
    for (const StrPtr* v : { &c.GetLoginSSO(), &c.GetSyncTrigger(), &c.GetAltSyncTrigger() })
        EXPECT_EQ(S(*v), "unset");
    EXPECT_EQ(S(c.GetTempPath()), "/tmp");
    EXPECT_EQ(S(c.GetOs()), "UNIX");
    EXPECT_FALSE(S(c.GetLocale()).empty());
    // The two names are listed bare first and then again under HOME.
    EXPECT_EQ(S(c.GetIgnoreFile()),
        ".z9ignore;z9ignore.txt;" + home.dir + "/.z9ignore;" + home.dir + "/z9ignore.txt");
    EXPECT_EQ(S(c.GetTicketFile()), home.dir + "/.z9tickets");
    EXPECT_EQ(S(c.GetTrustFile()), home.dir + "/.z9trust");
    EXPECT_EQ(S(c.GetProg()), S(c.GetBuild()));
    EXPECT_EQ(S(c.GetClientPath()), "");
    EXPECT_EQ(S(c.GetLanguage()), "");
}

TEST_F(ClientSettings, SourcesAndCaching)
{
    home.Save("Z9USER", "two words");
    home.Save("TMP", "/var/tmp");
    home.Save("Z9INITROOT", "/srv/root");
    Client c;
    // Spaces in a user name become underscores, whether it comes from the environment or, as
    // below, from SetUser.
    EXPECT_EQ(S(c.GetUser()), "two_words");
    EXPECT_EQ(S(c.GetTempPath()), "/var/tmp");
    EXPECT_EQ(S(c.GetClientPath()), "") << "the initial root counts from level 39";
    // The empty path returned just before must not have been cached, or raising the level here
    // would have no effect.
    c.protocolServer = 39;
    EXPECT_EQ(S(c.GetClientPath()), "/srv/root");

    home.Save("Z9USER", "someone-else");
    EXPECT_EQ(S(c.GetUser()), "two_words") << "cached on first use";
    c.SetUser("set by program");
    EXPECT_EQ(S(c.GetUser()), "set_by_program");
    // The argument points into the buffer being set, so SetPort has to cope with source and target
    // being the same memory.
    c.SetPort(c.GetPort().Text());
    EXPECT_FALSE(S(c.GetPort()).empty()) << "setting the stored buffer itself keeps it";
}

TEST_F(ClientSettings, PerServerCharsetName)
{
    // The port "rsh=x:1666" appears here with "@" for "=", since the first "=" in a line of this
    // file ends the variable's name.
    WriteFile(home.enviroFile, "Z9_rsh@x:1666_CHARSET=shiftjis\n");
    ClientApi c;
    c.SetPort("rsh=x:1666");
    EXPECT_EQ(S(c.GetCharset()), "shiftjis");
    EXPECT_EQ(S(c.GetEngine()->GetCharsetVar()), "Z9_rsh@x:1666_CHARSET");
}

TEST_F(ClientSettings, DefineWritesTheEnvironmentFile)
{
    ClientApi c;
    Error e;
    // Both calls change what the client returns at once, but only the client name reaches the
    // file.
    c.DefineClient("ws1", &e);
    c.DefinePassword("secret", &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(S(c.GetClient()), "ws1");
    EXPECT_EQ(S(c.GetPassword2()), "secret");
    std::string file = ReadFile(home.enviroFile);
    EXPECT_NE(file.find("Z9CLIENT=ws1"), std::string::npos) << file;
    EXPECT_EQ(file.find("secret"), std::string::npos) << "the password stays in memory";

    // Without an environment file the store refuses; the cache still takes it.
    ClientApi d;
    // The parent directory does not exist, so the write must fail and set the error.
    d.SetEnviroFile("/nonexistent-dir-z9/enviro");
    Error e2;
    d.DefineHost("h2", &e2);
    EXPECT_TRUE(e2.Test());
    EXPECT_EQ(S(d.GetHost()), "h2");
}

TEST_F(ClientSettings, SetCwdFollowsConfigurationFiles)
{
    // The configuration file lies two levels above the working directory, so it is found only by
    // climbing from deep/er to ws. Its user also wins over the USER set by the fixture.
    std::string top = home.dir + "/ws", sub = top + "/deep/er";
    std::filesystem::create_directories(sub);
    WriteFile(top + "/.z9cfg", "Z9CLIENT=from-config\nZ9USER=cfguser\n");
    home.Save("Z9CONFIG", ".z9cfg");
    ClientApi c;
    c.SetCwd(sub.c_str());
    EXPECT_EQ(S(c.GetCwd()), sub);
    EXPECT_EQ(S(c.GetClient()), "from-config");
    EXPECT_EQ(S(c.GetUser()), "cfguser");
    ASSERT_NE(c.GetConfig(), nullptr);
    EXPECT_EQ(S(*c.GetConfig()), top + "/.z9cfg");
}

TEST_F(ClientSettings, PasswordFromTicketsAndSettings)
{
    std::string tickets = home.dir + "/.z9tickets";
    {
        // Both tickets belong to bob, one filed under a server ID and one under a port, in the
        // file the client reads by default.
        StrBuf path(tickets.c_str());
        Ticket t(&path);
        Error e;
        t.UpdateTicket(StrRef("SRV1"), StrRef("bob"), StrRef("TICKET-BY-ID"), 0, &e);
        t.UpdateTicket(StrRef("host:1666"), StrRef("bob"), StrRef("TICKET-BY-PORT"), 0, &e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
    }
    Client c;
    c.SetPort("host:1666");
    c.SetUser("bob");
    // No server ID is known yet, so the port is the key that matches.
    EXPECT_EQ(S(c.GetPassword()), "TICKET-BY-PORT");

    c.SetPassword("typed");
    // Once the ID is set, its ticket is preferred to the port's and to the typed password, which
    // GetPassword2 still returns.
    c.ServerID().Set("SRV1");
    EXPECT_EQ(S(c.GetPassword()), "TICKET-BY-ID") << "a ticket for the server replaces it";
    EXPECT_EQ(S(c.GetPassword2()), "typed");

    home.Save("Z9PASSWD", "from-env");
    Client d;
    d.SetPort("other:1");
    d.SetUser("nobody");
    // No ticket fits this port and user, so the environment supplies the password. The next client
    // has the same variable set and must still return nothing.
    EXPECT_EQ(S(d.GetPassword()), "from-env");
    Client f;
    f.SetPort("other:1");
    f.SetIgnorePassword();
    EXPECT_EQ(S(f.GetPassword()), "");
    EXPECT_EQ(S(f.GetPassword2()), "");
}

class SystemIgnore : public ClientSettings {
protected:
    const char* port = "127.0.0.1:5000";
    // The setting is read per server, so the name holds the same port that the tests pass to
    // SetPort.
    std::string Var() { return std::string("Z9_") + port + "_SYSTEMIGNORE"; }
};

TEST_F(SystemIgnore, SettingsTable)
{
    std::string h = home.dir;
    // Trust and ticket files stay ignored even under "$none", which drops the default names. In
    // "$Z9ENVIRO;$none;/only" it also cancels the entry before it, while "/only" after it still
    // counts. The empty entry in ";;" and the unknown "$unknown" do not disturb their neighbours.
    struct Case {
        const char* setting; // null: not set
        std::vector<std::pair<std::string, int>> paths;
    } cases[] = {
        { nullptr,
            { { "/w/a/.z9enviro", 1 }, { "/w/z9config.txt", 1 }, { "/w/file.c", 0 },
                { h + "/.z9trust", 1 }, { h + "/.z9tickets", 1 }, { h + "/.z9enviro", 1 } } },
        { "$none", { { "/w/.z9config", 0 }, { h + "/.z9trust", 1 }, { h + "/.z9tickets", 1 } } },
        { "$defaults;!.../.z9config",
            { { "/w/.z9config", 0 }, { "/w/.z9enviro", 1 }, { h + "/.z9trust", 1 } } },
        { "$home/secret;;~/other;*\\named.txt;/abs/path;$unknown;*nothing",
            { { h + "/secret", 1 }, { h + "/other", 1 }, { "/x/y/named.txt", 1 },
                { "/abs/path", 1 }, { "/w/.z9enviro", 0 }, { "nothing", 0 } } },
        { "$Z9ENVIRO;$none;/only", { { h + "/.z9enviro", 0 }, { "/only", 1 } } },
    };
    for (const Case& c : cases) {
        // A null setting removes the variable. The client is new for each case, so no list built
        // from an earlier setting is reused.
        home.Save(Var().c_str(), c.setting);
        Client cl;
        cl.SetPort(port);
        for (auto& [path, want] : c.paths)
            EXPECT_EQ(cl.CheckSystemIgnore(path.c_str()), want)
                << (c.setting ? c.setting : "(unset)") << ": " << path;
    }
}

TEST_F(SystemIgnore, BareTicketsNameAndConfigNameAnywhere)
{
    // A name without a directory matches in any directory, but only as a whole: "myconf2" is not
    // "myconf".
    home.Save("Z9TICKETS", "tix");
    home.Save("Z9CONFIG", "myconf");
    Client c;
    c.SetPort(port);
    EXPECT_EQ(c.CheckSystemIgnore("/any/dir/tix"), 1);
    EXPECT_EQ(c.CheckSystemIgnore("/some/where/myconf"), 1);
    EXPECT_EQ(c.CheckSystemIgnore("/some/where/myconf2"), 0);
}

TEST_F(SystemIgnore, RebuiltWhenTheEnvironmentFileMoves)
{
    Client c;
    c.SetPort(port);
    std::string first = home.enviroFile;
    // The file name "env" is not a default one, so it can match only by being the current
    // environment file.
    std::string second = home.dir + "/elsewhere/env";
    std::filesystem::create_directories(home.dir + "/elsewhere");
    EXPECT_EQ(c.CheckSystemIgnore(first.c_str()), 1);
    EXPECT_EQ(c.CheckSystemIgnore(second.c_str()), 0);
    // The checks above have already built the list, so this call must cause it to be built again.
    c.SetEnviroFile(second.c_str());
    EXPECT_EQ(c.CheckSystemIgnore(second.c_str()), 1);
    EXPECT_EQ(c.CheckSystemIgnore((home.dir + "/x/.z9enviro").c_str()), 1) << "defaults stay";
}

} // namespace
