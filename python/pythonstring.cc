/*
 * Converts between Python text objects and C texts. One direction lends a pointer into the object,
 * the other builds a new object with the decoder that the encoding name selects.
 */
#include "python/pythonstring.h"

#include <cstring>

const char* GetPythonString(PyObject* object)
{
    const char* text;
    Py_ssize_t length;
    if (PyUnicode_Check(object)) {
        text = PyUnicode_AsUTF8AndSize(object, &length);
        if (!text)
            return nullptr;
    } else if (PyBytes_Check(object)) {
        text = PyBytes_AS_STRING(object);
        length = PyBytes_GET_SIZE(object);
    } else {
        PyErr_Format(
            PyExc_TypeError, "expected str or bytes, not %.200s", Py_TYPE(object)->tp_name);
        return nullptr;
    }
    // A path cut short at a NUL would widen what a command acts on.
    if (memchr(text, '\0', static_cast<size_t>(length))) {
        PyErr_SetString(PyExc_ValueError,
            PyUnicode_Check(object) ? "embedded null character" : "embedded null byte");
        return nullptr;
    }
    // The pointer leads into the object's own buffer, so it is good only while the caller keeps
    // the object alive.
    return text;
}

PyObject* CreatePythonStringAndSize(const char* text, Py_ssize_t length, const char* encoding)
{
    if (!text)
        Py_RETURN_NONE;
    if (!encoding || !*encoding)
        return PyUnicode_DecodeUTF8(text, length, "replace");
    if (!strcmp(encoding, "raw"))
        return PyBytes_FromStringAndSize(text, length);
    return PyUnicode_Decode(text, length, encoding, "strict");
}

PyObject* CreatePythonString(const char* text, const char* encoding)
{
    // strlen must not be given null; the 0 passed instead is never used, because a null text
    // returns None first.
    return CreatePythonStringAndSize(
        text, text ? static_cast<Py_ssize_t>(strlen(text)) : 0, encoding);
}
