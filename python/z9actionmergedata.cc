// Z9API.Z9ActionMergeData: made only by the action-resolve callback.
#include "python/pythonmergedata.h"
#include "python/pythonstring.h"
#include "python/z9apimodule.h"

#include <cstring>

#include "client/clientresolvea.h"
#include "support/error.h"

// Takes its own reference on info, which must not be null because Py_NewRef increments it without
// a check; the destructor gives that reference back. The ui and merger pointers are only stored,
// and the destructor deletes neither.
PythonActionMergeData::PythonActionMergeData(
    ClientUser* ui, ClientResolveA* merger, const StrPtr& hint, PyObject* info)
    : ui(ui), hint(hint), merger(merger), mergeInfo(Py_NewRef(info))
{
}

PythonActionMergeData::~PythonActionMergeData() { Py_XDECREF(mergeInfo); }

// Guards the getters that read through merger. On a null merger the Python exception is already
// set here, so a caller just returns nullptr. GetHint and GetString skip this check because they
// can answer without a merger.
bool PythonActionMergeData::Valid() const
{
    if (merger)
        return true;
    PyErr_SetString(Z9Error, "Z9ActionMergeData is only valid during its resolve");
    return false;
}

static PyObject* Plain(const Error& message)
{
    StrBuf text;
    message.Fmt(text, EF_PLAIN);
    return CreatePythonStringAndSize(text.Text(), text.Length(), "");
}

PyObject* PythonActionMergeData::GetMergeAction() const
{
    return Valid() ? Plain(merger->mergeA) : nullptr;
}

PyObject* PythonActionMergeData::GetYoursAction() const
{
    return Valid() ? Plain(merger->yoursA) : nullptr;
}

PyObject* PythonActionMergeData::GetTheirAction() const
{
    return Valid() ? Plain(merger->theirA) : nullptr;
}

PyObject* PythonActionMergeData::GetType() const { return Valid() ? Plain(merger->type) : nullptr; }

PyObject* PythonActionMergeData::GetHint() const
{
    return CreatePythonStringAndSize(hint.Text(), hint.Length(), "");
}

// Builds the repr text. With a null merger the four action lines are left out, so printing an
// object after its resolve still gives the title and the hint instead of the exception from Valid.
PyObject* PythonActionMergeData::GetString() const
{
    StrBuf out("Z9ActionMergeData\n");
    if (merger) {
        const struct {
            const char* label;
            const Error& message;
        } texts[] = { { "\tmergeAction: ", merger->mergeA }, { "\ttheirAction: ", merger->theirA },
            { "\tyoursAction: ", merger->yoursA }, { "\ttype: ", merger->type } };
        for (auto& t : texts) {
            out << t.label;
            t.message.Fmt(out, EF_INDENT | EF_NEWLINE);
            // A message that holds no errors brings no line end of its own; without this one the
            // next label would run on in the same line.
            if (!t.message.GetErrorCount())
                out << "\n";
        }
    }
    out << "\thint: " << hint << "\n";
    return CreatePythonStringAndSize(out.Text(), out.Length(), "");
}

namespace {

// PyObject_HEAD supplies its own semicolon, so data is a separate second member. The object owns
// it.
struct Z9ActionMergeData {
    PyObject_HEAD PythonActionMergeData* data;
};

} // namespace

static void Z9ActionMergeData_dealloc(Z9ActionMergeData* self)
{
    delete self->data;
    Py_TYPE(self)->tp_free(reinterpret_cast<PyObject*>(self));
}

// Owns data from the call on: it is deleted here if the allocation fails, so the caller must not
// delete it in either case. PyObject_New does not clear the extra fields, so data has to be set
// before the object is handed out.
PyObject* NewZ9ActionMergeData(PythonActionMergeData* data)
{
    Z9ActionMergeData* self = PyObject_New(Z9ActionMergeData, &Z9ActionMergeDataType);
    if (!self) {
        delete data;
        return nullptr;
    }
    self->data = data;
    return reinterpret_cast<PyObject*>(self);
}

// Gives a borrowed pointer, or nullptr without an exception for an object of another type. The
// exact type test is enough, as the type does not allow subclasses.
PythonActionMergeData* Z9ActionMergeDataOf(PyObject* object)
{
    return Py_IS_TYPE(object, &Z9ActionMergeDataType)
        ? reinterpret_cast<Z9ActionMergeData*>(object)->data
        : nullptr;
}

// The table is searched before the generic lookup, and a getter's nullptr goes straight back with
// its exception.
static PyObject* Z9ActionMergeData_getattro(Z9ActionMergeData* self, PyObject* nameObject)
{
    const char* name = GetPythonString(nameObject);
    if (!name)
        return nullptr;
    const struct {
        const char* name;
        PyObject* (PythonActionMergeData::*get)() const;
    } attributes[] = {
        { "merge_action", &PythonActionMergeData::GetMergeAction },
        { "yours_action", &PythonActionMergeData::GetYoursAction },
        { "their_action", &PythonActionMergeData::GetTheirAction },
        { "type", &PythonActionMergeData::GetType },
        { "merge_hint", &PythonActionMergeData::GetHint },
        { "info", &PythonActionMergeData::GetInfo },
    };
    for (auto& a : attributes)
        if (!strcmp(name, a.name))
            return (self->data->*a.get)();
    return PyObject_GenericGetAttr(reinterpret_cast<PyObject*>(self), nameObject);
}

static PyObject* Z9ActionMergeData_repr(Z9ActionMergeData* self) { return self->data->GetString(); }

// There is no tp_new, and a static type based directly on object does not inherit one, so calling
// the type from Python raises TypeError.
PyTypeObject Z9ActionMergeDataType = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0).tp_name = "Z9API.Z9ActionMergeData",
    .tp_basicsize = sizeof(Z9ActionMergeData),
    .tp_dealloc = reinterpret_cast<destructor>(Z9ActionMergeData_dealloc),
    .tp_repr = reinterpret_cast<reprfunc>(Z9ActionMergeData_repr),
    .tp_getattro = reinterpret_cast<getattrofunc>(Z9ActionMergeData_getattro),
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = "Z9ActionMergeData - contains action merge information for resolve",
};
