// The adapter's form converter: the text encoding of results and one form
// definition per form type. This is the part the callbacks need; the
// nested list shapes of tagged records and the built-in definitions
// belong with the form layer of the module.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python/pythonstring.h"
#include "support/strbuf.h"
#include "support/strbufdict.h"

class Error;
class StrDict;

namespace z9py {

class SpecMgr {
public:
    void SetEncoding(const char* name) { encoding.Set(name ? name : ""); }
    const char* GetEncoding() const { return encoding.Text(); }

    // The latest definition of a type wins.
    void AddSpecDef(const char* type, const StrPtr& definition);
    const StrPtr* GetSpecDef(const char* type);
    void Reset() { specs.Clear(); }

    // A result text by the encoding; null after raising.
    PyObject* CreatePyString(const char* text, Py_ssize_t length)
    {
        return CreatePythonStringAndSize(text, length, encoding.Text());
    }

    // Every variable but "specdef", "func" and "specFormatted", in order,
    // into dict (a new one when null); null after raising.
    PyObject* StrDictToDict(StrDict* variables, PyObject* dict = nullptr);
    // A form object (Z9.Spec, a dict when the package has none) holding
    // the variables; null after raising.
    PyObject* StrDictToSpec(StrDict* variables, const StrPtr& definition);
    // Form text of the type from a mapping; list values become the
    // numbered lines of their field.
    void SpecToString(const char* type, PyObject* mapping, StrBuf& text, Error* e);

private:
    StrBuf encoding;
    StrBufDict specs;
};

} // namespace z9py
