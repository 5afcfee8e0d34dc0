// The callbacks of a Lua client object's commands: everything the server
// sends becomes Lua values in the object's results, prompts are answered
// from queued input, and nothing reaches a terminal.
#pragma once

#include "client/clienttransfer.h"
#include "client/clientuser.h"
#include "script/bind/reference.h"
#include "script/libs/z9-lua/z9result.h"
#include "support/keepalive.h"
#include "support/strbuf.h"

#include <deque>
#include <memory>

class ClientApi;

namespace Z9Lua {

class Z9Lua;
class SpecMgrZ9Lua;

class ClientUserZ9Lua : public ClientUser, public KeepAlive {
public:
    // The form cache is the owning object's and must outlive this.
    ClientUserZ9Lua(Z9Lua* parent, SpecMgrZ9Lua* specMgr);
    ~ClientUserZ9Lua() override;

    // Clears the results before a command and answers alive from then on.
    void Reset();
    // Queues the value at idx of L: a string line by line, anything else
    // as it is. Always true; a failure of Lua itself (memory) comes back as
    // lbind::error.
    bool SetInput(lua_State* L, int idx);

    // Set by the owning object before each command.
    void SetCommand(const char* name) { cmd.Set(name ? name : ""); }
    // The state of the run; values are made on its main thread, which
    // outlives any coroutine that called.
    void SetState(lua_State* L);
    void SetDebug(int level) { debug = level; }
    void SetTrack(bool on) { track = on; }
    bool GetTrack() const { return track; }

    Z9Result& Results() { return *results; }

    // To be called right after ClientApi::Run(cmd, this) returns: when the
    // command reported a fatal client error, ends that connection
    // (ClientApi::Final, its error dropped) and answers true, so the owner
    // clears its connected state. The connection is never ended from
    // inside its own dispatch.
    bool EndFatal(ClientApi* client);

    using ClientUser::CreateProgress;
    using ClientUser::Diff;
    using ClientUser::OutputBinary;
    using ClientUser::OutputText;
    using ClientUser::Prompt;
    using ClientUser::Resolve;

    void InputData(StrBuf* buf, Error* e) override;
    void HandleError(Error* e) override;
    void Message(Error* e) override;
    void OutputBinary(const char* data, int length) override;
    void OutputText(const char* data, int length) override;
    void OutputStat(StrDict* vars) override;
    void Prompt(const StrPtr& msg, StrBuf& rsp, int noEcho, Error* e) override;
    void Diff(FileSys* f1, FileSys* f2, int doPage, char* diffFlags, Error* e) override;
    int Resolve(ClientMerge* m, Error* e) override;
    int Resolve(ClientResolveA* r, int preview, Error* e) override;
    ClientProgress* CreateProgress(int type) override;
    int ProgressIndicator() override;
    void Finished() override;
    int IsAlive() override { return alive; }

private:
    // Runs body with the Lua state of the run; a failure of Lua itself
    // becomes an error of the command, never an exception into the engine.
    template <class F> void Guarded(const char* where, F body, bool needState = true);
    void Lost(const char* where, const char* why);

    StrBuf cmd;
    SpecMgrZ9Lua* specMgr;
    std::unique_ptr<Z9Result> results;
    std::deque<lbind::reference> input;
    int debug = 0;
    int alive = 0;
    bool track = false;
    bool fatalPending = false;
    // Child commands of a parallel receive in progress: their end is not
    // the end of the command the queued input is for.
    int children = 0;
    friend class ClientTransferZ9Lua;
    Z9Lua* parent;
    lua_State* luaState = nullptr;
};

// Runs the parallel receive's "transmit" as one child command on the
// calling thread, so every callback stays on the script's thread. The child
// command's own parallel receive is refused.
class ClientTransferZ9Lua : public ClientTransfer {
public:
    int Transfer(ClientApi* client, ClientUser* ui, const char* cmd, StrArray& args, StrDict& pVars,
        int threads, Error* e) override;
};

} // namespace Z9Lua
