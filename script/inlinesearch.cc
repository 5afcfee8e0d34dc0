// The package searcher for the modules served from source text.
#include "script/inlinelua.h"
#include "script/luamodules.h"

#include <cstring>

int loadInlineLuaModule(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    for (const InlineLuaModule* m = inlineLuaModules; m->name; ++m) {
        if (strcmp(m->name, name) != 0)
            continue;
        const char* chunk = lua_pushfstring(L, "@Internal/%s", name);
        if (luaL_loadbufferx(L, m->text, m->length, chunk, "t") != LUA_OK)
            return luaL_error(L, "module loading error '%s' from file '%s':\n\t%s", name, chunk,
                lua_tostring(L, -1));
        lua_insert(L, -2);
        return 2;
    }
    // require adds this answer to its not-found message.
    lua_pushstring(L, name);
    return 1;
}
