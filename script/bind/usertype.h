// Usertypes: C++ classes published to Lua. Objects are userdata boxes
// holding a pointer (owned by Lua or not); methods are called with ':';
// properties are read and written through getters and setters, and a
// property without one refuses that direction. A usertype accepts objects
// of the types that name it as a base.
#pragma once

#include "script/bind/function.h"

#include <initializer_list>
#include <utility>

namespace lbind {

inline constexpr const char* readonlyText = "sol: cannot write to a readonly property";
inline constexpr const char* writeonlyText = "sol: cannot read from a writeonly property";
inline constexpr const char* enumText = "sol: cannot modify the elements of an enumeration table";

// The untyped part of a usertype under construction: its metatable and its
// class table (the methods and the static functions), and the table of
// properties (name -> {getter or false, setter or false}).
class usertype_base {
public:
    usertype_base(lua_State* L, const type_node* node);
    usertype_base(const usertype_base&) = delete;
    usertype_base& operator=(const usertype_base&) = delete;
    // Leaves the stack as it was at construction.
    ~usertype_base();

    // Stores the class table as field `name` of the table at `t`.
    void publish(int t, const char* name);
    // Pushes the class table.
    void push_class() const;

protected:
    void add_method(const char* name, callable fn);
    void add_meta(const char* name, callable fn);
    void add_property(const char* name, callable get, callable set);

    lua_State* L;
    int top;
    int meta; // absolute indices
    int cls;
    int props;
};

template <class T> class usertype : public usertype_base {
public:
    // `name` must outlive every state: a literal.
    usertype(lua_State* L, const char* name) : usertype_base(L, init(name)) { }

    // Objects of this type are accepted where a B is wanted.
    template <class B> usertype& base()
    {
        type_node& n = node_of<T>();
        const type_node* b = &node_of<B>();
        for (int i = 0; i < n.nbases; ++i)
            if (n.bases[i].node == b)
                return *this;
        if (n.nbases < 4)
            n.bases[n.nbases++] = { b,
                [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); } };
        return *this;
    }

    // f(T* self, ...), called as obj:name(...).
    template <class F> usertype& method(const char* name, F f)
    {
        add_method(name, make_callable(std::move(f)));
        return *this;
    }
    // A prepared callable (an overload set, say) as a method or function.
    usertype& method_callable(const char* name, callable fn)
    {
        add_method(name, std::move(fn));
        return *this;
    }
    // Called with a dot on the class table: T.name(...).
    template <class F> usertype& function(const char* name, F f)
    {
        add_method(name, make_callable(std::move(f)));
        return *this;
    }
    template <class F> usertype& meta_function(const char* name, F f)
    {
        add_meta(name, make_callable(std::move(f)));
        return *this;
    }
    template <class G, class S> usertype& property(const char* name, G get, S set)
    {
        add_property(name, make_callable(std::move(get)), make_callable(std::move(set)));
        return *this;
    }
    template <class G> usertype& readonly(const char* name, G get)
    {
        add_property(name, make_callable(std::move(get)), nullptr);
        return *this;
    }
    template <class S> usertype& writeonly(const char* name, S set)
    {
        add_property(name, nullptr, make_callable(std::move(set)));
        return *this;
    }

private:
    static const type_node* init(const char* name)
    {
        node_of<T>().name = name;
        return &node_of<T>();
    }
};

// A read-only table: an empty proxy reading from `values`, refusing
// writes with the enumeration error; pairs walks the values.
void push_enum(lua_State* L, std::initializer_list<std::pair<const char*, lua_Integer>> values);
// The same over the table on top of the stack (replaced by the proxy).
void make_readonly(lua_State* L);

} // namespace lbind
