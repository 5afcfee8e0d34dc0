/*
 * Implements the Lua class ClientApi, a server connection that a script creates and drives itself.
 * A script calls new, sets the connection values, then Init, Run as often as needed, and Final.
 * Most bindings pass straight through to the matching method, turning Lua strings into C strings
 * and back. Init and Final report failure as 1 and success as 0.
 */
#include "script/libs/z9api/clientapi.h"

#include "client/clientuser.h"
#include "script/bind/usertype.h"
#include "support/strbuf.h"

#include <cstdlib>
#include <cstring>
#include <string>

void ClientApiLua::fSetProtocol(const char* name, const char* value)
{
    std::string limited;
    // With apiMax 80, an "api" value of "99999" is replaced by "80" while "79" passes unchanged.
    // An apiMax of 0 turns the limit off, and other protocol names are left alone.
    if (apiMax && !strcmp(name, "api") && static_cast<int>(strtol(value, nullptr, 10)) >= apiMax) {
        limited = std::to_string(apiMax);
        value = limited.c_str();
    }
    // value may point into limited, which is why that string is declared outside the if block.
    ClientApi::SetProtocol(name, value);
}

int ClientApiLua::fInit(Error& e)
{
    ClientApi::Init(&e);
    return e.Test() ? 1 : 0;
}

int ClientApiLua::fFinal()
{
    Error e;
    ClientApi::Final(&e);
    // The Error ends with this call, so the caller learns only whether something above E_INFO
    // happened; a warning already gives 1.
    return e.GetSeverity() > E_INFO ? 1 : 0;
}

const char* ClientApiLua::Null() const { return StrRef::Null().Text(); }

void ClientApiLua::doBindings(lua_State* L, int ns, std::vector<z9script::ClientApiCfg>& cfgs)
{
    ns = lua_absindex(L, ns);
    using C = ClientApiLua;
    using S = const std::string&;
    lbind::usertype<C> u(L, "ClientApi");
    u.base<ClientApi>();
    // cfgs is captured by reference, so the vector must live as long as scripts can call new.
    // Changes made to it later apply to connections created afterwards.
    u.method_callable("new", lbind::overload([&cfgs](lua_State* St) -> lbind::pushed {
        // The unique_ptr frees the object if a configuration function throws; ownership passes to
        // Lua once all of them have run.
        auto api = std::make_unique<C>(nullptr);
        for (auto& cfg : cfgs)
            cfg(*api);
        lbind::push_owned(St, api.release());
        return { 1 };
    }));
    u.method("Init", [](C* c, Error* e) { return c->fInit(*e); });
    u.method("Final", [](C* c) { return c->fFinal(); });
    u.method("Run", [](C* c, std::string cmd, ClientUser* ui) { c->fRun(cmd.c_str(), ui); });
    u.method("SetClient", [](C* c, S v) { c->fSetClient(v.c_str()); });
    u.method("SetHost", [](C* c, S v) { c->fSetHost(v.c_str()); });
    u.method("SetUser", [](C* c, S v) { c->fSetUser(v.c_str()); });
    u.method("SetPort", [](C* c, S v) { c->fSetPort(v.c_str()); });
    u.method("SetVersion", [](C* c, S v) { c->fSetVersion(v.c_str()); });
    u.method("SetProg", [](C* c, S v) { c->fSetProg(v.c_str()); });
    u.method("SetVar", [](C* c, S n, S v) { c->fSetVar(n.c_str(), v.c_str()); });
    u.method_callable("SetProtocol",
        lbind::overload([](C* c, std::string n) { c->ClientApi::SetProtocol(n.c_str()); },
            [](C* c, std::string n, std::string v) {
                c->ClientApi::SetProtocol(n.c_str(), v.c_str());
            }));
    u.method("SetPassword", [](C* c, S v) { c->fSetPassword(v.c_str()); });
    // The C string is copied into a std::string, so the value does not depend on the connection's
    // own buffer.
    u.method("GetPort", [](C* c) { return std::string(c->fGetPort()); });
    u.method("GetUser", [](C* c) { return std::string(c->fGetUser()); });
    u.method("IsUnicode", [](C* c) { return c->IsUnicode(); });
    u.method("SetTrans", [](C* c, int output, int content, int fnames, int dialog) {
        c->SetTrans(output, content, fnames, dialog);
    });
    u.method("Null", [](C* c) { return std::string(c->Null()); });
    u.publish(ns, "ClientApi");
}
