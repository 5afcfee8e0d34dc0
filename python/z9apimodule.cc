/*
 * Starts the extension module: it readies the types, publishes them as module attributes and then
 * fetches the exception and handler classes from the package Z9. That import can run the same
 * start-up again from inside, so the steps must bear being repeated. The order matters, since the
 * module's own error class has to exist before the lookups that raise it.
 */
#include "python/z9apimodule.h"

#include "python/pythondvcs.h"
#include "python/pythonstring.h"
#include "support/ident.h"
#include "support/strbuf.h"

static const Ident ident = {
    "@(#)Z9PYTHON/LINUX68X86_64/2026.2/3176729 (2026.2/3151160 API)",
    "2026/12/11",
};

// Z9API.Error lives here only: it is not an attribute of the module.
struct Z9API_state {
    PyObject* error;
};

static Z9API_state* GetState(PyObject* module)
{
    return static_cast<Z9API_state*>(PyModule_GetState(module));
}

static PyObject* identify(PyObject*, PyObject*)
{
    StrBuf message;
    ident.GetMessage(&message, 0);
    return CreatePythonStringAndSize(message.Text(), message.Length(), "");
}

static PyMethodDef Z9API_methods[] = {
    { "identify", identify, METH_NOARGS, "Identify module version" },
    // Personal servers.
    { "dvcs_init", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(dvcs_init)),
        METH_VARARGS | METH_KEYWORDS, "Create a personal server" },
    { "dvcs_clone", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(dvcs_clone)),
        METH_VARARGS | METH_KEYWORDS, "Clone into a personal server" },
    { nullptr, nullptr, 0, nullptr },
};

static int Z9API_traverse(PyObject* module, visitproc visit, void* arg)
{
    // The state is zeroed when the module is created, and Py_VISIT skips a null, so a collection
    // before the error class exists does no harm.
    Py_VISIT(GetState(module)->error);
    return 0;
}

static int Z9API_clear(PyObject* module)
{
    Py_CLEAR(GetState(module)->error);
    return 0;
}

static PyModuleDef Z9API_module = {
    PyModuleDef_HEAD_INIT,
    "Z9API",
    "Z9 Python Adapter Module",
    sizeof(Z9API_state),
    Z9API_methods,
    nullptr,
    Z9API_traverse,
    Z9API_clear,
    nullptr,
};

// Z9 imports this module while this module imports Z9: the nested start-up
// finds the package half made, with these classes already defined.
static bool TakeFromPackage(PyObject* module, PyObject* package, const char* name, PyObject** ref)
{
    // The lookup gives a borrowed reference and sets no exception for a missing name, hence the
    // explicit error.
    PyObject* item = PyDict_GetItemString(PyModule_GetDict(package), name);
    if (!item) {
        PyErr_Format(GetState(module)->error, "Could not find Z9.%s.", name);
        return false;
    }
    // If the nested start-up has already filled the slot, the outer one leaves it alone, so just
    // one reference is taken.
    if (!*ref)
        *ref = Py_NewRef(item);
    return true;
}

PyMODINIT_FUNC PyInit_Z9API(void)
{
    PyTypeObject* types[] = { &Z9AdapterType, &Z9MapType, &Z9MergeDataType, &Z9ActionMergeDataType,
        &Z9MessageType };
    // PyType_Ready fills in the inherited slots, and returns at once for a type that the outer
    // start-up has already readied.
    for (PyTypeObject* type : types)
        if (PyType_Ready(type) < 0)
            return nullptr;

    PyObject* module = PyModule_Create2(&Z9API_module, 1013);
    if (!module)
        return nullptr;

    struct {
        const char* name;
        PyTypeObject* type;
    } attributes[] = {
        { "Z9Adapter", &Z9AdapterType },
        { "Z9MergeData", &Z9MergeDataType },
        { "Z9ActionMergeData", &Z9ActionMergeDataType },
        { "Z9Map", &Z9MapType },
        { "Z9Message", &Z9MessageType },
    };
    for (auto& a : attributes) {
        // PyModule_AddObject takes over a reference only on success, so the one added here must be
        // dropped by hand on failure.
        Py_INCREF(a.type);
        if (PyModule_AddObject(module, a.name, reinterpret_cast<PyObject*>(a.type)) < 0) {
            Py_DECREF(a.type);
            Py_DECREF(module);
            return nullptr;
        }
    }

    Z9API_state* state = GetState(module);
    state->error = PyErr_NewException("Z9API.Error", nullptr, nullptr);
    if (!state->error) {
        Py_DECREF(module);
        return nullptr;
    }

    PyObject* package = PyImport_ImportModule("Z9");
    if (!package) {
        Py_DECREF(module);
        return nullptr;
    }
    // The chain stops at the first missing class, so its error is not overwritten by a later
    // lookup.
    bool found = TakeFromPackage(module, package, "Z9Exception", &Z9Error) &&
        TakeFromPackage(module, package, "OutputHandler", &Z9OutputHandler) &&
        TakeFromPackage(module, package, "Progress", &Z9Progress);
    Py_DECREF(package);
    if (!found) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
