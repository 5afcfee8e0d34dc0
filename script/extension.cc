/*
 * Runs a global Lua function by name and hands its first result back as a native value in a
 * std::any. RunCallBack passes through the implementation, which calls the script host, receives a
 * reference into the Lua state, pushes what it refers to and converts it. An unsupported version
 * leaves no implementation, so later calls yield an empty value.
 */
#include "script/extension.h"

#include "msgs/msgdm.h"
#include "msgs/msgscript.h"
#include "script/bind/container.h"
#include "script/bind/reference.h"

#include <climits>
#include <typeinfo>

Extension::Extension(SCR_VERSION v, int apiVersion,
    std::optional<std::unique_ptr<ExtensionCallerData>> data, Error* e, bool)
    : z9script(v, apiVersion, e), ecd(std::move(data))
{
    if (v != Z9SCRIPT_LUA_53) {
        e->Set(MsgScript::DevErr) << "Extension::Extension() bad case!";
        return;
    }
    rhePimpl = std::make_unique<extImpl53>(*this);
    // An engaged optional is enough here, even if the pointer in it is null.
    if (ecd)
        rhePimpl->doBindings(e);
}

Extension::~Extension()
{
    // The state goes first: a finaliser that runs while it closes may
    // still call into the implementation and the caller's data.
    CloseEngine();
    // The caller's data may hold functions that capture the implementation, as loginSSO does for
    // clients, so it is dropped before the implementation.
    ecd.reset();
    rhePimpl.reset();
}

std::any Extension::RunCallBack(const char* name, Error* e)
{
    return rhePimpl ? rhePimpl->RunCallBack(name, e) : std::any();
}

void Extension::doBindings(Error* e)
{
    if (rhePimpl)
        rhePimpl->doBindings(e);
}

lua_State* Extension::State() const
{
    return GetImpl() ? static_cast<lua_State*>(GetImpl()->getState()) : nullptr;
}

namespace {

// The string entries of the table at idx; a string key with a value of
// another kind throws the binding layer's type error.
ExtensionCallerData::StrMap TableToMap(lua_State* L, int idx)
{
    ExtensionCallerData::StrMap out;
    // idx must be absolute: lua_next keeps a key and a value on the stack, which would shift a
    // relative index.
    lbind::need_stack(L, 3);
    lua_pushnil(L);
    while (lua_next(L, idx)) {
        // The key's type is tested first because lua_tolstring would turn a number key into a
        // string in place and confuse lua_next. { a = "x", [1] = true } yields just a = "x".
        if (lua_type(L, -2) == LUA_TSTRING) {
            if (lua_type(L, -1) != LUA_TSTRING)
                throw lbind::error("lua: error: " + lbind::mismatch_text(L, -1, "string"));
            size_t kn, vn;
            const char* k = lua_tolstring(L, -2, &kn);
            const char* v = lua_tolstring(L, -1, &vn);
            out[std::string(k, kn)] = std::string(v, vn);
        }
        lua_pop(L, 1);
    }
    return out;
}

std::any Convert(lua_State* L, int idx)
{
    switch (lua_type(L, idx)) {
    case LUA_TTABLE:
        return TableToMap(L, idx);
    case LUA_TUSERDATA:
        if (auto* m = lbind::map_of(L, idx))
            return ExtensionCallerData::StrMap(m->begin(), m->end());
        return {};
    case LUA_TBOOLEAN:
        return static_cast<bool>(lua_toboolean(L, idx));
    case LUA_TNUMBER: {
        // A float is refused even when it is whole: 1 converts, 1.0 gives an empty value.
        if (!lua_isinteger(L, idx))
            return {};
        lua_Integer n = lua_tointeger(L, idx);
        // Never narrowed: a wrapped value could read as a valid answer.
        if (n < INT_MIN || n > INT_MAX)
            return {};
        return static_cast<int>(n);
    }
    case LUA_TSTRING: {
        size_t n;
        const char* s = lua_tolstring(L, idx, &n);
        return std::string(s, n);
    }
    default:
        return {};
    }
}

} // namespace

std::any Extension::extImpl53::RunCallBack(const char* name, Error* e)
{
    std::any result = parent.doScriptFn(name, e);
    if (e->GetSeverity() > E_INFO) {
        if (ExtensionCallerData* d = parent.CallerData())
            d->SetExtExecError();
        return {};
    }
    if (!result.has_value())
        return {};
    lbind::reference ref;
    try {
        ref = std::any_cast<lbind::reference>(result);
    } catch (const std::bad_any_cast& x) {
        e->Set(MsgDm::DevErr)
            << (std::string("Extension::extImpl53::RunCallBack: ") + x.what()).c_str();
        return {};
    }
    lua_State* L = parent.State();
    if (!L)
        return {};
    // The old top is restored on both ways out, so a type error thrown by TableToMap leaves
    // nothing behind on the stack.
    int top = lua_gettop(L);
    try {
        lbind::need_stack(L, 1);
        ref.push(L);
        std::any value = Convert(L, lua_gettop(L));
        lua_settop(L, top);
        return value;
    } catch (...) {
        lua_settop(L, top);
        throw;
    }
}
