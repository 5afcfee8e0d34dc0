// The Lua 5.3 engine of the script host.
#pragma once

#include "script/bind/core.h"
#include "script/z9script.h"
#include "support/datetime.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class FileSys;

class z9script::impl53 : public z9script::impl {
public:
    // The tracer: one record a call, return or line of a traced function.
    class Debug {
    public:
        Debug();
        ~Debug();
        Debug(const Debug&) = delete;
        Debug& operator=(const Debug&) = delete;

        void Start(DEBUG t, const StrBuf* label, const StrBuf& dir, Error* e);
        bool On() const { return type == TRACING && log; }
        // False when the record could not be made; `realError` says why
        // when it was the source file.
        bool TraceCB(lua_State* L, lua_Debug* ar, Error& realError);

        DEBUG type = NONE;
        StrBuf buf;
        StrBuf pid;
        StrBuf id;
        std::unique_ptr<DateTimeHighPrecision> now;
        std::unique_ptr<FileSys> log;
        int level = 0;
        std::string lastFile;
        std::unordered_map<std::string, std::vector<std::string>> lines;

    private:
        void Header();
        bool Flush();
    };

    impl53(z9script& parent, Error* e);
    ~impl53() override;

    bool SupportsDebugType(DEBUG t) override;
    void SetDebug(DEBUG t, const StrBuf* id, const StrBuf& path, Error* e) override;
    bool doFile(const char* path, Error* e) override;
    bool doStr(const char* code, Error* e) override;
    bool doBuffer(const char* data, size_t size, const char* chunkName, Error* e) override;
    std::any doScriptFn(const char* name, Error* e) override;
    bool fnExists(const char* name) override;
    const char* getImplName() const override { return implName; }
    const char* getImplVersion() const override { return implVersion; }
    int os_execute(void* L) override;
    int timeBreakCb() override { return 0; }
    void debugCb(void* L, void* debugRecord) override;
    void SetRealError(const Error* err) override;
    void* getState() override { return l; }
    virtual void doBindings(Error* e);
    // Installs the count hook as the budget and the tracer need it.
    void UpdateHook();

    lua_State* State() const { return l; }
    const Error& RealError() const { return realError; }

    // Used by the allocator and the hook (plain C callers).
    static void* Allocate(void* ud, void* ptr, size_t osize, size_t nsize);
    static void CountHook(lua_State* L, lua_Debug* ar);

    Debug debug;
    const int maxInsStep = 32768;

private:
    bool Run(int (*load)(lua_State*), const void* what, Error* e);
    // Runs one set-up step in protected mode; a failure goes into e.
    void SetUp(int (*step)(lua_State*), Error* e);
    void Report(int status, Error* e);
    void TripTime(const char* where);
    bool Grow(void* ptr, size_t osize, size_t nsize);
    // Returns 1 when the hook must raise its error.
    int HookBody(lua_State* L, lua_Debug* ar) noexcept;
    // The command's outcome for os.execute; see the .cc.
    int ExecBody(const char* cmd) noexcept;

    Error realError;
    lua_State* l = nullptr;
    bool tracing = false;
    lbind::state_info info;
    const char* implName = "Lua";
    const char* implVersion = "5.3.6";

    // The last request the allocator refused: Lua retries it once after
    // an emergency collection, and the retry is refused too.
    const void* refusedPtr = nullptr;
    size_t refusedOld = 0, refusedNew = 0;
    bool refusedPending = false;

    // os.execute's outcome, read after the C++ part has ended.
    int execStatus = 0;
    bool execSignal = false;
    std::string execError;

    friend class z9script;
};

// The host of a Lua state (the allocator's user data).
z9script* z9scriptOf(lua_State* L);
