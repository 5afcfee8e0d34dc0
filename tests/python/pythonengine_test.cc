// The Python callbacks behind a real command: the client engine against
// the stand-in server, with the interpreter lock released while it runs.
#include "python/pythonclientuser.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "client/clientapi.h"
#include "python/pythondebug.h"
#include "python/specmgr.h"
#include "tests/client/clienttest.h"
#include "tests/python/embedded.h"

using namespace clienttest;
using embedded::Lock;

namespace {

json Stat(const std::string& depotFile)
{
    return { { "send", "client-FstatInfo" }, { "vars", { { "depotFile", depotFile } } } };
}

json Message(int code, const std::string& fmt, json extra = json::object())
{
    json vars = { { "code0", code }, { "fmt0", fmt } };
    for (auto& [k, v] : extra.items())
        vars[k] = v;
    return { { "send", "client-Message" }, { "vars", vars } };
}

// A step the client never answers: the peer waits there, and so does the
// client, polling its break callback.
json Hold() { return { { "expect", "never-sent" } }; }

class PythonEngine : public embedded::UserTest {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        ui->SetClientApi(&client);
        ui->SetCommand("fstat");
    }

    void TearDown() override
    {
        Error e;
        client.SetBreak(nullptr);
        client.Final(&e);
        UserTest::TearDown();
    }

    // Connects to the peer and runs the command with the lock released,
    // the user object polled as the break callback when asked, as a run
    // that may be retried when asked; the results land in the namespace.
    void Run(Peer& peer, const char* command, bool polled = false, bool retried = false)
    {
        ASSERT_NE(peer.port, 0);
        Error e;
        client.SetPort(peer.Port().c_str());
        client.Init(&e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        if (polled)
            client.SetBreak(ui.get());
        {
            Lock lock;
            ui->Reset();
            ui->StartRun(retried);
        }
        client.Run(command, ui.get());
        {
            Lock lock;
            ui->EndRun();
            ui->TakeKeepAliveException();
        }
        Collect();
    }

    TempHome home;
    ClientApi client;
};

TEST_F(PythonEngine, RecordsTextAndMessagesBecomeResults)
{
    json steps = { Stat("//a"),
        { { "send", "client-OutputText" }, { "vars", { { "data", "text\n" } } } },
        Message(0x10002000, "note %name%", { { "name", "N" } }),
        Message(0x21050c09, "careful with %file%", { { "file", "x" } }),
        Message(0x31260c55, "Command terminated by rate limit, try again in %seconds% seconds.",
            { { "seconds", "3" } }),
        Stat("//b") };
    Peer peer(json { { "commands", { { { "name", "user-fstat" }, { "steps", steps } } } } });
    Run(peer, "fstat");
    EXPECT_EQ(Eval("output"), "[{'depotFile': '//a'}, 'text\\n', 'note N', {'depotFile': '//b'}]");
    EXPECT_EQ(Eval("warns"), "['careful with x']");
    EXPECT_EQ(Eval("errors"), "['Command terminated by rate limit, try again in 3 seconds.']");
    EXPECT_EQ(Eval("[(m.severity, m.generic, m.msgid, m.dict) for m in messages]"),
        "[(1, 0, 8192, {'name': 'N'}), (2, 5, 3081, {'file': 'x'}), (3, 38, 3157, "
        "{'seconds': '3'})]");
    EXPECT_TRUE(ui->Alive());
}

TEST_F(PythonEngine, HandlerThatStopsBreaksTheWaitingCommand)
{
    Exec("class H(Z9.OutputHandler):\n"
         "    def outputStat(self, s): seen.append(s['depotFile']); return 2\n"
         "seen = []\nh = H()\n");
    {
        Lock lock;
        ASSERT_TRUE(ui->SetHandler(PyDict_GetItemString(ns, "h")));
    }
    json steps = { Stat("//a"), Hold(), Stat("//b") };
    Peer peer(json { { "commands", { { { "name", "user-fstat" }, { "steps", steps } } } } });
    auto start = std::chrono::steady_clock::now();
    Run(peer, "fstat", true);
    auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(Eval("seen"), "['//a']");
    EXPECT_EQ(Eval("output"), "[{'depotFile': '//a'}]");
    EXPECT_FALSE(ui->Alive());
    EXPECT_FALSE(ui->BreakCancelled());
    EXPECT_TRUE(client.Dropped());
    // Broken off at a poll, not at the peer's own time limit.
    EXPECT_LT(spent, std::chrono::seconds(10));
}

TEST_F(PythonEngine, BreakCallableThatRaisesStopsTheCommandAndIsHeld)
{
    // It lets the command go on until the first record has arrived.
    Exec("class H(Z9.OutputHandler):\n"
         "    def outputStat(self, s): seen.append(s['depotFile']); return 0\n"
         "seen = []\nh = H()\n"
         "def brk():\n"
         "    if not seen:\n"
         "        return True\n"
         "    raise RuntimeError('stop now')\n");
    {
        Lock lock;
        ASSERT_TRUE(ui->SetHandler(PyDict_GetItemString(ns, "h")));
        ui->SetKeepAlive(PyDict_GetItemString(ns, "brk"));
    }
    json steps = { Stat("//a"), Hold(), Stat("//b") };
    Peer peer(json { { "commands", { { { "name", "user-fstat" }, { "steps", steps } } } } });
    Run(peer, "fstat", true);
    EXPECT_EQ(Eval("output"), "[{'depotFile': '//a'}]");
    EXPECT_TRUE(ui->BreakCancelled());
    EXPECT_TRUE(client.Dropped());
    EXPECT_EQ(Eval("seen"), "['//a']");
    EXPECT_EQ(PendingText(), "RuntimeError: stop now");
}

TEST_F(PythonEngine, RetriedRunDropsTheRefusedAttemptsMessages)
{
    json limit =
        Message(0x31260c55, "Command terminated by rate limit, try again in %seconds% seconds.",
            { { "seconds", "1" } });
    json refused = {
        { "name", "user-fstat" },
        { "steps",
            { { { "send", "client-OutputText" }, { "vars", { { "data", "early\n" } } } }, limit } }
    };
    json served = { { "name", "user-fstat" }, { "steps", { Stat("//a") } } };
    Peer peer(json { { "commands", { refused, served } } }, 2);
    client.SetRPCRetries(1);
    Run(peer, "fstat", false, true);
    // The text before the limit reached the results at once; the limit
    // itself and what followed it in that attempt never appear.
    EXPECT_EQ(Eval("output"), "['early\\n', {'depotFile': '//a'}]");
    EXPECT_EQ(Eval("errors + warns"), "[]");
    EXPECT_EQ(Eval("messages"), "[]");
    Error e;
    client.Final(&e);
    auto log = peer.Finish();
    EXPECT_EQ(Events(log, "accept").size(), 2u);
}

} // namespace
