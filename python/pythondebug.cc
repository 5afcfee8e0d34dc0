/*
 * Sends lines that pass the level test to standard error while the logger is None, and otherwise
 * through CallLogger to the logger's method of the given name.
 */
#include "python/pythondebug.h"

#include <cstdio>

#include "support/z9debug.h"

PythonDebug::PythonDebug() : debugLevel(0), logger(Py_NewRef(Py_None)) { }

PythonDebug::~PythonDebug() { Py_XDECREF(logger); }

void PythonDebug::setDebug(int level)
{
    debugLevel = level;
    // Only level 9 and above raises the rpc setting: 8 gives "rpc=0", 9 gives "rpc=5", and
    // lowering the level resets it.
    Z9Debug::SetLevel(level >= 9 ? "rpc=5" : "rpc=0");
}

void PythonDebug::setLogger(PyObject* object) { Py_XSETREF(logger, Py_NewRef(object)); }

PyObject* PythonDebug::getLogger() { return Py_NewRef(logger); }

void PythonDebug::debug(int minimum, const char* text)
{
    if (debugLevel < minimum)
        return;
    if (logger == Py_None)
        printDebug(text);
    else
        CallLogger("debug", text);
}

void PythonDebug::Log(const char* method, const char* text)
{
    if (debugLevel < 1)
        return;
    if (logger == Py_None)
        printDebug(text);
    else
        CallLogger(method, text);
}

void PythonDebug::printDebug(const char* text)
{
    fprintf(stderr, "%s\n", text);
    fflush(stderr);
}

void PythonDebug::printDebug(int minimum, const char* text)
{
    if (debugLevel >= minimum)
        printDebug(text);
}

// Callers may hold the interpreter lock or not (engine callbacks on worker
// threads); a logger that raises never disturbs the command.
void PythonDebug::CallLogger(const char* method, const char* text)
{
    PyGILState_STATE state = PyGILState_Ensure();
    PyObject *type, *value, *tb;
    // An exception may already be set when a line is logged. It is put aside for the call and
    // restored afterwards; the logger's own exception is reported and cleared by
    // PyErr_WriteUnraisable.
    PyErr_Fetch(&type, &value, &tb);
    PyObject* result = PyObject_CallMethod(logger, method, "s", text);
    if (result)
        Py_DECREF(result);
    else
        PyErr_WriteUnraisable(logger);
    PyErr_Restore(type, value, tb);
    PyGILState_Release(state);
}
