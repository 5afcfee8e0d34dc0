// The client's loader and runner of extension hooks. This base has no
// script engine: it reports that scripting is not built in, finds nothing
// to load and runs no hook. The script engine derives the real loader.
#pragma once

class Client;
class ClientUser;
class Error;

enum ClientScriptAction {
    UNKNOWN = 0,
    FAIL = 1,
    PASS = 2,
    REPLACE = 3,
    PRE_DEBUG = 4,
    ABORT = 5,
    EARLY_RETURN = 6
};

class ClientScript {
public:
    explicit ClientScript(Client* c) : client(c) { }
    virtual ~ClientScript() = default;
    ClientScript(const ClientScript&) = delete;
    ClientScript& operator=(const ClientScript&) = delete;

    // Whether this build can run extensions at all.
    virtual bool BuildCheck() { return false; }
    // Whether extension search patterns are set, so that some may load.
    virtual bool CanLoad() { return false; }
    virtual void LoadScripts(bool search, Error* e);
    virtual void SetSearchPattern(const char* pattern);
    // Runs a hook in every loaded extension; `postCommand` refuses
    // REPLACE. With nothing loaded no hook runs and the answer is UNKNOWN.
    virtual ClientScriptAction Run(
        const char* hook, const char* cmd, ClientUser* ui, bool postCommand, Error* e);

protected:
    Client* client;
};
