// The debug channel of the Python layer: a level, and an optional Python
// logger that receives the lines instead of standard error.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

class PythonDebug {
public:
    PythonDebug();
    ~PythonDebug();
    PythonDebug(const PythonDebug&) = delete;
    PythonDebug& operator=(const PythonDebug&) = delete;

    void setDebug(int level);
    int getDebug() const { return debugLevel; }

    // Keeps a reference of its own; getLogger answers a new reference.
    void setLogger(PyObject* logger);
    PyObject* getLogger();

    void debug(int minimum, const char* text);
    void info(const char* text) { Log("info", text); }
    void warning(const char* text) { Log("warning", text); }
    void error(const char* text) { Log("error", text); }
    void critical(const char* text) { Log("critical", text); }

    static void printDebug(const char* text);
    void printDebug(int minimum, const char* text);

private:
    void Log(const char* method, const char* text);
    void CallLogger(const char* method, const char* text);

    int debugLevel;
    PyObject* logger;
};
