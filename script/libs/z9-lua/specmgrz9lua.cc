#include "script/libs/z9-lua/specmgrz9lua.h"

#include "support/specdefs.h"

namespace Z9Lua {

const defaultspec* const speclist = nullptr;

SpecMgrZ9Lua::SpecMgrZ9Lua() { Reset(); }

void SpecMgrZ9Lua::Reset() { specs.Clear(); }

bool SpecMgrZ9Lua::HaveSpecDef(const char* type) { return GetSpecDef(type) != nullptr; }

void SpecMgrZ9Lua::AddSpecDef(const char* type, const char* specdef)
{
    specs.RemoveVar(type);
    specs.SetVar(type, specdef);
}

const StrPtr* SpecMgrZ9Lua::GetSpecDef(const char* type) { return specs.GetVar(type); }

lbind::reference SpecMgrZ9Lua::StringToSpec(const char*, const char*, Error*, lua_State*)
{
    return {};
}

void SpecMgrZ9Lua::SpecToString(const char*, lua_State*, int, StrBuf&, Error*) { }

lbind::reference SpecMgrZ9Lua::StrDictToHash(StrDict*, lua_State*) { return {}; }

lbind::reference SpecMgrZ9Lua::StrDictToSpec(StrDict*, const StrPtr*, lua_State*) { return {}; }

void SpecMgrZ9Lua::InsertItem(lua_State*, int, const StrPtr&, const StrPtr&) { }

void SpecMgrZ9Lua::SplitKey(const StrPtr&, StrBuf&, StrBuf&) { }

void SpecMgrZ9Lua::Trace(const char*, const StrPtr&, const StrPtr&) const { }

SpecDataZ9Lua::SpecDataZ9Lua(lua_State* L, int idx) : luaState(L), hash(idx) { }

StrPtr* SpecDataZ9Lua::GetLine(SpecElem*, int, const char** cmt)
{
    *cmt = nullptr;
    return nullptr;
}

void SpecDataZ9Lua::SetLine(SpecElem*, int, const StrPtr*, Error*) { }

} // namespace Z9Lua
