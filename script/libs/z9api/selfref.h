// The one Lua value through which a native object passes itself to its
// own callbacks. It does not own the object; when the object ends, the
// value is emptied, so a script that kept it gets a Lua error instead of
// reaching freed memory.
#pragma once

#include "script/bind/reference.h"
#include "script/bind/usertype.h"
#include "script/z9script.h"
#include "support/error.h"

#include <memory>

class SelfRef {
public:
    SelfRef() = default;
    SelfRef(const SelfRef&) = delete;
    SelfRef& operator=(const SelfRef&) = delete;
    ~SelfRef() { Expire(); }

    template <class T> void Push(lua_State* L, T* self)
    {
        if (ref.valid()) {
            ref.push(L);
            return;
        }
        lbind::push_object(L, self, &lbind::node_of<T>(), false, nullptr);
        ref = lbind::reference(L, -1);
    }

    void Expire() noexcept;

    // Takes the object out of the Lua-owned value at idx: true when that
    // value is a live box owning a T, which then holds nothing.
    template <class T> static T* Release(lua_State* L, int idx)
    {
        if (!lbind::object_as(L, idx, &lbind::node_of<T>()))
            return nullptr;
        auto* box = static_cast<lbind::object_box*>(lua_touserdata(L, idx));
        if (!box->owned || box->type != &lbind::node_of<T>() || box->owner != box->ptr)
            return nullptr;
        T* p = static_cast<T*>(box->ptr);
        box->ptr = nullptr;
        box->owned = false;
        box->owner = nullptr;
        return p;
    }

private:
    lbind::reference ref;
};

// The state a native object calls its Lua functions on: the main thread,
// which lives as long as the state does (a coroutine that made the object
// may be gone).
lua_State* MainThread(lua_State* L);

// A function slot published as a property: assigning a function sets it,
// nil empties it, reading gives it back.
template <class T>
void BindSlot(lbind::usertype<T>& u, const char* name, lbind::protected_function T::*m)
{
    u.property(
        name, [m](T* s) { return s->*m; },
        [m](T* s, lbind::protected_function f) { s->*m = std::move(f); });
}

// The `data` member: a table kept for the script's own use, or nil.
template <class T> void BindData(lbind::usertype<T>& u)
{
    u.property(
        "data", [](T* s) { return s->data; },
        [](lua_State* S, T* s) {
            if (!lua_istable(S, 2) && !lua_isnil(S, 2))
                throw lbind::error(lbind::mismatch_text(S, 2, "table"));
            s->data = lua_isnil(S, 2) ? lbind::reference() : lbind::reference(S, 2);
        });
}

// Calls a Lua-backed object's function f in protected mode: the object
// first (unless API 1), what `args` pushes (it returns the count), the
// shared Error when there is one (merged into e when it failed); `read`
// takes the results when nothing failed. Nothing raised here crosses the
// native caller: binding errors go into e.
template <class T, class P, class R>
void CallSlot(lua_State* L, SelfRef& self, T* obj, int apiVersion, const char* impl,
    const lbind::protected_function& f, const char* where, Error* e,
    const std::shared_ptr<Error>& shared, P args, R read)
{
    int top = lua_gettop(L);
    try {
        lbind::need_stack(L, 8);
        int n = 0;
        if (apiVersion != 1) {
            self.Push(L, obj);
            ++n;
        }
        n += args();
        if (shared) {
            lbind::push_shared(L, shared);
            ++n;
        }
        auto r = f.call_pushed(L, n);
        if (shared && shared->Test())
            e->Merge(*shared);
        if (!solfnCheck(r, impl, where, e))
            read(r);
    } catch (const lbind::error& x) {
        solExcpESet(x, impl, where, e);
    } catch (const std::bad_alloc&) {
        solExcpESet(lbind::error("not enough memory"), impl, where, e);
    }
    lua_settop(L, top);
}
