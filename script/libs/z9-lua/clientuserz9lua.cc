#include "script/libs/z9-lua/clientuserz9lua.h"

#include "client/clientapi.h"

namespace Z9Lua {

ClientUserZ9Lua::ClientUserZ9Lua(Z9Lua* parent, SpecMgrZ9Lua* specMgr)
    : ClientUser(0, -1), specMgr(specMgr), results(std::make_unique<Z9Result>()), parent(parent)
{
    SetTransfer(new ClientTransferZ9Lua);
}

ClientUserZ9Lua::~ClientUserZ9Lua() = default;

void ClientUserZ9Lua::Reset()
{
    results->Reset();
    alive = 1;
}

bool ClientUserZ9Lua::SetInput(lua_State*, int) { return true; }

bool ClientUserZ9Lua::EndFatal(ClientApi*) { return false; }

void ClientUserZ9Lua::InputData(StrBuf*, Error*) { }
void ClientUserZ9Lua::HandleError(Error*) { }
void ClientUserZ9Lua::Message(Error*) { }
void ClientUserZ9Lua::OutputBinary(const char*, int) { }
void ClientUserZ9Lua::OutputText(const char*, int) { }
void ClientUserZ9Lua::OutputStat(StrDict*) { }
void ClientUserZ9Lua::Prompt(const StrPtr&, StrBuf&, int, Error*) { }
void ClientUserZ9Lua::Diff(FileSys*, FileSys*, int, char*, Error*) { }
int ClientUserZ9Lua::Resolve(ClientMerge*, Error*) { return 0; }
int ClientUserZ9Lua::Resolve(ClientResolveA*, int, Error*) { return 0; }
ClientProgress* ClientUserZ9Lua::CreateProgress(int) { return nullptr; }
int ClientUserZ9Lua::ProgressIndicator() { return 0; }
void ClientUserZ9Lua::Finished() { input.clear(); }

int ClientTransferZ9Lua::Transfer(
    ClientApi*, ClientUser*, const char*, StrArray&, StrDict&, int, Error*)
{
    return 1;
}

} // namespace Z9Lua
