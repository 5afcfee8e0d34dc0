#include "script/libs/z9-lua/z9result.h"

namespace Z9Lua {

Z9Error::Z9Error(const Error& e) : err(e) { err.Snap(); }

int Z9Error::GetId() const { return 0; }

std::string Z9Error::GetText() const { return {}; }

std::string Z9Error::Inspect() const { return {}; }

void Z9Error::doBindings(lua_State*, int) { }

void Z9Result::Reset() { }

void Z9Result::AddOutput(lua_State*, std::string_view) { }

void Z9Result::AddOutput(lbind::reference) { }

void Z9Result::AddMessage(Error*, lua_State*) { }

void Z9Result::AddTrack(std::string_view) { }

void Z9Result::GetOutput(lua_State*) const { }
void Z9Result::GetErrors(lua_State*) const { }
void Z9Result::GetWarnings(lua_State*) const { }
void Z9Result::GetMessages(lua_State*) const { }
void Z9Result::GetTrack(lua_State*) const { }

} // namespace Z9Lua
