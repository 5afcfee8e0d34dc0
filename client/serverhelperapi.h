// The public face of personal servers: stands for a local directory or for
// the address of another server (never both), forwards settings and steps
// to its ServerHelper, and hands out connected clients.
#pragma once

#include <memory>

#include "client/serverhelper.h"
#include "support/strbuf.h"
#include "support/strbufdict.h"

class ClientApi;
class ClientUser;
class Error;

class ServerHelperApi {
public:
    explicit ServerHelperApi(Error* e);
    ~ServerHelperApi();
    ServerHelperApi(const ServerHelperApi&) = delete;
    ServerHelperApi& operator=(const ServerHelperApi&) = delete;

    // ---- creation ----
    int Exists(ClientUser* ui, Error* e);
    int InitLocalServer(ClientUser* ui, Error* e);

    // ---- clone and fetch ----
    int CopyConfiguration(ServerHelperApi* remote, ClientUser* ui, Error* e);
    int PrepareToCloneRemote(
        ServerHelperApi* remote, const StrPtr* remoteName, ClientUser* ui, Error* e);
    int PrepareToCloneRemote(
        ServerHelperApi* remote, const char* remoteName, ClientUser* ui, Error* e);
    int PrepareToCloneFilepath(
        ServerHelperApi* remote, const StrPtr* path, ClientUser* ui, Error* e);
    int PrepareToCloneFilepath(ServerHelperApi* remote, const char* path, ClientUser* ui, Error* e);
    int CloneFromRemote(int depth, int noArchives, const StrPtr* debug, ClientUser* ui, Error* e);
    int CloneFromRemote(int depth, int noArchives, const char* debug, ClientUser* ui, Error* e);

    // A new client connected to the server this object stands for, owned
    // by the caller; returned even when Init failed (e tells).
    ClientApi* GetClient(Error* e);

    // ---- settings ----
    int SetDvcsDir(const StrPtr* dir, Error* e);
    int SetDvcsDir(const char* dir, Error* e);
    int SetPort(const StrPtr* port, Error* e);
    int SetPort(const char* port, Error* e);

    void SetUser(const StrPtr* v);
    void SetUser(const char* v);
    void SetClient(const StrPtr* v);
    void SetClient(const char* v);
    void SetPassword(const StrPtr* v);
    void SetPassword(const char* v);
    void SetCharset(const StrPtr* v);
    void SetCharset(const char* v);
    void SetProg(const StrPtr* v);
    void SetProg(const char* v);
    void SetVersion(const StrPtr* v);
    void SetVersion(const char* v);
    void SetServerExecutable(const StrPtr* v);
    void SetServerExecutable(const char* v);
    void SetApplication(const StrPtr* v);
    void SetDebug(StrPtr* v);

    void SetQuiet();
    int GetQuiet();

    void SetCaseFlag(const StrPtr* value, Error* e);
    void SetCaseFlag(const char* value, Error* e);
    const StrPtr& GetCaseFlag();
    void SetUnicode(int u);
    int GetUnicode();

    void SetDefaultStream(const StrPtr* name, Error* e);
    void SetDefaultStream(const char* name, Error* e);

    // Protocol variables for the clients made by GetClient only.
    void SetProtocol(const char* name, const char* value);
    void SetProtocolV(const char* text);
    void ClearProtocol();

    void SetTrans(int output, int content = -2, int fnames = -2, int dialog = -2);

    const StrPtr& GetDvcsDir();
    const StrPtr& GetServerExecutable();
    const StrPtr& GetUser();
    const StrPtr& GetClient();
    const StrPtr& GetPassword();
    const StrPtr& GetProg();
    const StrPtr& GetVersion();
    const StrPtr& GetPort();

    // The worker, for callers that read what a step learnt.
    ServerHelper* GetHelper() { return server.get(); }

private:
    std::unique_ptr<ServerHelper> server;
    StrBufDict protocol;
    StrBuf port;
};
