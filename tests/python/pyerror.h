// The pending Python exception as text, for tests of the Python layer.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>

// The exception's type name, ": " and its text, cleared; "" when none.
inline std::string TakePythonError()
{
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    if (!type)
        return "";
    PyErr_NormalizeException(&type, &value, &tb);
    std::string out = reinterpret_cast<PyTypeObject*>(type)->tp_name;
    if (PyObject* s = value ? PyObject_Str(value) : nullptr) {
        out = out + ": " + PyUnicode_AsUTF8(s);
        Py_DECREF(s);
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    return out;
}
