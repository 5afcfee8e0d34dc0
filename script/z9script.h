// The script host: one scripting engine with one interpreter state, running
// files, text and global functions under a time budget and a memory limit
// that cover the host's whole life, with the interpreter's process-level
// functions routed through it, and the binding configurations that the
// language bindings apply to the native objects a script creates.
#pragma once

#include "support/error.h"
#include "support/strbuf.h"

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ClientApi;
class ClientUserLua;

namespace lbind {
class error;
class protected_function_result;
} // namespace lbind

enum SCR_VERSION { Z9SCRIPT_UNKNOWN = 0, Z9SCRIPT_LUA_53 = 1 };
enum SCR_BINDING_LIBNAME { Z9SCRIPT_CLIENTAPI = 0, Z9SCRIPT_CLIENTUSER = 1, Z9SCRIPT_LUA53 = 2 };
enum SCR_BINDING_LUA_OPTS { OS_EXIT = 0 };

class z9script {
public:
    enum DEBUG { NONE = 0, TRACING = 1, CRYSTAL_BALL = 2 };

    class impl;
    class impl53;

    z9script(SCR_VERSION v, int apiVersion, Error* e);
    z9script(const z9script&) = delete;
    z9script& operator=(const z9script&) = delete;
    virtual ~z9script();

    void SetMaxTime(unsigned seconds);
    // 64-bit, so that 4096 MB and more are limits too.
    void SetMaxMem(unsigned megabytes);

    bool doFile(const char* path, Error* e);
    bool doStr(const char* code, Error* e);
    // A chunk (text or precompiled) already read, named as a file would be.
    bool doBuffer(const char* data, size_t size, const char* chunkName, Error* e);
    // The result holds an lbind::reference to the first returned value.
    std::any doScriptFn(const char* name, Error* e);
    bool fnExists(const char* name);

    int getAPIVersion() const { return apiVersion; }
    const char* getImplName() const;
    const char* getImplVersion() const;
    impl* GetImpl() const { return pimpl.get(); }

    void ConfigBinding(SCR_BINDING_LIBNAME lib, std::any cfg, Error* e);

    bool SupportsDebugType(DEBUG t);
    void SetDebug(DEBUG t, const StrBuf* id, const StrBuf& path, Error* e);
    static bool DebugStrToEnum(const char* text, DEBUG& out);
    static bool DebugEnumToStr(DEBUG d, std::string& out);

    std::string getElapsedTime() const { return fmtDuration(curTime); }
    static std::string fmtDuration(int64_t ns);
    static std::string fmtMem(uint64_t bytes);

    // Called by the interpreter with the allocator's user data (the host)
    // and the Lua state of the call.
    static int os_execute(void* ud, void* L);
    static int timeBreakCb(void* ud);
    static void debugCb(void* ud, void* L, void* debugRecord);
    static void SetRealError(void* ud, const Error* err);

    // The engine's view of the host's accounting.
    void beginTime() { startTime = Now(); }
    void addTime();
    // Closes the timing interval; true when the budget is spent.
    bool checkTime();
    bool TimeSpent() const { return maxTime != 0 && curTime >= maxTime; }

    // The steady clock at the kernel's tick resolution (a few
    // milliseconds): the allocator reads it on every growth, and the
    // budget is whole seconds.
    static std::chrono::steady_clock::time_point Now();

    using ClientApiCfg = std::function<void(ClientApi&)>;
    using ClientUserCfg = std::function<void(ClientUserLua&)>;
    using LuaCfg = std::function<bool(SCR_BINDING_LUA_OPTS)>;

protected:
    // Closes the engine and its state ahead of the host's own end, while
    // what the state's functions refer to is still there.
    void CloseEngine();

private:
    friend class impl53;

    std::unique_ptr<impl> pimpl;
    const int apiVersion;
    // The Lua engine, reached by its allocator while it is being made.
    impl53* engine53 = nullptr;

public:
    uint64_t curMem = 0;
    uint64_t maxMem = 0;
    int64_t curTime = 0;
    int64_t maxTime = 0;
    std::chrono::steady_clock::time_point startTime {};
    bool scriptCancelled = false;
    const SCR_VERSION scriptType;

    std::vector<ClientApiCfg> ClientApiBindCfgs;
    std::vector<ClientUserCfg> ClientUserBindCfgs;
    std::vector<LuaCfg> LuaBindCfgs;
};

// The engine interface.
class z9script::impl {
public:
    explicit impl(z9script& p) : parent(p) { }
    virtual ~impl() = default;

    virtual bool SupportsDebugType(DEBUG t) = 0;
    virtual void SetDebug(DEBUG t, const StrBuf* id, const StrBuf& path, Error* e) = 0;
    virtual bool doFile(const char*, Error*) { return false; }
    virtual bool doStr(const char*, Error*) { return false; }
    virtual bool doBuffer(const char*, size_t, const char*, Error*) { return false; }
    virtual std::any doScriptFn(const char* name, Error* e) = 0;
    virtual bool fnExists(const char* name) = 0;
    virtual const char* getImplName() const { return "no scripting engine"; }
    virtual const char* getImplVersion() const { return "no scripting engine version"; }
    virtual int os_execute(void* L) = 0;
    virtual int timeBreakCb() = 0;
    virtual void debugCb(void* L, void* debugRecord) = 0;
    virtual void SetRealError(const Error* err) = 0;
    virtual void* getState() = 0;

    z9script& parent;
};

// Turns a protected call's failure into a ScriptRuntimeError; true when
// `e` then holds an error.
bool solfnCheck(
    const lbind::protected_function_result& r, const char* impl, const char* where, Error* e);
void solExcpESet(const lbind::error& err, const char* impl, const char* where, Error* e);
