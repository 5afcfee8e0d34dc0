// Z9API.Z9Adapter: the base of the companion package's client class.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

class PythonClientAPI;

struct Z9Adapter {
    PyObject_HEAD PythonClientAPI* clientAPI;
};
