// Typed values on the Lua stack: pushing, testing and checking C++ values.
// A check that fails throws `lbind::error` with the mismatch text.
#pragma once

#include "script/bind/core.h"

#include <memory>
#include <string>
#include <type_traits>

namespace lbind {

struct nil_t { };
inline constexpr nil_t nil {};

// Usertype identity and the casts to its bases; filled by usertype<T>.
struct type_node {
    const char* name = nullptr; // the metatable's registry name
    struct base {
        const type_node* node;
        void* (*cast)(void*);
    };
    base bases[4] = {};
    int nbases = 0;
};

template <class T> type_node& node_of()
{
    static type_node n;
    return n;
}

// Userdata layout of every usertype object.
struct object_box {
    void* ptr;
    const type_node* type;
    bool owned;
    void (*destroy)(void*); // called with `owner` when collected
    void* owner;            // the object itself, or the share that keeps it
};

// The object's pointer as a `want`, walking base casts; null when the
// value is no usertype object or not of that type.
void* object_as(lua_State* L, int idx, const type_node* want);

template <class T>
struct is_pointer_to_class
    : std::bool_constant<std::is_pointer_v<T> && std::is_class_v<std::remove_pointer_t<T>>> {
};

template <class T> struct stack;

template <> struct stack<bool> {
    static void push(lua_State* L, bool v)
    {
        need_stack(L, 1);
        lua_pushboolean(L, v);
    }
    static bool is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
    static bool get(lua_State* L, int i) { return lua_toboolean(L, i); }
    static constexpr const char* name = "boolean";
};

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct stack<T> {
    static void push(lua_State* L, T v)
    {
        need_stack(L, 1);
        lua_pushinteger(L, static_cast<lua_Integer>(v));
    }
    static bool is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static T get(lua_State* L, int i)
    {
        int ok;
        lua_Integer n = lua_tointegerx(L, i, &ok);
        if (!ok)
            n = static_cast<lua_Integer>(lua_tonumber(L, i));
        return static_cast<T>(n);
    }
    static constexpr const char* name = "number";
};

template <class T>
requires std::is_enum_v<T>
struct stack<T> {
    static void push(lua_State* L, T v)
    {
        need_stack(L, 1);
        lua_pushinteger(L, static_cast<lua_Integer>(v));
    }
    static bool is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static T get(lua_State* L, int i) { return static_cast<T>(lua_tointeger(L, i)); }
    static constexpr const char* name = "number";
};

template <class T>
requires std::is_floating_point_v<T>
struct stack<T> {
    static void push(lua_State* L, T v)
    {
        need_stack(L, 1);
        lua_pushnumber(L, static_cast<lua_Number>(v));
    }
    static bool is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static T get(lua_State* L, int i) { return static_cast<T>(lua_tonumber(L, i)); }
    static constexpr const char* name = "number";
};

// Text arguments must be Lua strings: numbers are not converted.
template <> struct stack<std::string> {
    static void push(lua_State* L, const std::string& v) { push_string(L, v); }
    static bool is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::string get(lua_State* L, int i)
    {
        std::string_view sv;
        peek_string(L, i, sv);
        return std::string(sv);
    }
    static constexpr const char* name = "string";
};

template <> struct stack<std::string_view> {
    static void push(lua_State* L, std::string_view v) { push_string(L, v); }
    static bool is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::string_view get(lua_State* L, int i)
    {
        std::string_view sv;
        peek_string(L, i, sv);
        return sv;
    }
    static constexpr const char* name = "string";
};

template <> struct stack<const char*> {
    static void push(lua_State* L, const char* v)
    {
        if (v)
            push_string(L, v);
        else {
            need_stack(L, 1);
            lua_pushnil(L);
        }
    }
    static bool is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static const char* get(lua_State* L, int i) { return lua_tostring(L, i); }
    static constexpr const char* name = "string";
};

template <> struct stack<nil_t> {
    static void push(lua_State* L, nil_t)
    {
        need_stack(L, 1);
        lua_pushnil(L);
    }
    static bool is(lua_State* L, int i) { return lua_isnoneornil(L, i); }
    static nil_t get(lua_State*, int) { return nil; }
    static constexpr const char* name = "nil";
};

// Pushes a userdata object box for p; when owned, Lua calls destroy(owner)
// on collection.
void push_object(lua_State* L, void* p, const type_node* type, bool owned, void (*destroy)(void*),
    void* owner = nullptr);

// A usertype object by pointer (non-owning when pushed). push is defined in
// the class: clang cannot match an out-of-line member of a constrained
// partial specialisation.
template <class P>
requires is_pointer_to_class<P>::value struct stack<P> {
    using T = std::remove_cv_t<std::remove_pointer_t<P>>;
    static void push(lua_State* L, P v)
    {
        if (!v) {
            need_stack(L, 1);
            lua_pushnil(L);
            return;
        }
        push_object(L, const_cast<T*>(v), &node_of<T>(), false, nullptr);
    }
    static bool is(lua_State* L, int i) { return object_as(L, i, &node_of<T>()) != nullptr; }
    static P get(lua_State* L, int i) { return static_cast<P>(object_as(L, i, &node_of<T>())); }
    static const char* type() { return node_of<T>().name ? node_of<T>().name : "userdata"; }
    static constexpr const char* name = nullptr;
};

template <class T> const char* expected_name()
{
    if constexpr (is_pointer_to_class<T>::value)
        return stack<T>::type();
    else
        return stack<T>::name;
}

template <class T> void push(lua_State* L, const T& v) { stack<std::decay_t<T>>::push(L, v); }
inline void push(lua_State* L, const char* v) { stack<const char*>::push(L, v); }

template <class T> T check(lua_State* L, int i)
{
    using S = stack<std::decay_t<T>>;
    if (!S::is(L, i))
        throw error(mismatch_text(L, i, expected_name<std::decay_t<T>>()));
    return S::get(L, i);
}



// Hands a new object to Lua, which destroys it when collected.
template <class T> void push_owned(lua_State* L, T* p)
{
    // Until the box exists the pointer is ours; a failure deletes it.
    try {
        push_object(
            L, p, &node_of<T>(), true, [](void* q) { delete static_cast<T*>(q); }, p);
    } catch (...) {
        delete p;
        throw;
    }
}

// Gives Lua one share of a reference-counted object, dropped when collected.
template <class T> void push_shared(lua_State* L, std::shared_ptr<T> p)
{
    if (!p) {
        need_stack(L, 1);
        lua_pushnil(L);
        return;
    }
    auto* share = new std::shared_ptr<T>(std::move(p));
    try {
        push_object(
            L, share->get(), &node_of<T>(), true,
            [](void* q) { delete static_cast<std::shared_ptr<T>*>(q); }, share);
    } catch (...) {
        delete share;
        throw;
    }
}

} // namespace lbind
