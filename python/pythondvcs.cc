// Both functions keep the interpreter lock while the personal-server
// steps run; the callbacks of the temporary ClientUser take it again,
// which the holding thread may do.
#include "python/pythondvcs.h"

#include <memory>

#include "client/serverhelperapi.h"
#include "python/pythonclientuser.h"
#include "python/pythondebug.h"
#include "python/pythonstring.h"
#include "python/specmgr.h"
#include "support/error.h"
#include "support/strbuf.h"

namespace {

// Where dvcs_init copies case handling and Unicode mode from when it is
// given neither a server nor both choices.
const char defaultServer[] = "localhost:1666";

bool Failed(const Error& e) { return e.GetSeverity() >= E_FAILED; }

// RuntimeError with the error's messages one per line; null.
PyObject* Raise(const Error& e)
{
    StrBuf text;
    e.Fmt(text, EF_NEWLINE);
    PyErr_SetString(PyExc_RuntimeError, text.Text());
    return nullptr;
}

// An optional text argument: None (or absent) gives null, a str or bytes
// its text. False after raising.
bool Text(PyObject* object, const char*& out)
{
    out = nullptr;
    if (!object || object == Py_None)
        return true;
    out = GetPythonString(object);
    return out != nullptr;
}

// An optional bool argument: -1 when absent or None, else 0 or 1. False
// after raising TypeError.
bool Flag(PyObject* object, const char* name, int& out)
{
    out = -1;
    if (!object || object == Py_None)
        return true;
    if (!PyBool_Check(object)) {
        PyErr_Format(PyExc_TypeError, "%s must be a bool", name);
        return false;
    }
    out = object == Py_True;
    return true;
}

// The objects that live for one call: the output of the commands the
// personal-server steps run collects in the user's results.
struct Session {
    Session() : specMgr(&debug), ui(&debug, &specMgr) { ui.Reset(); }

    // The output list, or the exception a callback left.
    PyObject* Finish()
    {
        if (ui.HasPendingException()) {
            PyObject *type, *value, *tb;
            ui.GetPendingException(&type, &value, &tb);
            PyErr_Restore(type, value, tb);
            return nullptr;
        }
        PyObject* out = ui.Results().GetOutput();
        return out ? out : PyList_New(0);
    }

    PythonDebug debug;
    z9py::SpecMgr specMgr;
    PythonClientUser ui;
};

// The personal server in the directory, not yet created; null after
// raising.
std::unique_ptr<ServerHelperApi> CreateServer(
    const char* user, const char* client, const char* directory, ClientUser* ui)
{
    Error ce;
    auto server = std::make_unique<ServerHelperApi>(&ce);
    if (Failed(ce)) {
        Raise(ce);
        return nullptr;
    }
    Error e;
    if (!server->SetDvcsDir(directory, &e) || Failed(e)) {
        Raise(e);
        return nullptr;
    }
    if (user)
        server->SetUser(user);
    if (client)
        server->SetClient(client);
    if (server->Exists(ui, &e)) {
        PyErr_Format(PyExc_RuntimeError, "Personal Server already exists at path '%s'",
            directory ? directory : ".");
        return nullptr;
    }
    if (Failed(e)) {
        Raise(e);
        return nullptr;
    }
    return server;
}

// Case handling and Unicode mode from the server at port; false after
// raising.
bool CopyConfig(ServerHelperApi& server, const char* port, ClientUser* ui)
{
    Error ce, e;
    ServerHelperApi source(&ce);
    if (Failed(ce))
        return Raise(ce), false;
    source.SetPort(port, &e);
    if (!Failed(e))
        server.CopyConfiguration(&source, ui, &e);
    if (Failed(e)) {
        Raise(e);
        return false;
    }
    return true;
}

} // namespace

PyObject* dvcs_init(PyObject*, PyObject* args, PyObject* kwds)
{
    static const char* keywords[] = { "user", "client", "directory", "port", "casesensitive",
        "unicode", nullptr };
    PyObject *userObj = nullptr, *clientObj = nullptr, *dirObj = nullptr, *portObj = nullptr;
    PyObject *caseObj = nullptr, *unicodeObj = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "|OOOOOO:dvcs_init", const_cast<char**>(keywords),
            &userObj, &clientObj, &dirObj, &portObj, &caseObj, &unicodeObj))
        return nullptr;
    const char *user, *client, *directory, *port;
    int caseSensitive, unicode;
    if (!Text(userObj, user) || !Text(clientObj, client) || !Text(dirObj, directory) ||
        !Text(portObj, port) || !Flag(caseObj, "casesensitive", caseSensitive) ||
        !Flag(unicodeObj, "unicode", unicode))
        return nullptr;
    if (!dirObj)
        directory = ".";

    Session s;
    std::unique_ptr<ServerHelperApi> server = CreateServer(user, client, directory, &s.ui);
    if (!server)
        return nullptr;
    if (port) {
        if (!CopyConfig(*server, port, &s.ui))
            return nullptr;
    } else if (caseSensitive >= 0 && unicode >= 0) {
        Error ignored;
        server->SetCaseFlag(caseSensitive ? "0" : "1", &ignored);
        server->SetUnicode(unicode);
    } else if (!CopyConfig(*server, defaultServer, &s.ui)) {
        return nullptr;
    }

    Error e;
    server->InitLocalServer(&s.ui, &e);
    if (Failed(e))
        return Raise(e);
    return s.Finish();
}

PyObject* dvcs_clone(PyObject*, PyObject* args, PyObject* kwds)
{
    static const char* keywords[] = { "user", "client", "directory", "depth", "verbose", "port",
        "remote", "file", "noarchive", "progress", nullptr };
    PyObject *userObj = nullptr, *clientObj = nullptr, *dirObj = nullptr, *verboseObj = nullptr;
    PyObject *portObj = nullptr, *remoteObj = nullptr, *fileObj = nullptr;
    PyObject *noArchiveObj = nullptr, *progressObj = nullptr;
    int depth = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "|OOOiOOOOOO:dvcs_clone",
            const_cast<char**>(keywords), &userObj, &clientObj, &dirObj, &depth, &verboseObj,
            &portObj, &remoteObj, &fileObj, &noArchiveObj, &progressObj))
        return nullptr;
    const char *user, *client, *directory, *port, *remote, *file;
    int verbose, noArchive;
    if (!Text(userObj, user) || !Text(clientObj, client) || !Text(dirObj, directory) ||
        !Text(portObj, port) || !Text(remoteObj, remote) || !Text(fileObj, file) ||
        !Flag(verboseObj, "verbose", verbose) || !Flag(noArchiveObj, "noarchive", noArchive))
        return nullptr;

    Session s;
    std::unique_ptr<ServerHelperApi> server = CreateServer(user, client, directory, &s.ui);
    if (!server)
        return nullptr;
    if (!port) {
        PyErr_SetString(PyExc_RuntimeError, "Need to specify Z9PORT to clone");
        return nullptr;
    }
    if (progressObj && !s.ui.SetProgress(progressObj))
        return nullptr;

    Error ce, e;
    ServerHelperApi source(&ce);
    if (Failed(ce))
        return Raise(ce);
    source.SetPort(port, &e);
    if (Failed(e))
        return Raise(e);
    if (remote && file) {
        PyErr_SetString(PyExc_RuntimeError, "Only specify one of (remote | file)");
        return nullptr;
    }
    if (remote)
        server->PrepareToCloneRemote(&source, remote, &s.ui, &e);
    else if (file)
        server->PrepareToCloneFilepath(&source, file, &s.ui, &e);
    else {
        PyErr_SetString(PyExc_RuntimeError, "Need to specify one of (remote | file)");
        return nullptr;
    }
    if (Failed(e))
        return Raise(e);
    server->InitLocalServer(&s.ui, &e);
    if (Failed(e))
        return Raise(e);
    server->CloneFromRemote(depth, noArchive > 0, static_cast<const char*>(nullptr), &s.ui, &e);
    if (Failed(e))
        return Raise(e);
    return s.Finish();
}
