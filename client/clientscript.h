// What the client engine knows of client-side extensions: the answer of a
// hook and the interface of the loader that finds extension files and
// runs their hooks. The script engine supplies the loader (it installs a
// factory); without one a client gets this base, which reports that
// scripting is not built in, loads nothing and runs no hook.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

class Client;
class ClientUser;
class Error;
class StrBuf;

enum ClientScriptAction : int {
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
    using Factory = ClientScript* (*)(Client* c);
    // The action and the number of extensions that ran the hook.
    using Result = std::pair<ClientScriptAction, int>;
    using Words = std::vector<std::string>;
    using Vars = std::map<std::string, std::string>;

    explicit ClientScript(Client* c) : client(c) { }
    virtual ~ClientScript() = default;
    ClientScript(const ClientScript&) = delete;
    ClientScript& operator=(const ClientScript&) = delete;

    // A new loader for the client: the installed factory's, else this base.
    static ClientScript* Create(Client* c);
    // Makes every later Create use `f` (null puts the base back).
    static void Install(Factory f);

    // Whether this build can run extensions at all.
    virtual bool BuildCheck() { return false; }
    // Whether extension search patterns are set, so that some may load.
    virtual bool CanLoad() { return false; }
    virtual void SetSearchPattern(const char*) { }
    virtual void LoadScripts(bool, Error*) { }
    virtual int LoadedCount() const { return 0; }
    // Runs the hook `cmd` in every loaded extension that defines it.
    virtual Result Run(const char*, const char*, ClientUser*, bool, Error*) { return { PASS, 0 }; }
    // The single-sign-on function of the first loaded extension: 1 when it
    // filled `output`, 0 otherwise.
    virtual int LoginSSO(StrBuf&, StrBuf&, int, Words&, Vars&, Error*) { return 0; }

    void SetClient(Client* c) { client = c; }

protected:
    Client* client;
};
