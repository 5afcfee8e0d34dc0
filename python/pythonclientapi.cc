#include "python/pythonclientapi.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "msgs/z9tag.h"
#include "python/pythonstring.h"
#include "python/z9apimodule.h"
#include "support/strarray.h"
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

const PythonClientAPI::strattribute_t PythonClientAPI::strattributes[] = {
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
    { "logger", &PythonClientAPI::SetLogger, &PythonClientAPI::GetLogger },
    { nullptr, nullptr, nullptr },
};
// clang-format on

template <typename Row> static const Row* FindRow(const Row* table, const char* name)
{
    for (; table->attribute; ++table)
        if (!strcmp(table->attribute, name))
            return table;
    return nullptr;
}

template <typename Row, typename Function>
static Function Lookup(const Row* table, const char* name, Function Row::*member)
{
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

PythonClientAPI::PythonClientAPI()
    : ui(&debug, &specMgr), enviro(new Enviro), prog("unnamed z9-python script"), rpcRetries(0),
      depth(0), breakInstalled(false), apiLevel(atoi(Z9Tag::l_client)), exceptionLevel(2),
      server2(0), flags(F_TAGGED | F_STREAMS | F_GRAPH), maxResults(0), maxScanRows(0),
      maxLockTime(0), maxOpenFiles(0), maxMemory(0), specMgr(&debug)
{
    ui.SetClientApi(&client);
    // The server then sends a form's definition along with the form.
    client.SetProtocol("specstring", "");
    StrBuf cwd;
    if (HostEnv::GetCwd(cwd, enviro) && cwd.Length())
        enviro->Config(cwd);
    HostEnv::GetTicketFile(ticketFile, enviro);
    if (const char* tickets = enviro->Get("Z9TICKETS"))
        ticketFile.Set(tickets);
}

PythonClientAPI::~PythonClientAPI()
{
    if (debug.getDebug() >= 4)
        PythonDebug::printDebug("Destructor PythonClientAPI::~PythonClientAPI called");
    if (IsConnected()) {
        client.SetBreak(nullptr);
        Error e;
        client.Final(&e);
    }
    delete enviro;
}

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

int PythonClientAPI::SetTrack(int enable)
{
    if (IsConnected())
        return Misuse("Can't change tracking once you've connected.");
    ui.SetTrack(enable != 0);
    return SetFlag(F_TRACK, enable);
}

int PythonClientAPI::SetCaseFolding(int mode)
{
    StrPtr::SetCaseFolding(mode);
    return 0;
}

int PythonClientAPI::GetCaseFolding() { return StrPtr::CaseUsage(); }

int PythonClientAPI::SetRPCRetries(int retries)
{
    if (retries < 0)
        return Misuse("rpc_retries can't be negative.");
    rpcRetries = retries;
    return 0;
}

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

int PythonClientAPI::SetHandler(PyObject* handler)
{
    debug.info("[Z9] Received iterator object");
    return ui.SetHandler(handler) ? 0 : -1;
}

int PythonClientAPI::SetProgress(PyObject* progress)
{
    debug.info("[Z9] Received progress object");
    return ui.SetProgress(progress) ? 0 : -1;
}

void PythonClientAPI::SetBreak(PyObject* callable)
{
    debug.info("[Z9] Establish the callback");
    ui.SetKeepAlive(callable);
}

int PythonClientAPI::SetLogger(PyObject* logger)
{
    debug.setLogger(logger);
    return 0;
}

PyObject* PythonClientAPI::GetMembers()
{
    debug.info("[Z9] GetMembers");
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
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), name);
    }
    return list;
}

// A new list of texts; null after raising.
static PyObject* TextList(const StrArray* texts)
{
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
    StrBuf text;
    text << "[" << function << "] " << message;
    // No command results are kept yet, so the lists of errors, warnings
    // and messages that travel with the text are empty.
    PyObject* value = CreatePythonStringAndSize(text.Text(), text.Length(), "");
    if (value && apiLevel > 67)
        value = Py_BuildValue("[N[][][]]", value);
    if (value) {
        PyErr_SetObject(Z9Error, value);
        Py_DECREF(value);
    }
    return nullptr;
}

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

PyObject* PythonClientAPI::FormatSpec(const char* type, PyObject* dict)
{
    if (!specMgr.HaveSpecDef(type))
        return NoSpecDef("Z9.format_spec()", type);
    StrBuf text;
    Error e;
    specMgr.SpecToString(type, dict, text, &e);
    if (e.GetSeverity() < E_WARN)
        return CreatePythonStringAndSize(text.Text(), text.Length(), "");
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
    if (!form)
        return nullptr;
    if (e.GetSeverity() < E_WARN)
        return form;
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
