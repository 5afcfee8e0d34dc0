/*
 * Lets a Lua script stand in for a file object: native calls on the object run functions that the
 * script assigned to its slots. Most operations go through Call, which hands over to CallSlot with
 * a fresh shared Error and a reader for the results, while the two stat queries use CallStat
 * because they have no Error to report to. An empty slot makes its operation do nothing.
 * doBindings publishes the slots as properties, together with the constructor through which
 * scripts create such objects.
 */
#include "script/libs/z9api/filesys.h"

#include "script/bind/usertype.h"
#include "script/z9script.h"
#include "support/strbuf.h"

#include <cmath>
#include <cstring>

namespace {

// Rename's target: a bare handle, not an object a script can use.
struct Handle {
    // Borrowed: the Lua value neither owns the target nor keeps it alive.
    const void* p;
};

} // namespace

namespace lbind {
// With only push defined here, a Handle can travel to Lua but is not read back from it.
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

// impl is kept as a bare pointer, so the name it points to must outlive the object.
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

// Copies by length, and gives an empty string when the object has no path.
std::string FileSysLua::fPath()
{
    StrPtr* p = Path();
    return p ? std::string(p->Text(), p->Length()) : std::string();
}

// Each argument pack is pushed between the object and the shared Error. `read` runs while the
// results are still on the stack, so it must copy out whatever the caller needs.
template <class R, class... A>
void FileSysLua::Call(
    const lbind::protected_function& f, const char* where, Error* e, R read, const A&... args)
{
    // An unset slot leaves e untouched and never runs `read`, so callers set their result to its
    // default beforehand.
    if (!f.valid())
        return;
    // Takes the errors when the caller passed none, as Unlink and Chmod allow by default; CallSlot
    // writes through the pointer without a null test.
    Error local;
    CallSlot(
        L, self, this, apiVersion, impl, f, where, e ? e : &local, std::make_shared<Error>(),
        [&] {
            (lbind::push(L, args), ...);
            // The fold pushes the arguments from left to right, one value each, so the pack size
            // is the count CallSlot needs.
            return static_cast<int>(sizeof...(A));
        },
        read);
}

// Returns 0 for an unset slot, a failed call or an unusable result, so a caller cannot tell these
// from a real 0. The object is passed at every API version, unlike in CallSlot.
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
            // lua_tointegerx would also convert a numeric string, hence the separate type test:
            // 3.0 gives 3, while "3" and 3.5 both throw and end as 0 in the handler below.
            lua_Integer v = lua_tointegerx(L, i, &isInt);
            // Reads a float only when it is integral; strings are no numbers.
            if (lua_type(L, i) != LUA_TNUMBER || !isInt)
                throw lbind::error(lbind::mismatch_text(L, i, "number") + ": not an integer");
            result = v;
        }
    } catch (const std::exception&) {
        result = 0;
    }
    // Drops the results on success and whatever was left over after an exception, so the main
    // thread's stack does not grow.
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
    // A null buffer or a length of zero or less sends an empty string; the length argument itself
    // is passed on unchanged.
    Call(
        fWrite, "FileSysLua::Write", e, [](auto&) {},
        std::string_view(buf ? buf : "", buf && len > 0 ? static_cast<size_t>(len) : 0),
        static_cast<lua_Integer>(len));
}

int FileSysLua::Read(char* buf, int len, Error* e)
{
    // Stays 0 when the slot is unset, the call fails or the count is refused.
    int got = 0;
    Call(
        fRead, "FileSysLua::Read", e,
        [&](lbind::protected_function_result& r) {
            // The script returns the data first and the count second. With len 10 and data "abc",
            // a count of 3 copies three bytes, while a count of 4 copies nothing and Read returns
            // 0.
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
        // Here the status comes first and the line second, the reverse of Read. Both are checked
        // before buf is set, so a wrong type leaves buf as it was.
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

// Uses a slot of its own, so a script that assigns only Truncate leaves this overload doing
// nothing.
void FileSysLua::Truncate(offL_t offset, Error* e)
{
    Call(
        fTruncate1, "FileSysLua::Truncate1", e, [](auto&) {}, static_cast<lua_Integer>(offset));
}

void FileSysLua::Unlink(Error* e)
{
    Call(fUnlink, "FileSysLua::Unlink", e, [](auto&) {});
}

// A null target reaches the script as nil.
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

void FileSysLua::doBindings(lua_State* L, int ns, const char* implName, int apiVersion)
{
    // The pushes below would shift a relative index away from the namespace table.
    ns = lua_absindex(L, ns);
    lbind::push_enum(L,
        { { "FOM_READ", FOM_READ }, { "FOM_WRITE", FOM_WRITE }, { "FOM_RW", FOM_RW },
            { "FOM_UWRITE", FOM_UWRITE } });
    lbind::raw_set_field(L, ns, "FileOpenMode");

    lbind::usertype<FileSysLua> u(L, "FileSys");
    u.base<FileSys>();
    BindSlot(u, "Open", &FileSysLua::fOpen);
    BindSlot(u, "Write", &FileSysLua::fWrite);
    BindSlot(u, "Read", &FileSysLua::fRead);
    BindSlot(u, "ReadLine", &FileSysLua::fReadLine);
    BindSlot(u, "Close", &FileSysLua::fClose);
    BindSlot(u, "Stat", &FileSysLua::fStat);
    BindSlot(u, "StatModeTime", &FileSysLua::fStatModTime);
    BindSlot(u, "Truncate", &FileSysLua::fTruncate);
    BindSlot(u, "Unlink", &FileSysLua::fUnlink);
    BindSlot(u, "Rename", &FileSysLua::fRename);
    BindSlot(u, "Chmod", &FileSysLua::fChmod);
    BindSlot(u, "ChmodTime", &FileSysLua::fChmodTime);
    // The offset variant of Truncate has no other way in.
    BindSlot(u, "Truncate1", &FileSysLua::fTruncate1);
    u.method("Path", [](FileSysLua* f) { return f->fPath(); });
    BindData(u);
    // The closure holds the implName pointer and gives it to each object made, so the text must
    // outlive the Lua state.
    u.function("new", [implName, apiVersion](lua_State* S) -> lbind::pushed {
        if (lua_type(S, 1) != LUA_TNUMBER)
            throw lbind::error(lbind::mismatch_text(S, 1, "number"));
        auto t = static_cast<FileSysType>(lbind::stack<int>::get(S, 1));
        lbind::reference d;
        // The second argument counts as soon as it is present: an explicit nil is refused as not a
        // table, while leaving it out gives an object without data.
        if (lua_gettop(S) == 2) {
            if (!lua_istable(S, 2))
                throw lbind::error(lbind::mismatch_text(S, 2, "table"));
            d = lbind::reference(S, 2);
        }
        // From here the Lua value owns the object, and its collection ends it.
        lbind::push_owned(S, Make(S, t, implName, apiVersion, std::move(d)).release());
        return { 1 };
    });
    u.publish(ns, "FileSys");
}
