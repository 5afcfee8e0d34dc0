// Z9API.Z9ActionMergeData: made only by the action-resolve callback.
#include "python/z9apimodule.h"

PyTypeObject Z9ActionMergeDataType = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0).tp_name = "Z9API.Z9ActionMergeData",
    .tp_basicsize = sizeof(PyObject),
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = "Z9ActionMergeData - contains action merge information for resolve",
};
