// Progress of a command, reported to the Python progress object.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "client/clientprogress.h"

class PythonClientUser;

class PythonClientProgress : public ClientProgress {
public:
    // Calls the object's init with the type; keeps a reference of its own
    // so that replacing the adapter's progress object mid-command is safe.
    PythonClientProgress(PythonClientUser* ui, PyObject* progress, int type);
    ~PythonClientProgress() override;
    PythonClientProgress(const PythonClientProgress&) = delete;
    PythonClientProgress& operator=(const PythonClientProgress&) = delete;

    void Description(const StrPtr* desc, int units) override;
    void Total(long total) override;
    int Update(long position) override;
    void Done(int fail) override;

private:
    // The method's answer (a new reference), or null when none was called
    // or it raised (then pending). Called with the lock held.
    PyObject* Call(const char* method, PyObject* args);

    PythonClientUser* ui;
    PyObject* progress;
};
