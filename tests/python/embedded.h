// An interpreter embedded in a C++ test, with a stand-in of the companion
// package's classes set where the module's start-up would set them.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <gtest/gtest.h>

#include "python/z9apimodule.h"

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

// The interpreter lock for the scope, from whichever thread.
class Lock {
public:
    Lock() : state(PyGILState_Ensure()) { }
    ~Lock() { PyGILState_Release(state); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    PyGILState_STATE state;
};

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
    Py_FinalizeEx();
}

} // namespace embedded
