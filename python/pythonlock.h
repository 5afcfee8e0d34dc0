// The interpreter lock for a scope, taken with the call that works from
// any thread, whether or not the thread already holds it.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

class PythonLock {
public:
    PythonLock() : state(PyGILState_Ensure()) { }
    ~PythonLock() { PyGILState_Release(state); }
    PythonLock(const PythonLock&) = delete;
    PythonLock& operator=(const PythonLock&) = delete;

private:
    PyGILState_STATE state;
};
