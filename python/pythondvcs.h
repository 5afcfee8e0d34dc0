// The module functions that create a personal server (dvcs_init) and
// clone into one from another server (dvcs_clone).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

PyObject* dvcs_init(PyObject* module, PyObject* args, PyObject* kwds);
PyObject* dvcs_clone(PyObject* module, PyObject* args, PyObject* kwds);
