/*
 * Gives Lua access to native string lists and maps through userdata that hold just a pointer to
 * the container. Each push function creates the userdata and attaches a metatable, which is filled
 * the first time its name is used in a state. The metamethods then recover the pointer with self,
 * and act directly on the container. They report bad arguments by throwing, so they are registered
 * through guard. Borrowed and owned maps share the same metamethods but have separate metatables,
 * because only the owned one may delete its map.
 */
#include "script/bind/container.h"

namespace lbind {

namespace {

const char listMeta[] = "lbind.string_list";
const char mapMeta[] = "lbind.string_map";
// A map that belongs to its view, deleted when the view is collected.
const char ownedMapMeta[] = "lbind.string_map.owned";

// Fetches the container behind argument 1, accepting a second metatable name if alt is given. A
// null pointer inside the userdata is refused like a wrong type, which covers a map already
// deleted by map_gc.
template <class C> C* self(lua_State* L, const char* meta, const char* alt = nullptr)
{
    auto** p = static_cast<C**>(luaL_testudata(L, 1, meta));
    if (!p && alt)
        p = static_cast<C**>(luaL_testudata(L, 1, alt));
    if (!p || !*p)
        throw error(mismatch_text(L, 1, meta));
    return *p;
}

// The 1-based position at idx, or 0 when it is no integer in range.
size_t position(lua_State* L, int idx, size_t size, bool allowEnd)
{
    int ok;
    lua_Integer i = lua_tointegerx(L, idx, &ok);
    if (!ok || i < 1)
        return 0;
    auto u = static_cast<size_t>(i);
    // With size 3, positions 1 to 3 pass, and 4 passes only with allowEnd, which is how an
    // assignment can append.
    return u <= size || (allowEnd && u == size + 1) ? u : 0;
}

int list_index(lua_State* L)
{
    auto* v = self<string_list>(L, listMeta);
    size_t i = position(L, 2, v->size(), false);
    if (!i) {
        need_stack(L, 1);
        lua_pushnil(L);
    } else
        push_string(L, (*v)[i - 1]);
    return 1;
}

int list_newindex(lua_State* L)
{
    auto* v = self<string_list>(L, listMeta);
    size_t i = position(L, 2, v->size(), true);
    if (!i)
        throw error(mismatch_text(L, 2, "index within the list"));
    // Nil removes the element and moves the later ones down: in a list of three, nil at 2 makes
    // the old third element the second. Nil just past the end changes nothing.
    if (lua_isnil(L, 3)) {
        if (i <= v->size())
            v->erase(v->begin() + static_cast<long>(i - 1));
        return 0;
    }
    // Converted before the list is touched, so a value of the wrong type leaves the list
    // unchanged.
    std::string s = check<std::string>(L, 3);
    if (i == v->size() + 1)
        v->push_back(std::move(s));
    else
        (*v)[i - 1] = std::move(s);
    return 0;
}

int list_len(lua_State* L)
{
    auto* v = self<string_list>(L, listMeta);
    push(L, static_cast<lua_Integer>(v->size()));
    return 1;
}

// The control value is the last position returned. For two elements nil gives 1, 1 gives 2, and 2
// gives no results, which ends the loop.
int list_next(lua_State* L)
{
    auto* v = self<string_list>(L, listMeta);
    lua_Integer i = lua_isnil(L, 2) ? 0 : lua_tointeger(L, 2);
    if (i < 0 || static_cast<size_t>(i) >= v->size())
        return 0;
    push(L, i + 1);
    push_string(L, (*v)[static_cast<size_t>(i)]);
    return 2;
}

int map_index(lua_State* L)
{
    auto* m = self<string_map>(L, mapMeta, ownedMapMeta);
    std::string_view k;
    auto it = peek_string(L, 2, k) ? m->find(std::string(k)) : m->end();
    if (it == m->end()) {
        need_stack(L, 1);
        lua_pushnil(L);
    } else
        push_string(L, it->second);
    return 1;
}

int map_newindex(lua_State* L)
{
    auto* m = self<string_map>(L, mapMeta, ownedMapMeta);
    std::string k = check<std::string>(L, 2);
    // In the assignment C++17 evaluates the right side first, so a value that fails to convert
    // does not leave an empty entry under the key.
    if (lua_isnil(L, 3))
        m->erase(k);
    else
        (*m)[k] = check<std::string>(L, 3);
    return 0;
}

int map_len(lua_State* L)
{
    auto* m = self<string_map>(L, mapMeta, ownedMapMeta);
    push(L, static_cast<lua_Integer>(m->size()));
    return 1;
}

// Keeps no iterator between steps: it looks for the first key greater than the previous one. The
// walk therefore survives removal of the current key; after a, with a and b erased, it continues
// at c.
int map_next(lua_State* L)
{
    auto* m = self<string_map>(L, mapMeta, ownedMapMeta);
    auto it = m->begin();
    std::string_view k;
    if (peek_string(L, 2, k))
        it = m->upper_bound(std::string(k));
    if (it == m->end())
        return 0;
    push_string(L, it->first);
    push_string(L, it->second);
    return 2;
}

// Deleting null is harmless, so this also suits a view that never received its map.
int map_gc(lua_State* L)
{
    auto** p = static_cast<string_map**>(lua_touserdata(L, 1));
    if (p) {
        delete *p;
        *p = nullptr;
    }
    return 0;
}

// __pairs: the view's own next function, the view, nil.
template <lua_CFunction Next> int pairs_of(lua_State* L)
{
    lua_pushcfunction(L, Next);
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
}

// Leaves the new userdata on top of the stack. The pointer is stored before the metatable is
// attached, so no metamethod can see an uninitialised one.
template <class C> void push_view_of(lua_State* L, C* c, const char* meta, const luaL_Reg* fns)
{
    auto** p = static_cast<C**>(new_userdata(L, sizeof(C*)));
    *p = c;
    if (new_metatable(L, meta)) {
        for (const luaL_Reg* r = fns; r->name; ++r) {
            need_stack(L, 1);
            lua_pushcfunction(L, r->func);
            raw_set_field(L, -2, r->name);
        }
    }
    lua_setmetatable(L, -2);
}

} // namespace

void push_view(lua_State* L, string_list* v)
{
    static const luaL_Reg fns[] = {
        { "__index", guard<list_index> },
        { "__newindex", guard<list_newindex> },
        { "__len", guard<list_len> },
        { "__pairs", pairs_of<guard<list_next>> },
        { nullptr, nullptr },
    };
    push_view_of(L, v, listMeta, fns);
}

void push_view(lua_State* L, string_map* m)
{
    static const luaL_Reg fns[] = {
        { "__index", guard<map_index> },
        { "__newindex", guard<map_newindex> },
        { "__len", guard<map_len> },
        { "__pairs", pairs_of<guard<map_next>> },
        { nullptr, nullptr },
    };
    push_view_of(L, m, mapMeta, fns);
}

void push_owned_view(lua_State* L, std::unique_ptr<string_map> m)
{
    static const luaL_Reg fns[] = {
        { "__index", guard<map_index> },
        { "__newindex", guard<map_newindex> },
        { "__len", guard<map_len> },
        { "__pairs", pairs_of<guard<map_next>> },
        { "__gc", map_gc },
        { nullptr, nullptr },
    };
    // The view starts out null and takes the map over only once nothing more can throw. Until then
    // the unique_ptr still owns the map and frees it on failure.
    push_view_of<string_map>(L, nullptr, ownedMapMeta, fns);
    *static_cast<string_map**>(lua_touserdata(L, -1)) = m.release();
}

// Recognises a view by comparing its metatable with the two registered ones, and leaves the stack
// as it found it. The result is also null for an owned view whose map has been deleted.
string_map* map_of(lua_State* L, int idx)
{
    idx = lua_absindex(L, idx);
    if (lua_type(L, idx) != LUA_TUSERDATA)
        return nullptr;
    need_stack(L, 2);
    if (!lua_getmetatable(L, idx))
        return nullptr;
    string_map* found = nullptr;
    for (const char* meta : { mapMeta, ownedMapMeta }) {
        raw_get_field(L, LUA_REGISTRYINDEX, meta);
        bool same = lua_rawequal(L, -1, -2);
        lua_pop(L, 1);
        if (same) {
            found = *static_cast<string_map**>(lua_touserdata(L, idx));
            break;
        }
    }
    lua_pop(L, 1);
    return found;
}

} // namespace lbind
