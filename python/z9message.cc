// Z9API.Z9Message: a message of a command. One made from Python holds no
// message: its attributes are None and its text is empty.
#include "python/pythonmessage.h"
#include "python/pythonstring.h"
#include "python/specmgr.h"
#include "python/z9apimodule.h"

#include <cstring>
#include <new>

#include "support/strbuf.h"

// Takes the first id of the error and keeps the low 16 bits of its code: 0x21001234 gives 0x1234.
// Without an id the result is 0.
int PythonMessage::MsgId() const
{
    const ErrorId* id = err.GetErrorCount() ? err.GetId(0) : nullptr;
    return id ? (id->code & 0xffff) : 0;
}

// An empty dict stands for an error without arguments and also for a message that has no specMgr
// to convert them.
PyObject* PythonMessage::Dict()
{
    StrDict* args = err.GetDict();
    if (!args)
        return PyDict_New();
    return specMgr ? specMgr->StrDictToDict(args) : PyDict_New();
}

PyObject* PythonMessage::Text() const
{
    StrBuf text;
    err.Fmt(text, EF_PLAIN);
    return CreatePythonStringAndSize(text.Text(), text.Length(), "");
}

// The generic and severity codes go in front of the plain text that Text gives, as in
// "[Gen:2/Sev:3]: ".
PyObject* PythonMessage::Repr() const
{
    StrBuf text;
    err.Fmt(text, EF_PLAIN);
    StrBuf out;
    out << "[Gen:" << err.GetGeneric() << "/Sev:" << err.GetSeverity() << "]: " << text;
    return CreatePythonStringAndSize(out.Text(), out.Length(), "");
}

namespace {

struct Z9Message {
    PyObject_HEAD PythonMessage* message;
};

} // namespace

// Arguments are ignored here and in Z9Message_init, so a call from Python gives an object without
// a message whatever is passed.
static PyObject* Z9Message_new(PyTypeObject* type, PyObject*, PyObject*)
{
    Z9Message* self = reinterpret_cast<Z9Message*>(type->tp_alloc(type, 0));
    if (self)
        self->message = nullptr;
    return reinterpret_cast<PyObject*>(self);
}

static int Z9Message_init(PyObject*, PyObject*, PyObject*) { return 0; }

static void Z9Message_dealloc(Z9Message* self)
{
    // message is null for objects made from Python, which delete accepts.
    delete self->message;
    Py_TYPE(self)->tp_free(reinterpret_cast<PyObject*>(self));
}

PyObject* NewZ9Message(const Error* e, z9py::SpecMgr* specMgr)
{
    // Z9Message_new sets message to null, so the Py_DECREF on the failure path below can run the
    // dealloc on an object that has no message yet.
    PyObject* object = Z9Message_new(&Z9MessageType, nullptr, nullptr);
    if (!object)
        return nullptr;
    Z9Message* self = reinterpret_cast<Z9Message*>(object);
    self->message = new (std::nothrow) PythonMessage(e, specMgr);
    if (!self->message) {
        Py_DECREF(object);
        return PyErr_NoMemory();
    }
    return object;
}

// The message attributes are tested before the generic lookup and give None when the object holds
// no message. Null is returned when the name cannot be read as a string.
static PyObject* Z9Message_getattro(Z9Message* self, PyObject* nameObject)
{
    const char* name = GetPythonString(nameObject);
    if (!name)
        return nullptr;
    PythonMessage* m = self->message;
    if (!strcmp(name, "severity"))
        return m ? PyLong_FromLong(m->Severity()) : Py_NewRef(Py_None);
    if (!strcmp(name, "generic"))
        return m ? PyLong_FromLong(m->Generic()) : Py_NewRef(Py_None);
    if (!strcmp(name, "msgid"))
        return m ? PyLong_FromLong(m->MsgId()) : Py_NewRef(Py_None);
    if (!strcmp(name, "dict"))
        return m ? m->Dict() : Py_NewRef(Py_None);
    return PyObject_GenericGetAttr(reinterpret_cast<PyObject*>(self), nameObject);
}

static PyObject* Z9Message_str(Z9Message* self)
{
    return self->message ? self->message->Text() : PyUnicode_FromString("");
}

static PyObject* Z9Message_repr(Z9Message* self)
{
    return self->message ? self->message->Repr() : PyUnicode_FromString("Z9Message()");
}

// tp_new has to be set for Python code to make instances, as a static type based directly on
// object does not inherit it.
PyTypeObject Z9MessageType = {
    .ob_base = PyVarObject_HEAD_INIT(nullptr, 0).tp_name = "Z9API.Z9Message",
    .tp_basicsize = sizeof(Z9Message),
    .tp_dealloc = reinterpret_cast<destructor>(Z9Message_dealloc),
    .tp_repr = reinterpret_cast<reprfunc>(Z9Message_repr),
    .tp_str = reinterpret_cast<reprfunc>(Z9Message_str),
    .tp_getattro = reinterpret_cast<getattrofunc>(Z9Message_getattro),
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = "Z9Message - errors and warnings",
    .tp_init = Z9Message_init,
    .tp_new = Z9Message_new,
};
