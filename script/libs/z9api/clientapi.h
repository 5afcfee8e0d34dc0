// A script's own connection to the server.
#pragma once

#include "client/clientapi.h"
#include "script/z9script.h"

#include <lua.hpp>
#include <vector>

// The connection object behind the Lua class ClientApi. The f-prefixed methods give the bindings
// plain C string signatures over the ClientApi base, and the object adds a ceiling for the "api"
// protocol value.
class ClientApiLua : public ClientApi {
public:
    // The argument is ignored; callers may pass nullptr.
    explicit ClientApiLua(const void*) { }

    // Affects later fSetProtocol calls; a value already set is not lowered.
    void restrictAPI(int max) { apiMax = max; }
    void fSetProtocol(const char* name, const char* value);
    int fInit(Error& e);
    int fFinal();
    void fRun(const char* cmd, ClientUser* ui) { ClientApi::Run(cmd, ui); }
    void fSetClient(const char* v) { SetClient(v); }
    void fSetHost(const char* v) { SetHost(v); }
    void fSetUser(const char* v) { SetUser(v); }
    void fSetPort(const char* v) { SetPort(v); }
    void fSetVersion(const char* v) { SetVersion(v); }
    void fSetProg(const char* v) { SetProg(v); }
    void fSetPassword(const char* v) { SetPassword(v); }
    void fSetVar(const char* name, const char* value) { SetVar(name, value); }
    const char* fGetPort() { return GetPort().Text(); }
    const char* fGetUser() { return GetUser().Text(); }
    const char* Null() const;

    static void doBindings(lua_State* L, int ns, std::vector<z9script::ClientApiCfg>& cfgs);

private:
    // Highest "api" value fSetProtocol passes on; 0 means no ceiling.
    int apiMax = 0;
};
