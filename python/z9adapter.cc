/*
 * Exposes a PythonClientAPI to Python as a type that can be subclassed. The new slot creates the
 * client object and the dealloc slot deletes it, so the methods in between use clientAPI without a
 * check. Constructor keywords and attribute writes share the same setters, found by name, while
 * attribute reads try the getters before the ordinary Python lookup. The methods mainly unpack
 * arguments and pass them to the client object. Tunables are different: they go through Z9Tunable
 * and z9debug and do not touch the instance.
 */
#include "python/z9adapter.h"

#include <structmember.h>

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "python/pythonclientapi.h"
#include "python/pythonstring.h"
#include "python/z9apimodule.h"
#include "support/strbuf.h"
#include "support/strops.h"
#include "support/z9debug.h"

// tp_alloc returns zeroed memory, so clientAPI is null until it is assigned. That lets both
// failure paths simply drop the reference: dealloc then deletes either a null pointer or a
// complete client object. The arguments are ignored here; keywords are handled by Z9Adapter_init.
static PyObject* Z9Adapter_new(PyTypeObject* type, PyObject*, PyObject*)
{
    Z9Adapter* self = reinterpret_cast<Z9Adapter*>(type->tp_alloc(type, 0));
    if (!self)
        return nullptr;
    self->clientAPI = new (std::nothrow) PythonClientAPI;
    if (!self->clientAPI) {
        Py_DECREF(self);
        return PyErr_NoMemory();
    }
    // Returning nullptr from a new slot requires a pending exception, so this relies on
    // ApplyStartupCharset to set one when it returns false.
    if (!self->clientAPI->ApplyStartupCharset()) {
        Py_DECREF(self);
        return nullptr;
    }
    return reinterpret_cast<PyObject*>(self);
}

// Also runs for objects that Z9Adapter_new gave up on. The memory is released through the tp_free
// of the actual type, which may be a Python subclass.
static void Z9Adapter_dealloc(Z9Adapter* self)
{
    delete self->clientAPI;
    self->clientAPI = nullptr;
    Py_TYPE(self)->tp_free(reinterpret_cast<PyObject*>(self));
}

// An int value for the integer setter of that name; kind ("keyword" or
// "attribute") names the way it came in the error texts.
static int SetIntSetting(PythonClientAPI* api, const char* name, PyObject* value, const char* kind)
{
    PythonClientAPI::intsetter setter = PythonClientAPI::GetIntSetter(name);
    if (!setter) {
        PyErr_Format(PyExc_AttributeError, "No integer %s with name %s", kind, name);
        return -1;
    }
    long v = PyLong_AsLong(value);
    // -1 is both a legal value and the failure mark of PyLong_AsLong, so only a pending exception
    // tells them apart.
    if (v == -1 && PyErr_Occurred())
        return -1;
    // A long is wider than an int on 64-bit Linux. 2147483647 passes, while 2147483648 fits the
    // long but would be changed by the cast below, so it raises OverflowError.
    if (v < INT_MIN || v > INT_MAX) {
        PyErr_Format(PyExc_OverflowError, "Value out of range for %s : %s", kind, name);
        return -1;
    }
    // The setter's nonzero result means failure and becomes the -1 that Python expects from init
    // and setattr slots.
    return (api->*setter)(static_cast<int>(v)) ? -1 : 0;
}

// Text counterpart of SetIntSetting with the same return convention. Callers make sure text is not
// null; a None attribute arrives as an empty string.
static int SetStrSetting(PythonClientAPI* api, const char* name, const char* text, const char* kind)
{
    PythonClientAPI::strsetter setter = PythonClientAPI::GetStrSetter(name);
    if (!setter) {
        PyErr_Format(PyExc_AttributeError, "No string %s with name %s", kind, name);
        return -1;
    }
    return (api->*setter)(text) ? -1 : 0;
}

// One keyword: an int goes to the integer setter, a str to the text
// setter; any other value is skipped.
static int ApplyKeyword(PythonClientAPI* api, PyObject* key, PyObject* value)
{
    // The type is tested first so that GetPythonString sees only str or bytes; any other key
    // leaves name null and ends in the TypeError below.
    const char* name =
        (PyUnicode_Check(key) || PyBytes_Check(key)) ? GetPythonString(key) : nullptr;
    if (!name) {
        // An exception that is already pending is more exact than this general one, so it is kept.
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_TypeError, "Keyword name must be a string");
        return -1;
    }
    // Python's bool is a subclass of int, so True and False also go to the integer setter, as 1
    // and 0.
    if (PyLong_Check(value))
        return SetIntSetting(api, name, value, "keyword");
    if (PyUnicode_Check(value)) {
        const char* text = GetPythonString(value);
        return text ? SetStrSetting(api, name, text, "keyword") : -1;
    }
    // Skipping counts as success. A keyword given as None therefore leaves its setting alone,
    // whereas assigning None to the attribute hands the setter an empty string.
    return 0;
}

// Positional arguments are ignored, and kwds is null when the call has no keywords. The keywords
// are applied one at a time, and the first failure ends the loop with the earlier ones still in
// effect.
static int Z9Adapter_init(Z9Adapter* self, PyObject*, PyObject* kwds)
{
    if (!kwds)
        return 0;
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(kwds, &pos, &key, &value))
        if (ApplyKeyword(self->clientAPI, key, value) < 0)
            return -1;
    return 0;
}

static PyObject* Z9Adapter_repr(PyObject*) { return PyUnicode_FromString("Z9Adapter"); }

// The getters are asked in the order integer, string, object, and the first match wins. Only a
// name unknown to all three reaches the generic lookup, which finds the methods and whatever a
// subclass defines; a getter therefore hides a method or class attribute of the same name.
static PyObject* Z9Adapter_getattro(Z9Adapter* self, PyObject* nameObject)
{
    const char* name = GetPythonString(nameObject);
    if (!name)
        return nullptr;
    PythonClientAPI* api = self->clientAPI;
    if (PythonClientAPI::intgetter get = PythonClientAPI::GetIntGetter(name))
        return PyLong_FromLong((api->*get)());
    if (PythonClientAPI::strgetter get = PythonClientAPI::GetStrGetter(name))
        return CreatePythonString((api->*get)(), "");
    if (PythonClientAPI::objgetter get = PythonClientAPI::GetObjGetter(name))
        return (api->*get)();
    return PyObject_GenericGetAttr(reinterpret_cast<PyObject*>(self), nameObject);
}

// Raises the AttributeError for a value whose type no setter takes. The value is shown only if the
// name is not a secret one and str() of the value can be read as UTF-8; otherwise the message
// carries the name alone. Returns -1 in either case so that the caller can pass it on.
static int RefuseValue(const char* name, PyObject* value)
{
    // The value of a secret (password, token and the like) is never shown.
    PyObject* shown = StrOps::IsSecretName(StrRef(name)) ? nullptr : PyObject_Str(value);
    const char* text = shown ? PyUnicode_AsUTF8(shown) : nullptr;
    // str() or the UTF-8 conversion may have raised; that error is dropped so that the
    // AttributeError is the one reported.
    PyErr_Clear();
    if (text)
        PyErr_Format(PyExc_AttributeError, "Cannot set attribute : %s with value %s", name, text);
    else
        PyErr_Format(PyExc_AttributeError, "Cannot set attribute : %s", name);
    // text points into shown, so the reference can go only after the message has been formatted.
    Py_XDECREF(shown);
    return -1;
}

// Object setters come first because they take a value of any type; after them the type of the
// value picks the integer or string setter. There is no fallback to the generic setattr, so a name
// without a setter raises, even on an instance of a subclass.
static int Z9Adapter_setattro(Z9Adapter* self, PyObject* nameObject, PyObject* value)
{
    const char* name = (PyUnicode_Check(nameObject) || PyBytes_Check(nameObject))
        ? GetPythonString(nameObject)
        : nullptr;
    if (!name) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_TypeError, "Attribute name must be a string");
        return -1;
    }
    // Python calls this slot with a null value for a del statement, so this test must come before
    // value is used.
    if (!value) {
        PyErr_Format(PyExc_AttributeError, "Cannot delete attribute : %s", name);
        return -1;
    }
    PythonClientAPI* api = self->clientAPI;
    if (PythonClientAPI::objsetter setter = PythonClientAPI::GetObjSetter(name))
        return (api->*setter)(value) ? -1 : 0;
    if (PyLong_Check(value))
        return SetIntSetting(api, name, value, "attribute");
    // None stands for an empty text and reaches the string setter only; for a name that has just
    // an integer setter it raises AttributeError.
    if (value == Py_None)
        return SetStrSetting(api, name, "", "attribute");
    if (PyUnicode_Check(value)) {
        const char* text = GetPythonString(value);
        return text ? SetStrSetting(api, name, text, "attribute") : -1;
    }
    return RefuseValue(name, value);
}

// Registered with METH_O, so the second parameter is the argument itself and not a tuple.
static PyObject* Z9Adapter_env(Z9Adapter* self, PyObject* nameObject)
{
    const char* name = GetPythonString(nameObject);
    if (!name)
        return nullptr;
    return self->clientAPI->GetEnv(name);
}

static PyObject* Z9Adapter_set_var(Z9Adapter* self, PyObject* args)
{
    const char *name, *value;
    if (!PyArg_ParseTuple(args, "ss", &name, &value))
        return nullptr;
    self->clientAPI->SetVar(name, value);
    Py_RETURN_NONE;
}

// One argument reads the protocol value and two arguments set it. value stays null only if it was
// omitted, so an empty string still counts as setting.
static PyObject* Z9Adapter_protocol(Z9Adapter* self, PyObject* args)
{
    const char *name, *value = nullptr;
    if (!PyArg_ParseTuple(args, "s|s", &name, &value))
        return nullptr;
    if (!value)
        return self->clientAPI->GetProtocol(name);
    self->clientAPI->SetProtocol(name, value);
    Py_RETURN_NONE;
}

// The value a tunable has now; for a debug level, the calling thread's own
// level when it is set and higher. String tunables have no number here.
static int TunableValue(int index)
{
    // The indexes form one range: those below DT_LAST are debug levels, those from there up to
    // Z9TUNE_LAST are numeric tunables, and the rest yield 0.
    if (index < DT_LAST)
        return z9debug.Level(index);
    if (index < Z9TUNE_LAST)
        return Z9Tunable::Get(index);
    return 0;
}

// A negative result means the TypeError is already set, so callers only return nullptr.
static int TunableIndex(const char* name)
{
    int index = Z9Tunable::GetIndex(name);
    if (index < 0)
        PyErr_Format(PyExc_TypeError, "Unknown tunable '%s'", name);
    return index;
}

static PyObject* Z9Adapter_set_tunable(Z9Adapter*, PyObject* args)
{
    const char *name, *value;
    if (!PyArg_ParseTuple(args, "ss", &name, &value))
        return nullptr;
    int index = TunableIndex(name);
    if (index < 0)
        return nullptr;
    // The old value must be read before Set runs, because it is what the method returns. For a
    // string tunable that is 0, whatever its text was.
    int old = TunableValue(index);
    StrBuf item;
    // Set takes name and value joined in one text: the arguments "a" and "3" become "a=3".
    item << name << "=" << value;
    Z9Tunable::Set(item.Text());
    return PyLong_FromLong(old);
}

static PyObject* Z9Adapter_get_tunable(Z9Adapter*, PyObject* args)
{
    const char* name;
    if (!PyArg_ParseTuple(args, "s", &name))
        return nullptr;
    int index = TunableIndex(name);
    if (index < 0)
        return nullptr;
    return PyLong_FromLong(TunableValue(index));
}

// --- Forms ---

static PyObject* Z9Adapter_format_spec(Z9Adapter* self, PyObject* args)
{
    const char* type;
    PyObject* dict;
    // The O! code makes the parser itself reject anything that is not a dict or a subclass of it.
    // The dict reference is borrowed from args.
    if (!PyArg_ParseTuple(args, "sO!", &type, &PyDict_Type, &dict))
        return nullptr;
    return self->clientAPI->FormatSpec(type, dict);
}

static PyObject* Z9Adapter_parse_spec(Z9Adapter* self, PyObject* args)
{
    const char *type, *text;
    if (!PyArg_ParseTuple(args, "ss", &type, &text))
        return nullptr;
    return self->clientAPI->ParseSpec(type, text);
}

static PyObject* Z9Adapter_define_spec(Z9Adapter* self, PyObject* args)
{
    const char *type, *definition;
    if (!PyArg_ParseTuple(args, "ss", &type, &definition))
        return nullptr;
    return self->clientAPI->DefineSpec(type, definition);
}
// --- end of forms ---

static PyObject* Z9Adapter_connect(Z9Adapter* self, PyObject*)
{
    return self->clientAPI->Connect();
}

static PyObject* Z9Adapter_connected(Z9Adapter* self, PyObject*)
{
    return self->clientAPI->Connected();
}

static PyObject* Z9Adapter_disconnect(Z9Adapter* self, PyObject*)
{
    return self->clientAPI->Disconnect();
}

// Runs a command given as the first argument, with the others passed on as texts. For run("x",
// "-m", 5), count is 2 and argv becomes "-m", "5"; the str object made for the 5 is kept in made
// until the command has returned.
static PyObject* Z9Adapter_run(Z9Adapter* self, PyObject* args)
{
    // The checked PyTuple_GetItem is used here because an empty call must raise IndexError; the
    // unchecked macro further down is covered by the loop bounds.
    PyObject* first = PyTuple_GetItem(args, 0);
    if (!first)
        return nullptr;
    if (!PyUnicode_Check(first) && !PyBytes_Check(first)) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_TypeError, "Command must be a string");
        return nullptr;
    }
    const char* command = GetPythonString(first);
    if (!command) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_TypeError, "Command must be a string");
        return nullptr;
    }
    Py_ssize_t count = PyTuple_GET_SIZE(args) - 1;
    // The texts of str() objects live as long as the objects; they are
    // released after the command.
    std::vector<PyObject*> made;
    std::vector<const char*> argv;
    argv.reserve(static_cast<size_t>(count));
    PyObject* result = nullptr;
    bool ok = true;
    for (Py_ssize_t i = 1; i <= count && ok; ++i) {
        PyObject* arg = PyTuple_GET_ITEM(args, i);
        if (!PyUnicode_Check(arg) && !PyBytes_Check(arg)) {
            // From here arg is a new reference and not one borrowed from the tuple, so it has to
            // be recorded in made to be released later.
            arg = PyObject_Str(arg);
            if (!arg) {
                ok = false;
                break;
            }
            made.push_back(arg);
        }
        const char* text = GetPythonString(arg);
        if (!text)
            ok = false;
        else
            argv.push_back(text);
    }
    // After a failed conversion the command is not run, result stays null and the pending
    // exception is reported. The release loop below is reached either way.
    if (ok)
        result = self->clientAPI->Run(
            command, static_cast<int>(argv.size()), argv.empty() ? nullptr : argv.data());
    for (PyObject* o : made)
        Py_DECREF(o);
    return result;
}

// value stays null when the second argument is omitted and is passed on like that, which keeps it
// distinct from an empty string.
static PyObject* Z9Adapter_set_env(Z9Adapter* self, PyObject* args)
{
    const char *name, *value = nullptr;
    if (!PyArg_ParseTuple(args, "s|s", &name, &value))
        return nullptr;
    return self->clientAPI->SetEnv(name, value);
}

static PyObject* Z9Adapter_is_ignored(Z9Adapter* self, PyObject* args)
{
    const char* path;
    if (!PyArg_ParseTuple(args, "s", &path))
        return nullptr;
    return self->clientAPI->IsIgnored(path);
}

// The third parameter is there because the method is registered with METH_KEYWORDS. Arguments of
// either kind are accepted and ignored.
static PyObject* Z9Adapter_disable_tmp_cleanup(Z9Adapter* self, PyObject*, PyObject*)
{
    self->clientAPI->DisableTmpCleanup();
    Py_RETURN_NONE;
}

static PyObject* Z9Adapter_convert(Z9Adapter* self, PyObject* args)
{
    const char* charset;
    PyObject* text;
    if (!PyArg_ParseTuple(args, "sU", &charset, &text))
        return nullptr;
    return self->clientAPI->Convert(charset, text);
}

// Anything but a callable or None is refused before SetBreak is reached, so the current callback
// is left alone. None is passed on as the Python object, not as a null pointer.
static PyObject* Z9Adapter_setbreak(Z9Adapter* self, PyObject* callable)
{
    if (callable != Py_None && !PyCallable_Check(callable)) {
        PyErr_SetString(PyExc_TypeError, "Break callback must be callable or None");
        return nullptr;
    }
    self->clientAPI->SetBreak(callable);
    Py_RETURN_NONE;
}

// The flags decide how Python calls each function, so they must match its parameters: METH_O
// passes one object, METH_VARARGS a tuple, and METH_KEYWORDS adds a third parameter. The casts
// hide a mismatch from the compiler.
static PyMethodDef Z9Adapter_methods[] = {
    { "connect", reinterpret_cast<PyCFunction>(Z9Adapter_connect), METH_NOARGS,
        "Connects to the Tarnwick Server" },
    { "connected", reinterpret_cast<PyCFunction>(Z9Adapter_connected), METH_NOARGS,
        "Checks whether we are (still) connected" },
    { "disconnect", reinterpret_cast<PyCFunction>(Z9Adapter_disconnect), METH_NOARGS,
        "Closes the connection to the Tarnwick Server" },
    { "env", reinterpret_cast<PyCFunction>(Z9Adapter_env), METH_O,
        "Get values from the Tarnwick environment" },
    { "set_env", reinterpret_cast<PyCFunction>(Z9Adapter_set_env), METH_VARARGS,
        "Set values in the registry (if available on the platform) for the Tarnwick environment" },
    { "set_var", reinterpret_cast<PyCFunction>(Z9Adapter_set_var), METH_VARARGS,
        "Set a per-command server variable (e.g. limitMap0) on the underlying client" },
    { "run", reinterpret_cast<PyCFunction>(Z9Adapter_run), METH_VARARGS, "Runs a command" },
    // --- Forms ---
    { "format_spec", reinterpret_cast<PyCFunction>(Z9Adapter_format_spec), METH_VARARGS,
        "Converts a dictionary-based form into a string" },
    { "parse_spec", reinterpret_cast<PyCFunction>(Z9Adapter_parse_spec), METH_VARARGS,
        "Converts a string form into a dictionary" },
    { "define_spec", reinterpret_cast<PyCFunction>(Z9Adapter_define_spec), METH_VARARGS,
        "Sets the internal spec for parsing and formating" },
    // --- end of forms ---
    { "protocol", reinterpret_cast<PyCFunction>(Z9Adapter_protocol), METH_VARARGS,
        "Sets a server protocol variable to the given value or gets the protocol level" },
    { "disable_tmp_cleanup",
        reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Z9Adapter_disable_tmp_cleanup)),
        METH_VARARGS | METH_KEYWORDS,
        "Makes Z9Python thread safe by disabling cleanup of temporary resources" },
    { "is_ignored", reinterpret_cast<PyCFunction>(Z9Adapter_is_ignored), METH_VARARGS,
        "Returns True if the specified file path will be ignored by the current ignore file" },
    { "set_tunable", reinterpret_cast<PyCFunction>(Z9Adapter_set_tunable), METH_VARARGS,
        "Sets a tunable to the specified value" },
    { "get_tunable", reinterpret_cast<PyCFunction>(Z9Adapter_get_tunable), METH_VARARGS,
        "Returns the value for this tunable or 0" },
    { "setbreak", reinterpret_cast<PyCFunction>(Z9Adapter_setbreak), METH_O,
        "Set the break callback" },
    { "__convert", reinterpret_cast<PyCFunction>(Z9Adapter_convert), METH_VARARGS,
        "Converts a Unicode string into a Tarnwick-converted String" },
    { nullptr, nullptr, 0, nullptr },
};

// Holds only the end marker: clientAPI is not exposed to Python as a member.
static PyMemberDef Z9Adapter_members[] = {
    { nullptr, 0, 0, 0, nullptr },
};

// PyVarObject_HEAD_INIT ends in a comma of its own, which is why none is written before tp_name.
// Py_TPFLAGS_BASETYPE is what allows Python classes to derive from this type.
PyTypeObject Z9AdapterType = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0).tp_name = "Z9API.Z9Adapter",
    .tp_basicsize = sizeof(Z9Adapter),
    .tp_dealloc = reinterpret_cast<destructor>(Z9Adapter_dealloc),
    .tp_repr = Z9Adapter_repr,
    .tp_getattro = reinterpret_cast<getattrofunc>(Z9Adapter_getattro),
    .tp_setattro = reinterpret_cast<setattrofunc>(Z9Adapter_setattro),
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
    .tp_doc = "Z9Adapter - base class for Z9",
    .tp_methods = Z9Adapter_methods,
    .tp_members = Z9Adapter_members,
    .tp_init = reinterpret_cast<initproc>(Z9Adapter_init),
    .tp_new = Z9Adapter_new,
};
