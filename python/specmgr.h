// Forms for Python: the definitions known to one adapter, and conversions
// between form text, tagged variables and Python mappings.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "support/specdata.h"
#include "support/specdefs.h"
#include "support/strbuf.h"

class Error;
class PythonDebug;
class SpecElem;
class StrBufDict;
class StrDict;

namespace z9py {

typedef SpecDefRow specdata;
extern const specdata* const speclist;

class SpecMgr {
public:
    explicit SpecMgr(PythonDebug* debug);
    ~SpecMgr();
    SpecMgr(const SpecMgr&) = delete;
    SpecMgr& operator=(const SpecMgr&) = delete;

    // Back to the built-in definitions alone.
    void Reset();
    // The latest definition of a type wins.
    void AddSpecDef(const char* type, const char* definition);
    bool HaveSpecDef(const char* type);
    const StrPtr* GetSpecDef(const char* type);

    // New references; None where the definition is missing or does not
    // parse, null after raising.
    PyObject* SpecFields(const StrPtr* definition);
    PyObject* SpecFields(const char* type);
    PyObject* NewSpec(const StrPtr* definition);
    PyObject* StringToSpec(const char* type, const char* text, Error* e);
    // The text made so far stays in text after a failed conversion.
    void SpecToString(const char* type, PyObject* mapping, StrBuf& text, Error* e);

    // Into dict (a new dict when null); null after raising.
    PyObject* StrDictToDict(StrDict* variables, PyObject* dict = nullptr);
    // False when the definition or the variables do not parse.
    PyObject* StrDictToSpec(StrDict* variables, const StrPtr* definition);

    // 0, or -1 after raising: a list index that would pad a list beyond
    // maxListPadding entries, or a nested index that meets a value other
    // than a list, is refused.
    int InsertItem(PyObject* dict, const StrPtr* name, const StrPtr* value);
    static void SplitKey(const StrPtr* name, StrBuf& base, StrBuf& index);

    PyObject* CreatePyString(const char* text);
    PyObject* CreatePyStringAndSize(const char* text, Py_ssize_t length);

    void SetEncoding(const char* name) { encoding.Set(name ? name : ""); }
    const char* GetEncoding() const { return encoding.Text(); }

    // The most None entries one variable may add to a list: a server's
    // index then costs memory in proportion to what it sent.
    static constexpr Py_ssize_t maxListPadding = 1000;

private:
    int InsertIndexed(PyObject* dict, const StrPtr* name, const StrBuf& base, const StrBuf& index,
        PyObject* value);

    StrBuf encoding;
    PythonDebug* debug;
    StrBufDict* specs;
};

// The fields of one Python mapping, as form parsing and formatting see
// them; lives for one parse or format.
class PythonSpecData : public SpecData {
public:
    explicit PythonSpecData(PyObject* dict) : dict(dict), conversionFailed(0) { }

    using SpecData::Comment;
    StrPtr* GetLine(SpecElem* sd, int x, const char** cmt) override;
    void SetLine(SpecElem* sd, int x, const StrPtr* val, Error* e) override;
    void Comment(SpecElem* sd, int x, const char** wv, int nl, Error* e) override;

    bool ConversionFailed() const { return conversionFailed != 0; }

private:
    // The list stored under the field's name, made on first use; borrowed.
    PyObject* FieldList(SpecElem* sd);

    PyObject* dict;
    StrBuf last;
    int conversionFailed;
};

} // namespace z9py
