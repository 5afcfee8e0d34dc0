/*
 * Keeps Lua values alive through registry slots and calls referenced functions in protected mode.
 * Each reference pairs its slot with a weak pointer to the state's liveness flag, whose expiry
 * marks the state as gone. A call lays out handler, function and arguments on the stack, and the
 * result object then pops what the call left, provided nothing else lies above it.
 */
#include "script/bind/reference.h"

namespace lbind {

reference::reference(lua_State* L, int idx)
{
    state_info* info = info_of(L);
    need_stack(L, 1);
    lua_pushvalue(L, idx);
    ref = make_ref(L);
    // Kept with the main thread, which lives as long as the state: the
    // coroutine that made the reference may be collected long before the
    // reference goes.
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    this->L = lua_tothread(L, -1);
    lua_pop(L, 1);
    if (info)
        alive = info->alive;
}

reference::reference(const reference& other) { *this = other; }

reference::reference(reference&& other) noexcept { *this = std::move(other); }

reference& reference::operator=(const reference& other)
{
    if (this == &other)
        return *this;
    // Released first, so if need_stack throws below, this reference is left empty.
    reset();
    // LUA_REFNIL is a shared constant, not a slot, so it can be copied as it is; any other value
    // needs a second slot, because each copy releases its own.
    if (!other.valid() || other.ref == LUA_REFNIL) {
        L = other.L;
        ref = other.valid() ? other.ref : LUA_NOREF;
        alive = other.alive;
        return *this;
    }
    need_stack(other.L, 1);
    lua_rawgeti(other.L, LUA_REGISTRYINDEX, other.ref);
    ref = make_ref(other.L);
    L = other.L;
    alive = other.alive;
    return *this;
}

reference& reference::operator=(reference&& other) noexcept
{
    if (this == &other)
        return *this;
    reset();
    L = other.L;
    ref = other.ref;
    alive = std::move(other.alive);
    // The emptied source must not release the slot that now belongs here.
    other.L = nullptr;
    other.ref = LUA_NOREF;
    return *this;
}

void reference::reset() noexcept
{
    // luaL_unref rewrites existing registry slots only: it cannot raise.
    if (L && ref != LUA_NOREF && ref != LUA_REFNIL && !alive.expired())
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
    L = nullptr;
    ref = LUA_NOREF;
    alive.reset();
}

bool reference::valid() const { return L && ref != LUA_NOREF && !alive.expired(); }

void reference::push(lua_State* to) const
{
    need_stack(to, 1);
    if (!valid())
        lua_pushnil(to);
    else
        lua_rawgeti(to, LUA_REGISTRYINDEX, ref);
}

int reference::get_type() const
{
    if (!valid())
        return LUA_TNONE;
    need_stack(L, 1);
    int t = lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pop(L, 1);
    return t;
}

protected_function_result::~protected_function_result()
{
    if (!L)
        return;
    // Only when the results are still the top of the stack.
    if (lua_gettop(L) == index + count - 1)
        lua_settop(L, index - 1);
}

bool protected_function_result::error_text(std::string& out) const
{
    if (valid() || lua_type(L, index) != LUA_TSTRING)
        return false;
    std::string_view sv;
    peek_string(L, index, sv);
    out.assign(sv);
    return true;
}

void protected_function::push_handler(lua_State* L) const
{
    if (errorHandler.valid())
        errorHandler.push(L);
    else
        lua_pushcfunction(L, traceback_handler);
}

protected_function_result protected_function::call_pushed(lua_State* L, int nargs) const
{
    need_stack(L, 3);
    // With 2 arguments and a top of 7, base is 5: the handler goes in at 6, the function at 7, and
    // the arguments move up to 8 and 9.
    int base = lua_gettop(L) - nargs;
    push_handler(L);
    lua_insert(L, base + 1);
    fn.push(L);
    lua_insert(L, base + 2);
    return finish(L, base, nargs);
}

protected_function_result protected_function::finish(lua_State* L, int base, int nargs) const
{
    // base + 1: the handler; base + 2: the function; then the arguments.
    int status = lua_pcall(L, nargs, LUA_MULTRET, base + 1);
    // Moves the results down from base + 2 to base + 1. After a failure the single error value is
    // there instead, so count is 1.
    lua_remove(L, base + 1);
    int count = lua_gettop(L) - base;
    return protected_function_result(L, base + 1, count, status);
}

} // namespace lbind
