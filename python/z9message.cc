// Z9API.Z9Message: a message of a command. One made from Python holds no
// message: its attributes are None and its text is empty.
#include "python/pythonstring.h"
#include "python/z9apimodule.h"

#include <cstring>

static PyObject* Z9Message_new(PyTypeObject* type, PyObject*, PyObject*)
{
    return type->tp_alloc(type, 0);
}

static int Z9Message_init(PyObject*, PyObject*, PyObject*) { return 0; }

static PyObject* Z9Message_getattro(PyObject* self, PyObject* nameObject)
{
    const char* name = GetPythonString(nameObject);
    if (!name)
        return nullptr;
    const char* names[] = { "severity", "generic", "msgid", "dict" };
    for (const char* n : names)
        if (!strcmp(name, n))
            Py_RETURN_NONE;
    return PyObject_GenericGetAttr(self, nameObject);
}

static PyObject* Z9Message_str(PyObject*) { return PyUnicode_FromString(""); }

static PyObject* Z9Message_repr(PyObject*) { return PyUnicode_FromString("Z9Message()"); }

PyTypeObject Z9MessageType = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0).tp_name = "Z9API.Z9Message",
    .tp_basicsize = sizeof(PyObject),
    .tp_repr = Z9Message_repr,
    .tp_str = Z9Message_str,
    .tp_getattro = Z9Message_getattro,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = "Z9Message - errors and warnings",
    .tp_init = Z9Message_init,
    .tp_new = Z9Message_new,
};
