// Z9API.Z9MergeData: made only by the resolve callback, never from Python.
#include "python/z9apimodule.h"

PyTypeObject Z9MergeDataType = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0).tp_name = "Z9API.Z9MergeData",
    .tp_basicsize = sizeof(PyObject),
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = "Z9MergeData - contains merge information for resolve",
};
