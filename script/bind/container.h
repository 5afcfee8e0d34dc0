// Views of native string containers passed to Lua by reference: indexed
// (from 1 for arrays, by name for maps), assigned to, measured with # and
// walked with pairs (maps in byte order of their keys). The container must
// outlive every use of the view.
#pragma once

#include "script/bind/stack.h"

#include <map>
#include <string>
#include <vector>

namespace lbind {

using string_list = std::vector<std::string>;
using string_map = std::map<std::string, std::string>;

void push_view(lua_State* L, string_list* v);
void push_view(lua_State* L, string_map* m);

} // namespace lbind
