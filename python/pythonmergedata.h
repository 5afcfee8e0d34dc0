// What a Python resolver sees of a merge or an action resolve. The data
// that needs the resolve object answers only while the resolve runs.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "support/strbuf.h"

class ClientMerge;
class ClientResolveA;
class ClientUser;
class StrDict;

class PythonMergeData {
public:
    // The names come from the request's variables (empty when absent).
    PythonMergeData(ClientUser* ui, ClientMerge* merger, const StrPtr& hint, StrDict* vars);

    // None of these raise; they answer null after raising (paths, run).
    PyObject* GetYourName() const;
    PyObject* GetTheirName() const;
    PyObject* GetBaseName() const;
    PyObject* GetHint() const;
    PyObject* GetYourPath() const;
    PyObject* GetTheirPath() const;
    PyObject* GetBasePath() const;
    PyObject* GetResultPath() const;
    PyObject* RunMergeTool();
    PyObject* GetString() const;

    // The resolve is over.
    void Invalidate() { merger = nullptr; }

private:
    bool Valid() const;

    ClientUser* ui;
    StrBuf hint;
    ClientMerge* merger;
    StrBuf yours;
    StrBuf theirs;
    StrBuf base;
};

class PythonActionMergeData {
public:
    // Keeps a reference of its own to info.
    PythonActionMergeData(
        ClientUser* ui, ClientResolveA* merger, const StrPtr& hint, PyObject* info);
    ~PythonActionMergeData();
    PythonActionMergeData(const PythonActionMergeData&) = delete;
    PythonActionMergeData& operator=(const PythonActionMergeData&) = delete;

    PyObject* GetMergeAction() const;
    PyObject* GetYoursAction() const;
    PyObject* GetTheirAction() const;
    PyObject* GetType() const;
    PyObject* GetHint() const;
    PyObject* GetInfo() const { return Py_NewRef(mergeInfo); }
    PyObject* GetString() const;

    void Invalidate() { merger = nullptr; }

private:
    bool Valid() const;

    ClientUser* ui;
    StrBuf hint;
    ClientResolveA* merger;
    PyObject* mergeInfo;
};

// New Z9MergeData and Z9ActionMergeData objects owning their data; null
// after raising.
PyObject* NewZ9MergeData(PythonMergeData* data);
PyObject* NewZ9ActionMergeData(PythonActionMergeData* data);
// The data of such an object (null for another object).
PythonMergeData* Z9MergeDataOf(PyObject* object);
PythonActionMergeData* Z9ActionMergeDataOf(PyObject* object);
