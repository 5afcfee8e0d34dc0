/*
 * Asks a Python callable whether a waiting command should go on, and turns the answer into 1 or 0.
 * An exception from the callable means stop; the first one is kept until TakeException hands its
 * references over or ClearException drops them.
 */
#include "python/pythonkeepalive.h"

PythonKeepAlive::PythonKeepAlive() : py_callable(Py_NewRef(Py_None)), isSet(false) { }

PythonKeepAlive::~PythonKeepAlive()
{
    Py_XDECREF(py_callable);
    ClearException();
}

void PythonKeepAlive::Set(PyObject* callable)
{
    Py_XSETREF(py_callable, Py_NewRef(callable));
    isSet.store(callable != Py_None, std::memory_order_release);
}

int PythonKeepAlive::IsAlive()
{
    if (!IsSet())
        return 1;
    PyGILState_STATE state = PyGILState_Ensure();
    // The callable may be replaced while the lock was given up; a None
    // installed since then means "go on".
    int alive = 1;
    if (py_callable != Py_None) {
        PyObject *savedType, *savedValue, *savedTb;
        // An exception already pending in this thread is set aside, so that PyErr_Occurred below
        // sees only what the callable left.
        PyErr_Fetch(&savedType, &savedValue, &savedTb);
        PyObject* answer = PyObject_CallNoArgs(py_callable);
        // Only an int, bool included, can say stop by being zero; None or another object means go
        // on.
        if (answer && PyLong_Check(answer)) {
            int truth = PyObject_IsTrue(answer);
            alive = truth > 0;
        } else if (!answer) {
            alive = 0;
        }
        Py_XDECREF(answer);
        if (PyErr_Occurred()) {
            alive = 0;
            if (excType)
                PyErr_Clear();
            else
                PyErr_Fetch(&excType, &excValue, &excTb);
        }
        PyErr_Restore(savedType, savedValue, savedTb);
    }
    PyGILState_Release(state);
    return alive;
}

void PythonKeepAlive::TakeException(PyObject** type, PyObject** value, PyObject** tb)
{
    *type = excType;
    *value = excValue;
    *tb = excTb;
    excType = excValue = excTb = nullptr;
}

void PythonKeepAlive::ClearException()
{
    Py_CLEAR(excType);
    Py_CLEAR(excValue);
    Py_CLEAR(excTb);
}
