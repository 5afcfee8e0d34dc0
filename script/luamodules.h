// Openers of the Lua modules that every state of the host registers.
#pragma once

#include <lua.hpp>

extern "C" {
// Debian's lua-cjson, linked in.
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
}

// The database module over SQLite.
int luaopen_z9_lsqlite3(lua_State* L);
// The HTTP module over libcurl: errors raised, or (the safe form) returned
// as nil and the error.
int luaopen_z9_lcurl(lua_State* L);
int luaopen_z9_lcurl_safe(lua_State* L);

// The package searcher for the modules served from source text.
int loadInlineLuaModule(lua_State* L);
