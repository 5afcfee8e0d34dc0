// The break callable of an adapter, polled while the transport waits.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>

#include "support/keepalive.h"

class PythonKeepAlive : public KeepAlive {
public:
    PythonKeepAlive();
    ~PythonKeepAlive() override;
    PythonKeepAlive(const PythonKeepAlive&) = delete;
    PythonKeepAlive& operator=(const PythonKeepAlive&) = delete;

    // True at once, without the interpreter lock, when no callable is set.
    int IsAlive() override;

    // The callable or None; called with the interpreter lock held.
    void Set(PyObject* callable);
    bool IsSet() const { return isSet.load(std::memory_order_acquire); }

    // Hands over the first exception the callable raised (all null when
    // there was none); called with the lock held.
    void TakeException(PyObject** type, PyObject** value, PyObject** tb);
    void ClearException();

private:
    PyObject* py_callable;
    // Read by the transport's poll without the interpreter lock.
    std::atomic<bool> isSet;
    PyObject* excType = nullptr;
    PyObject* excValue = nullptr;
    PyObject* excTb = nullptr;
};
