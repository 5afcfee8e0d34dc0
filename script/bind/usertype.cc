/*
 * Builds the metatables through which Lua scripts use C++ objects, and the read-only proxies for
 * enumerations. A usertype_base keeps a metatable, a class table and a property table on the stack
 * while methods and properties are added; the index closures hold the last two as upvalues, so
 * later additions are seen. push_object boxes a pointer under the registered metatable, so the
 * usertype must be set up in that state first. object_as goes the other way, from a stack value to
 * a typed pointer.
 */
#include "script/bind/usertype.h"

namespace lbind {

namespace {

// Where a metatable keeps its usertype's node.
char nodeKey;

// The metamethods below are plain C: they create no C++ objects, so the
// Lua errors they raise (and those of the getters and setters they call)
// pass no destructor.

int object_gc(lua_State* L)
{
    auto* box = static_cast<object_box*>(lua_touserdata(L, 1));
    if (box && box->owned && box->ptr && box->destroy) {
        // Cleared before destroying, so object_as yields null for this box from here on and a
        // second run does nothing.
        box->ptr = nullptr;
        box->destroy(box->owner);
    }
    return 0;
}

// upvalues: 1 the class table, 2 the properties.
int object_index(lua_State* L)
{
    lua_settop(L, 2);
    lua_pushvalue(L, 2);
    // Properties are looked up before the class table, so a property hides a method of the same
    // name. The entry lands at index 3 and its getter is element 1; a name found in neither table
    // reads as nil.
    if (lua_rawget(L, lua_upvalueindex(2)) == LUA_TTABLE) {
        if (lua_rawgeti(L, 3, 1) != LUA_TFUNCTION)
            return luaL_error(L, "%s", writeonlyText);
        lua_pushvalue(L, 1);
        lua_call(L, 1, 1);
        return 1;
    }
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    return 1;
}

int object_newindex(lua_State* L)
{
    lua_settop(L, 3);
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(2)) == LUA_TTABLE) {
        // The entry is at index 4 here, above the value being assigned, and its setter is element
        // 2.
        if (lua_rawgeti(L, 4, 2) != LUA_TFUNCTION)
            return luaL_error(L, "%s", readonlyText);
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_call(L, 2, 0);
        return 0;
    }
    return luaL_error(
        L, "sol: no member '%s' to set on this %s object", lua_tostring(L, 2), luaL_typename(L, 1));
}

int enum_newindex(lua_State* L) { return luaL_error(L, "%s", enumText); }

// __pairs of a proxy: next over the table behind it.
int enum_pairs(lua_State* L)
{
    // The C API ignores the __metatable field, so the proxy's real metatable is reached even
    // though scripts are shown false.
    lua_getmetatable(L, 1);
    lua_getfield(L, -1, "__index");
    lua_pushcfunction(L, [](lua_State* S) -> int {
        lua_settop(S, 2);
        return lua_next(S, 1) ? 2 : 0;
    });
    lua_insert(L, -2);
    lua_pushnil(L);
    return 3;
}

} // namespace

void* object_as(lua_State* L, int idx, const type_node* want)
{
    auto* box = static_cast<object_box*>(lua_touserdata(L, idx));
    if (!box || lua_type(L, idx) != LUA_TUSERDATA || !lua_checkstack(L, 2) ||
        !lua_getmetatable(L, idx))
        return nullptr;
    // The node is found under a key private to this code, and the box's fields are read only once
    // it is there, since other userdata may have a different layout.
    int t = lua_rawgetp(L, -1, &nodeKey);
    auto* node =
        t == LUA_TLIGHTUSERDATA ? static_cast<const type_node*>(lua_touserdata(L, -1)) : nullptr;
    lua_pop(L, 2);
    if (!node || !box->ptr)
        return nullptr;
    if (node == want)
        return box->ptr;
    // Only the bases listed on the object's own type are tried; a base's own bases are not
    // followed, so each accepted type must be named directly. The cast may adjust the address.
    for (int i = 0; i < node->nbases; ++i)
        if (node->bases[i].node == want)
            return node->bases[i].cast(box->ptr);
    return nullptr;
}

void push_object(
    lua_State* L, void* p, const type_node* type, bool owned, void (*destroy)(void*), void* owner)
{
    need_stack(L, 3);
    auto* box = static_cast<object_box*>(new_userdata(L, sizeof(object_box)));
    // Owned only once the metatable (and so __gc) is in place: until then
    // a failure leaves the object to the caller.
    *box = { p, type, false, destroy, owner ? owner : p };
    raw_get_field(L, LUA_REGISTRYINDEX, type->name);
    if (!lua_istable(L, -1)) {
        box->ptr = nullptr;
        throw error(std::string("usertype ") + type->name + " is not registered in this state");
    }
    // Lua marks an object for finalization when its metatable is set, and only if __gc is already
    // there, which is why the constructor below installs object_gc.
    lua_setmetatable(L, -2);
    box->owned = owned;
}

usertype_base::usertype_base(lua_State* L, const type_node* node) : L(L), top(lua_gettop(L))
{
    need_stack(L, 8);
    new_metatable(L, node->name);
    meta = lua_gettop(L);
    new_table(L);
    cls = lua_gettop(L);
    new_table(L);
    props = lua_gettop(L);

    lua_pushlightuserdata(L, const_cast<type_node*>(node));
    need_stack(L, 2);
    lua_pushlightuserdata(L, &nodeKey);
    // raw_set wants the key below the value, so the key is pushed last and moved under.
    lua_insert(L, -2);
    raw_set(L, meta);

    lua_pushvalue(L, cls);
    lua_pushvalue(L, props);
    push_closure(L, object_index, 2);
    raw_set_field(L, meta, "__index");
    lua_pushvalue(L, cls);
    lua_pushvalue(L, props);
    push_closure(L, object_newindex, 2);
    raw_set_field(L, meta, "__newindex");
    lua_pushcfunction(L, object_gc);
    raw_set_field(L, meta, "__gc");
}

// The metatable lives on in the registry, and its closures keep the class and property tables.
usertype_base::~usertype_base() { lua_settop(L, top); }

void usertype_base::publish(int t, const char* name)
{
    // Made absolute before the push, since a relative index such as -1 would then mean the class
    // table.
    t = lua_absindex(L, t);
    push_class();
    raw_set_field(L, t, name);
}

void usertype_base::push_class() const
{
    need_stack(L, 1);
    lua_pushvalue(L, cls);
}

void usertype_base::add_method(const char* name, callable fn)
{
    push_callable(L, std::move(fn));
    raw_set_field(L, cls, name);
}

void usertype_base::add_meta(const char* name, callable fn)
{
    push_callable(L, std::move(fn));
    raw_set_field(L, meta, name);
}

void usertype_base::add_property(const char* name, callable get, callable set)
{
    new_table(L, 2, 0);
    int entry = lua_gettop(L);
    need_stack(L, 3);
    // A missing accessor is stored as false, which the index functions refuse as not a function: a
    // read-only property becomes {getter, false}.
    if (get)
        push_callable(L, std::move(get));
    else
        lua_pushboolean(L, 0);
    lua_pushinteger(L, 1);
    lua_insert(L, -2);
    raw_set(L, entry);
    if (set)
        push_callable(L, std::move(set));
    else
        lua_pushboolean(L, 0);
    lua_pushinteger(L, 2);
    lua_insert(L, -2);
    raw_set(L, entry);
    raw_set_field(L, props, name);
}

void push_enum(lua_State* L, std::initializer_list<std::pair<const char*, lua_Integer>> values)
{
    new_table(L, 0, static_cast<int>(values.size()));
    for (auto& [name, value] : values) {
        need_stack(L, 1);
        lua_pushinteger(L, value);
        raw_set_field(L, -2, name);
    }
    make_readonly(L);
}

void make_readonly(lua_State* L)
{
    int values = lua_gettop(L);
    new_table(L);       // the proxy
    new_table(L, 0, 4); // its metatable
    need_stack(L, 2);
    // The proxy itself stays empty, so assigning even to an existing name reaches __newindex.
    lua_pushvalue(L, values);
    raw_set_field(L, -2, "__index");
    lua_pushcfunction(L, enum_newindex);
    raw_set_field(L, -2, "__newindex");
    lua_pushcfunction(L, enum_pairs);
    raw_set_field(L, -2, "__pairs");
    // With this field set, getmetatable returns false and setmetatable raises an error in scripts.
    lua_pushboolean(L, 0);
    raw_set_field(L, -2, "__metatable");
    lua_setmetatable(L, -2);
    // The proxy takes the values' stack slot; the values stay reachable through __index.
    lua_replace(L, values);
}

} // namespace lbind
