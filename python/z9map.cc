// Z9API.Z9Map: view mappings for Python, each object owning a Z9MapMaker.
// The companion package's Map derives from it and is what join returns.
#include "python/pythonstring.h"
#include "python/z9apimodule.h"
#include "python/z9mapmaker.h"

#include <climits>
#include <memory>
#include <new>

#include "support/strbuf.h"

using z9py::Z9MapMaker;

namespace {

// The object owns map, and every instance gets one in Z9Map_new or Wrap before Python sees it, so
// the methods do not test for null.
struct Z9Map {
    PyObject_HEAD Z9MapMaker* map;
};

Z9MapMaker* Maker(PyObject* self) { return reinterpret_cast<Z9Map*>(self)->map; }

// A str argument as the library's text; false after raising. A NUL inside,
// or a length past what the library's texts hold, would cut a line or a
// path short.
bool TextOf(PyObject* s, StrRef* out)
{
    const char* text = GetPythonString(s);
    Py_ssize_t length;
    if (!text || !PyUnicode_AsUTF8AndSize(s, &length))
        return false;
    // The length counts UTF-8 bytes, not characters. Up to INT_MAX the cast to unsigned below
    // keeps the value exact.
    if (length > INT_MAX) {
        PyErr_SetString(PyExc_OverflowError, "text too long for a map");
        return false;
    }
    // out only refers to the text and does not own it, so it must not outlive the string object,
    // which the caller's argument tuple keeps alive.
    out->Set(text, static_cast<unsigned>(length));
    return true;
}

// The library reports memory it cannot get by throwing; no exception may
// cross into the interpreter.
template <typename F> PyObject* Guard(F f)
{
    // What f returns goes to the interpreter unchanged: a new reference, or null with an exception
    // set. A return inside the lambda, Py_RETURN_NONE included, leaves only the lambda.
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

// An instance of type, allocated without running its constructor or
// initialiser, owning maker (deleted when the allocation fails).
PyObject* Wrap(PyTypeObject* type, Z9MapMaker* maker)
{
    PyObject* self = type->tp_alloc(type, 0);
    if (!self) {
        delete maker;
        return nullptr;
    }
    reinterpret_cast<Z9Map*>(self)->map = maker;
    return self;
}

PyObject* Z9Map_new(PyTypeObject* type, PyObject*, PyObject*)
{
    return Guard([type] { return Wrap(type, new Z9MapMaker); });
}

// Accepts and ignores any arguments. The maker is already made in Z9Map_new, so a subclass whose
// __init__ does not call this one still has a usable map.
int Z9Map_init(PyObject*, PyObject*, PyObject*) { return 0; }

void Z9Map_dealloc(PyObject* self)
{
    delete Maker(self);
    reinterpret_cast<Z9Map*>(self)->map = nullptr;
    Py_TYPE(self)->tp_free(self);
}

PyObject* Z9Map_repr(PyObject* self)
{
    return Guard([self] { return Maker(self)->Inspect(); });
}

PyObject* Z9Map_insert(PyObject* self, PyObject* args)
{
    PyObject *left, *right = nullptr;
    if (!PyArg_ParseTuple(args, "U|U", &left, &right))
        return nullptr;
    StrRef l, r;
    // Both texts are checked before anything is inserted, so a bad right side leaves the map
    // unchanged. With one argument, right stays null and the maker gets the whole line to take
    // apart.
    if (!TextOf(left, &l) || (right && !TextOf(right, &r)))
        return nullptr;
    return Guard([&] {
        if (right)
            Maker(self)->Insert(l, r);
        else
            Maker(self)->Insert(l);
        Py_RETURN_NONE;
    });
}

PyObject* Z9Map_clear(PyObject* self, PyObject*)
{
    Maker(self)->Clear();
    Py_RETURN_NONE;
}

// translate and translate_array: a path and an optional direction.
PyObject* TranslateBy(
    PyObject* self, PyObject* args, PyObject* (Z9MapMaker::*translate)(const StrPtr&, int))
{
    PyObject* p;
    // The direction is 1 unless given. The b code stores an unsigned char and raises OverflowError
    // for anything outside 0 to 255, such as -1 or 256.
    unsigned char direction = 1;
    StrRef path;
    if (!PyArg_ParseTuple(args, "U|b", &p, &direction) || !TextOf(p, &path))
        return nullptr;
    return Guard([&] { return (Maker(self)->*translate)(path, direction); });
}

PyObject* Z9Map_translate(PyObject* self, PyObject* args)
{
    return TranslateBy(self, args, &Z9MapMaker::Translate);
}

PyObject* Z9Map_translate_array(PyObject* self, PyObject* args)
{
    return TranslateBy(self, args, &Z9MapMaker::TranslateArray);
}

PyObject* Z9Map_count(PyObject* self, PyObject*)
{
    return Guard([self] { return PyLong_FromLong(Maker(self)->Count()); });
}

// A copy of the same Python type, reversed; this map stays as it is.
PyObject* Z9Map_reverse(PyObject* self, PyObject*)
{
    return Guard([self] {
        // The unique_ptr frees the copy if Reverse throws. It lets go only in the call to Wrap,
        // which deletes the maker itself when its allocation fails, so the copy has one owner
        // throughout.
        std::unique_ptr<Z9MapMaker> copy(new Z9MapMaker(*Maker(self)));
        copy->Reverse();
        return Wrap(Py_TYPE(self), copy.release());
    });
}

PyObject* Z9Map_lhs(PyObject* self, PyObject*)
{
    return Guard([self] { return Maker(self)->Lhs(); });
}

PyObject* Z9Map_rhs(PyObject* self, PyObject*)
{
    return Guard([self] { return Maker(self)->Rhs(); });
}

PyObject* Z9Map_as_array(PyObject* self, PyObject*)
{
    return Guard([self] { return Maker(self)->ToA(); });
}

// The joined map comes back as an object of the package's Map class.
PyObject* Z9Map_join(PyObject*, PyObject* args)
{
    PyObject *left, *right;
    // Registered with METH_CLASS, so the first parameter is the class and goes unused; both maps
    // come from the arguments. O! also accepts instances of subclasses, which share the Z9Map
    // layout.
    if (!PyArg_ParseTuple(args, "O!O!", &Z9MapType, &left, &Z9MapType, &right))
        return nullptr;
    PyObject* package = PyImport_ImportModule("Z9");
    if (!package)
        return nullptr;
    PyObject* mapClass = PyDict_GetItemString(PyModule_GetDict(package), "Map");
    // The dictionary lends its reference, so the class needs one of its own before the package is
    // released.
    Py_XINCREF(mapClass);
    Py_DECREF(package);
    if (!mapClass) {
        PyErr_SetString(PyExc_AttributeError, "Could not find class Z9.Map");
        return nullptr;
    }
    PyObject* result = PyObject_CallNoArgs(mapClass);
    Py_DECREF(mapClass);
    if (!result)
        return nullptr;
    // The class is looked up by name at run time and could return anything; the cast to Z9Map
    // below is valid only for this type or one derived from it.
    if (!PyObject_TypeCheck(result, &Z9MapType)) {
        Py_DECREF(result);
        PyErr_SetString(PyExc_TypeError, "Z9.Map() did not return a Z9.Map object");
        return nullptr;
    }
    PyObject* joined = Guard([&] {
        // The join is built before the old maker is deleted. If it throws, result still owns the
        // empty maker from its constructor, and dropping result frees that normally.
        Z9MapMaker* maker = Z9MapMaker::Join(Maker(left), Maker(right));
        delete Maker(result);
        reinterpret_cast<Z9Map*>(result)->map = maker;
        return result;
    });
    // On success joined and result are the same reference, which passes to the caller; on failure
    // it is still held here.
    if (!joined)
        Py_DECREF(result);
    return joined;
}

PyObject* Z9Map_set_case_sensitivity(PyObject* self, PyObject* args)
{
    PyObject* flag;
    // Only a real bool is accepted, so 1 or 0 raises TypeError. True and False are single objects,
    // which makes the pointer comparison below sufficient.
    if (!PyArg_ParseTuple(args, "O!", &PyBool_Type, &flag))
        return nullptr;
    return Guard([&] {
        Maker(self)->SetCaseSensitivity(flag == Py_True);
        Py_RETURN_NONE;
    });
}

PyMethodDef Z9Map_methods[] = {
    { "insert", Z9Map_insert, METH_VARARGS,
        "Insert left hand, right hand, and the maptype ('', '+', '-')" },
    { "clear", Z9Map_clear, METH_NOARGS, "Clears out the map." },
    { "translate", Z9Map_translate, METH_VARARGS,
        "Translates the passed arguments using the map and returns a string" },
    { "translate_array", Z9Map_translate_array, METH_VARARGS,
        "Translates the passed arguments using the map and returns an array" },
    { "count", Z9Map_count, METH_NOARGS, "Returns number of entries in the maps" },
    { "reverse", Z9Map_reverse, METH_NOARGS, "Swap the left and right sides of the map" },
    { "lhs", Z9Map_lhs, METH_NOARGS, "Returns a list containing the LHS" },
    { "rhs", Z9Map_rhs, METH_NOARGS, "Returns a list containing the RHS" },
    { "as_array", Z9Map_as_array, METH_NOARGS, "Returns the map contents as a list" },
    { "join", Z9Map_join, METH_VARARGS | METH_CLASS,
        "Joins two maps together and returns a third" },
    { "set_case_sensitivity", Z9Map_set_case_sensitivity, METH_VARARGS,
        "Sets whether the map is case sensitive (True) or case insensitive (False)" },
    { nullptr, nullptr, 0, nullptr },
};

} // namespace

// The type sets no attribute slots, so unlike Z9Adapter it uses Python's ordinary attribute
// handling. The base type flag is needed for the package's Map to derive from it.
PyTypeObject Z9MapType = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0).tp_name = "Z9API.Z9Map",
    .tp_basicsize = sizeof(Z9Map),
    .tp_dealloc = Z9Map_dealloc,
    .tp_repr = Z9Map_repr,
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
    .tp_doc = "Z9Map - client mapping interface",
    .tp_methods = Z9Map_methods,
    .tp_init = Z9Map_init,
    .tp_new = Z9Map_new,
};
