// Text crossing between Python objects and the library's NUL-terminated
// texts.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

// The text of a str (its UTF-8, kept by the object) or a bytes object (its
// raw bytes). Anything else raises TypeError; a text holding a NUL raises
// ValueError, since the library would silently stop at it. Null after
// raising.
const char* GetPythonString(PyObject* object);

// A null text gives None. The encoding "" decodes UTF-8 with replacement,
// "raw" gives bytes as they are, any other name decodes strictly with that
// codec (null after raising when the text does not decode).
PyObject* CreatePythonStringAndSize(const char* text, Py_ssize_t length, const char* encoding);
PyObject* CreatePythonString(const char* text, const char* encoding);
