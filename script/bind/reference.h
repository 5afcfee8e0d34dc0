// Registry references and protected calls. A reference is movable, released
// when it goes, and knows when its state has been closed, so it never
// touches a dead state.
#pragma once

#include "script/bind/stack.h"

#include <memory>
#include <string>

namespace lbind {

class reference {
public:
    reference() = default;
    // A reference to the value at idx (the stack is left as it was).
    reference(lua_State* L, int idx);
    reference(const reference& other);
    reference(reference&& other) noexcept;
    reference& operator=(const reference& other);
    reference& operator=(reference&& other) noexcept;
    ~reference() { reset(); }

    void reset() noexcept;
    // Pushes the value (nil when empty or when the state has gone).
    void push(lua_State* L) const;
    bool valid() const;
    int get_type() const;
    int registry_index() const { return ref; }
    lua_State* lua_state() const { return valid() ? L : nullptr; }

private:
    lua_State* L = nullptr;
    int ref = LUA_NOREF;
    std::weak_ptr<bool> alive;
};

// The outcome of a protected call: its status and its results (or its
// error value) on the stack, popped when it goes.
class protected_function_result {
public:
    protected_function_result(lua_State* L, int index, int count, int status)
        : L(L), index(index), count(count), st(status)
    {
    }
    protected_function_result(protected_function_result&& o) noexcept
        : L(o.L), index(o.index), count(o.count), st(o.st)
    {
        o.L = nullptr;
    }
    protected_function_result(const protected_function_result&) = delete;
    protected_function_result& operator=(const protected_function_result&) = delete;
    ~protected_function_result();

    bool valid() const { return st == LUA_OK || st == LUA_YIELD; }
    int status() const { return st; }
    lua_State* lua_state() const { return L; }
    int stack_index() const { return index; }
    int return_count() const { return count; }
    // The message of a failure when the error value is a string.
    bool error_text(std::string& out) const;

private:
    lua_State* L;
    int index;
    int count;
    int st;
};

// A function kept by reference and called in protected mode with a
// message handler (the stack traceback, unless another is given).
class protected_function {
public:
    protected_function() = default;
    protected_function(lua_State* L, int idx) : fn(L, idx) { }
    explicit protected_function(reference f) : fn(std::move(f)) { }

    bool valid() const { return fn.valid(); }
    const reference& function() const { return fn; }
    reference& handler() { return errorHandler; }

    template <class... A> protected_function_result operator()(lua_State* L, const A&... args) const
    {
        need_stack(L, static_cast<int>(sizeof...(A)) + 2);
        int base = lua_gettop(L);
        push_handler(L);
        fn.push(L);
        (push(L, args), ...);
        return finish(L, base, static_cast<int>(sizeof...(A)));
    }

    // The arguments are the nargs values already on the stack.
    protected_function_result call_pushed(lua_State* L, int nargs) const;

private:
    void push_handler(lua_State* L) const;
    protected_function_result finish(lua_State* L, int base, int nargs) const;

    reference fn;
    reference errorHandler;
};

} // namespace lbind

namespace lbind {

// Any value, kept by reference: a table or function property's value.
template <> struct stack<reference> {
    static void push(lua_State* L, const reference& r) { r.push(L); }
    static bool is(lua_State* L, int i) { return lua_type(L, i) != LUA_TNONE; }
    static reference get(lua_State* L, int i) { return reference(L, i); }
    static constexpr const char* name = "value";
};

// A function (or nil, which empties it) to be called in protected mode.
template <> struct stack<protected_function> {
    static void push(lua_State* L, const protected_function& f) { f.function().push(L); }
    static bool is(lua_State* L, int i) { return lua_isfunction(L, i) || lua_isnil(L, i); }
    static protected_function get(lua_State* L, int i)
    {
        return lua_isnil(L, i) ? protected_function() : protected_function(L, i);
    }
    static constexpr const char* name = "function";
};

} // namespace lbind
