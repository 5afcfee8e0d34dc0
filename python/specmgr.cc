#include "python/specmgr.h"

#include <cstring>

#include "support/error.h"
#include "support/spec.h"
#include "support/specdata.h"
#include "support/strdict.h"

namespace z9py {

// Failed severity, one argument, no catalog of their own.
static const ErrorId BadValue = { 0x31000000,
    "Field %field% must be a str, bytes or a list of them." };
static const ErrorId NoDefinition = { 0x31000000, "No spec definition for %type% objects." };

void SpecMgr::AddSpecDef(const char* type, const StrPtr& definition)
{
    StrRef name(type);
    if (specs.GetVar(name))
        specs.ReplaceVar(name, definition);
    else
        specs.SetVar(name, definition);
}

const StrPtr* SpecMgr::GetSpecDef(const char* type) { return specs.GetVar(type); }

PyObject* SpecMgr::StrDictToDict(StrDict* variables, PyObject* dict)
{
    PyObject* out = dict ? Py_NewRef(dict) : PyDict_New();
    if (!out)
        return nullptr;
    StrRef var, val;
    for (int i = 0; variables->GetVar(i, var, val); ++i) {
        if (var == "specdef" || var == "func" || var == "specFormatted")
            continue;
        PyObject* value = CreatePyString(val.Text(), val.Length());
        PyObject* key = value ? CreatePythonStringAndSize(var.Text(), var.Length(), "") : nullptr;
        int failed = !key || PyDict_SetItem(out, key, value) < 0;
        Py_XDECREF(key);
        Py_XDECREF(value);
        if (failed) {
            Py_DECREF(out);
            return nullptr;
        }
    }
    return out;
}

PyObject* SpecMgr::StrDictToSpec(StrDict* variables, const StrPtr&)
{
    PyObject* form = nullptr;
    if (PyObject* package = PyImport_ImportModule("Z9")) {
        if (PyObject* specClass = PyObject_GetAttrString(package, "Spec")) {
            form = PyObject_CallNoArgs(specClass);
            Py_DECREF(specClass);
        }
        Py_DECREF(package);
    }
    if (!form) {
        PyErr_Clear();
        form = PyDict_New();
        if (!form)
            return nullptr;
    }
    PyObject* filled = StrDictToDict(variables, form);
    Py_DECREF(form);
    return filled;
}

// One field of the mapping into the table: a text, or a list of texts as
// the field's numbered lines.
static bool AddField(StrBufDict& table, const char* name, PyObject* value, Error* e)
{
    if (PyList_Check(value) || PyTuple_Check(value)) {
        Py_ssize_t n = PySequence_Fast_GET_SIZE(value);
        for (Py_ssize_t i = 0; i < n; ++i) {
            const char* text = GetPythonString(PySequence_Fast_GET_ITEM(value, i));
            if (!text) {
                PyErr_Clear();
                e->Set(BadValue) << name;
                return false;
            }
            table.SetVar(name, static_cast<int>(i), StrRef(text));
        }
        return true;
    }
    const char* text = GetPythonString(value);
    if (!text) {
        PyErr_Clear();
        e->Set(BadValue) << name;
        return false;
    }
    table.SetVar(name, text);
    return true;
}

void SpecMgr::SpecToString(const char* type, PyObject* mapping, StrBuf& text, Error* e)
{
    const StrPtr* definition = GetSpecDef(type);
    if (!definition) {
        e->Set(NoDefinition) << type;
        return;
    }
    StrBufDict table;
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(mapping, &pos, &key, &value)) {
        const char* name = GetPythonString(key);
        if (!name) {
            PyErr_Clear();
            e->Set(BadValue) << "?";
            return;
        }
        if (!AddField(table, name, value, e))
            return;
    }
    Spec spec(definition->Text(), "", e);
    if (e->Test())
        return;
    SpecDataTable data(&table);
    spec.Format(&data, &text);
}

} // namespace z9py
