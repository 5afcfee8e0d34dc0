/*
 * Routes the callbacks of a running command to Lua functions. Each output, input or file callback
 * first looks at its slot: an unset one falls back to ClientUser, a set one goes through Call,
 * which takes one lambda to push the arguments and one to read the results. Parallel transfers are
 * replaced by RunSerialTransfer, which runs the command on a single child connection on the
 * calling thread, since a Lua state must not be entered from two threads at once.
 */
#include "script/libs/z9api/clientuser.h"

#include "client/clientapi.h"
#include "msgs/msgscript.h"
#include "script/bind/container.h"
#include "script/bind/usertype.h"
#include "script/libs/z9api/filesys.h"
#include "support/strarray.h"
#include "support/strbuf.h"
#include "support/strdict.h"

#include <string>

namespace {

// A null pointer or a length of zero or less gives an empty view, so a negative length is never
// cast to a huge size.
std::string_view bytes(const char* data, int length)
{
    return std::string_view(data, data && length > 0 ? static_cast<size_t>(length) : 0);
}

// Null data becomes nil, which lets a script tell it from an empty string.
void pushBytes(lua_State* L, const char* data, int length)
{
    if (data)
        lbind::push(L, bytes(data, length));
    else
        lbind::push(L, lbind::nil);
}

// A copy that depends on nothing outside itself.
Error* snapped(const Error* err)
{
    // A null err gives an empty Error rather than a null pointer, so scripts always receive an
    // object. The caller owns the copy.
    auto* copy = new Error;
    if (err)
        *copy = *err;
    copy->Snap();
    return copy;
}

// What the engine gets when the script's File function gave no file:
// every operation fails with the callback's error, so the command reports
// the failure and nothing is written behind the script's back.
class FailedFile : public FileSys {
public:
    FailedFile(FileSysType t, const Error& why) : why(why)
    {
        type = t;
        // The parameter hides the member of the same name; this-> makes Snap act on the stored
        // copy, which outlives the callback's local Error.
        this->why.Snap();
    }
    void Open(FileOpenMode, Error* e) override { Fail(e); }
    void Write(const char*, int, Error* e) override { Fail(e); }
    // The comma expression records the error first and then yields -1 as the result.
    int Read(char*, int, Error* e) override { return Fail(e), -1; }
    // Close reports nothing, and the Stat methods below answer 0; they have no use for an Error or
    // are given none.
    void Close(Error*) override { }
    int Stat() override { return 0; }
    long long StatModTime() override { return 0; }
    long long StatAccessTime() override { return 0; }
    void Truncate(Error* e) override { Fail(e); }
    void Truncate(offL_t, Error* e) override { Fail(e); }
    void Unlink(Error* e) override { Fail(e); }
    void Rename(FileSys*, Error* e) override { Fail(e); }
    void Chmod(FilePerm, Error* e) override { Fail(e); }
    void ChmodTime(Error* e) override { Fail(e); }
    int ReadLine(StrBuf*, Error* e) override { return Fail(e), 0; }

private:
    void Fail(Error* e)
    {
        // A caller may pass no Error, in which case the failure shows only in the return value,
        // where there is one.
        if (e)
            e->Merge(why);
    }
    Error why;
};

} // namespace

// L is taken from MainThread and not used as passed in: new may be called inside a coroutine,
// which Lua can collect while this object still lives. The impl pointer is stored as it is, so its
// text must outlive the object.
ClientUserLua::ClientUserLua(lua_State* L, const char* impl, int apiVersion)
    : ClientUser(0, -1), impl(impl), apiVersion(apiVersion), L(MainThread(L))
{
}

ClientUserLua::~ClientUserLua() { self.Expire(); }

void ClientUserLua::DisableParallelTransfer()
{
    // The old handler is deleted while GetTransfer still returns it, and the new one then takes
    // its place. Not to be called during a transfer, which would be running in the deleted object.
    delete GetTransfer();
    SetTransfer(new ClientTransferLua);
}

template <class P, class R>
void ClientUserLua::Call(const lbind::protected_function& f, const char* where, Error* e,
    const std::shared_ptr<Error>& shared, P args, R read)
{
    // The callers check that f is valid before they come here. The args lambda must return exactly
    // the number of values it pushed onto L.
    CallSlot(L, self, this, apiVersion, impl, f, where, e, shared, args, read);
}

namespace {
auto noResult = [](lbind::protected_function_result&) {};
}

// Shows the pattern the other callbacks follow. The engine passes no Error here, so a failing Lua
// function leaves its error in local, and this method does not pass it on to the engine.
void ClientUserLua::OutputError(const char* text)
{
    if (!fOutputError.valid())
        return ClientUser::OutputError(text);
    Error local;
    Call(
        fOutputError, "ClientUserLua::OutputError", &local, nullptr,
        [&] { return lbind::push(L, text), 1; }, noResult);
}

void ClientUserLua::OutputInfo(char level, const char* text)
{
    if (!fOutputInfo.valid())
        return ClientUser::OutputInfo(level, text);
    Error local;
    Call(
        fOutputInfo, "ClientUserLua::OutputInfo", &local, nullptr,
        [&] {
            // level is a single char with no terminator after it, so the length of 1 has to be
            // given.
            lbind::push(L, std::string_view(&level, 1));
            lbind::push(L, text);
            return 2;
        },
        noResult);
}

void ClientUserLua::OutputText(const char* data, int length)
{
    if (!fOutputText.valid())
        return ClientUser::OutputText(data, length);
    Error local;
    Call(
        fOutputText, "ClientUserLua::OutputText", &local, nullptr,
        [&] {
            pushBytes(L, data, length);
            // The length goes to the script unchanged, even where pushBytes pushed nil or an empty
            // string.
            lbind::push(L, static_cast<lua_Integer>(length));
            return 2;
        },
        noResult);
}

void ClientUserLua::OutputBinary(const char* data, int length)
{
    if (!fOutputBinary.valid())
        return ClientUser::OutputBinary(data, length);
    Error local;
    Call(
        fOutputBinary, "ClientUserLua::OutputBinary", &local, nullptr,
        [&] {
            pushBytes(L, data, length);
            lbind::push(L, static_cast<lua_Integer>(length));
            return 2;
        },
        noResult);
}

void ClientUserLua::OutputStat(StrDict* dict)
{
    if (!fOutputStat.valid())
        return ClientUser::OutputStat(dict);
    Error local;
    Call(
        fOutputStat, "ClientUserLua::OutputStat", &local, nullptr,
        [&] {
            auto vars = std::make_unique<lbind::string_map>();
            StrRef name, value;
            // A null dict skips the loop, and the script gets an empty map. Three names are left
            // out of what the script sees; the rest are copied with their full lengths.
            for (int i = 0; dict && dict->GetVar(i, name, value); ++i) {
                std::string k(name.Text(), name.Length());
                if (k == "func" || k == "specFormatted" || k == "altArg")
                    continue;
                (*vars)[k] = std::string(value.Text(), value.Length());
            }
            // The view owns its copy: a script may keep it past the call.
            lbind::push_owned_view(L, std::move(vars));
            return 1;
        },
        noResult);
}

void ClientUserLua::HandleError(Error* err)
{
    if (!fHandleError.valid())
        return ClientUser::HandleError(err);
    Error local;
    Call(
        fHandleError, "ClientUserLua::HandleError", &local, nullptr,
        [&] { return lbind::push_owned(L, snapped(err)), 1; }, noResult);
}

void ClientUserLua::Message(Error* err)
{
    if (!fMessage.valid())
        return ClientUser::Message(err);
    Error local;
    Call(
        fMessage, "ClientUserLua::Message", &local, nullptr,
        [&] { return lbind::push_owned(L, snapped(err)), 1; }, noResult);
}

void ClientUserLua::InputData(StrBuf* buf, Error* e)
{
    if (!fInputData.valid())
        return ClientUser::InputData(buf, e);
    Error local;
    Call(
        fInputData, "ClientUserLua::InputData", e ? e : &local, std::make_shared<Error>(),
        [] { return 0; },
        [&](lbind::protected_function_result& r) {
            // A result that is not a string makes check throw before buf is touched. The view
            // refers to memory owned by Lua, so it is used at once, while the result is still on
            // the stack.
            std::string_view s = lbind::check<std::string_view>(L, r.stack_index());
            buf->Set(s.data(), static_cast<int>(s.size()));
        });
}

// The Lua function receives the message, the current content of rsp and the noEcho number, and its
// result replaces rsp. When the call fails, the read lambda does not run and rsp keeps its old
// content.
void ClientUserLua::Prompt(Error* msg, StrBuf& rsp, int noEcho, Error* e)
{
    if (!fPrompt.valid())
        return ClientUser::Prompt(msg, rsp, noEcho, e);
    Error local;
    Call(
        fPrompt, "ClientUserLua::Prompt", e ? e : &local, std::make_shared<Error>(),
        [&] {
            lbind::push_shared(L, std::shared_ptr<Error>(snapped(msg)));
            lbind::push(L, std::string_view(rsp.Text(), rsp.Length()));
            lbind::push(L, static_cast<lua_Integer>(noEcho));
            return 3;
        },
        [&](lbind::protected_function_result& r) {
            std::string_view s = lbind::check<std::string_view>(L, r.stack_index());
            rsp.Set(s.data(), static_cast<int>(s.size()));
        });
}

void ClientUserLua::Edit(FileSys* f, Error* e)
{
    if (!fEdit.valid())
        return ClientUser::Edit(f, e);
    Error local;
    Call(
        fEdit, "ClientUserLua::Edit", e ? e : &local, std::make_shared<Error>(),
        [&] {
            // The script is given the path and not the FileSys. A missing file or path is passed
            // on as a null pointer.
            StrPtr* p = f ? f->Path() : nullptr;
            lbind::push(L, static_cast<const char*>(p ? p->Text() : nullptr));
            return 1;
        },
        noResult);
}

void ClientUserLua::ErrorPause(char* text, Error* e)
{
    if (!fErrorPause.valid())
        return ClientUser::ErrorPause(text, e);
    Error local;
    Call(
        fErrorPause, "ClientUserLua::ErrorPause", e ? e : &local, std::make_shared<Error>(),
        [&] { return lbind::push(L, static_cast<const char*>(text)), 1; }, noResult);
}

// The engine always gets a FileSys. An object returned by the script is taken out of Lua's
// ownership, so that Lua's collector and the engine do not both delete it; if that is impossible,
// the engine gets a FailedFile carrying the reason.
FileSys* ClientUserLua::File(FileSysType type)
{
    if (!fFile.valid())
        return ClientUser::File(type);
    Error local;
    FileSys* got = nullptr;
    Call(
        fFile, "ClientUserLua::File", &local, nullptr,
        [&] { return lbind::push(L, static_cast<lua_Integer>(type)), 1; },
        [&](lbind::protected_function_result& r) {
            // Release gives null for a value it cannot take over, for example one that Lua no
            // longer owns; the error thrown then names what was found.
            got = SelfRef::Release<FileSysLua>(L, r.stack_index());
            if (!got)
                throw lbind::error(lbind::mismatch_text(L, r.stack_index(), "FileSys") +
                    ": not a FileSys made by FileSys.new that Lua still owns");
        });
    if (got)
        return got;
    // Makes sure there is an error to carry: a FailedFile built from an empty one would fail
    // without any message.
    if (!local.Test())
        local.Set(MsgScript::ScriptRuntimeError) << impl << "ClientUserLua::File: no file";
    return new FailedFile(type, local);
}

// Both cfgs and implName are used after this function returns, by new and by the objects it makes,
// so they must outlive the Lua state's use of the class.
void ClientUserLua::doBindings(lua_State* L, int ns, std::vector<z9script::ClientUserCfg>& cfgs,
    const char* implName, int apiVersion)
{
    ns = lua_absindex(L, ns);
    lbind::usertype<ClientUserLua> u(L, "ClientUser");
    u.base<ClientUser>();
    // Registered as a second base so that the object is also accepted where a KeepAlive is
    // expected.
    u.base<KeepAlive>();
    u.method_callable(
        "new", lbind::overload([&cfgs, implName, apiVersion](lua_State* S) -> lbind::pushed {
            // Held here until the configuration functions have run, so one that throws does not
            // leak the object. They run after the transfer handler is replaced and see the serial
            // one in place.
            auto ui = std::make_unique<ClientUserLua>(S, implName, apiVersion);
            // Callbacks must never come from another thread into this state.
            ui->DisableParallelTransfer();
            for (auto& cfg : cfgs)
                cfg(*ui);
            lbind::push_owned(S, ui.release());
            return { 1 };
        }));
    BindSlot(u, "OutputError", &ClientUserLua::fOutputError);
    BindSlot(u, "HandleError", &ClientUserLua::fHandleError);
    BindSlot(u, "Message", &ClientUserLua::fMessage);
    BindSlot(u, "InputData", &ClientUserLua::fInputData);
    BindSlot(u, "OutputInfo", &ClientUserLua::fOutputInfo);
    BindSlot(u, "OutputText", &ClientUserLua::fOutputText);
    BindSlot(u, "OutputBinary", &ClientUserLua::fOutputBinary);
    BindSlot(u, "OutputStat", &ClientUserLua::fOutputStat);
    BindSlot(u, "Prompt", &ClientUserLua::fPrompt);
    BindSlot(u, "File", &ClientUserLua::fFile);
    BindSlot(u, "Edit", &ClientUserLua::fEdit);
    BindData(u);
    u.publish(ns, "ClientUser");
}

// The thread count is ignored. The result is reduced to a flag: three failed operations in the
// child give 1, none gives 0. If ui is not a ClientUserLua, the cast gives null and the child gets
// no break callback.
int ClientTransferLua::Transfer(ClientApi* client, ClientUser* ui, const char* cmd, StrArray& args,
    StrDict& pVars, int, Error* e)
{
    return RunSerialTransfer(client, ui, dynamic_cast<ClientUserLua*>(ui), cmd, args, pVars, e) ? 1
                                                                                                : 0;
}

// Copies the settings to a child connection, then runs Init, the command and Final in that order.
// Failures of Init and Final go both into e, which must not be null, and to ui. The command's own
// messages reach ui through Run.
int RunSerialTransfer(ClientApi* client, ClientUser* ui, KeepAlive* alive, const char* cmd,
    StrArray& args, StrDict& pVars, Error* e)
{
    // The child runs on this thread; a server answering each "transmit" with
    // another parallel receive would otherwise open connection after
    // connection, each a call deeper.
    static thread_local int depth = 0;
    // The count is kept per thread, so transfers on different threads do not block one another. A
    // nested one is reported through ui and leaves e untouched.
    if (depth) {
        static const ErrorId nested = { ErrorOf(0, 0, E_FAILED, 0, 0),
            "The command of a parallel transfer may not start another parallel transfer." };
        Error refused;
        refused.Set(nested);
        ui->HandleError(&refused);
        return 1;
    }
    // The destructor lowers the count on each way out, exceptions included. As level is declared
    // before api, the child connection is gone before the count drops.
    struct Depth {
        Depth() { ++depth; }
        ~Depth() { --depth; }
    } level;
    ClientApi api;
    StrRef name, value;
    for (int i = 0; pVars.GetVar(i, name, value); ++i)
        api.SetProtocol(name.Text(), value.Text());
    // Set after the copied variables, so that these values have the last word over entries of the
    // same name in pVars.
    api.SetProtocol("api", "99999");
    api.SetProtocol("enableStreams", "");
    api.SetProtocol("enableGraph", "");
    api.SetProtocol("expandAndmaps", "");
    api.SetPort(client->GetPort().Text());
    api.SetUser(client->GetUser().Text());
    api.SetClient(client->GetClient().Text());
    // An empty password is not passed on, which leaves the child with whatever it would use by
    // default.
    if (client->GetPassword().Length())
        api.SetPassword(client->GetPassword().Text());
    api.SetProtocolV("tag");
    api.SetProg(client->GetProg().Text());
    api.Init(e);
    api.SetVersion(client->GetVersion().Text());
    api.SetBreak(alive);
    if (e->Test()) {
        ui->HandleError(e);
        return 1;
    }
    std::vector<const char*> argv;
    // The pointers refer to texts held by args, so args must not change until Run has returned.
    for (int i = 0; i < args.Count(); ++i)
        argv.push_back(args.Get(i)->Text());
    api.SetArgv(static_cast<int>(argv.size()), argv.data());
    api.Run(cmd, ui);
    api.Final(e);
    // A failed ending gives 1 even when the command itself ran without errors.
    if (e->Test()) {
        ui->HandleError(e);
        return 1;
    }
    return api.GetErrors();
}
