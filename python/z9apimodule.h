// The extension module Z9API: its types and the classes it takes from the
// companion package Z9 at start-up.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

// Set once by PyInit_Z9API, one reference each for the life of the process.
extern PyObject* Z9Error;         // Z9.Z9Exception
extern PyObject* Z9OutputHandler; // Z9.OutputHandler
extern PyObject* Z9Progress;      // Z9.Progress

extern PyTypeObject Z9AdapterType;
extern PyTypeObject Z9MapType;
extern PyTypeObject Z9MergeDataType;
extern PyTypeObject Z9ActionMergeDataType;
extern PyTypeObject Z9MessageType;

PyMODINIT_FUNC PyInit_Z9API(void);
