/*
 * Keeps Lua errors and C++ exceptions from crossing each other's frames. Lua calls that may raise
 * are put into small do_ functions, which protect runs under lua_pcall, turning a failure into a
 * thrown error. In the other direction guarded_call catches C++ exceptions and saves their text
 * per thread, and raise_pending raises it as a Lua error once the C++ frames are gone.
 * push_callable combines both directions to expose a C++ callable as a Lua function.
 */
#include "script/bind/core.h"

#include <cstdio>

namespace lbind {

namespace {

// The message of a failed protected call, never raising: strings as they
// are, anything else by its type name.
std::string message_of(lua_State* L, int idx)
{
    if (lua_type(L, idx) == LUA_TSTRING) {
        size_t n;
        const char* s = lua_tolstring(L, idx, &n);
        return std::string(s, n);
    }
    return "(error object is a " + type_name(L, idx) + " value)";
}

// The argument is a pointer to the caller's string_view. Light userdata needs no allocation, so it
// can be pushed outside the protected call, whereas creating the string cannot.
int do_push_string(lua_State* L)
{
    auto* sv = static_cast<const std::string_view*>(lua_touserdata(L, 1));
    lua_pushlstring(L, sv->data(), sv->size());
    return 1;
}

int do_new_table(lua_State* L)
{
    lua_createtable(
        L, static_cast<int>(lua_tointeger(L, 1)), static_cast<int>(lua_tointeger(L, 2)));
    return 1;
}

int do_new_userdata(lua_State* L)
{
    lua_newuserdata(L, static_cast<size_t>(lua_tointeger(L, 1)));
    return 1;
}

// (t, v, k) -> t[k] = v
int do_set_field(lua_State* L)
{
    lua_pushvalue(L, 2);
    lua_setfield(L, 1, static_cast<const char*>(lua_touserdata(L, 3)));
    return 0;
}

int do_get_field(lua_State* L)
{
    lua_getfield(L, 1, static_cast<const char*>(lua_touserdata(L, 2)));
    return 1;
}

int do_raw_set_field(lua_State* L)
{
    lua_pushstring(L, static_cast<const char*>(lua_touserdata(L, 3)));
    lua_pushvalue(L, 2);
    lua_rawset(L, 1);
    return 0;
}

int do_raw_get_field(lua_State* L)
{
    lua_pushstring(L, static_cast<const char*>(lua_touserdata(L, 2)));
    lua_rawget(L, 1);
    return 1;
}

// (t, k, v)
int do_raw_set(lua_State* L)
{
    lua_rawset(L, 1);
    return 0;
}

// luaL_ref pops the value it stores, hence the copy.
int do_make_ref(lua_State* L)
{
    lua_pushvalue(L, 1);
    lua_pushinteger(L, luaL_ref(L, LUA_REGISTRYINDEX));
    return 1;
}

int do_to_string(lua_State* L)
{
    luaL_tolstring(L, 1, nullptr);
    return 1;
}

// The function pointer comes last, above the upvalues. Once it is popped, the stack height is
// exactly the number of upvalues.
int do_push_closure(lua_State* L)
{
    auto f = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_gettop(L)));
    lua_pop(L, 1);
    lua_pushcclosure(L, f, lua_gettop(L));
    return 1;
}

int do_new_metatable(lua_State* L)
{
    lua_pushboolean(L, luaL_newmetatable(L, static_cast<const char*>(lua_touserdata(L, 1))));
    return 2;
}

// Absolute index, so that values pushed meanwhile do not shift it.
int absolute(lua_State* L, int idx) { return lua_absindex(L, idx); }

// Lives outside every stack frame, so the jump made by lua_error skips no destructor for it.
thread_local std::string pendingError;

} // namespace

const char* status_word(int status)
{
    switch (status) {
    case LUA_OK:
        return "ok";
    case LUA_YIELD:
        return "yielded";
    case LUA_ERRRUN:
        return "runtime";
    case LUA_ERRSYNTAX:
        return "syntax";
    case LUA_ERRMEM:
        return "memory";
    case LUA_ERRGCMM:
        return "gc";
    case LUA_ERRERR:
        return "handler";
    case LUA_ERRFILE:
        return "file";
    default:
        return "unknown";
    }
}

// Prefers the __name string of the metatable, which luaL_newmetatable fills in, so a list view is
// reported as lbind.string_list and not as userdata. Without such a name the basic Lua type is
// used.
std::string type_name(lua_State* L, int idx)
{
    idx = absolute(L, idx);
    if (lua_checkstack(L, 2) && lua_getmetatable(L, idx)) {
        // A walk of the metatable allocates nothing, unlike a look-up by a
        // key that would have to be pushed as a string.
        int n = lua_gettop(L);
        for (lua_pushnil(L); lua_next(L, n);) {
            // The key's type is tested before lua_tostring, which would turn a numeric key into a
            // string in place and confuse the following lua_next.
            if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TSTRING &&
                strcmp(lua_tostring(L, -2), "__name") == 0) {
                std::string r = lua_tostring(L, -1);
                lua_settop(L, n - 1);
                return r;
            }
            lua_pop(L, 1);
        }
        lua_settop(L, n - 1);
    }
    return lua_typename(L, lua_type(L, idx));
}

// For a nil at index 1 this gives: stack index 1, expected lbind.string_list, received nil. The
// part before the received type is cut at 63 characters.
std::string mismatch_text(lua_State* L, int idx, const char* expected)
{
    char buf[64];
    snprintf(buf, sizeof buf, "stack index %d, expected %s, received ", idx, expected);
    return buf + type_name(L, idx);
}

// Asks for LUA_MINSTACK slots beyond n as headroom. lua_checkstack reports failure by its result,
// so this throws a C++ error and raises no Lua error.
void need_stack(lua_State* L, int n)
{
    if (!lua_checkstack(L, n + LUA_MINSTACK))
        throw error("stack overflow");
}

// Calls f with the top nargs values and replaces them with nres results. If f fails, the arguments
// are gone, nothing is left in their place, and the message is thrown as a C++ error.
void protect(lua_State* L, lua_CFunction f, int nargs, int nres)
{
    need_stack(L, 2);
    lua_pushcfunction(L, f); // light C functions allocate nothing
    // Moves the function below its arguments: with two arguments it goes to index -3.
    lua_insert(L, -nargs - 1);
    int status = lua_pcall(L, nargs, nres, 0);
    if (status != LUA_OK) {
        // Copied before the pop, after which Lua may collect the string.
        std::string msg = message_of(L, -1);
        lua_pop(L, 1);
        throw error(msg);
    }
}

void push_string(lua_State* L, std::string_view s)
{
    need_stack(L, 1);
    lua_pushlightuserdata(L, &s);
    protect(L, do_push_string, 1, 1);
}

void new_table(lua_State* L, int narr, int nrec)
{
    need_stack(L, 2);
    lua_pushinteger(L, narr);
    lua_pushinteger(L, nrec);
    protect(L, do_new_table, 2, 1);
}

// The block stays valid only while Lua can still reach the userdata left on top of the stack.
void* new_userdata(lua_State* L, size_t size)
{
    need_stack(L, 1);
    lua_pushinteger(L, static_cast<lua_Integer>(size));
    protect(L, do_new_userdata, 1, 1);
    return lua_touserdata(L, -1);
}

namespace {

// (t, [value,] key) for the field operations: the table and the key go
// around the value already on top when `store`.
void field_op(lua_State* L, int t, const char* k, lua_CFunction f, bool store)
{
    // Made absolute before the pushes below, which would shift a relative index. For a store, the
    // value on top ends up between table and key, and the call consumes it.
    t = absolute(L, t);
    need_stack(L, 3);
    lua_pushvalue(L, t);
    if (store)
        lua_insert(L, -2);
    lua_pushlightuserdata(L, const_cast<char*>(k));
    protect(L, f, store ? 3 : 2, store ? 0 : 1);
}

} // namespace

void set_field(lua_State* L, int t, const char* k) { field_op(L, t, k, do_set_field, true); }

void get_field(lua_State* L, int t, const char* k) { field_op(L, t, k, do_get_field, false); }

void raw_set_field(lua_State* L, int t, const char* k)
{
    field_op(L, t, k, do_raw_set_field, true);
}

void raw_get_field(lua_State* L, int t, const char* k)
{
    field_op(L, t, k, do_raw_get_field, false);
}

// Expects the key below the value on top of the stack and consumes both. Inserting the table at -3
// gives the order table, key, value.
void raw_set(lua_State* L, int t)
{
    t = absolute(L, t);
    need_stack(L, 1);
    lua_pushvalue(L, t);
    lua_insert(L, -3);
    protect(L, do_raw_set, 3, 0);
}

int make_ref(lua_State* L)
{
    protect(L, do_make_ref, 1, 1);
    int r = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return r;
}

// Strings are copied directly; other values go through luaL_tolstring, which may run a __tostring
// metamethod and is therefore protected. The value at idx itself is not converted.
std::string to_string(lua_State* L, int idx)
{
    std::string_view sv;
    if (peek_string(L, idx, sv))
        return std::string(sv);
    need_stack(L, 1);
    lua_pushvalue(L, idx);
    protect(L, do_to_string, 1, 1);
    peek_string(L, -1, sv);
    std::string r(sv);
    lua_pop(L, 1);
    return r;
}

// Accepts real strings only, since lua_tolstring would change a number in place. The view points
// into Lua's memory and is valid only while that string stays alive.
bool peek_string(lua_State* L, int idx, std::string_view& out)
{
    if (lua_type(L, idx) != LUA_TSTRING)
        return false;
    size_t n;
    const char* s = lua_tolstring(L, idx, &n);
    out = std::string_view(s, n);
    return true;
}

// Consumes the nup upvalues on top of the stack. The call is protected because a closure with
// upvalues has to be allocated.
void push_closure(lua_State* L, lua_CFunction f, int nup)
{
    need_stack(L, 1);
    lua_pushlightuserdata(L, reinterpret_cast<void*>(f));
    protect(L, do_push_closure, nup + 1, 1);
}

// Leaves the metatable on the stack in either case; true means it was just created and still has
// to be filled.
bool new_metatable(lua_State* L, const char* name)
{
    need_stack(L, 1);
    lua_pushlightuserdata(L, const_cast<char*>(name));
    protect(L, do_new_metatable, 1, 2);
    bool made = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return made;
}

// Error objects that cannot be read as a string are passed on unchanged, without a traceback.
int traceback_handler(lua_State* L)
{
    const char* msg = lua_tostring(L, 1);
    if (!msg || lua_type(L, 1) != LUA_TSTRING)
        return 1;
    luaL_traceback(L, L, msg, 1);
    return 1;
}

// Returns the body's result count, or -1 after an exception, in which case the caller must go on
// to raise_pending. Raising happens there, outside the catch blocks, so that the exception object
// has already been destroyed.
int guarded_call(lua_State* L, body b) noexcept
{
    try {
        return b(L);
    } catch (const std::exception& e) {
        // Copying the text may itself run out of memory; the message is then left empty.
        try {
            pendingError = e.what();
        } catch (...) {
            pendingError.clear();
        }
    } catch (...) {
        pendingError = "unknown C++ exception";
    }
    return -1;
}

int raise_pending(lua_State* L)
{
    // The string is copied into Lua before the error is raised; the
    // thread-local buffer itself is never unwound.
    lua_pushlstring(L, pendingError.data(), pendingError.size());
    return lua_error(L);
}

namespace {

// Runs only the destructor, as the memory belongs to Lua.
int callable_gc(lua_State* L)
{
    auto* fn = static_cast<callable*>(lua_touserdata(L, 1));
    fn->~callable();
    return 0;
}

// Hands the callable to callable_body, whose signature has no room for it. It is read before the
// callable starts running, so a nested call may overwrite it.
thread_local callable* currentCallable;

int callable_body(lua_State* L) { return (*currentCallable)(L); }

int callable_call(lua_State* L)
{
    currentCallable = static_cast<callable*>(lua_touserdata(L, lua_upvalueindex(1)));
    int n = guarded_call(L, callable_body);
    if (n < 0)
        return raise_pending(L);
    return n;
}

const char callableMeta[] = "lbind.callable";

} // namespace

void push_callable(lua_State* L, callable fn)
{
    // The metatable exists before the callable is placed, so that from
    // then on the collector owns it whatever fails.
    if (new_metatable(L, callableMeta)) {
        lua_pushcfunction(L, callable_gc);
        raw_set_field(L, -2, "__gc");
    }
    void* p = new_userdata(L, sizeof(callable));
    new (p) callable(std::move(fn));
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
    // The userdata becomes upvalue 1, where callable_call finds it, and lives as long as the
    // closure does.
    push_closure(L, callable_call, 1);
}

// Lua copies the main thread's extra space into each new coroutine, so the pointer has to be
// attached before coroutines are created for info_of to work in them.
void attach_info(lua_State* L, state_info* info)
{
    *static_cast<state_info**>(lua_getextraspace(L)) = info;
}

state_info* info_of(lua_State* L) { return *static_cast<state_info**>(lua_getextraspace(L)); }

} // namespace lbind
