// The one Lua value through which a native object passes itself to its
// own callbacks. It does not own the object; when the object ends, the
// value is emptied, so a script that kept it gets a Lua error instead of
// reaching freed memory.
#pragma once

#include "script/bind/reference.h"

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
