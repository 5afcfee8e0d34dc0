// Lua values written as text for comparisons: strings quoted, tables as
// {k=v,...} with integer keys first in order and string keys sorted.
#pragma once

#include <lua.hpp>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "script/bind/reference.h"

namespace luavalue {

// Turns a Lua value into text with a fixed order, so that tests can compare whole tables as
// strings. Table values are shown by a recursive call one level deeper, and entries are collected
// and sorted first because lua_next promises no order. Quotes inside strings are not escaped. The
// stack is left as it was found.
inline std::string Show(lua_State* L, int idx, int depth = 0)
{
    idx = lua_absindex(L, idx);
    switch (lua_type(L, idx)) {
    case LUA_TNIL:
        return "nil";
    case LUA_TBOOLEAN:
        return lua_toboolean(L, idx) ? "true" : "false";
    case LUA_TNUMBER: {
        // lua_tostring changes a number into a string in place, so it works on a copy.
        lua_pushvalue(L, idx);
        std::string s = lua_tostring(L, -1);
        lua_pop(L, 1);
        return s;
    }
    case LUA_TSTRING: {
        size_t n = 0;
        const char* s = lua_tolstring(L, idx, &n);
        return "\"" + std::string(s, n) + "\"";
    }
    case LUA_TTABLE: {
        // Ends the recursion for tables that contain themselves; levels 0 to 8 are written out.
        if (depth > 8)
            return "{...}";
        std::vector<std::pair<lua_Integer, std::string>> ints;
        std::vector<std::pair<std::string, std::string>> names;
        lua_pushnil(L);
        while (lua_next(L, idx)) {
            std::string v = Show(L, -1, depth + 1);
            if (lua_type(L, -2) == LUA_TNUMBER)
                ints.emplace_back(lua_tointeger(L, -2), v);
            else {
                size_t n = 0;
                lua_pushvalue(L, -2);
                const char* k = lua_tolstring(L, -1, &n);
                names.emplace_back(std::string(k, n), v);
                lua_pop(L, 1);
            }
            // Drops the value but leaves the key, which lua_next needs to find the next entry.
            lua_pop(L, 1);
        }
        std::sort(ints.begin(), ints.end());
        std::sort(names.begin(), names.end());
        std::string out = "{";
        // A length above 1 means that an entry already follows the brace, so a comma is due.
        for (auto& [k, v] : ints)
            out += (out.size() > 1 ? "," : "") + std::string("[") + std::to_string(k) + "]=" + v;
        for (auto& [k, v] : names)
            out += (out.size() > 1 ? "," : "") + k + "=" + v;
        return out + "}";
    }
    default:
        return lua_typename(L, lua_type(L, idx));
    }
}

inline std::string Show(lua_State* L, const lbind::reference& r)
{
    r.push(L);
    std::string s = Show(L, -1);
    lua_pop(L, 1);
    return s;
}

} // namespace luavalue
