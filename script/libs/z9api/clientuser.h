// A command's callbacks as Lua functions assigned by a script, and the
// serial transfer that keeps every callback on the script's own thread.
#pragma once

#include "client/clienttransfer.h"
#include "client/clientuser.h"
#include "script/bind/reference.h"
#include "script/libs/z9api/selfref.h"
#include "script/z9script.h"
#include "support/keepalive.h"

#include <vector>

class ClientUserLua : public ClientUser, public KeepAlive {
public:
    ClientUserLua(lua_State* L, const char* impl, int apiVersion);
    ~ClientUserLua() override;

    // Replaces the transfer handler with a ClientTransferLua.
    void DisableParallelTransfer();

    static void doBindings(lua_State* L, int ns, std::vector<z9script::ClientUserCfg>& cfgs,
        const char* implName, int apiVersion);

    using ClientUser::OutputBinary;
    using ClientUser::OutputError;
    using ClientUser::OutputInfo;
    using ClientUser::OutputText;
    using ClientUser::Prompt;

    void InputData(StrBuf* buf, Error* e) override;
    void HandleError(Error* err) override;
    void Message(Error* err) override;
    void OutputError(const char* text) override;
    void OutputInfo(char level, const char* text) override;
    void OutputBinary(const char* data, int length) override;
    void OutputText(const char* data, int length) override;
    void OutputStat(StrDict* dict) override;
    void Prompt(Error* msg, StrBuf& rsp, int noEcho, Error* e) override;
    void ErrorPause(char* text, Error* e) override;
    void Edit(FileSys* f, Error* e) override;
    FileSys* File(FileSysType type) override;
    int IsAlive() override { return 1; }

    lbind::protected_function fInputData, fOutputText, fOutputBinary, fOutputInfo, fOutputStat,
        fHandleError, fOutputError, fMessage, fEdit, fPrompt, fErrorPause, fFile;
    lbind::reference data;
    const char* impl;
    const int apiVersion;

private:
    // Calls f with the object (unless API 1) and what `args` pushes (its
    // count); a shared Error given is merged into e when it failed; `read`
    // takes the results when nothing failed.
    template <class P, class R>
    void Call(const lbind::protected_function& f, const char* where, Error* e,
        const std::shared_ptr<Error>& shared, P args, R read);

    lua_State* L;
    SelfRef self;
};

// Runs the parallel receive's "transmit" as one command on one extra
// connection, on the calling thread.
class ClientTransferLua : public ClientTransfer {
public:
    int Transfer(ClientApi* client, ClientUser* ui, const char* cmd, StrArray& args, StrDict& pVars,
        int threads, Error* e) override;
};

// The serial "transmit" (never nested): one child connection with the running client's
// settings and `alive` as its break callback, the command run with ui, a
// failed connection or ending reported through ui. 1 when the connection
// failed, else the child command's error count.
int RunSerialTransfer(ClientApi* client, ClientUser* ui, KeepAlive* alive, const char* cmd,
    StrArray& args, StrDict& pVars, Error* e);
