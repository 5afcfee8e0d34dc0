/*
 * Runs Lua 5.3 code for a host object under a time and a memory budget. The host is the
 * allocator's user data, so plain C callbacks get from a lua_State back to the host and its
 * engine. The allocator and the debug hook enforce the budgets: they record the cause in realError
 * and then make Lua fail, and Report later prefers that cause to Lua's own text. Lua errors leave
 * by longjmp, so work with C++ objects is done in helpers that return before lua_error is called.
 * Set-up must run in order: allocator, libraries, modules, then the API binders, which fill tables
 * the module step creates.
 */
#include "script/impl53.h"
#include "script/libs/z9-lua/z9lua.h"
#include "script/libs/z9-lua/z9mapmaker.h"
#include "script/libs/z9-lua/z9result.h"
#include "script/libs/z9api/clientapi.h"
#include "script/libs/z9api/clientuser.h"
#include "script/libs/z9api/error.h"
#include "script/libs/z9api/filesys.h"

#include "i18n/globalcharset.h"
#include "msgs/msgscript.h"
#include "script/bind/reference.h"
#include "script/luamodules.h"
#include "support/z9debug.h"
#include "sys/filesys.h"
#include "sys/runcommand.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Compares subsystem and subcode of the first message only, so its arguments and any further
// messages play no part. An empty error, or one without a first id, is not an exit.
bool IsOsExit(const Error& e)
{
    const ErrorId* id = e.GetId(0);
    return e.GetSeverity() != E_EMPTY && id &&
        id->Subsystem() == MsgScript::OsExitRealError.Subsystem() &&
        id->SubCode() == MsgScript::OsExitRealError.SubCode();
}

// The functions below are plain C as far as Lua can see: no C++ object is
// alive where they raise.

int LuaOsExecute(lua_State* L) { return z9script::os_execute(z9scriptOf(L), L); }

// Keeps the Error object in a frame of its own: it is destroyed before LuaOsExit jumps away with
// lua_error. Exceptions are swallowed here because none may travel through Lua's C frames.
void OsExitError(lua_State* L) noexcept
{
    try {
        Error e;
        e.Set(MsgScript::OsExitRealError);
        z9script::SetRealError(z9scriptOf(L), &e);
    } catch (...) {
    }
}

// Ends the script by raising, not by ending the process. The marker left in realError lets Report
// recognise the exit: the run then returns false while the caller's Error stays as it was.
int LuaOsExit(lua_State* L)
{
    OsExitError(L);
    lua_pushliteral(L, "The os_exit() function is unavailable.");
    return lua_error(L);
}

int Panic(lua_State* L)
{
    // Never reached: every call into Lua is protected. Lua aborts after
    // this returns.
    const char* msg = lua_tostring(L, -1);
    fprintf(stderr, "lua: error: %s\n", msg ? msg : "(error object is not a string)");
    return 0;
}

int OpenLibraries(lua_State* L)
{
    // Scripts get the standard libraries named here. The debug and utf8 libraries are not among
    // them; debug.sethook in particular would let a script replace the hook on which the time
    // budget rests.
    static const luaL_Reg libs[] = {
        { "_G", luaopen_base },
        { LUA_LOADLIBNAME, luaopen_package },
        { LUA_COLIBNAME, luaopen_coroutine },
        { LUA_STRLIBNAME, luaopen_string },
        { LUA_OSLIBNAME, luaopen_os },
        { LUA_MATHLIBNAME, luaopen_math },
        { LUA_TABLIBNAME, luaopen_table },
        { LUA_IOLIBNAME, luaopen_io },
        { nullptr, nullptr },
    };
    for (const luaL_Reg* lib = libs; lib->func; ++lib) {
        luaL_requiref(L, lib->name, lib->func, 1);
        lua_pop(L, 1);
    }
    // The replacements go in after luaopen_os has filled the table, otherwise the stock execute
    // and exit would overwrite them.
    lua_getglobal(L, LUA_OSLIBNAME);
    lua_pushcfunction(L, LuaOsExecute);
    lua_setfield(L, -2, "execute");
    lua_pushcfunction(L, LuaOsExit);
    lua_setfield(L, -2, "exit");
    lua_pop(L, 1);
    return 0;
}

int RegisterModules(lua_State* L)
{
    static const luaL_Reg mods[] = {
        { "cjson", luaopen_cjson },
        { "cjson.safe", luaopen_cjson_safe },
        { "lsqlite3", luaopen_z9_lsqlite3 },
        { "lcurl", luaopen_z9_lcurl },
        { "lcurl.safe", luaopen_z9_lcurl_safe },
        { nullptr, nullptr },
    };
    for (const luaL_Reg* m = mods; m->func; ++m) {
        // The last argument also makes each module a global under its full name, so "cjson.safe"
        // becomes a global whose name contains the dot. The modules are opened here, so a later
        // require finds them already loaded.
        luaL_requiref(L, m->name, m->func, 1);
        lua_pop(L, 1);
    }

    lua_getglobal(L, LUA_LOADLIBNAME);
    lua_getfield(L, -1, "searchers");
    lua_pushcfunction(L, loadInlineLuaModule);
    // Appends behind the standard searchers: with Lua's usual four, the new one becomes number 5.
    // A preloaded module or a file on the search path therefore wins over an embedded module of
    // the same name. The function has been pushed by now, which is why the table is at -2.
    lua_rawseti(L, -2, static_cast<lua_Integer>(lua_rawlen(L, -2)) + 1);
    lua_pop(L, 2);

    // Builds Vantel.Core.Z9API from the inside out, as each setfield pops the table it stores.
    // ApiBody looks up these tables and the global Z9, so they must exist before RegisterApi runs.
    lua_newtable(L); // Vantel
    lua_newtable(L); // Core
    lua_newtable(L); // Z9API
    lua_setfield(L, -2, "Z9API");
    lua_setfield(L, -2, "Core");
    lua_setglobal(L, "Vantel");
    lua_newtable(L);
    lua_setglobal(L, "Z9");
    return 0;
}

// Loaders for Run: each pushes its chunk or returns a failure status with
// the message pushed.
struct TextChunk {
    const char* code;
    const char* name;
};

// The load call pushes the chunk or the error message first, and its status then lands on top. Run
// depends on that order of the two results. The null mode accepts both source text and precompiled
// chunks.
int LoadFile(lua_State* L)
{
    const char* path = static_cast<const char*>(lua_touserdata(L, 1));
    lua_pushinteger(L, luaL_loadfilex(L, path, nullptr));
    return 2;
}

int LoadText(lua_State* L)
{
    auto* t = static_cast<const TextChunk*>(lua_touserdata(L, 1));
    // The length comes from strlen, so the text ends at its first zero byte. Data that may contain
    // zero bytes has to go through BufferChunk, which carries its size.
    lua_pushinteger(L, luaL_loadbufferx(L, t->code, strlen(t->code), t->name, nullptr));
    return 2;
}

struct BufferChunk {
    const char* data;
    size_t size;
    const char* name;
};

int LoadBuffer(lua_State* L)
{
    auto* b = static_cast<const BufferChunk*>(lua_touserdata(L, 1));
    lua_pushinteger(L, luaL_loadbufferx(L, b->data, b->size, b->name, nullptr));
    return 2;
}

// Lua's own chunk name for text: its first 28 characters, "..." when it
// is longer.
std::string TextChunkName(const char* code)
{
    // Reading up to 29 characters is enough to tell a text of exactly 28 from a longer one without
    // scanning all of it. A 28-character text is kept whole; a 40-character text is read as 29,
    // cut to 28 and becomes 31 with the dots.
    std::string s(code, strnlen(code, 29));
    if (s.size() > 28) {
        s.resize(28);
        s += "...";
    }
    return s;
}

} // namespace

// Works for coroutines too, since all threads of one state share the allocator and its user data.
// It holds only for states created with the host as that user data, as the constructor does.
z9script* z9scriptOf(lua_State* L)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<z9script*>(ud);
}

// ---- the engine

z9script::impl53::impl53(z9script& p, Error* e) : impl(p)
{
    if (e->Test())
        e->Set(MsgScript::DoNotBlameTheScript);
    // Must precede lua_newstate: the allocator finds the engine through this pointer and applies
    // the budgets only when it is set. Creating the state is thus already subject to the limits
    // and can fail because of them.
    parent.engine53 = this;
    parent.beginTime();
    l = lua_newstate(Allocate, &parent);
    if (!l) {
        e->Set(MsgScript::ScriptRuntimeError) << implName << "cannot create the Lua state";
        return;
    }
    lbind::attach_info(l, &info);
    lua_atpanic(l, Panic);
    UpdateHook();
    SetUp(OpenLibraries, e);
    // A virtual call from a constructor reaches this class's version, so an override in a derived
    // class does not run at this point.
    doBindings(e);
    parent.addTime();
}

// Pushing a plain C function without upvalues allocates nothing, so nothing can raise outside the
// protected call. An error value that is not a string gives a null message and the fallback text
// is used.
void z9script::impl53::SetUp(int (*step)(lua_State*), Error* e)
{
    // A state that could not be set up is reported, not left half-made
    // without a word.
    lua_pushcfunction(l, step);
    if (lua_pcall(l, 0, 0, 0) != LUA_OK) {
        const char* msg = lua_tostring(l, -1);
        e->Set(MsgScript::ScriptRuntimeError) << implName << (msg ? msg : "state set-up failed");
        lua_pop(l, 1);
    }
}

z9script::impl53::~impl53()
{
    // Closing the state runs the remaining __gc methods and frees every block through Allocate, so
    // it happens in the destructor body, while the engine's members still exist.
    if (l)
        lua_close(l);
    l = nullptr;
    // References still held elsewhere now see a dead state.
    info.alive.reset();
}

namespace {

// The binders of the client API, in the order later ones rely on.
int ApiBody(lua_State* L)
{
    auto* self = static_cast<z9script::impl53*>(lua_touserdata(L, 1));
    lua_getglobal(L, "Vantel");
    lbind::get_field(L, -1, "Core");
    lbind::get_field(L, -1, "Z9API");
    // The stack now holds the engine pointer at 1, Vantel at 2, Core at 3 and Z9API at 4, so ns is
    // 4. The settop calls below cut back to it, dropping whatever a binder left behind, so the
    // next table is found at a known index.
    int ns = lua_gettop(L);
    ErrorLua::doBindings(L, ns);
    ClientUserLua::doBindings(
        L, ns, self->parent.ClientUserBindCfgs, self->getImplName(), self->parent.getAPIVersion());
    FileSysLua::doBindings(L, ns, self->getImplName(), self->parent.getAPIVersion());
    ClientApiLua::doBindings(L, ns, self->parent.ClientApiBindCfgs);
    lua_settop(L, ns);
    // The Lua client object's classes, in the global table Z9.
    lua_getglobal(L, "Z9");
    int z9 = lua_gettop(L);
    Z9Lua::Z9Error::doBindings(L, z9);
    Z9Lua::Z9MapMaker::doBindings(L, z9);
    Z9Lua::Z9Lua::doBindings(L, z9, self->parent.ClientApiBindCfgs);
    lua_settop(L, ns);
    return 0;
}

int RegisterApi(lua_State* L) { return lbind::guard<ApiBody>(L); }

} // namespace

void z9script::impl53::doBindings(Error* e)
{
    SetUp(RegisterModules, e);
    // Also stops on an error from an earlier step, such as a failed OpenLibraries, because the
    // binders need the tables made before them.
    if (e->Test())
        return;
    lua_pushcfunction(l, RegisterApi);
    // ApiBody casts this pointer back to impl53*, so it has to be passed as exactly that type,
    // also when the object is of a derived class.
    lua_pushlightuserdata(l, this);
    if (lua_pcall(l, 1, 0, 0) != LUA_OK) {
        const char* msg = lua_tostring(l, -1);
        e->Set(MsgScript::ScriptRuntimeError) << implName << (msg ? msg : "binding failed");
        lua_pop(l, 1);
    }
}

bool z9script::impl53::SupportsDebugType(DEBUG t) { return t == NONE || t == TRACING; }

void z9script::impl53::SetDebug(DEBUG t, const StrBuf* id, const StrBuf& path, Error* e)
{
    if (t != TRACING || !l)
        return;
    // Set before UpdateHook, which reads it to choose the event mask. If Start cannot open its
    // log, On() stays false and HookBody passes over the call, return and line events.
    tracing = true;
    UpdateHook();
    debug.Start(t, id, path, e);
}

void z9script::impl53::UpdateHook()
{
    if (!l)
        return;
    // Lua 5.3 pays for a count hook on every instruction, so the hook is
    // there only when it has something to check: a time budget or the
    // tracer. A spent budget keeps its every-instruction hook.
    if (parent.scriptCancelled && parent.TimeSpent())
        return;
    if (tracing)
        lua_sethook(
            l, CountHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE | LUA_MASKCOUNT, maxInsStep);
    else if (parent.maxTime)
        lua_sethook(l, CountHook, LUA_MASKCOUNT, maxInsStep);
    else
        lua_sethook(l, nullptr, 0, 0);
}

// ---- memory

bool z9script::impl53::Grow(void* ptr, size_t osize, size_t nsize)
{
    z9script& h = parent;
    if (refusedPending && refusedPtr == ptr && refusedOld == osize && refusedNew == nsize) {
        // Lua's retry after its emergency collection.
        refusedPending = false;
        return false;
    }
    refusedPending = false;
    // For a new block Lua passes a type tag in osize instead of a size, so it must count as zero.
    size_t old = ptr ? osize : 0;
    bool refuse = false;
    // A single C library call can run long without executing Lua instructions, and the count hook
    // does not fire during it. Checking the clock here stops such a call when it next needs
    // memory.
    if (h.maxTime && h.checkTime()) {
        if (!h.scriptCancelled || !realError.Test())
            TripTime("z9script::impl53::allocator scriptCancel");
        refuse = true;
    } else if (h.maxMem && h.curMem + (nsize - old) >= h.maxMem) {
        if (!realError.Test()) {
            realError.Set(MsgScript::ScriptMaxRunErr)
                << "memory" << fmtMem(h.maxMem).c_str() << "bytes";
            if (z9debug.Level(DT_SCRIPT) > 3)
                z9debug.printf("SCRIPT z9script::impl53::allocator checkMem block\n");
        }
        h.scriptCancelled = true;
        refuse = true;
    }
    if (refuse) {
        refusedPtr = ptr;
        refusedOld = osize;
        refusedNew = nsize;
        refusedPending = true;
    }
    return !refuse;
}

// Follows Lua's allocator contract: size zero frees, and null reports failure. curMem must change
// by the same amounts as the blocks do, since Grow measures the memory budget against it. It is
// raised only after realloc has succeeded.
void* z9script::impl53::Allocate(void* ud, void* ptr, size_t osize, size_t nsize)
{
    auto* h = static_cast<z9script*>(ud);
    size_t old = ptr ? osize : 0;
    if (nsize == 0) {
        free(ptr);
        h->curMem -= old;
        return nullptr;
    }
    if (nsize <= old) {
        // Shrinking always succeeds: the old block is big enough.
        void* p = realloc(ptr, nsize);
        if (!p)
            return ptr;
        h->curMem -= old - nsize;
        return p;
    }
    // Without an engine no limit applies, but the bytes are still counted.
    impl53* eng = h->engine53;
    if (eng && !eng->Grow(ptr, osize, nsize))
        return nullptr;
    void* p = realloc(ptr, nsize);
    if (p)
        h->curMem += nsize - old;
    return p;
}

void z9script::impl53::TripTime(const char* where)
{
    // The reason is stored before the script is stopped, because the error Lua raises afterwards
    // carries only a short marker text and Report takes the real message from here.
    realError.Set(MsgScript::ScriptMaxRunErr) << "time" << fmtDuration(parent.maxTime).c_str();
    if (z9debug.Level(DT_SCRIPT) > 3)
        z9debug.printf("SCRIPT %s block\n", where);
    parent.scriptCancelled = true;
    // From now on the hook raises before every instruction, so a script
    // that catches the error with pcall is stopped again at its next step
    // and unwinds completely.
    if (l)
        lua_sethook(l, CountHook, lua_gethookmask(l) | LUA_MASKCOUNT, 1);
}

// ---- the hook

int z9script::impl53::HookBody(lua_State* L, lua_Debug* ar) noexcept
{
    try {
        if (ar->event == LUA_HOOKCOUNT) {
            // The check goes on after a limit has tripped: a script that
            // caught the error with pcall cannot run on past the budget.
            if (parent.maxTime && parent.checkTime()) {
                if (!parent.scriptCancelled || !realError.Test())
                    TripTime("z9script::impl53::debugHook scriptCancelMsg");
                return 1;
            }
            return 0;
        }
        // Call, return and line events come here. A trace record that cannot be made or written
        // cancels the script; realError then has the reason only if the source file could not be
        // read.
        if (debug.On() && !debug.TraceCB(L, ar, realError)) {
            parent.scriptCancelled = true;
            return 1;
        }
    } catch (...) {
        parent.scriptCancelled = true;
        return 1;
    }
    return 0;
}

void z9script::impl53::debugCb(void* L, void* debugRecord)
{
    if (HookBody(static_cast<lua_State*>(L), static_cast<lua_Debug*>(debugRecord))) {
        lua_pushliteral(static_cast<lua_State*>(L), "debugHook");
        lua_error(static_cast<lua_State*>(L));
    }
}

void z9script::impl53::CountHook(lua_State* L, lua_Debug* ar)
{
    // A Lua hook receives no user data of its own, so the host is fetched from the state.
    z9script::debugCb(z9scriptOf(L), L, ar);
}

// ---- os.execute and os.exit

// Runs the command and leaves the outcome in execStatus/execSignal, or the
// text of a start failure in execError. Returns 0 when it ended, 1 when it
// failed to start, 2 when the budget ran out while it ran.
int z9script::impl53::ExecBody(const char* cmd) noexcept
{
    try {
        std::string text(cmd);
        // Trims spaces only, not tabs: for "  ls -l " b is 2 and en is 6, which leaves the 5
        // characters "ls -l". A command of nothing but spaces becomes the empty string.
        size_t b = text.find_first_not_of(' ');
        size_t en = text.find_last_not_of(' ');
        text = b == std::string::npos ? std::string() : text.substr(b, en - b + 1);

        RunArgv argv;
        argv.AddArg("sh");
        argv.AddArg("-c");
        argv.AddArg(text.c_str());
        RunCommand rc;
        Error e;
        // Standard output and error are the process's own; standard input
        // is the null device, so a command reading it cannot hold the host.
        int fds[2] = { 1, 2 };
        rc.RunChild(argv, RCO_AS_SHELL | RCO_TO_FILE, fds, &e);
        if (e.Test()) {
            StrBuf msg;
            e.Fmt(msg);
            execError = "z9/os_execute: " + std::string(msg.Text(), msg.Length());
            return 1;
        }
        // The command is polled, not waited for, because no Lua hook can fire while this C
        // function runs; the time budget has to be checked here. Each turn sleeps 50 ms, and an
        // interrupted sleep resumes with the remaining time that nanosleep wrote back to ts.
        for (;;) {
            if (rc.PollChild(100))
                break;
            if (parent.checkTime() && parent.maxTime) {
                TripTime("z9/os_execute scriptCancelMsg");
                rc.StopChild();
                rc.SetAbandon();
                return 2;
            }
            struct timespec ts = { 0, 50 * 1000 * 1000 };
            while (nanosleep(&ts, &ts) < 0 && errno == EINTR) { }
        }
        int raw = rc.WaitStatus();
        // Decodes the wait status: a command ending with exit 3 gives execSignal false and
        // execStatus 3, one killed by signal 9 gives true and 9. A negative status is passed on as
        // -1.
        execSignal = raw >= 0 && WIFSIGNALED(raw);
        execStatus = raw < 0 ? -1 : execSignal ? WTERMSIG(raw) : WEXITSTATUS(raw);
        return 0;
    } catch (const std::exception& x) {
        execError = std::string("z9/os_execute: ") + x.what();
        return 1;
    }
}

int z9script::impl53::os_execute(void* state)
{
    auto* L = static_cast<lua_State*>(state);
    // Without a command os.execute asks whether a shell is available; the answer here is false and
    // nothing is run.
    if (lua_isnoneornil(L, 1)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    const char* cmd = luaL_checkstring(L, 1);
    switch (ExecBody(cmd)) {
    case 1:
        // The text is in a member, not a local string, so the jump out of lua_error skips no
        // destructor.
        lua_pushlstring(L, execError.data(), execError.size());
        return lua_error(L);
    case 2:
        lua_pushliteral(L, "z9/os_execute");
        return lua_error(L);
    }
    // Lua 5.3's results for the real status.
    if (!execSignal && execStatus == 0)
        lua_pushboolean(L, 1);
    else
        lua_pushnil(L);
    lua_pushstring(L, execSignal ? "signal" : "exit");
    // Scripts see true, "exit", 0 for success, nil, "exit", 3 for a failing command and nil,
    // "signal", 9 for a killed one.
    lua_pushinteger(L, execStatus);
    return 3;
}

void z9script::impl53::SetRealError(const Error* err)
{
    if (IsOsExit(realError)) {
        for (auto& cfg : parent.LuaBindCfgs)
            if (!cfg(OS_EXIT))
                return;
    }
    realError = *err;
    realError.Snap();
}

// ---- running code

void z9script::impl53::Report(int status, Error* e)
{
    if (IsOsExit(realError)) {
        realError.Clear();
        return;
    }
    if (realError.Test()) {
        *e = realError;
        e->Snap();
        realError.Clear();
        return;
    }
    std::string text = std::string("sol: ") + lbind::status_word(status) + " error";
    if (lua_type(l, -1) == LUA_TSTRING) {
        text += ": ";
        text += lua_tostring(l, -1);
    }
    e->Set(MsgScript::ScriptRuntimeError) << implName << text.c_str();
}

// Loads and runs a chunk in two protected calls. Starting from an empty stack, the traceback
// handler is at 1, the chunk at 2 and the load status at 3; the status is popped and the chunk
// runs with the handler at top + 1. The struct behind `what` has to live until this returns. From
// beginTime on every path must reach the end, where the character set, the stack and the clock are
// put back.
bool z9script::impl53::Run(int (*load)(lua_State*), const void* what, Error* e)
{
    if (e->Test()) {
        e->Set(MsgScript::DoNotBlameTheScript);
        return false;
    }
    if (!l)
        return false;
    parent.beginTime();
    GlobalCharSet::UseAlt(true);
    int top = lua_gettop(l);
    bool ok = false;
    lua_checkstack(l, 4);
    lua_pushcfunction(l, lbind::traceback_handler);
    lua_pushcfunction(l, load);
    lua_pushlightuserdata(l, const_cast<void*>(what));
    int status = lua_pcall(l, 1, 2, 0);
    if (status == LUA_OK)
        status = static_cast<int>(lua_tointeger(l, -1));
    if (status == LUA_OK) {
        lua_pop(l, 1); // the status; the chunk stays
        status = lua_pcall(l, 0, 0, top + 1);
        if (status == LUA_OK)
            ok = true;
    } else if (lua_gettop(l) > top + 1 && lua_type(l, -1) == LUA_TNUMBER)
        lua_pop(l, 1); // the status above the load's message
    if (!ok)
        Report(status, e);
    lua_settop(l, top);
    GlobalCharSet::UseAlt(false);
    parent.addTime();
    return ok;
}

bool z9script::impl53::doFile(const char* path, Error* e) { return Run(LoadFile, path, e); }

bool z9script::impl53::doBuffer(const char* data, size_t size, const char* chunkName, Error* e)
{
    BufferChunk b { data, size, chunkName };
    return Run(LoadBuffer, &b, e);
}

bool z9script::impl53::doStr(const char* code, Error* e)
{
    // The chunk struct keeps a bare pointer to this name, so the string must stay in scope until
    // Run has returned.
    std::string name = TextChunkName(code);
    TextChunk t { code, name.c_str() };
    return Run(LoadText, &t, e);
}

// Calls a global function without arguments and hands back a reference to its single result, or an
// empty value on failure. A name that does not exist is not checked beforehand: calling nil fails
// inside lua_pcall and is reported like any other script error.
std::any z9script::impl53::doScriptFn(const char* name, Error* e)
{
    if (e->Test()) {
        e->Set(MsgScript::DoNotBlameTheScript);
        return {};
    }
    if (!l)
        return {};
    if (z9debug.Level(DT_EXTS) > 2)
        z9debug.printf("Executing script function '%s'.\n", name);
    parent.beginTime();
    GlobalCharSet::UseAlt(true);
    int top = lua_gettop(l);
    std::any result;
    try {
        lbind::need_stack(l, 3);
        lua_pushcfunction(l, lbind::traceback_handler);
        lua_rawgeti(l, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        lbind::get_field(l, -1, name);
        // Puts the function over the globals table, so that it sits directly above the handler as
        // lua_pcall expects: from an empty stack, handler 1, globals 2 and field 3 become handler
        // 1 and function 2.
        lua_replace(l, top + 2);
        lua_settop(l, top + 2);
        int status = lua_pcall(l, 0, 1, top + 1);
        if (status == LUA_OK)
            result = lbind::reference(l, -1);
        else if (lua_type(l, -1) == LUA_TSTRING) {
            if (!realError.Test())
                e->Set(MsgScript::ScriptRuntimeError) << implName << lua_tostring(l, -1);
            else {
                *e = realError;
                e->Snap();
                realError.Clear();
            }
        } else
            throw lbind::error("lua: error: " + lbind::mismatch_text(l, lua_gettop(l), "string"));
    } catch (const lbind::error& x) {
        if (realError.Test()) {
            *e = realError;
            e->Snap();
            realError.Clear();
        }
        e->Set(MsgScript::ScriptRuntimeError) << implName << x.what();
        result.reset();
    }
    lua_settop(l, top);
    GlobalCharSet::UseAlt(false);
    parent.addTime();
    return result;
}

// Accepts real functions only; a table with a __call method gives false, and so does a lookup that
// throws. The stack is restored on either path.
bool z9script::impl53::fnExists(const char* name)
{
    if (!l)
        return false;
    int top = lua_gettop(l);
    bool is = false;
    try {
        lbind::need_stack(l, 1);
        lua_rawgeti(l, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        lbind::get_field(l, -1, name);
        is = lua_type(l, -1) == LUA_TFUNCTION;
    } catch (const lbind::error&) {
    }
    lua_settop(l, top);
    return is;
}

// ---- the tracer

z9script::impl53::Debug::Debug() : now(new DateTimeHighPrecision)
{
    pid << static_cast<long long>(getpid());
}

z9script::impl53::Debug::~Debug()
{
    if (!log)
        return;
    // A destructor has no caller to report to, so write and close failures are dropped.
    Error e;
    buf.Clear();
    Header();
    buf << "End of script\n\n";
    log->Write(buf.Text(), static_cast<int>(buf.Length()), &e);
    e.Clear();
    log->Close(&e);
}

// Appends to buf without clearing it, because TraceCB may put a file-name line and the record
// itself into one write. Callers clear buf before the first header.
void z9script::impl53::Debug::Header()
{
    now->Now();
    buf << now->Seconds() << "." << static_cast<long long>(now->Nanos()) << " " << pid << " " << id
        << " ";
}

// Empties the buffer even when the write failed, so the record cannot be written twice. TraceCB
// passes the result on, and false there stops the script.
bool z9script::impl53::Debug::Flush()
{
    Error e;
    log->Write(buf.Text(), static_cast<int>(buf.Length()), &e);
    buf.Clear();
    return !e.Test();
}

void z9script::impl53::Debug::Start(DEBUG t, const StrBuf* label, const StrBuf& dir, Error* e)
{
    type = t;
    id.Clear();
    if (label)
        id = *label;
    StrBuf path;
    path << dir << "/.z9-debug-tracing.txt";
    log.reset(FileSys::Create(FST_ATEXT));
    if (!log)
        return;
    log->Set(path);
    log->Open(FOM_RW, e);
    if (e->Test()) {
        // Dropping the log makes On() false, so the hook never reaches Flush without an open file.
        log.reset();
        return;
    }
    buf.Clear();
    Header();
    buf << "Start of script\n";
    Flush();
}

bool z9script::impl53::Debug::TraceCB(lua_State* L, lua_Debug* ar, Error& realError)
{
    // Lua reports "main" for the body of a chunk and "C" for C functions, so only functions
    // defined in Lua code are traced.
    if (ar->event == LUA_HOOKCOUNT || !lua_getinfo(L, "Sl", ar) || strcmp(ar->what, "Lua") != 0)
        return true;
    const char* source = ar->source;
    // Matches the "@Internal/" chunk names that loadInlineLuaModule gives to embedded modules;
    // they have no file on disk to read lines from.
    if (!source || !*source || strncmp(source + 1, "Internal/", 9) == 0)
        return true;
    std::string file(source + 1);
    auto it = lines.find(file);
    // A leading '@' marks a chunk loaded from a file. Its lines are read once and kept for later
    // events; a chunk made from text gets no entry and its lines print as "unknown".
    if (source[0] == '@' && it == lines.end()) {
        std::ifstream in(file);
        if (!in) {
            StrBuf msg, sys;
            Error::StrError(sys, errno);
            msg << "z9script::impl53::Debug::TraceCB() could not open source file '" << file.c_str()
                << "': " << sys;
            realError.Set(MsgScript::GenericFatal) << msg;
            return false;
        }
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);)
            all.push_back(line);
        it = lines.emplace(file, std::move(all)).first;
    }
    int line = -1;
    bool isReturn = false;
    switch (ar->event) {
    case LUA_HOOKCALL:
    case LUA_HOOKTAILCALL:
        line = ar->linedefined;
        ++level;
        break;
    case LUA_HOOKRET:
        line = ar->lastlinedefined;
        --level;
        isReturn = true;
        break;
    case LUA_HOOKLINE:
        line = ar->currentline;
        break;
    }
    if (line == -1)
        return true;
    buf.Clear();
    // The file name is written only when it differs from that of the previous record.
    if (file != lastFile) {
        lastFile = file;
        Header();
        buf << file.c_str() << "\n";
    }
    Header();
    char num[16];
    snprintf(num, sizeof num, "%5d ", line);
    buf << num;
    if (level < 1)
        level = 1;
    for (int i = 0; i < level; ++i)
        buf << ">>> ";
    buf << " ";
    if (it != lines.end() && line >= 1 && static_cast<size_t>(line) <= it->second.size())
        buf << it->second[static_cast<size_t>(line) - 1].c_str();
    else
        buf << "unknown";
    buf << "\n";
    if (isReturn)
        --level;
    return Flush();
}

// ---- the checks of the bindings

bool solfnCheck(
    const lbind::protected_function_result& r, const char* impl, const char* where, Error* e)
{
    if (r.valid())
        return e->Test();
    std::string msg;
    if (r.error_text(msg)) {
        e->Set(MsgScript::ScriptRuntimeError) << impl << (std::string(where) + ": " + msg).c_str();
        return true;
    }
    throw lbind::error(lbind::mismatch_text(r.lua_state(), r.stack_index(), "string"));
}

void solExcpESet(const lbind::error& err, const char* impl, const char* where, Error* e)
{
    e->Set(MsgScript::ScriptRuntimeError)
        << impl << (std::string(where) + ": " + err.what()).c_str();
}
