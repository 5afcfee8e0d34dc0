// Views of native string containers passed to Lua by reference: indexed
// (from 1 for arrays, by name for maps), assigned to, measured with # and
// walked with pairs (maps in byte order of their keys). The container must
// outlive every use of the view.
#pragma once

#include "script/bind/stack.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lbind {

using string_list = std::vector<std::string>;
using string_map = std::map<std::string, std::string>;

void push_view(lua_State* L, string_list* v);
void push_view(lua_State* L, string_map* m);
// A view that owns its map: it stays valid for as long as Lua keeps it.
void push_owned_view(lua_State* L, std::unique_ptr<string_map> m);
// The map behind the map view at idx; null for any other value.
string_map* map_of(lua_State* L, int idx);

} // namespace lbind
