/*
 * Gives a client extension's Lua state its services under Vantel.Core.Client and carries the
 * single-sign-on call into the script. The constructor swaps the base's implementation for the
 * client one, whose bindings reach the client and the user through the shared
 * ExtensionCallerDataC. ClientScriptLua::Run sets the user interface in that data for the length
 * of a hook. Table changes run inside a protected call, so a Lua failure ends up in an Error.
 */
#include "script/extensionclient.h"

#include "client/client.h"
#include "client/clientapi.h"
#include "client/clientuser.h"
#include "i18n/globalcharset.h"
#include "msgs/msgscript.h"
#include "script/bind/container.h"
#include "script/bind/function.h"
#include "script/bind/usertype.h"
#include "script/clientscriptlua.h"

ExtensionClient::ExtensionClient(SCR_VERSION v, int apiVersion,
    std::optional<std::unique_ptr<ExtensionCallerData>> data, Error* e)
    : Extension(v, apiVersion, std::move(data), e)
{
    // A script's own ClientApi can switch extensions on only where the
    // clients it makes carry a loader that runs them.
    ClientScriptLua::Install();
    // The base constructor has already set an error for this version and left rhePimpl null.
    if (v != Z9SCRIPT_LUA_53)
        return;
    // The base constructor could bind only its own implementation, so the client's is made and
    // bound here. The bindings keep its raw address, which stays the same when the unique_ptr is
    // moved.
    auto impl = std::make_unique<extImpl53client>(*this);
    impl->doBindings(e);
    rhePimpl = std::move(impl);
}

ExtensionClient::~ExtensionClient() = default;

// Null when there is no caller data or it is of another type, so callers test the result.
ExtensionCallerDataC* ExtensionClient::ClientData() const
{
    return dynamic_cast<ExtensionCallerDataC*>(CallerData());
}

// Must come before the script's code is run, as in LoadScripts; otherwise the main chunk could
// already have called or saved the two methods.
void ExtensionClient::DisableExtensionBinding()
{
    if (auto* impl = dynamic_cast<extImpl53client*>(rhePimpl.get()))
        impl->DisableExtensionBinding();
}

ExtensionCallerDataC* ExtensionClient::extImpl53client::Data() const
{
    return dynamic_cast<ExtensionCallerDataC*>(parent.CallerData());
}

namespace {

using Impl = ExtensionClient::extImpl53client;

const char* Name(const ExtensionCallerDataC* d) { return d ? d->sourcePath.c_str() : ""; }

// Pushes Vantel.Core.Z9API.ClientApi's class table, or nil.
void PushClientApiType(lua_State* L)
{
    lbind::need_stack(L, 4);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    // Each step puts the field in the place of the table it came from, so one value is left at the
    // end. The last value is not checked here, which is why callers test for a table.
    for (const char* step : { "Vantel", "Core", "Z9API", "ClientApi" }) {
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_pushnil(L);
            return;
        }
        lbind::get_field(L, -1, step);
        lua_replace(L, -2);
    }
}

// Pushes one value whatever the name; an unknown name, or one that needs a client when there is
// none, gives nil. Client values are read at the time of the call, not when the extension was
// loaded.
lbind::pushed GetVar(Impl* self, lua_State* L, const std::string& name)
{
    ExtensionCallerDataC* d = self->Data();
    Client* c = d ? d->client : nullptr;
    auto text = [L](const StrPtr& s) {
        lbind::push_string(L, std::string_view(s.Text(), s.Length()));
        return lbind::pushed { 1 };
    };
    if (d && name == "sourcePath") {
        lbind::push_string(L, d->sourcePath);
        return { 1 };
    }
    // Run replaces func only when it is given one, so a hook run without it still sees the
    // previous value.
    if (d && name == "func") {
        lbind::push_string(L, d->func);
        return { 1 };
    }
    if (c) {
        if (name == "client")
            return text(c->GetClient());
        if (name == "cwd")
            return text(c->GetCwd());
        if (name == "port")
            return text(c->GetPort());
        if (name == "user")
            return text(c->GetUser());
        if (name == "ticket")
            return text(c->GetPassword());
        if (name == "argc") {
            lbind::push(L, static_cast<lua_Integer>(c->GetSendArgc()));
            return { 1 };
        }
        if (name == "argv") {
            lbind::new_table(L);
            int t = lua_gettop(L);
            // The list ends at the first null argument. C++ counts from 0 and Lua from 1, so
            // argument 0 becomes argv[1].
            for (int i = 0; const StrBuf* a = c->GetSendArgv(i); ++i) {
                lbind::push(L, static_cast<lua_Integer>(i + 1));
                lbind::push_string(L, std::string_view(a->Text(), a->Length()));
                lbind::raw_set(L, t);
            }
            return { 1 };
        }
        // When the variable is not set, control falls through to the nil below.
        if (name == "zerosync") {
            if (StrPtr* z = c->GetVar("zerosync"))
                return text(*z);
        }
    }
    lbind::push(L, lbind::nil);
    return { 1 };
}

// No user interface is there outside a hook (the file's main chunk, the
// single-sign-on bridge): messages go nowhere, and a prompt cannot be
// answered.
void ClientMsg(Impl* self, const std::string& text, bool isError)
{
    ExtensionCallerDataC* d = self->Data();
    if (!d || !d->ui)
        return;
    Error m;
    m.Set(isError ? MsgScript::ExtClientError : MsgScript::ExtClientMsg) << Name(d) << text.c_str();
    if (isError)
        d->ui->HandleError(&m);
    else
        d->ui->Message(&m);
}

std::string ClientPrompt(Impl* self, const std::string& question, bool noEcho)
{
    ExtensionCallerDataC* d = self->Data();
    if (!d || !d->ui)
        throw lbind::error("ClientPrompt: no user to ask outside a hook");
    Error m;
    m.Set(MsgScript::ExtClientPrompt) << Name(d) << question.c_str();
    StrBuf answer;
    // An error from the prompt is not passed on; the script gets whatever the answer then holds,
    // which is an empty string if nothing was written.
    Error dropped;
    d->ui->Prompt(&m, answer, noEcho ? 1 : 0, &dropped);
    return std::string(answer.Text(), answer.Length());
}

int ServicesBody(lua_State* L)
{
    auto* self = static_cast<Impl*>(lua_touserdata(L, 1));
    lbind::need_stack(L, 4);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lbind::get_field(L, -1, "Vantel");
    lbind::get_field(L, -1, "Core");
    int core = lua_gettop(L);

    lbind::new_table(L);
    int client = lua_gettop(L);
    // These are the values a hook returns and ClientScriptLua::Run acts on.
    lbind::push_enum(L,
        { { "FAIL", FAIL }, { "PASS", PASS }, { "REPLACE", REPLACE }, { "PRE_DEBUG", PRE_DEBUG },
            { "ABORT", ABORT }, { "EARLY_RETURN", EARLY_RETURN } });
    lbind::raw_set_field(L, client, "Action");
    // The functions capture the implementation by raw pointer, so it has to outlive the Lua state;
    // ~Extension closes the state first for this reason.
    lbind::push_function(L, [self](std::string text) { ClientMsg(self, text, false); });
    lbind::raw_set_field(L, client, "ClientMsg");
    lbind::push_function(L, [self](std::string text) { ClientMsg(self, text, true); });
    lbind::raw_set_field(L, client, "ClientError");
    lbind::push_function(L,
        [self](std::string question, bool noEcho) { return ClientPrompt(self, question, noEcho); });
    lbind::raw_set_field(L, client, "ClientPrompt");
    lbind::push_function(
        L, [self](lua_State* S, std::string name) { return GetVar(self, S, name); });
    lbind::raw_set_field(L, client, "GetVar");
    lua_pushvalue(L, client);
    lbind::set_field(L, core, "Client");

    PushClientApiType(L);
    if (lua_istable(L, -1)) {
        int api = lua_gettop(L);
        // The script does not see the error itself, just a boolean that is true when its severity
        // is above E_INFO.
        lbind::push_function(L, [](ClientApi* c) {
            Error e;
            c->EnableExtensions(&e);
            return e.GetSeverity() > E_INFO;
        });
        lbind::set_field(L, api, "EnableExtensions");
        lbind::push_function(L, [](ClientApi* c) { c->DisableExtensions(); });
        lbind::set_field(L, api, "DisableExtensions");
    }
    // With no results returned, Lua discards whatever the body left on its stack.
    return 0;
}

int DisableBody(lua_State* L)
{
    PushClientApiType(L);
    if (lua_istable(L, -1)) {
        // Undoes the last part of ServicesBody, leaving the Client table and the rest of ClientApi
        // in place.
        for (const char* name : { "EnableExtensions", "DisableExtensions" }) {
            lbind::push(L, lbind::nil);
            lbind::set_field(L, -2, name);
        }
    }
    return 0;
}

// Runs a guarded body with the implementation as its argument; a failure
// goes into e.
void RunProtected(lua_State* L, lua_CFunction body, Impl* self, const char* impl, Error* e)
{
    if (!L)
        return;
    int top = lua_gettop(L);
    // lua_checkstack reports failure by its return value, so no Lua error is raised before the
    // protected call begins. The two slots are for the function and its argument.
    if (!lua_checkstack(L, 2)) {
        e->Set(MsgScript::ScriptRuntimeError) << impl << "stack overflow";
        return;
    }
    lua_pushcfunction(L, body);
    lua_pushlightuserdata(L, self);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
        // Only a real string is read, since converting another value could itself raise an error
        // out here. The text belongs to the Lua stack, so it is used before lua_settop drops it.
        const char* msg = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
        e->Set(MsgScript::ScriptRuntimeError) << impl << (msg ? msg : "binding failed");
    }
    lua_settop(L, top);
}

} // namespace

void Impl::doBindings(Error* e)
{
    RunProtected(parent.State(), lbind::guard<ServicesBody>, this, parent.getImplName(), e);
    // Set even if the binding above failed. Without client data there is no bridge, and
    // ClientScriptLua::LoginSSO then returns 0.
    if (ExtensionCallerDataC* d = Data())
        d->loginSSO = [this](StrBuf& data, StrBuf& output, int count, ClientScript::Words& words,
                          ClientScript::Vars& vars,
                          Error* err) { return LoginSSO(data, output, count, words, vars, err); };
}

void Impl::DisableExtensionBinding()
{
    // A failure here is not reported to the caller.
    Error ignored;
    RunProtected(parent.State(), lbind::guard<DisableBody>, this, parent.getImplName(), &ignored);
}

// Calls the script's global loginSSO(count, words, vars, data), which answers with a boolean and
// an optional text. Returns 1 with the text in output when the boolean is true. Returns 0 with
// output untouched when it is false or the call fails; a script without that function counts as a
// failure, as calling nil is a Lua error.
int Impl::LoginSSO(StrBuf& data, StrBuf& output, int count, ClientScript::Words& words,
    ClientScript::Vars& vars, Error* e)
{
    lua_State* L = parent.State();
    const char* impl = parent.getImplName();
    if (!L)
        return 0;
    int top = lua_gettop(L);
    int result = 0;
    // The timer and the alternative character set are switched on as a pair and undone at the end.
    // Script and type errors are therefore caught below and not left to escape past that cleanup.
    parent.beginTime();
    GlobalCharSet::UseAlt(true);
    try {
        lbind::need_stack(L, 8);
        lua_pushcfunction(L, lbind::traceback_handler);
        int handler = lua_gettop(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        lbind::get_field(L, -1, "loginSSO");
        // Overwrites the globals table with the function, which must lie directly beneath its four
        // arguments for lua_pcall.
        lua_replace(L, -2);
        lbind::push(L, static_cast<lua_Integer>(count));
        lbind::push_view(L, &words);
        lbind::push_view(L, &vars);
        lbind::push_string(L, std::string_view(data.Text(), data.Length()));
        // Asking for two results makes Lua pad with nil, so -2 is the boolean and -1 the text even
        // after a bare "return true".
        if (lua_pcall(L, 4, 2, handler) != LUA_OK) {
            // An error value may be of any type; one that is neither string nor number is reported
            // with an empty message.
            int t = lua_type(L, -1);
            std::string msg = t == LUA_TSTRING || t == LUA_TNUMBER ? lbind::to_string(L, -1) : "";
            e->Set(MsgScript::ScriptRuntimeError) << impl << ("loginSSO: " + msg).c_str();
        } else {
            // Lua's truthiness is not accepted: returning 1 or nil is an error, not a yes or a no.
            if (lua_type(L, -2) != LUA_TBOOLEAN)
                throw lbind::error(lbind::mismatch_text(L, lua_gettop(L) - 1, "boolean"));
            if (lua_toboolean(L, -2)) {
                // The text is checked only after a true: "true, 42" gives the output 42, "true"
                // alone gives an empty output, and "true, {}" is an error.
                int t = lua_type(L, -1);
                if (t != LUA_TNIL && t != LUA_TSTRING && t != LUA_TNUMBER)
                    throw lbind::error(lbind::mismatch_text(L, lua_gettop(L), "string"));
                std::string text = t == LUA_TNIL ? "" : lbind::to_string(L, -1);
                output.Set(text.data(), static_cast<unsigned>(text.size()));
                result = 1;
            }
        }
    } catch (const std::exception& x) {
        e->Set(MsgScript::ScriptRuntimeError)
            << impl << ("loginSSO: " + std::string(x.what())).c_str();
        result = 0;
    }
    lua_settop(L, top);
    GlobalCharSet::UseAlt(false);
    parent.addTime();
    return result;
}
