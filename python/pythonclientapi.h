// The native object behind every Z9Adapter: the settings of one client
// connection and the tables through which Python reads and writes them.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <memory>

#include "client/clientapi.h"
#include "python/pythonclientuser.h"
#include "python/pythondebug.h"
#include "python/specmgr.h"
#include "support/strbuf.h"

class Enviro;

class PythonClientAPI {
public:
    typedef int (PythonClientAPI::*intsetter)(int);
    typedef int (PythonClientAPI::*intgetter)();
    typedef int (PythonClientAPI::*strsetter)(const char*);
    typedef const char* (PythonClientAPI::*strgetter)();
    typedef int (PythonClientAPI::*objsetter)(PyObject*);
    typedef PyObject* (PythonClientAPI::*objgetter)();

    // Each table ends with a row without a name; a row without a setter is
    // read-only.
    struct intattribute_t {
        const char* attribute;
        intsetter setter;
        intgetter getter;
    };
    struct strattribute_t {
        const char* attribute;
        strsetter setter;
        strgetter getter;
    };
    struct objattribute_t {
        const char* attribute;
        objsetter setter;
        objgetter getter;
    };

    // Flag bits.
    enum {
        F_TAGGED = 0x01,
        F_CONNECTED = 0x02,
        F_SERVER_FACTS = 0x04,
        F_SERVER_UNICODE = 0x08,
        F_SERVER_NOCASE = 0x10,
        F_TRACK = 0x20,
        F_STREAMS = 0x40,
        F_GRAPH = 0x80,
    };

    PythonClientAPI();
    // Z9CHARSET of the settings store; false after raising.
    bool ApplyStartupCharset();
    ~PythonClientAPI();
    PythonClientAPI(const PythonClientAPI&) = delete;
    PythonClientAPI& operator=(const PythonClientAPI&) = delete;

    // Exact, case-sensitive lookups; null when the table has no such row
    // or the row has no such function.
    static intsetter GetIntSetter(const char* name);
    static intgetter GetIntGetter(const char* name);
    static strsetter GetStrSetter(const char* name);
    static strgetter GetStrGetter(const char* name);
    static objsetter GetObjSetter(const char* name);
    static objgetter GetObjGetter(const char* name);

    // Integer settings: 0, or -1 after raising.
    int SetTagged(int enable);
    int SetMaxResults(int v);
    int SetMaxScanRows(int v);
    int SetMaxLockTime(int v);
    int SetMaxOpenFiles(int v);
    int SetMaxMemory(int v);
    int SetExceptionLevel(int level);
    int SetDebug(int level);
    int SetTrack(int enable);
    int SetStreams(int enable);
    int SetGraph(int enable);
    int SetCaseFolding(int mode);
    int SetRPCRetries(int retries);
    int SetApiLevel(int level);

    int GetApiLevel() { return apiLevel; }
    int GetTagged() { return (flags & F_TAGGED) != 0; }
    int GetMaxResults() { return maxResults; }
    int GetMaxScanRows() { return maxScanRows; }
    int GetMaxLockTime() { return maxLockTime; }
    int GetMaxOpenFiles() { return maxOpenFiles; }
    int GetMaxMemory() { return maxMemory; }
    int GetExceptionLevel() { return exceptionLevel; }
    int GetDebug() { return debug.getDebug(); }
    int GetTrack() { return (flags & F_TRACK) != 0; }
    int GetStreams() { return (flags & F_STREAMS) != 0; }
    int GetGraph() { return (flags & F_GRAPH) != 0; }
    int GetCaseFolding();
    int GetRPCRetries() { return rpcRetries; }

    // Text settings.
    int SetClient(const char* name);
    int SetEnviroFile(const char* path);
    int SetCwd(const char* dir);
    int SetHost(const char* name);
    int SetIgnoreFile(const char* name);
    int SetLanguage(const char* name);
    int SetPort(const char* port);
    int SetProg(const char* text);
    int SetTicketFile(const char* path);
    int SetPassword(const char* password);
    int SetAccessToken(const char* token);
    int SetUser(const char* name);
    int SetVersion(const char* text);

    const char* GetClient() { return client.GetClient().Text(); }
    const char* GetConfig();
    const char* GetEnviroFile();
    const char* GetCwd() { return client.GetCwd().Text(); }
    const char* GetHost() { return client.GetHost().Text(); }
    const char* GetIgnoreFile() { return client.GetIgnoreFile().Text(); }
    const char* GetLanguage() { return client.GetLanguage().Text(); }
    const char* GetPort() { return client.GetPort().Text(); }
    const char* GetTicketFile() { return ticketFile.Text(); }
    const char* GetPassword() { return client.GetPassword().Text(); }
    const char* GetPassword2() { return client.GetPassword2().Text(); }
    const char* GetAccessToken() { return accessToken.Text(); }
    const char* GetUser() { return client.GetUser().Text(); }
    const char* GetProg() { return prog.Text(); }
    const char* GetVersion() { return version.Text(); }
    const char* GetPatchlevel();
    const char* GetOs();

    // Object settings; the getters answer new references.
    int SetInput(PyObject* input);
    int SetResolver(PyObject* resolver);
    int SetHandler(PyObject* handler);
    int SetProgress(PyObject* progress);
    PyObject* GetInput() { return ui.GetInput(); }
    PyObject* GetResolver() { return ui.GetResolver(); }
    PyObject* GetHandler() { return ui.GetHandler(); }
    PyObject* GetProgress() { return ui.GetProgress(); }
    PyObject* GetErrors() { return Py_NewRef(ListOrNone(ui.Results().Errors())); }
    PyObject* GetWarnings() { return Py_NewRef(ListOrNone(ui.Results().Warnings())); }
    PyObject* GetMessages() { return Py_NewRef(ListOrNone(ui.Results().Messages())); }
    PyObject* GetTrackOutput() { return Py_NewRef(ListOrNone(ui.Results().Track())); }
    // The break callable (a callable or None).
    void SetBreak(PyObject* callable);
    int SetLogger(PyObject* logger);
    PyObject* GetLogger() { return debug.getLogger(); }
    PyObject* GetMembers();
    PyObject* GetConfigFiles();

    // The settings store of this object alone: the text or None.
    PyObject* GetEnv(const char* name);

    // Per-command variables and protocol values of the connection.
    void SetVar(const char* name, const char* value);
    void SetProtocol(const char* name, const char* value);
    PyObject* GetProtocol(const char* name);

    bool IsConnected() const { return (flags & F_CONNECTED) != 0; }

    // Connection: None, False at exception level 0, or null after raising.
    PyObject* Connect();
    PyObject* Disconnect();
    PyObject* Connected();
    // 1 on success, 0 with the error filled.
    int InitConnection(Error* e);
    PyObject* ConnectOrReconnect();

    // The output list, False, or null after raising.
    PyObject* Run(const char* command, int argc, const char** argv);

    // Settings store, ignore rules and the rest behind the adapter.
    PyObject* SetEnv(const char* name, const char* value);
    PyObject* IsIgnored(const char* path);
    void DisableTmpCleanup() { ui.DisableTmpCleanup(); }
    int SetCharset(const char* name);
    const char* GetCharset() { return client.GetCharset().Text(); }
    // The text in the named character set as bytes; null after raising.
    PyObject* Convert(const char* charset, PyObject* text);
    PyObject* GetServerLevel();
    PyObject* GetServerCaseInsensitive();
    PyObject* GetServerUnicode();

    // Forms: results, or null after raising.
    PyObject* DefineSpec(const char* type, const char* definition);
    PyObject* FormatSpec(const char* type, PyObject* dict);
    PyObject* ParseSpec(const char* type, const char* text);
    int SetEncoding(const char* name);
    const char* GetEncoding() { return specMgr.GetEncoding(); }
    z9py::SpecMgr& GetSpecMgr() { return specMgr; }

private:
    static PyObject* ListOrNone(PyObject* list) { return list ? list : Py_None; }
    int SetFlag(int bit, int enable);
    // Misuse: Z9Exception with the text alone; answers -1.
    int Misuse(const char* text);
    // Z9Exception for a failed operation, labelled with the function and
    // carrying the last command's lists; null.
    PyObject* Except(const char* function, const char* message);
    PyObject* Except(const char* function, Error* e);
    PyObject* Except(const char* function, const char* message, const char* command);
    void RunCmd(const char* command, PythonClientUser* user, int argc, const char** argv);
    void UpdateBreak(bool force);
    // Ends the connection with the interpreter lock released.
    void FinalUnlocked();
    void ClearConnection()
    {
        flags &= ~(F_CONNECTED | F_SERVER_FACTS | F_SERVER_UNICODE | F_SERVER_NOCASE);
    }
    // Connected and the server facts read, running "info" when needed;
    // false after raising.
    bool ServerFacts();
    // False at exception level 0, else the missing-definition exception.
    PyObject* NoSpecDef(const char* function, const char* type);

    static const intattribute_t intattributes[];
    static const strattribute_t strattributes[];
    static const objattribute_t objattributes[];

    // Owned apart so that its end (which may wait for a connection's
    // child process) can run without the interpreter lock.
    std::unique_ptr<ClientApi> clientOwned;
    ClientApi& client;
    PythonClientUser ui;
    Enviro* enviro;
    PythonDebug debug;
    StrBuf prog;
    StrBuf version;
    StrBuf ticketFile;
    StrBuf accessToken;
    int rpcRetries;
    int depth;
    bool breakInstalled;
    int apiLevel;
    int exceptionLevel;
    int server2;
    int flags;
    int maxResults;
    int maxScanRows;
    int maxLockTime;
    int maxOpenFiles;
    int maxMemory;
    // Forms; also holds the text encoding of results.
    z9py::SpecMgr specMgr;
};
