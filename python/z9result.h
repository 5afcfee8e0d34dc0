// The result lists of one command: output, warnings, errors, messages and
// tracking lines.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

class Error;
class PythonDebug;
class StrBuf;

namespace z9py {

class SpecMgr;

class Z9Result {
public:
    Z9Result(SpecMgr* specMgr, PythonDebug* debug);
    ~Z9Result();
    Z9Result(const Z9Result&) = delete;
    Z9Result& operator=(const Z9Result&) = delete;

    // Fresh empty lists, fatal cleared.
    void Reset();

    // Hands the output list over; null until the next Reset.
    PyObject* GetOutput();
    // The text by the encoding; a text that does not convert is dropped.
    void AddOutput(const char* text, Py_ssize_t length);
    // Takes the reference over.
    void AddOutput(PyObject* item);
    void AddTrack(PyObject* item);
    void ClearTrack();
    void AddError(Error* e);

    int ErrorCount() const;
    int WarningCount() const;
    bool Fatal() const { return fatal; }
    // Each item as a newline, a tab, "[Error]: " or "[Warning]: " and its
    // text.
    void FmtErrors(StrBuf& out);
    void FmtWarnings(StrBuf& out);

    // Borrowed: the lists the attributes give, and the last output item
    // (null when there is none).
    PyObject* Errors() const { return errors; }
    PyObject* Warnings() const { return warnings; }
    PyObject* Messages() const { return messages; }
    PyObject* Track() const { return track; }
    PyObject* LastOutput() const;

    void SetApiLevel(int level) { apiLevel = level; }

private:
    static void Fmt(PyObject* list, const char* label, StrBuf& out);

    PyObject* output = nullptr;
    PyObject* warnings = nullptr;
    PyObject* errors = nullptr;
    PyObject* messages = nullptr;
    PyObject* track = nullptr;
    SpecMgr* specMgr;
    PythonDebug* debug;
    int apiLevel = 101;
    bool fatal = false;
};

} // namespace z9py
