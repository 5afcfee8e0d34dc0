/*
 * Connects Python to a Tarnwick client: attribute names are resolved through three tables,
 * commands run on the server, and outcomes come back as Python objects or are raised as Z9Error. A
 * command goes through Run, which resets ui, calls RunCmd and then settles lost connections,
 * exceptions and errors in a fixed order. The methods share flags, depth, which bars nested
 * commands and connection changes, and exceptionLevel, which chooses between raising and a quiet
 * return value. Network calls release the GIL, so other Python threads can run meanwhile. Tracking
 * and the port must be set before connecting.
 */
#include "python/pythonclientapi.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "i18n/charcvt.h"
#include "i18n/charset.h"
#include "msgs/z9tag.h"
#include "python/pythonstring.h"
#include "python/z9apimodule.h"
#include "support/ignore.h"
#include "support/strarray.h"
#include "support/strops.h"
#include "sys/enviro.h"
#include "sys/hostenv.h"

// clang-format off
const PythonClientAPI::intattribute_t PythonClientAPI::intattributes[] = {
    { "tagged", &PythonClientAPI::SetTagged, &PythonClientAPI::GetTagged },
    { "api_level", &PythonClientAPI::SetApiLevel, &PythonClientAPI::GetApiLevel },
    { "maxresults", &PythonClientAPI::SetMaxResults, &PythonClientAPI::GetMaxResults },
    { "maxscanrows", &PythonClientAPI::SetMaxScanRows, &PythonClientAPI::GetMaxScanRows },
    { "maxlocktime", &PythonClientAPI::SetMaxLockTime, &PythonClientAPI::GetMaxLockTime },
    { "maxopenfiles", &PythonClientAPI::SetMaxOpenFiles, &PythonClientAPI::GetMaxOpenFiles },
    { "maxmemory", &PythonClientAPI::SetMaxMemory, &PythonClientAPI::GetMaxMemory },
    { "exception_level", &PythonClientAPI::SetExceptionLevel, &PythonClientAPI::GetExceptionLevel },
    { "debug", &PythonClientAPI::SetDebug, &PythonClientAPI::GetDebug },
    { "track", &PythonClientAPI::SetTrack, &PythonClientAPI::GetTrack },
    { "streams", &PythonClientAPI::SetStreams, &PythonClientAPI::GetStreams },
    { "graph", &PythonClientAPI::SetGraph, &PythonClientAPI::GetGraph },
    { "case_folding", &PythonClientAPI::SetCaseFolding, &PythonClientAPI::GetCaseFolding },
    { "rpc_retries", &PythonClientAPI::SetRPCRetries, &PythonClientAPI::GetRPCRetries },
    { nullptr, nullptr, nullptr },
};

// A null setter marks a read-only attribute, such as z9config_file. GetStrSetter then gives the
// same null as for an unknown name, so a caller needs the getter to tell the two apart. New rows
// go before the all-null row that ends the scan, and GetMembers picks them up from here.
const PythonClientAPI::strattribute_t PythonClientAPI::strattributes[] = {
    { "charset", &PythonClientAPI::SetCharset, &PythonClientAPI::GetCharset },
    { "client", &PythonClientAPI::SetClient, &PythonClientAPI::GetClient },
    { "z9config_file", nullptr, &PythonClientAPI::GetConfig },
    { "z9enviro_file", &PythonClientAPI::SetEnviroFile, &PythonClientAPI::GetEnviroFile },
    { "cwd", &PythonClientAPI::SetCwd, &PythonClientAPI::GetCwd },
    { "host", &PythonClientAPI::SetHost, &PythonClientAPI::GetHost },
    { "ignore_file", &PythonClientAPI::SetIgnoreFile, &PythonClientAPI::GetIgnoreFile },
    { "language", &PythonClientAPI::SetLanguage, &PythonClientAPI::GetLanguage },
    { "port", &PythonClientAPI::SetPort, &PythonClientAPI::GetPort },
    { "prog", &PythonClientAPI::SetProg, &PythonClientAPI::GetProg },
    { "ticket_file", &PythonClientAPI::SetTicketFile, &PythonClientAPI::GetTicketFile },
    { "password", &PythonClientAPI::SetPassword, &PythonClientAPI::GetPassword },
    { "_password2", nullptr, &PythonClientAPI::GetPassword2 },
    { "access_token", &PythonClientAPI::SetAccessToken, &PythonClientAPI::GetAccessToken },
    { "user", &PythonClientAPI::SetUser, &PythonClientAPI::GetUser },
    { "version", &PythonClientAPI::SetVersion, &PythonClientAPI::GetVersion },
    { "PATCHLEVEL", nullptr, &PythonClientAPI::GetPatchlevel },
    { "OS", nullptr, &PythonClientAPI::GetOs },
    { "encoding", &PythonClientAPI::SetEncoding, &PythonClientAPI::GetEncoding },
    { nullptr, nullptr, nullptr },
};

// Reading an attribute here can cost a server call: the three server_ getters go through
// ServerFacts, which may run a command.
const PythonClientAPI::objattribute_t PythonClientAPI::objattributes[] = {
    { "input", &PythonClientAPI::SetInput, &PythonClientAPI::GetInput },
    { "resolver", &PythonClientAPI::SetResolver, &PythonClientAPI::GetResolver },
    { "handler", &PythonClientAPI::SetHandler, &PythonClientAPI::GetHandler },
    { "progress", &PythonClientAPI::SetProgress, &PythonClientAPI::GetProgress },
    { "errors", nullptr, &PythonClientAPI::GetErrors },
    { "warnings", nullptr, &PythonClientAPI::GetWarnings },
    { "messages", nullptr, &PythonClientAPI::GetMessages },
    { "z9config_files", nullptr, &PythonClientAPI::GetConfigFiles },
    { "track_output", nullptr, &PythonClientAPI::GetTrackOutput },
    { "__members__", nullptr, &PythonClientAPI::GetMembers },
    { "server_level", nullptr, &PythonClientAPI::GetServerLevel },
    { "server_case_insensitive", nullptr, &PythonClientAPI::GetServerCaseInsensitive },
    { "server_unicode", nullptr, &PythonClientAPI::GetServerUnicode },
    { "logger", &PythonClientAPI::SetLogger, &PythonClientAPI::GetLogger },
    { nullptr, nullptr, nullptr },
};
// clang-format on

template <typename Row> static const Row* FindRow(const Row* table, const char* name)
{
    // The row with a null attribute ends the scan, so a table without one would be read past its
    // end. strcmp is case-sensitive: "OS" is found, "os" is not.
    for (; table->attribute; ++table)
        if (!strcmp(table->attribute, name))
            return table;
    return nullptr;
}

template <typename Row, typename Function>
static Function Lookup(const Row* table, const char* name, Function Row::*member)
{
    // member selects the setter or getter column, which lets one function serve all three row
    // types. An unknown name gives null.
    const Row* row = FindRow(table, name);
    return row ? row->*member : nullptr;
}

PythonClientAPI::intsetter PythonClientAPI::GetIntSetter(const char* name)
{
    return Lookup(intattributes, name, &intattribute_t::setter);
}

PythonClientAPI::intgetter PythonClientAPI::GetIntGetter(const char* name)
{
    return Lookup(intattributes, name, &intattribute_t::getter);
}

PythonClientAPI::strsetter PythonClientAPI::GetStrSetter(const char* name)
{
    return Lookup(strattributes, name, &strattribute_t::setter);
}

PythonClientAPI::strgetter PythonClientAPI::GetStrGetter(const char* name)
{
    return Lookup(strattributes, name, &strattribute_t::getter);
}

PythonClientAPI::objsetter PythonClientAPI::GetObjSetter(const char* name)
{
    return Lookup(objattributes, name, &objattribute_t::setter);
}

PythonClientAPI::objgetter PythonClientAPI::GetObjGetter(const char* name)
{
    return Lookup(objattributes, name, &objattribute_t::getter);
}

// The object starts unconnected. apiLevel comes from the leading digits of Z9Tag::l_client, and an
// exceptionLevel of 2 raises for warnings as well as errors.
PythonClientAPI::PythonClientAPI()
    : clientOwned(std::make_unique<ClientApi>()), client(*clientOwned), ui(&debug, &specMgr),
      enviro(new Enviro), prog("unnamed z9-python script"), rpcRetries(0), depth(0),
      breakInstalled(false), apiLevel(atoi(Z9Tag::l_client)), exceptionLevel(2), server2(0),
      flags(F_TAGGED | F_STREAMS | F_GRAPH), maxResults(0), maxScanRows(0), maxLockTime(0),
      maxOpenFiles(0), maxMemory(0), specMgr(&debug)
{
    ui.SetClientApi(&client);
    // The server then sends a form's definition along with the form.
    client.SetProtocol("specstring", "");
    // The settings for the working directory are loaded before the ticket file is looked up,
    // because GetTicketFile is handed enviro. A directory that can't be read is passed over.
    StrBuf cwd;
    if (HostEnv::GetCwd(cwd, enviro) && cwd.Length())
        enviro->Config(cwd);
    HostEnv::GetTicketFile(ticketFile, enviro);
}

// True when Z9CHARSET is not set or was accepted. On false, SetCharset has already raised the
// Python exception.
bool PythonClientAPI::ApplyStartupCharset()
{
    const char* charset = enviro->Get("Z9CHARSET");
    return !charset || SetCharset(charset) == 0;
}

PythonClientAPI::~PythonClientAPI()
{
    if (debug.getDebug() >= 4)
        PythonDebug::printDebug("Destructor PythonClientAPI::~PythonClientAPI called");
    // A slow server must not hold every other Python thread while the
    // connection closes.
    if (IsConnected())
        client.SetBreak(nullptr);
    // ui is no longer the break callback here, so closing does not poll it while the GIL is
    // released.
    bool connected = IsConnected();
    Py_BEGIN_ALLOW_THREADS if (connected)
    {
        Error e;
        client.Final(&e);
    }
    // client is a reference to the object freed here, so nothing after this line may use it. ui
    // drops its own pointer next, once the GIL is held again.
    clientOwned.reset();
    Py_END_ALLOW_THREADS ui.SetClientApi(nullptr);
    delete enviro;
}

// Raises Z9Error and gives the -1 that setters return for failure. Methods that return an object
// discard it with a comma and return null.
int PythonClientAPI::Misuse(const char* text)
{
    PyErr_SetString(Z9Error, text);
    return -1;
}

int PythonClientAPI::SetFlag(int bit, int enable)
{
    if (enable)
        flags |= bit;
    else
        flags &= ~bit;
    return 0;
}

int PythonClientAPI::SetTagged(int enable) { return SetFlag(F_TAGGED, enable); }
int PythonClientAPI::SetStreams(int enable) { return SetFlag(F_STREAMS, enable); }
int PythonClientAPI::SetGraph(int enable) { return SetFlag(F_GRAPH, enable); }

// The comma expression stores the value and returns 0, the setters' sign of success. A limit of 0
// is left out by RunCmd, so the client isn't given one.
int PythonClientAPI::SetMaxResults(int v) { return maxResults = v, 0; }
int PythonClientAPI::SetMaxScanRows(int v) { return maxScanRows = v, 0; }
int PythonClientAPI::SetMaxLockTime(int v) { return maxLockTime = v, 0; }
int PythonClientAPI::SetMaxOpenFiles(int v) { return maxOpenFiles = v, 0; }
int PythonClientAPI::SetMaxMemory(int v) { return maxMemory = v, 0; }

// Any value other than 0 raises for errors, above 1 also for warnings.
int PythonClientAPI::SetExceptionLevel(int level) { return exceptionLevel = level, 0; }

int PythonClientAPI::SetDebug(int level)
{
    debug.setDebug(level);
    return 0;
}

// InitConnection announces tracking before client.Init, so a change on an open connection would
// come too late and is refused.
int PythonClientAPI::SetTrack(int enable)
{
    if (IsConnected())
        return Misuse("Can't change tracking once you've connected.");
    ui.SetTrack(enable != 0);
    return SetFlag(F_TRACK, enable);
}

// Set on the StrPtr class and not on this object, so it reaches beyond this one client.
int PythonClientAPI::SetCaseFolding(int mode)
{
    StrPtr::SetCaseFolding(mode);
    return 0;
}

int PythonClientAPI::GetCaseFolding() { return StrPtr::CaseUsage(); }

// The count is kept here and handed to the client at the start of the next Run.
int PythonClientAPI::SetRPCRetries(int retries)
{
    if (retries < 0)
        return Misuse("rpc_retries can't be negative.");
    rpcRetries = retries;
    return 0;
}

// The level has to reach three places: apiLevel, which steers Except and RunCmd, the "api"
// protocol value for the client, and ui. Changing one alone would leave them at odds.
int PythonClientAPI::SetApiLevel(int level)
{
    apiLevel = level;
    StrBuf value;
    value << level;
    client.SetProtocol("api", value.Text());
    ui.SetApiLevel(level);
    return 0;
}

int PythonClientAPI::SetClient(const char* name)
{
    client.SetClient(name);
    return 0;
}

const char* PythonClientAPI::GetConfig()
{
    const StrPtr* config = client.GetConfig();
    return config ? config->Text() : nullptr;
}

// enviro is given the directory as well, as in the constructor, so that settings are looked up
// from the same place the client works in.
int PythonClientAPI::SetCwd(const char* dir)
{
    client.SetCwd(dir);
    enviro->Config(StrRef(dir));
    return 0;
}

int PythonClientAPI::SetHost(const char* name)
{
    client.SetHost(name);
    return 0;
}

int PythonClientAPI::SetIgnoreFile(const char* name)
{
    client.SetIgnoreFile(name);
    return 0;
}

int PythonClientAPI::SetLanguage(const char* name)
{
    client.SetLanguage(name);
    return 0;
}

int PythonClientAPI::SetPort(const char* port)
{
    if (IsConnected())
        return Misuse("Can't change port once you've connected.");
    client.SetPort(port);
    return 0;
}

int PythonClientAPI::SetTicketFile(const char* path)
{
    client.SetTicketFile(path);
    ticketFile.Set(path);
    return 0;
}

int PythonClientAPI::SetPassword(const char* password)
{
    client.SetPassword(password);
    return 0;
}

// The client gets the address of the accessToken member, not of the caller's text, which may be
// gone once this returns.
int PythonClientAPI::SetAccessToken(const char* token)
{
    accessToken.Set(token);
    client.SetAccessToken(&accessToken);
    return 0;
}

int PythonClientAPI::SetUser(const char* name)
{
    client.SetUser(name);
    return 0;
}

// Naming the file is not enough: Reload makes enviro take up the settings from it.
int PythonClientAPI::SetEnviroFile(const char* path)
{
    enviro->SetEnviroFile(path);
    enviro->Reload();
    return 0;
}

const char* PythonClientAPI::GetEnviroFile()
{
    const StrPtr* file = enviro->GetEnviroFile();
    return file ? file->Text() : nullptr;
}

// Takes effect with the next command, when RunCmd hands the name to the client with a suffix
// added.
int PythonClientAPI::SetProg(const char* text)
{
    prog.Set(text);
    return 0;
}

int PythonClientAPI::SetVersion(const char* text)
{
    version.Set(text);
    return 0;
}

const char* PythonClientAPI::GetPatchlevel() { return "3176729"; }
const char* PythonClientAPI::GetOs() { return "LINUX68X86_64"; }

int PythonClientAPI::SetInput(PyObject* input)
{
    debug.info("[Z9] Received input for next command");
    return ui.SetInput(input) ? 0 : -1;
}

int PythonClientAPI::SetResolver(PyObject* resolver)
{
    debug.info("[Z9] Received resolver used for resolve");
    return ui.SetResolver(resolver) ? 0 : -1;
}

// A handler is one of the reasons to have a break callback, so UpdateBreak follows to install or
// remove it on an open connection. If ui refuses the object, the callback stays as it was.
int PythonClientAPI::SetHandler(PyObject* handler)
{
    debug.info("[Z9] Received iterator object");
    if (!ui.SetHandler(handler))
        return -1;
    UpdateBreak(false);
    return 0;
}

int PythonClientAPI::SetProgress(PyObject* progress)
{
    debug.info("[Z9] Received progress object");
    if (!ui.SetProgress(progress))
        return -1;
    UpdateBreak(false);
    return 0;
}

// The callback is handed to ui. The client's break is ui itself, so UpdateBreak decides whether it
// has to be installed.
void PythonClientAPI::SetBreak(PyObject* callable)
{
    debug.info("[Z9] Establish the callback");
    ui.SetKeepAlive(callable);
    UpdateBreak(false);
}

int PythonClientAPI::SetLogger(PyObject* logger)
{
    debug.setLogger(logger);
    return 0;
}

PyObject* PythonClientAPI::GetMembers()
{
    debug.info("[Z9] GetMembers");
    // Filled once for the whole process. The pointers lead to string literals in the tables and so
    // stay valid; the Python list is made anew for each call.
    static std::vector<const char*> names;
    static std::once_flag built;
    std::call_once(built, [] {
        for (const intattribute_t* r = intattributes; r->attribute; ++r)
            names.push_back(r->attribute);
        for (const strattribute_t* r = strattributes; r->attribute; ++r)
            names.push_back(r->attribute);
        for (const objattribute_t* r = objattributes; r->attribute; ++r)
            names.push_back(r->attribute);
    });
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(names.size()));
    if (!list)
        return nullptr;
    for (size_t i = 0; i < names.size(); ++i) {
        PyObject* name = CreatePythonString(names[i], "");
        if (!name) {
            // Slots not filled yet are null, which releasing a list allows for.
            Py_DECREF(list);
            return nullptr;
        }
        // PyList_SET_ITEM takes over the reference, so name is not released here.
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), name);
    }
    return list;
}

// A new list of texts; null after raising.
static PyObject* TextList(const StrArray* texts)
{
    // Null texts give an empty list, not an error.
    int count = texts ? texts->Count() : 0;
    PyObject* list = PyList_New(count);
    if (!list)
        return nullptr;
    for (int i = 0; i < count; ++i) {
        const StrPtr* text = texts->Get(i);
        PyObject* item = CreatePythonStringAndSize(text->Text(), text->Length(), "");
        if (!item) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, i, item);
    }
    return list;
}

PyObject* PythonClientAPI::GetConfigFiles()
{
    debug.info("[Z9] GetConfigFiles");
    return TextList(client.GetConfigs());
}

void PythonClientAPI::SetVar(const char* name, const char* value) { client.SetVar(name, value); }

void PythonClientAPI::SetProtocol(const char* name, const char* value)
{
    client.SetProtocol(name, value);
}

PyObject* PythonClientAPI::GetProtocol(const char* name)
{
    // A value that is not there is answered with None; an empty value would give an empty string.
    StrPtr* value = client.GetProtocol(name);
    return value ? CreatePythonStringAndSize(value->Text(), value->Length(), "")
                 : Py_NewRef(Py_None);
}

PyObject* PythonClientAPI::GetEnv(const char* name)
{
    return CreatePythonString(enviro->Get(name), "");
}

// --- Forms ---

PyObject* PythonClientAPI::Except(const char* function, const char* message)
{
    z9py::Z9Result& results = ui.Results();
    StrBuf text;
    // The text opens with its origin, as in "[Z9.connect()] not connected."; the collected errors
    // follow, and then the warnings if exceptionLevel is above 1.
    text << "[" << function << "] " << message;
    StrBuf errs, warns;
    results.FmtErrors(errs);
    results.FmtWarnings(warns);
    bool withWarnings = exceptionLevel > 1 && results.WarningCount() > 0;
    if (results.ErrorCount() > 0) {
        text << "\n" << errs;
        if (withWarnings)
            text << "\n" << warns;
        text << "\n\n";
    } else if (withWarnings) {
        text << "\n" << warns << "\n\n";
    }
    PyObject* value = CreatePythonStringAndSize(text.Text(), text.Length(), "");
    // Up to level 67 the exception carries the text alone, above that a list of text, errors,
    // warnings and messages. "N" hands the reference in value to the list, so overwriting value
    // loses nothing.
    if (value && apiLevel > 67)
        value = Py_BuildValue("[NOOO]", value, ListOrNone(results.Errors()),
            ListOrNone(results.Warnings()), ListOrNone(results.Messages()));
    // When value could not be built, the Python exception from that failure is left standing.
    if (value) {
        PyErr_SetObject(Z9Error, value);
        Py_DECREF(value);
    }
    // Null on all paths, so that callers can write "return Except(...)".
    return nullptr;
}

PyObject* PythonClientAPI::Except(const char* function, Error* e)
{
    StrBuf message;
    e->Fmt(message, EF_NEWLINE);
    return Except(function, message.Text());
}

// Puts the command behind the message. For the command info, Run's message becomes: Errors during
// command execution( "z9 info" ).
PyObject* PythonClientAPI::Except(const char* function, const char* message, const char* command)
{
    StrBuf text;
    text << message << "( " << command << " )";
    return Except(function, text.Text());
}

// The shared answer of FormatSpec and ParseSpec to an unknown type: False at exceptionLevel 0, an
// exception otherwise.
PyObject* PythonClientAPI::NoSpecDef(const char* function, const char* type)
{
    if (!exceptionLevel)
        Py_RETURN_FALSE;
    StrBuf message;
    message << "No spec definition for " << type << " objects.";
    return Except(function, message.Text());
}

PyObject* PythonClientAPI::DefineSpec(const char* type, const char* definition)
{
    specMgr.AddSpecDef(type, definition);
    Py_RETURN_TRUE;
}

// Gives the form's text, or for a warning or worse None at exceptionLevel 0 and an exception above
// it. A missing definition is checked first and goes to NoSpecDef.
PyObject* PythonClientAPI::FormatSpec(const char* type, PyObject* dict)
{
    if (!specMgr.HaveSpecDef(type))
        return NoSpecDef("Z9.format_spec()", type);
    StrBuf text;
    Error e;
    specMgr.SpecToString(type, dict, text, &e);
    if (e.GetSeverity() < E_WARN)
        return CreatePythonStringAndSize(text.Text(), text.Length(), "");
    // An exception raised while dict was being read comes first; Except would replace it with a
    // less exact one.
    if (PyErr_Occurred())
        return nullptr;
    if (!exceptionLevel)
        Py_RETURN_NONE;
    StrBuf detail;
    e.Fmt(detail, EF_PLAIN);
    StrBuf message("Error converting hash to a string.");
    message << detail;
    return Except("Z9.format_spec()", message.Text());
}

PyObject* PythonClientAPI::ParseSpec(const char* type, const char* text)
{
    if (!specMgr.HaveSpecDef(type))
        return NoSpecDef("Z9.parse_spec()", type);
    Error e;
    PyObject* form = specMgr.StringToSpec(type, text, &e);
    // A null form is passed on as it is, as the sign that a Python exception is already set.
    if (!form)
        return nullptr;
    if (e.GetSeverity() < E_WARN)
        return form;
    // From a warning upwards the form is not handed out, so its reference is released before any
    // of the returns below.
    Py_DECREF(form);
    if (!exceptionLevel)
        Py_RETURN_FALSE;
    StrBuf message;
    e.Fmt(message, EF_PLAIN);
    return Except("Z9.parse_spec()", message.Text());
}

int PythonClientAPI::SetEncoding(const char* name)
{
    specMgr.SetEncoding(name);
    return 0;
}

// --- Connection ---

void PythonClientAPI::FinalUnlocked()
{
    // Errors from closing go into this local and are not reported. The GIL is released because the
    // call may wait for the server.
    Error e;
    Py_BEGIN_ALLOW_THREADS client.Final(&e);
    Py_END_ALLOW_THREADS
}

// Brings the client's break callback in line with what ui needs: a handler, a progress object or a
// keep-alive callable. Without a connection it does nothing, as InitConnection calls it again once
// there is one. force installs or removes regardless of breakInstalled.
void PythonClientAPI::UpdateBreak(bool force)
{
    if (!IsConnected())
        return;
    bool wanted = ui.GetHandlerSet() || ui.GetProgressSet() || ui.HasKeepAlive();
    if (wanted) {
        if (force || !breakInstalled)
            client.SetBreak(&ui);
        breakInstalled = true;
    } else if (!depth) {
        // Reached with no command running. Removal during a command is put off, and Run calls this
        // method again after setting depth back to 0.
        if (force || breakInstalled)
            client.SetBreak(nullptr);
        breakInstalled = false;
    }
}

// Returns 1 for success and 0 with e set for failure, the reverse of the setters' convention. The
// "track" value must be set before client.Init, which opens the connection.
int PythonClientAPI::InitConnection(Error* e)
{
    if (flags & F_TRACK)
        client.SetProtocol("track", "");
    ClearConnection();
    Py_BEGIN_ALLOW_THREADS client.Init(e);
    Py_END_ALLOW_THREADS if (e->Test()) return 0;
    // Set before UpdateBreak, which returns at once while the object counts as unconnected.
    flags |= F_CONNECTED;
    // Forced, since breakInstalled may still be true from an earlier connection while this one has
    // no callback yet.
    UpdateBreak(true);
    return 1;
}

PyObject* PythonClientAPI::ConnectOrReconnect()
{
    Error e;
    if (InitConnection(&e))
        Py_RETURN_NONE;
    if (!exceptionLevel)
        Py_RETURN_FALSE;
    return Except("Z9.connect()", &e);
}

PyObject* PythonClientAPI::Connect()
{
    debug.info("[Z9] Connecting to Tarnwick");
    // Callbacks and other threads can get here while a command runs, and opening a connection
    // would then pull the client from under it.
    if (depth)
        return Misuse("Can't connect while a command is running."), nullptr;
    if (IsConnected()) {
        // A negative result means that the warning filters turned the warning into an exception,
        // which must be passed on as null. The other PyErr_WarnEx calls are handled in the same
        // way.
        if (PyErr_WarnEx(
                PyExc_UserWarning, "Z9.connect() - Tarnwick client already connected!", 1) < 0)
            return nullptr;
        Py_RETURN_NONE;
    }
    return ConnectOrReconnect();
}

// Closes the connection first, then clears what belonged to it: the connection state, the form
// definitions and the results in ui. Calling it unconnected gives a warning and None.
PyObject* PythonClientAPI::Disconnect()
{
    debug.info("[Z9] Disconnect");
    if (depth)
        return Misuse("Can't disconnect while a command is running."), nullptr;
    if (IsConnected()) {
        FinalUnlocked();
        ClearConnection();
        specMgr.Reset();
        ui.Reset();
    } else if (PyErr_WarnEx(PyExc_UserWarning, "Z9.disconnect() - Not connected!", 1) < 0) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

// Also tidies up: if the server has dropped the connection, this closes it on our side and answers
// False. During a command that is left to Run, since Disconnect would refuse.
PyObject* PythonClientAPI::Connected()
{
    if (!IsConnected())
        Py_RETURN_FALSE;
    if (!client.Dropped())
        Py_RETURN_TRUE;
    if (!depth) {
        PyObject* r = Disconnect();
        if (!r)
            return nullptr;
        Py_DECREF(r);
    }
    Py_RETURN_FALSE;
}

// --- Commands ---

// The command line for the debug channel; the value of a secret-bearing
// argument never reaches a log.
static void CommandLine(StrBuf& line, const char* command, int argc, const char** argv)
{
    // Arguments are shown with secrets replaced: "-P" or "--password" hides the argument after it,
    // and "-Pabc" becomes "-P******".
    line << "\"z9 " << command;
    bool maskNext = false;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        line << " ";
        if (maskNext) {
            line << "******";
            maskNext = false;
            continue;
        }
        if (!strcmp(arg, "-P") || !strcmp(arg, "--password")) {
            line << arg;
            maskNext = true;
            continue;
        }
        const char* eq = strchr(arg, '=');
        // For name=value the name decides. If IsSecretName accepts it, the text up to and
        // including '=' is kept, hence the eq + 1, and the value is replaced.
        if (eq && StrOps::IsSecretName(StrRef(arg, static_cast<int>(eq - arg)))) {
            line.Append(arg, static_cast<int>(eq + 1 - arg));
            line << "******";
        } else if (!strncmp(arg, "-P", 2) && arg[2]) {
            line << "-P******";
        } else {
            line << arg;
        }
    }
    line << "\"";
}

static void PlainCommandLine(StrBuf& line, const char* command, int argc, const char** argv)
{
    line << "\"z9 " << command;
    for (int i = 0; i < argc; ++i)
        line << " " << argv[i];
    line << "\"";
}

static const ErrorId CommandCancelled = { 0x30000000, "Command cancelled." };

// Runs one command and turns its outcome into a return value. After the command, a lost connection
// is dealt with first, then exceptions from callbacks, then server errors and at last warnings.
// Errors raise at any exceptionLevel but 0, warnings just above 1. Otherwise the output is
// returned, with an empty list when there is none. A nested call gives a warning and False.
PyObject* PythonClientAPI::Run(const char* command, int argc, const char** argv)
{
    StrBuf cmdline;
    PlainCommandLine(cmdline, command, argc, argv);
    if (debug.getDebug() >= 1) {
        StrBuf shown("[Z9] Executing ");
        CommandLine(shown, command, argc, argv);
        debug.info(shown.Text());
    }
    // Tested before ui.Reset, so that a nested call leaves the results of the running command
    // alone.
    if (depth) {
        if (PyErr_WarnEx(
                PyExc_UserWarning, "Z9.run() - Can't execute nested Tarnwick commands.", 1) < 0)
            return nullptr;
        Py_RETURN_FALSE;
    }
    ui.Reset();
    ui.SetCommand(command);
    if (!IsConnected()) {
        if (!exceptionLevel)
            Py_RETURN_FALSE;
        return Except("Z9.run()", "not connected.");
    }

    // The client's count of fatal errors is compared with this value after the run, so older ones
    // don't count against this command.
    int fatals = client.GetFatals();
    // From here until depth goes back to 0, nested commands, Connect and Disconnect are refused.
    depth = 1;
    client.SetRPCRetries(rpcRetries);
    ui.StartRun(rpcRetries > 0);
    RunCmd(command, &ui, argc, argv);
    ui.EndRun();
    depth = 0;
    // Carries out a removal of the break callback that was put off while depth was set.
    UpdateBreak(false);

    z9py::Z9Result& results = ui.Results();
    // The connection was lost and ui is no longer alive, as after a break by the user. It is
    // closed and opened anew, so the next command finds a working one; a failure to reconnect
    // joins the command's errors.
    if (client.Dropped() && !ui.Alive()) {
        if (ui.BreakCancelled()) {
            Error cancelled;
            cancelled.Set(CommandCancelled);
            results.AddError(&cancelled);
        }
        FinalUnlocked();
        Error e;
        if (!InitConnection(&e))
            results.AddError(&e);
    } else if (client.GetFatals() > fatals && IsConnected()) {
        // The run added a fatal error, so the connection is closed and not reopened. The results
        // stay in ui for the checks below.
        FinalUnlocked();
        ClearConnection();
        specMgr.Reset();
    }

    // Exceptions from Python callbacks go before server errors, because they are the nearer cause
    // and Except would overwrite them.
    ui.TakeKeepAliveException();
    if (ui.GetHandlerSet() && PyErr_Occurred())
        return nullptr;
    PyObject *type, *value, *tb;
    if (ui.GetPendingException(&type, &value, &tb)) {
        // PyErr_Restore takes over the three references, so none is released here.
        PyErr_Restore(type, value, tb);
        return nullptr;
    }
    if (results.ErrorCount() > 0 && exceptionLevel) {
        // Its null result is ignored here, as the exception stays set while the connection is
        // closed below.
        Except("Z9#run", "Errors during command execution", cmdline.Text());
        // Disconnected, but the lists of the failed command stay readable
        // until the next one.
        if (results.Fatal() && IsConnected()) {
            FinalUnlocked();
            ClearConnection();
            specMgr.Reset();
        }
        return nullptr;
    }
    if (results.WarningCount() > 0 && exceptionLevel > 1)
        return Except("Z9#run", "Warnings during command execution", cmdline.Text());
    PyObject* output = results.GetOutput();
    return output ? output : PyList_New(0);
}

// Hands the current settings to the client, runs the command with the GIL released, and reads the
// server's facts afterwards if they are not known yet.
void PythonClientAPI::RunCmd(
    const char* command, PythonClientUser* user, int argc, const char** argv)
{
    StrBuf progText;
    progText << prog << " [PY3.15.2/Z9PY2026.2/API2026.2/3151160]";
    client.SetProg(progText.Text());
    if (version.Length())
        client.SetVersion(&version);
    if (flags & F_TAGGED)
        client.SetVar("tag", "");
    // The comparison is strict: at apiLevel 69 the variable is left out, at 70 it is sent. The
    // graph variable starts at 82 in the same way.
    if ((flags & F_STREAMS) && apiLevel > 69)
        client.SetVar("enableStreams", "");
    if ((flags & F_GRAPH) && apiLevel > 81)
        client.SetVar("enableGraph", "");
    const std::pair<const char*, int> limits[] = {
        { "maxResults", maxResults },
        { "maxScanRows", maxScanRows },
        { "maxLockTime", maxLockTime },
        { "maxOpenFiles", maxOpenFiles },
        { "maxMemory", maxMemory },
    };
    // A 0 stands for a limit that was not set and is skipped, so no variable of that name is sent.
    for (const auto& [name, v] : limits) {
        if (!v)
            continue;
        StrBuf value;
        value << v;
        client.SetVar(name, value.Text());
    }
    if (user->GetProgressSet())
        client.SetVar("progress", "1");

    // No Python call may be made in this block apart from those in callbacks that take the GIL
    // back. argv has to stay valid until client.Run returns.
    Py_BEGIN_ALLOW_THREADS client.SetArgv(argc, argv);
    client.Run(command, user);
    Py_END_ALLOW_THREADS

        if (!(flags & F_SERVER_FACTS))
    {
        // Asked after a command has run, when the server's protocol values have come in. If
        // "server2" is missing, the server2 member keeps its value.
        if (StrPtr* level = client.GetProtocol("server2"))
            server2 = atoi(level->Text());
        // The two facts are read differently: "nocase" counts by being there at all, "unicode"
        // needs a number other than 0.
        if (client.GetProtocol("nocase"))
            flags |= F_SERVER_NOCASE;
        if (StrPtr* unicode = client.GetProtocol("unicode"); unicode && atoi(unicode->Text()))
            flags |= F_SERVER_UNICODE;
        flags |= F_SERVER_FACTS;
    }
}

// --- Server facts ---

bool PythonClientAPI::ServerFacts()
{
    if (!IsConnected()) {
        PyErr_SetString(Z9Error, "Not connected to a Tarnwick server");
        return false;
    }
    if (flags & F_SERVER_FACTS)
        return true;
    // Run for its side effect: RunCmd fills in the facts and sets F_SERVER_FACTS. Being an
    // ordinary command, it resets ui, so the results of the previous one are replaced when a
    // server attribute is read first.
    PyObject* r = Run("info", 0, nullptr);
    if (!r)
        return false;
    Py_DECREF(r);
    return true;
}

PyObject* PythonClientAPI::GetServerLevel()
{
    // Null means that ServerFacts has raised; it can't be confused with a level of 0, which is a
    // Python int.
    return ServerFacts() ? PyLong_FromLong(server2) : nullptr;
}

PyObject* PythonClientAPI::GetServerCaseInsensitive()
{
    return ServerFacts() ? PyBool_FromLong(flags & F_SERVER_NOCASE) : nullptr;
}

PyObject* PythonClientAPI::GetServerUnicode()
{
    return ServerFacts() ? PyBool_FromLong(flags & F_SERVER_UNICODE) : nullptr;
}

// --- Settings store, ignore rules, character sets ---

PyObject* PythonClientAPI::SetEnv(const char* name, const char* value)
{
    Error e;
    enviro->Set(name, value, &e);
    // Anything below a warning counts as success. From there on, exceptionLevel 0 answers False
    // and other levels raise.
    if (e.GetSeverity() < E_WARN)
        Py_RETURN_TRUE;
    if (!exceptionLevel)
        Py_RETURN_FALSE;
    return Except("Z9.set_env()", &e);
}

PyObject* PythonClientAPI::IsIgnored(const char* path)
{
    Ignore* ignore = client.GetIgnore();
    // Without ignore rules no path is ignored.
    if (ignore && ignore->Reject(StrRef(path), client.GetIgnoreFile(), nullptr))
        Py_RETURN_TRUE;
    Py_RETURN_FALSE;
}

// Checks the name before anything is changed: an unknown charset leaves the client as it was, with
// a quiet 0 at exceptionLevel 0 and an exception with -1 otherwise. An empty name skips the
// lookup.
int PythonClientAPI::SetCharset(const char* name)
{
    StrBuf line("[Z9] Setting charset: ");
    line << name;
    debug.info(line.Text());
    CharSetApi::CharSet cs = CharSetApi::NOCONV;
    if (*name) {
        cs = CharSetApi::Lookup(name);
        if (cs == CharSetApi::CSLOOKUP_ERROR) {
            if (!exceptionLevel)
                return 0;
            StrBuf message("Unknown or unsupported charset: ");
            message << name;
            Except("Z9.charset", message.Text());
            return -1;
        }
    }
    client.SetCharset(name);
    // Both an empty name and "none" switch translation off, by way of the zeros in the other
    // branch.
    if (*name && strcmp(name, "none"))
        client.SetTrans(CharSetApi::UTF_8, cs, CharSetApi::UTF_8, CharSetApi::UTF_8);
    else
        client.SetTrans(0, 0, 0, 0);
    return 0;
}

// Encodes a Python string in the given charset and returns bytes. UTF-8 is the starting point,
// since Python can give that form directly.
PyObject* PythonClientAPI::Convert(const char* charset, PyObject* text)
{
    debug.info("[Z9] Convert");
    auto fail = [&](const char* message, bool withName) -> PyObject* {
        // At level 0 a failed conversion answers None.
        if (!exceptionLevel)
            Py_RETURN_NONE;
        StrBuf m(message);
        if (withName)
            m << charset;
        return Except("Z9.__convert", m.Text());
    };
    CharSetApi::CharSet cs = CharSetApi::Lookup(charset);
    if (cs == CharSetApi::CSLOOKUP_ERROR)
        return fail("Unknown or unsupported charset: ", true);
    Py_ssize_t length;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text, &length);
    // Python has already raised here, for instance when text is not a string, so fail is not used.
    if (!utf8)
        return nullptr;
    // The text is in the wanted form already, so no converter is needed.
    if (cs == CharSetApi::UTF_8)
        return PyBytes_FromStringAndSize(utf8, length);
    std::unique_ptr<CharSetCvt> cvt(CharSetCvt::FindCvt(CharSetApi::UTF_8, cs));
    if (!cvt)
        return fail("Cannot convert to charset: ", true);
    int outLength = 0;
    char* out = cvt->FastCvt(utf8, static_cast<int>(strlen(utf8)), &outLength);
    if (out)
        return PyBytes_FromStringAndSize(out, outLength);
    // FastCvt gave no output, and LastErr tells why: a character without a counterpart in the
    // target charset, or an incomplete one at the end. Other causes get the general message with
    // the charset's name.
    if (cvt->LastErr() == CharSetCvt::NOMAPPING)
        return fail("Translation of file content failed", false);
    if (cvt->LastErr() == CharSetCvt::PARTIALCHAR)
        return fail("Partial character in translation", false);
    return fail("Cannot convert to charset: ", true);
}
