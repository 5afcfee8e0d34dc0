#include "script/libs/z9api/filesys.h"

#include "script/bind/usertype.h"
#include "script/z9script.h"
#include "support/strbuf.h"

#include <cmath>
#include <cstring>

namespace {

// Rename's target: a bare handle, not an object a script can use.
struct Handle {
    const void* p;
};

} // namespace

namespace lbind {
template <> struct stack<Handle> {
    static void push(lua_State* L, Handle h)
    {
        need_stack(L, 1);
        if (h.p)
            lua_pushlightuserdata(L, const_cast<void*>(h.p));
        else
            lua_pushnil(L);
    }
};
} // namespace lbind

FileSysLua::FileSysLua(
    lua_State* L, FileSysType t, const char* impl, int apiVersion, lbind::reference d)
    : data(std::move(d)), impl(impl), apiVersion(apiVersion), L(MainThread(L))
{
    type = t;
}

FileSysLua::~FileSysLua()
{
    // Every value that still names this object must see its end.
    self.Expire();
}

std::unique_ptr<FileSysLua> FileSysLua::Make(
    lua_State* L, FileSysType type, const char* impl, int apiVersion, lbind::reference data)
{
    return std::make_unique<FileSysLua>(L, type, impl, apiVersion, std::move(data));
}

std::string FileSysLua::fPath()
{
    StrPtr* p = Path();
    return p ? std::string(p->Text(), p->Length()) : std::string();
}

template <class R, class... A>
void FileSysLua::Call(
    const lbind::protected_function& f, const char* where, Error* e, R read, const A&... args)
{
    if (!f.valid())
        return;
    Error local;
    if (!e)
        e = &local;
    int top = lua_gettop(L);
    try {
        auto shared = std::make_shared<Error>();
        lbind::need_stack(L, static_cast<int>(sizeof...(A)) + 4);
        int n = 0;
        if (apiVersion != 1) {
            self.Push(L, this);
            ++n;
        }
        (lbind::push(L, args), ...);
        n += static_cast<int>(sizeof...(A));
        lbind::push_shared(L, shared);
        ++n;
        auto r = f.call_pushed(L, n);
        if (shared->Test())
            e->Merge(*shared);
        if (!solfnCheck(r, impl, where, e))
            read(r);
    } catch (const lbind::error& x) {
        // Raised here it would cross the engine: it goes into e instead.
        solExcpESet(x, impl, where, e);
    } catch (const std::bad_alloc&) {
        solExcpESet(lbind::error("not enough memory"), impl, where, e);
    }
    lua_settop(L, top);
}

long long FileSysLua::CallStat(const lbind::protected_function& f)
{
    if (!f.valid())
        return 0;
    int top = lua_gettop(L);
    long long result = 0;
    try {
        lbind::need_stack(L, 3);
        self.Push(L, this);
        auto r = f.call_pushed(L, 1);
        if (r.valid()) {
            int i = r.stack_index();
            int isInt = 0;
            lua_Integer v = lua_tointegerx(L, i, &isInt);
            // Reads a float only when it is integral; strings are no numbers.
            if (lua_type(L, i) != LUA_TNUMBER || !isInt)
                throw lbind::error(lbind::mismatch_text(L, i, "number") + ": not an integer");
            result = v;
        }
    } catch (const std::exception&) {
        result = 0;
    }
    lua_settop(L, top);
    return result;
}

void FileSysLua::Open(FileOpenMode mode, Error* e)
{
    Call(
        fOpen, "FileSysLua::Open", e, [](auto&) {}, static_cast<lua_Integer>(mode));
}

void FileSysLua::Write(const char* buf, int len, Error* e)
{
    Call(
        fWrite, "FileSysLua::Write", e, [](auto&) {},
        std::string_view(buf ? buf : "", buf && len > 0 ? static_cast<size_t>(len) : 0),
        static_cast<lua_Integer>(len));
}

int FileSysLua::Read(char* buf, int len, Error* e)
{
    int got = 0;
    Call(
        fRead, "FileSysLua::Read", e,
        [&](lbind::protected_function_result& r) {
            int i = r.stack_index();
            std::string_view d = lbind::check<std::string_view>(L, i);
            lua_Integer n = lbind::check<lua_Integer>(L, i + 1);
            // A count beyond the request or beyond the data copies nothing.
            if (n < 0 || n > len || static_cast<size_t>(n) > d.size())
                return;
            if (n)
                memcpy(buf, d.data(), static_cast<size_t>(n));
            got = static_cast<int>(n);
        },
        static_cast<lua_Integer>(len));
    return got;
}

int FileSysLua::ReadLine(StrBuf* buf, Error* e)
{
    int result = 0;
    Call(fReadLine, "FileSysLua::ReadLine", e, [&](lbind::protected_function_result& r) {
        int i = r.stack_index();
        lua_Integer v = lbind::check<lua_Integer>(L, i);
        std::string_view line = lbind::check<std::string_view>(L, i + 1);
        buf->Set(line.data(), static_cast<int>(line.size()));
        result = static_cast<int>(v);
    });
    return result;
}

void FileSysLua::Close(Error* e)
{
    Call(fClose, "FileSysLua::close", e, [](auto&) {});
}

int FileSysLua::Stat() { return static_cast<int>(CallStat(fStat)); }

long long FileSysLua::StatModTime() { return CallStat(fStatModTime); }

void FileSysLua::Truncate(Error* e)
{
    Call(fTruncate, "FileSysLua::Truncate", e, [](auto&) {});
}

void FileSysLua::Truncate(offL_t offset, Error* e)
{
    Call(
        fTruncate1, "FileSysLua::Truncate1", e, [](auto&) {}, static_cast<lua_Integer>(offset));
}

void FileSysLua::Unlink(Error* e)
{
    Call(fUnlink, "FileSysLua::Unlink", e, [](auto&) {});
}

void FileSysLua::Rename(FileSys* target, Error* e)
{
    Call(
        fRename, "FileSysLua::Rename", e, [](auto&) {}, Handle { target });
}

void FileSysLua::Chmod(FilePerm perms, Error* e)
{
    Call(
        fChmod, "FileSysLua::Chmod", e, [](auto&) {}, static_cast<lua_Integer>(perms));
}

void FileSysLua::ChmodTime(Error* e)
{
    Call(fChmodTime, "FileSysLua::ChmodTime", e, [](auto&) {});
}

namespace {

template <class T>
void slot(lbind::usertype<T>& u, const char* name, lbind::protected_function T::*m)
{
    u.property(
        name, [m](T* s) { return s->*m; },
        [m](T* s, lbind::protected_function f) { s->*m = std::move(f); });
}

} // namespace

void FileSysLua::doBindings(lua_State* L, int ns, const char* implName, int apiVersion)
{
    ns = lua_absindex(L, ns);
    lbind::push_enum(L,
        { { "FOM_READ", FOM_READ }, { "FOM_WRITE", FOM_WRITE }, { "FOM_RW", FOM_RW },
            { "FOM_UWRITE", FOM_UWRITE } });
    lbind::raw_set_field(L, ns, "FileOpenMode");

    lbind::usertype<FileSysLua> u(L, "FileSys");
    u.base<FileSys>();
    slot(u, "Open", &FileSysLua::fOpen);
    slot(u, "Write", &FileSysLua::fWrite);
    slot(u, "Read", &FileSysLua::fRead);
    slot(u, "ReadLine", &FileSysLua::fReadLine);
    slot(u, "Close", &FileSysLua::fClose);
    slot(u, "Stat", &FileSysLua::fStat);
    slot(u, "StatModeTime", &FileSysLua::fStatModTime);
    slot(u, "Truncate", &FileSysLua::fTruncate);
    slot(u, "Unlink", &FileSysLua::fUnlink);
    slot(u, "Rename", &FileSysLua::fRename);
    slot(u, "Chmod", &FileSysLua::fChmod);
    slot(u, "ChmodTime", &FileSysLua::fChmodTime);
    // The offset variant of Truncate has no other way in.
    slot(u, "Truncate1", &FileSysLua::fTruncate1);
    u.method("Path", [](FileSysLua* f) { return f->fPath(); });
    u.property(
        "data", [](FileSysLua* f) { return f->data; },
        [](lua_State* S, FileSysLua* f) {
            if (!lua_istable(S, 2) && !lua_isnil(S, 2))
                throw lbind::error(lbind::mismatch_text(S, 2, "table"));
            f->data = lua_isnil(S, 2) ? lbind::reference() : lbind::reference(S, 2);
        });
    u.function("new", [implName, apiVersion](lua_State* S) -> lbind::pushed {
        if (lua_type(S, 1) != LUA_TNUMBER)
            throw lbind::error(lbind::mismatch_text(S, 1, "number"));
        auto t = static_cast<FileSysType>(lbind::stack<int>::get(S, 1));
        lbind::reference d;
        if (lua_gettop(S) == 2) {
            if (!lua_istable(S, 2))
                throw lbind::error(lbind::mismatch_text(S, 2, "table"));
            d = lbind::reference(S, 2);
        }
        lbind::push_owned(S, Make(S, t, implName, apiVersion, std::move(d)).release());
        return { 1 };
    });
    u.publish(ns, "FileSys");
}
