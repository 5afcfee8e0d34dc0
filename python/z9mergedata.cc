// Z9API.Z9MergeData: made only by the resolve callback, never from Python.
#include "python/pythonmergedata.h"
#include "python/pythonstring.h"
#include "python/z9apimodule.h"

#include <cstring>

#include "client/clientmerge.h"
#include "client/clientuser.h"
#include "support/error.h"
#include "support/strdict.h"
#include "sys/filesys.h"

// Leaves out as it was when vars is null or lacks the name, so a missing name later reads as an
// empty string, not as None.
static void TakeVar(StrDict* vars, const char* name, StrBuf& out)
{
    if (StrPtr* value = vars ? vars->GetVar(name) : nullptr)
        out.Set(*value);
}

PythonMergeData::PythonMergeData(
    ClientUser* ui, ClientMerge* merger, const StrPtr& hint, StrDict* vars)
    : ui(ui), hint(hint), merger(merger)
{
    // The names are copied into buffers of this object, so they can still be read when merger is
    // null, unlike the paths.
    TakeVar(vars, "yourName", yours);
    TakeVar(vars, "theirName", theirs);
    TakeVar(vars, "baseName", base);
}

static PyObject* Text(const StrPtr& text)
{
    return CreatePythonStringAndSize(text.Text(), text.Length(), "");
}

PyObject* PythonMergeData::GetYourName() const { return Text(yours); }
PyObject* PythonMergeData::GetTheirName() const { return Text(theirs); }
PyObject* PythonMergeData::GetBaseName() const { return Text(base); }
PyObject* PythonMergeData::GetHint() const { return Text(hint); }

// Raises Z9Error when merger is null, so a caller that gets false returns null without setting an
// error of its own.
bool PythonMergeData::Valid() const
{
    if (merger)
        return true;
    PyErr_SetString(Z9Error, "Z9MergeData is only valid during its resolve");
    return false;
}

// A null file gives None; both branches return a new reference.
static PyObject* PathOf(FileSys* f) { return f ? Text(*f->Path()) : Py_NewRef(Py_None); }

PyObject* PythonMergeData::GetYourPath() const
{
    // Valid must run first, since merger is dereferenced right after. A null result means an
    // exception, None means there is no such file.
    return Valid() ? PathOf(merger->GetYourFile()) : nullptr;
}

PyObject* PythonMergeData::GetTheirPath() const
{
    return Valid() ? PathOf(merger->GetTheirFile()) : nullptr;
}

PyObject* PythonMergeData::GetBasePath() const
{
    return Valid() ? PathOf(merger->GetBaseFile()) : nullptr;
}

PyObject* PythonMergeData::GetResultPath() const
{
    return Valid() ? PathOf(merger->GetResultFile()) : nullptr;
}

PyObject* PythonMergeData::RunMergeTool()
{
    if (!Valid())
        return nullptr;
    Error e;
    // The merge program runs for a while: other Python threads may go on.
    Py_BEGIN_ALLOW_THREADS;
    // The interpreter lock is released around this call. A return from inside the block would
    // leave the thread without the lock, and code here must not use the Python API unless it takes
    // the lock again.
    ui->Merge(merger->GetBaseFile(), merger->GetTheirFile(), merger->GetYourFile(),
        merger->GetResultFile(), &e);
    Py_END_ALLOW_THREADS;
    // Warnings count as failure: an empty or informational result gives True, E_WARN and above
    // give False.
    return PyBool_FromLong(e.GetSeverity() < E_WARN);
}

// Works without a merger too: the names come from the object's own buffers, and file lines are
// added while merger is set. Empty names and null files are left out.
PyObject* PythonMergeData::GetString() const
{
    StrBuf out("Z9MergeData\n");
    const struct {
        const char* label;
        const StrBuf& name;
    } names[] = { { "\tyourName: ", yours }, { "\ttheirName: ", theirs },
        { "\tbaseName: ", base } };
    for (auto& n : names)
        if (n.name.Length())
            out << n.label << n.name << "\n";
    if (merger) {
        const struct {
            const char* label;
            FileSys* file;
        } files[] = { { "\tyourFile: ", merger->GetYourFile() },
            { "\ttheirFile: ", merger->GetTheirFile() }, { "\tbaseFile: ", merger->GetBaseFile() },
            { "\tresultFile: ", merger->GetResultFile() } };
        for (auto& f : files)
            if (f.file)
                out << f.label << *f.file->Path() << "\n";
    }
    return Text(out);
}

namespace {

struct Z9MergeData {
    PyObject_HEAD PythonMergeData* data;
};

} // namespace

static void Z9MergeData_dealloc(Z9MergeData* self)
{
    delete self->data;
    Py_TYPE(self)->tp_free(reinterpret_cast<PyObject*>(self));
}

// Takes ownership of data in both outcomes: it is deleted here when the object cannot be
// allocated, otherwise by the dealloc.
PyObject* NewZ9MergeData(PythonMergeData* data)
{
    Z9MergeData* self = PyObject_New(Z9MergeData, &Z9MergeDataType);
    if (!self) {
        delete data;
        return nullptr;
    }
    self->data = data;
    return reinterpret_cast<PyObject*>(self);
}

// Tests the exact type, which is enough because the type lacks Py_TPFLAGS_BASETYPE and cannot be
// subclassed from Python. Other objects give null without an exception.
PythonMergeData* Z9MergeDataOf(PyObject* object)
{
    return Py_IS_TYPE(object, &Z9MergeDataType) ? reinterpret_cast<Z9MergeData*>(object)->data
                                                : nullptr;
}

// The names in the table are answered first, through member function pointers. Other names,
// run_merge among them, go to the generic lookup, which finds tp_methods.
static PyObject* Z9MergeData_getattro(Z9MergeData* self, PyObject* nameObject)
{
    const char* name = GetPythonString(nameObject);
    if (!name)
        return nullptr;
    const struct {
        const char* name;
        PyObject* (PythonMergeData::*get)() const;
    } attributes[] = {
        { "your_name", &PythonMergeData::GetYourName },
        { "their_name", &PythonMergeData::GetTheirName },
        { "base_name", &PythonMergeData::GetBaseName },
        { "your_path", &PythonMergeData::GetYourPath },
        { "their_path", &PythonMergeData::GetTheirPath },
        { "base_path", &PythonMergeData::GetBasePath },
        { "result_path", &PythonMergeData::GetResultPath },
        { "merge_hint", &PythonMergeData::GetHint },
    };
    for (auto& a : attributes)
        if (!strcmp(name, a.name))
            return (self->data->*a.get)();
    return PyObject_GenericGetAttr(reinterpret_cast<PyObject*>(self), nameObject);
}

static PyObject* Z9MergeData_repr(Z9MergeData* self) { return self->data->GetString(); }

static PyObject* Z9MergeData_run_merge(Z9MergeData* self, PyObject*)
{
    return self->data->RunMergeTool();
}

static PyMethodDef Z9MergeData_methods[] = {
    { "run_merge", reinterpret_cast<PyCFunction>(Z9MergeData_run_merge), METH_NOARGS,
        "Runs the merge tool with this data" },
    { nullptr, nullptr, 0, nullptr },
};

// PyVarObject_HEAD_INIT brings its own trailing comma, so none stands before .tp_name. Without
// tp_new, a static type based directly on object cannot be called to make an instance.
PyTypeObject Z9MergeDataType = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0).tp_name = "Z9API.Z9MergeData",
    .tp_basicsize = sizeof(Z9MergeData),
    .tp_dealloc = reinterpret_cast<destructor>(Z9MergeData_dealloc),
    .tp_repr = reinterpret_cast<reprfunc>(Z9MergeData_repr),
    .tp_getattro = reinterpret_cast<getattrofunc>(Z9MergeData_getattro),
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = "Z9MergeData - contains merge information for resolve",
    .tp_methods = Z9MergeData_methods,
};
