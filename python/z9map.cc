// Z9API.Z9Map: the base of the companion package's map class. Its map
// object, methods and constructor belong to the map layer; until that is
// there the type can be subclassed but not instantiated.
#include "python/z9apimodule.h"

PyTypeObject Z9MapType = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0).tp_name = "Z9API.Z9Map",
    .tp_basicsize = sizeof(PyObject),
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
    .tp_doc = "Z9Map - client mapping interface",
};
