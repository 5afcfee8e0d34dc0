// A workspace form fetched from the stand-in server through ClientApi, its
// View lines turned into a Z9Map by Python code in an embedded interpreter,
// and a depot path translated to the workspace and back.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "client/clientapi.h"
#include "client/clientuser.h"
#include "python/z9apimodule.h"
#include "support/error.h"
#include "tests/sys/tempdir.h"

namespace {

using json = nlohmann::ordered_json;

const char* const form = "# A workspace form.\n"
                         "\n"
                         "Client:\tws1\n"
                         "\n"
                         "Root:\t/home/u/ws1\n"
                         "\n"
                         "View:\n"
                         "\t//depot/main/... //ws1/main/...\n"
                         "\t-//depot/main/tmp/... //ws1/main/tmp/...\n"
                         "\t\"//depot/main/read me/...\" \"//ws1/docs/read me/...\"\n"
                         "\n";

class Collect : public ClientUser {
public:
    void OutputInfo(char, const char* data) override { info += data; }
    void OutputError(const char* data) override { errors += data; }
    void Message(Error* e) override
    {
        StrBuf b;
        e->Fmt(b);
        errors += b.Text();
    }
    std::string info, errors;
};

// Python as a program using the module would write it: the form's View
// lines, each a mapping line, into a map; results in the dict `got`.
const char* const program = R"(
m = Z9Map()
in_view = False
for line in form.splitlines():
    if line.startswith("View:"):
        in_view = True
    elif in_view and line.startswith("\t"):
        m.insert(line.strip())
    else:
        in_view = False
got = {
    "to_ws": m.translate("//depot/main/src/a.c"),
    "back": m.translate("//ws1/main/src/a.c", 0),
    "excluded": m.translate("//depot/main/tmp/x.o"),
    "quoted": m.translate("//depot/main/read me/intro.txt"),
    "quoted_back": m.translate("//ws1/docs/read me/intro.txt", 0),
    "moved_away": m.translate("//ws1/main/read me/intro.txt", 0),
    "outside": m.translate("//depot/rel/a.c"),
}
)";

std::string Str(PyObject* o)
{
    if (!o || o == Py_None)
        return "<None>";
    const char* s = PyUnicode_AsUTF8(o);
    return s ? s : "<not str>";
}

TEST(Z9MapView, ViewOfAFormFromTheServerTranslatesBothWays)
{
    tempdir::TempDir dir;
    json script = { { "commands",
        json::array({ { { "name", "user-client" },
            { "steps",
                json::array({ { { "send", "client-OutputInfo" },
                    { "vars", { { "data", form }, { "level", "0" } } } } }) } } }) } };
    tempdir::Spew(dir / "script.json", script.dump());

    // The peer runs as the port's command: it serves this one connection.
    std::string port = "rsh:/usr/bin/python3 " + std::string(Z9_SOURCE_DIR) +
        "/tests/peers/z9peer.py --mode rsh --timeout 15 --script " + (dir / "script.json") +
        " --log " + (dir / "peer.log");
    ClientApi client;
    Collect ui;
    Error e;
    client.SetPort(port.c_str());
    client.Init(&e);
    ASSERT_FALSE(e.Test());
    const char* argv[] = { "-o" };
    client.SetArgv(1, argv);
    client.Run("client", &ui);
    client.Final(&e);
    EXPECT_EQ(ui.errors, "");
    ASSERT_EQ(ui.info, std::string(form));

    bool ran = false;
    std::ifstream log(dir / "peer.log");
    for (std::string line; std::getline(log, line);) {
        json event = json::parse(line);
        if (event["event"] == "recv" && event["func"] == "user-client")
            ran = event["args"] == json::array({ "-o" });
    }
    EXPECT_TRUE(ran) << "the server never saw client -o";

    // The readied type keeps its dictionary past finalisation; with the
    // interpreter's own allocator the leak checker could not see it there.
    setenv("PYTHONMALLOC", "malloc", 1);
    Py_InitializeEx(0);
    ASSERT_EQ(PyType_Ready(&Z9MapType), 0);
    PyObject* globals = PyDict_New();
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    PyDict_SetItemString(globals, "Z9Map", reinterpret_cast<PyObject*>(&Z9MapType));
    PyObject* text = PyUnicode_FromString(ui.info.c_str());
    PyDict_SetItemString(globals, "form", text);
    Py_DECREF(text);
    PyObject* done = PyRun_String(program, Py_file_input, globals, globals);
    if (!done)
        PyErr_Print();
    ASSERT_NE(done, nullptr);
    Py_DECREF(done);

    PyObject* got = PyDict_GetItemString(globals, "got");
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(Str(PyDict_GetItemString(got, "to_ws")), "//ws1/main/src/a.c");
    EXPECT_EQ(Str(PyDict_GetItemString(got, "back")), "//depot/main/src/a.c");
    EXPECT_EQ(Str(PyDict_GetItemString(got, "excluded")), "<None>");
    EXPECT_EQ(Str(PyDict_GetItemString(got, "quoted")), "//ws1/docs/read me/intro.txt");
    EXPECT_EQ(Str(PyDict_GetItemString(got, "quoted_back")), "//depot/main/read me/intro.txt");
    // the later line took that directory out of //ws1/main
    EXPECT_EQ(Str(PyDict_GetItemString(got, "moved_away")), "<None>");
    EXPECT_EQ(Str(PyDict_GetItemString(got, "outside")), "<None>");
    Py_DECREF(globals);
    Py_FinalizeEx();
}

} // namespace
