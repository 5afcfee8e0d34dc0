/*
 * Relays progress events to a Python object through its init, setDescription, setTotal, update and
 * done methods. Each event takes the interpreter lock, then goes through Call, which stores a
 * raised exception in the PythonClientUser. While one is pending there, Call invokes nothing more
 * on the object.
 */
#include "python/pythonclientprogress.h"

#include "python/pythonclientuser.h"
#include "python/pythonlock.h"
#include "python/specmgr.h"
#include "support/strbuf.h"

PythonClientProgress::PythonClientProgress(PythonClientUser* ui, PyObject* progress, int type)
    : ui(ui), progress(nullptr)
{
    PythonLock lock;
    this->progress = Py_NewRef(progress);
    Py_XDECREF(Call("init", Py_BuildValue("(i)", type)));
}

PythonClientProgress::~PythonClientProgress()
{
    PythonLock lock;
    Py_XDECREF(progress);
}

// Consumes the reference to args on every path, so callers can pass a Py_BuildValue result
// directly; null args means building them failed. Answers a new reference, or null.
PyObject* PythonClientProgress::Call(const char* method, PyObject* args)
{
    if (ui->HasPendingException() || !args) {
        Py_XDECREF(args);
        if (PyErr_Occurred())
            ui->StorePendingException();
        return nullptr;
    }
    PyObject* function = PyObject_GetAttrString(progress, method);
    PyObject* answer = function ? PyObject_Call(function, args, nullptr) : nullptr;
    Py_XDECREF(function);
    Py_DECREF(args);
    if (!answer)
        ui->StorePendingException();
    return answer;
}

void PythonClientProgress::Description(const StrPtr* desc, int units)
{
    PythonLock lock;
    PyObject* text = ui->specMgr->CreatePyStringAndSize(desc->Text(), desc->Length());
    PyObject* args = text ? Py_BuildValue("(Oi)", text, units) : nullptr;
    Py_XDECREF(text);
    Py_XDECREF(Call("setDescription", args));
}

void PythonClientProgress::Total(long total)
{
    // The "L" format reads a long long, which is wider than long on some platforms, hence the
    // cast.
    PythonLock lock;
    Py_XDECREF(Call("setTotal", Py_BuildValue("(L)", static_cast<long long>(total))));
}

int PythonClientProgress::Update(long position)
{
    PythonLock lock;
    if (ui->HasPendingException())
        return 0;
    PyObject* answer = Call("update", Py_BuildValue("(L)", static_cast<long long>(position)));
    if (!answer)
        return ui->HasPendingException() ? 1 : 0;
    // True counts as an int, so True or 5 requests a stop; 0, False and None do not.
    if (PyLong_Check(answer)) {
        int truth = PyObject_IsTrue(answer);
        if (truth > 0)
            ui->Stop(true);
    }
    Py_DECREF(answer);
    return 0;
}

void PythonClientProgress::Done(int fail)
{
    PythonLock lock;
    Py_XDECREF(Call("done", Py_BuildValue("(i)", fail)));
}
