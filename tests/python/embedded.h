// An interpreter embedded in a C++ test, with a stand-in of the companion
// package's classes set where the module's start-up would set them.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "python/pythonclientuser.h"
#include "python/pythondebug.h"
#include "python/pythonlock.h"
#include "python/specmgr.h"
#include "python/z9apimodule.h"

// The interpreter's start-up keeps blocks that its finalisation never
// frees. Without frame pointers in the system's interpreter the stacks
// end inside it, so the suppression names the library.
extern "C" __attribute__((used)) inline const char* __lsan_default_suppressions()
{
    return "leak:libpython3\n";
}

namespace embedded {

// The names the module takes from the package, and its form class.
inline const char* packageSource = R"(
class Z9Exception(Exception):
    pass

class OutputHandler:
    def outputText(self, text): return 0
    def outputBinary(self, data): return 0
    def outputInfo(self, info): return 0
    def outputStat(self, stat): return 0
    def outputMessage(self, message): return 0

class Progress:
    def init(self, type): pass
    def setDescription(self, description, units): pass
    def setTotal(self, total): pass
    def update(self, position): pass
    def done(self, fail): pass

class Spec(dict):
    def __init__(self, fieldmap=None):
        dict.__init__(self)
        self.fields = dict(fieldmap or {})
)";

using Lock = PythonLock;

// Runs statements in a namespace; a Python failure fails the test.
inline void Exec(PyObject* ns, const std::string& code)
{
    Lock lock;
    PyObject* r = PyRun_String(code.c_str(), Py_file_input, ns, ns);
    if (!r) {
        PyErr_Print();
        ADD_FAILURE() << "Python failed: " << code;
    }
    Py_XDECREF(r);
}

// The repr of an expression evaluated in a namespace ("?" on failure).
inline std::string Eval(PyObject* ns, const std::string& expr)
{
    Lock lock;
    PyObject* r = PyRun_String(expr.c_str(), Py_eval_input, ns, ns);
    PyObject* s = r ? PyObject_Repr(r) : nullptr;
    std::string out = s ? PyUnicode_AsUTF8(s) : "?";
    if (!r) {
        PyErr_Print();
        ADD_FAILURE() << "Python failed: " << expr;
    }
    Py_XDECREF(s);
    Py_XDECREF(r);
    return out;
}

// A namespace for a test: the builtins and the package.
inline PyObject* Namespace()
{
    Lock lock;
    PyObject* ns = PyDict_New();
    PyDict_SetItemString(ns, "__builtins__", PyEval_GetBuiltins());
    PyDict_SetItemString(ns, "Z9", PyImport_AddModule("Z9"));
    return ns;
}

// Starts the interpreter with the package "Z9" and the data types ready,
// and gives the lock up, as the engine runs commands without it.
inline PyThreadState* Start()
{
    Py_InitializeEx(0);
    PyObject* dict = PyModule_GetDict(PyImport_AddModule("Z9"));
    PyObject* done = PyRun_String(packageSource, Py_file_input, dict, dict);
    EXPECT_TRUE(done);
    Py_XDECREF(done);
    Z9Error = Py_NewRef(PyDict_GetItemString(dict, "Z9Exception"));
    Z9OutputHandler = Py_NewRef(PyDict_GetItemString(dict, "OutputHandler"));
    Z9Progress = Py_NewRef(PyDict_GetItemString(dict, "Progress"));
    for (PyTypeObject* t : { &Z9MessageType, &Z9MergeDataType, &Z9ActionMergeDataType })
        EXPECT_EQ(PyType_Ready(t), 0);
    return PyEval_SaveThread();
}

inline void Stop(PyThreadState* saved)
{
    PyEval_RestoreThread(saved);
    Py_CLEAR(Z9Error);
    Py_CLEAR(Z9OutputHandler);
    Py_CLEAR(Z9Progress);
    Py_FinalizeEx();
}

// A user object over a fresh namespace for each test, in one interpreter
// for the whole program.
class UserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { saved = Start(); }
    static void TearDownTestSuite() { Stop(saved); }

    void SetUp() override
    {
        Lock lock;
        debug = std::make_unique<PythonDebug>();
        specMgr = std::make_unique<z9py::SpecMgr>(debug.get());
        ui = std::make_unique<PythonClientUser>(debug.get(), specMgr.get());
        ns = Namespace();
    }

    void TearDown() override
    {
        Lock lock;
        ui.reset();
        Py_DECREF(ns);
        PyErr_Clear();
    }

    void Exec(const std::string& code) { embedded::Exec(ns, code); }
    std::string Eval(const std::string& expr) { return embedded::Eval(ns, expr); }
    PyObject* Get(const char* name) { return PyDict_GetItemString(ns, name); }

    // The command's lists into the namespace: output (handed over), errors,
    // warns, messages, track.
    void Collect()
    {
        Lock lock;
        z9py::Z9Result& r = ui->Results();
        PyObject* output = r.GetOutput();
        PyDict_SetItemString(ns, "output", output);
        Py_XDECREF(output);
        PyDict_SetItemString(ns, "errors", r.Errors());
        PyDict_SetItemString(ns, "warns", r.Warnings());
        PyDict_SetItemString(ns, "messages", r.Messages());
        PyDict_SetItemString(ns, "track", r.Track());
    }

    // The held exception, taken over into the namespace as "pending", as
    // "Type: text"; "" when none is held.
    std::string PendingText()
    {
        {
            Lock lock;
            PyDict_DelItemString(ns, "pending");
            PyErr_Clear();
            PyObject *type, *value, *tb;
            if (!ui->GetPendingException(&type, &value, &tb))
                return "";
            PyErr_NormalizeException(&type, &value, &tb);
            PyDict_SetItemString(ns, "pending", value);
            Py_XDECREF(type);
            Py_XDECREF(value);
            Py_XDECREF(tb);
        }
        PyObject* text = nullptr;
        {
            Lock lock;
            text =
                PyRun_String("type(pending).__name__ + ': ' + str(pending)", Py_eval_input, ns, ns);
            std::string out = text ? PyUnicode_AsUTF8(text) : "?";
            Py_XDECREF(text);
            return out;
        }
    }

    inline static PyThreadState* saved = nullptr;
    std::unique_ptr<PythonDebug> debug;
    std::unique_ptr<z9py::SpecMgr> specMgr;
    std::unique_ptr<PythonClientUser> ui;
    PyObject* ns = nullptr;
};

} // namespace embedded
