// The binding layer's core over the Lua 5.3 C API. Lua is built as C, so
// lua_error is a longjmp: no Lua error may pass a C++ frame that has live
// destructors, and no C++ exception may pass Lua's frames. Every Lua call
// that can raise is therefore made through `protect` (a lua_pcall of a plain
// C function), whose failure becomes an `lbind::error` exception; and every
// C++ function that Lua calls is wrapped by `guard`, which catches, lets its
// scopes end, and only then raises the Lua error.
#pragma once

#include <lua.hpp>

#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lbind {

// The layer's exception: a failed load or run, a failed check of an
// argument, a misuse of a bound object.
class error : public std::runtime_error {
public:
    explicit error(const std::string& what) : std::runtime_error(what) { }
};

// Status words of Lua's result codes, as the failure texts use them.
const char* status_word(int status);

// The type name a check reports: the metatable's "__name" when it is a
// string, else Lua's name of the type. Never raises.
std::string type_name(lua_State* L, int idx);

// "stack index %d, expected %s, received %s".
std::string mismatch_text(lua_State* L, int idx, const char* expected);

// Makes room for n more slots or throws.
void need_stack(lua_State* L, int n);

// Runs the C function f on the top nargs values as a protected call and
// leaves its nres results; a Lua error becomes an `error` with the message
// (a non-string error value gives its type name).
void protect(lua_State* L, lua_CFunction f, int nargs, int nres);

// Protected forms of the API calls that can raise.
void push_string(lua_State* L, std::string_view s);
void new_table(lua_State* L, int narr = 0, int nrec = 0);
void* new_userdata(lua_State* L, size_t size);
// t[k] = top value (popped), with metamethods.
void set_field(lua_State* L, int t, const char* k);
// Pushes t[k], with metamethods.
void get_field(lua_State* L, int t, const char* k);
// Raw forms (no metamethods) with a string key.
void raw_set_field(lua_State* L, int t, const char* k);
void raw_get_field(lua_State* L, int t, const char* k);
// t[k] = v for the top two values (key below value), popped; raw.
void raw_set(lua_State* L, int t);
// A registry reference to the top value (popped).
int make_ref(lua_State* L);
// The text of any value as tostring makes it.
std::string to_string(lua_State* L, int idx);
// The string at idx without conversion of numbers; false when not a string.
bool peek_string(lua_State* L, int idx, std::string_view& out);
// Pushes a C closure (with the top nup values as upvalues, popped).
void push_closure(lua_State* L, lua_CFunction f, int nup);
// Like luaL_newmetatable: true when the table was made.
bool new_metatable(lua_State* L, const char* name);

// The message handler of protected calls: a string error value gets a
// stack traceback appended; other values pass unchanged.
int traceback_handler(lua_State* L);

// A C++ body that Lua calls: it returns the number of its results or
// throws. `guard` turns a throw into a Lua error raised after the body's
// frame has gone.
using body = int (*)(lua_State* L);
int guarded_call(lua_State* L, body b) noexcept;
// Raises the Lua error that guarded_call left pending.
int raise_pending(lua_State* L);

template <body B> int guard(lua_State* L)
{
    int n = guarded_call(L, B);
    if (n < 0)
        return raise_pending(L);
    return n;
}

// A bound callable kept in a userdata upvalue.
using callable = std::function<int(lua_State*)>;
// Pushes a Lua function calling `fn` (guarded).
void push_callable(lua_State* L, callable fn);

// Per-state bookkeeping, reached through the state's extra space: the
// liveness flag that references test before they release themselves.
struct state_info {
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
void attach_info(lua_State* L, state_info* info);
state_info* info_of(lua_State* L);

} // namespace lbind
