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

class PythonEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() { saved = embedded::Start(); }
    static void TearDownTestSuite() { embedded::Stop(saved); }

    void SetUp() override
    {
        Lock lock;
        debug = std::make_unique<PythonDebug>();
        specMgr = std::make_unique<z9py::SpecMgr>(debug.get());
        ui = std::make_unique<PythonClientUser>(debug.get(), specMgr.get());
        ui->SetClientApi(&client);
        ui->SetCommand("fstat");
        ns = PyDict_New();
        PyDict_SetItemString(ns, "__builtins__", PyEval_GetBuiltins());
        PyDict_SetItemString(ns, "Z9", PyImport_AddModule("Z9"));
    }

    void TearDown() override
    {
        Error e;
        client.SetBreak(nullptr);
        client.Final(&e);
        Lock lock;
        ui.reset();
        Py_DECREF(ns);
    }

    void Exec(const std::string& code)
    {
        Lock lock;
        PyObject* r = PyRun_String(code.c_str(), Py_file_input, ns, ns);
        if (!r) {
            PyErr_Print();
            ADD_FAILURE() << code;
        }
        Py_XDECREF(r);
    }

    std::string Eval(const std::string& expr)
    {
        Lock lock;
        PyObject* r = PyRun_String(expr.c_str(), Py_eval_input, ns, ns);
        PyObject* s = r ? PyObject_Repr(r) : nullptr;
        std::string out = s ? PyUnicode_AsUTF8(s) : "?";
        if (!r)
            PyErr_Print();
        Py_XDECREF(s);
        Py_XDECREF(r);
        return out;
    }

    // Connects to the peer and runs the command with the lock released,
    // the user object polled as the break callback when asked; the
    // results land in the namespace.
    void Run(Peer& peer, const char* command, bool polled = false)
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
            ui->StartRun(false);
        }
        client.Run(command, ui.get());
        Lock lock;
        ui->EndRun();
        ui->TakeKeepAliveException();
        z9py::Z9Result& r = ui->Results();
        PyObject* output = r.GetOutput();
        PyDict_SetItemString(ns, "output", output);
        Py_XDECREF(output);
        PyDict_SetItemString(ns, "errors", r.Errors());
        PyDict_SetItemString(ns, "warns", r.Warnings());
        PyDict_SetItemString(ns, "messages", r.Messages());
        PyObject *type, *value, *tb;
        if (ui->GetPendingException(&type, &value, &tb)) {
            PyErr_NormalizeException(&type, &value, &tb);
            PyDict_SetItemString(ns, "pending", value);
            Py_XDECREF(type);
            Py_XDECREF(value);
            Py_XDECREF(tb);
        }
    }

    static PyThreadState* saved;
    TempHome home;
    ClientApi client;
    std::unique_ptr<PythonDebug> debug;
    std::unique_ptr<z9py::SpecMgr> specMgr;
    std::unique_ptr<PythonClientUser> ui;
    PyObject* ns = nullptr;
};

PyThreadState* PythonEngine::saved = nullptr;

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
    EXPECT_EQ(Eval("repr(pending)"), "\"RuntimeError('stop now')\"");
}

} // namespace
