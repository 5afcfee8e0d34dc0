/*
 * Empties the Lua value that names a native object when that object ends, and finds the main
 * thread on which callbacks run.
 */
#include "script/libs/z9api/selfref.h"

void SelfRef::Expire() noexcept
{
    lua_State* L = ref.lua_state();
    // Returns false rather than raising, which a noexcept function needs.
    if (L && lua_checkstack(L, 1)) {
        ref.push(L);
        if (auto* box = static_cast<lbind::object_box*>(lua_touserdata(L, -1)))
            box->ptr = nullptr;
        lua_pop(L, 1);
    }
    ref.reset();
}

lua_State* MainThread(lua_State* L)
{
    lbind::need_stack(L, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State* main = lua_tothread(L, -1);
    lua_pop(L, 1);
    return main;
}
