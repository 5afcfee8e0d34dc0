// The message behind a Z9Message: a copy of an Error of a command.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "support/error.h"

namespace z9py {
class SpecMgr;
}

class PythonMessage {
public:
    PythonMessage(const Error* e, z9py::SpecMgr* specMgr) : err(*e), specMgr(specMgr) { }

    int Severity() const { return err.GetSeverity(); }
    int Generic() const { return err.GetGeneric(); }
    // The subsystem and number of the first message; 0 for an empty error.
    int MsgId() const;
    // New references; null after raising.
    PyObject* Dict();
    PyObject* Text() const;
    PyObject* Repr() const;

private:
    Error err;
    z9py::SpecMgr* specMgr;
};

// A new Z9Message owning a copy of e; null after raising.
PyObject* NewZ9Message(const Error* e, z9py::SpecMgr* specMgr);
