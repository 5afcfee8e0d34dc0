// A file object whose operations are Lua functions assigned by a script.
#pragma once

#include "script/bind/reference.h"
#include "script/libs/z9api/selfref.h"
#include "sys/filesys.h"

#include <memory>
#include <string>

// Overrides other than StatAccessTime forward to the script function in the matching slot; with
// that slot unset they do nothing or return 0. Scripts reach the slots as properties and may
// reassign them between calls.
class FileSysLua : public FileSys {
public:
    FileSysLua(
        lua_State* L, FileSysType type, const char* impl, int apiVersion, lbind::reference data);
    ~FileSysLua() override;

    // Forwards its arguments to the constructor and leaves ownership with the caller.
    static std::unique_ptr<FileSysLua> Make(
        lua_State* L, FileSysType type, const char* impl, int apiVersion, lbind::reference data);
    std::string fPath();

    static void doBindings(lua_State* L, int ns, const char* implName, int apiVersion);

    void Open(FileOpenMode mode, Error* e) override;
    void Write(const char* buf, int len, Error* e) override;
    int Read(char* buf, int len, Error* e) override;
    void Close(Error* e) override;
    int Stat() override;
    long long StatModTime() override;
    // Has no slot, so a script cannot supply an access time.
    long long StatAccessTime() override { return 0; }
    void Truncate(Error* e) override;
    void Truncate(offL_t offset, Error* e) override;
    void Unlink(Error* e = nullptr) override;
    void Rename(FileSys* target, Error* e) override;
    void Chmod(FilePerm perms, Error* e = nullptr) override;
    void ChmodTime(Error* e) override;
    int ReadLine(StrBuf* buf, Error* e) override;

    // Truncate has two slots because its two overloads need separate names in Lua.
    lbind::protected_function fOpen, fWrite, fRead, fReadLine, fClose, fStat, fStatModTime,
        fTruncate, fTruncate1, fUnlink, fRename, fChmod, fChmodTime;
    lbind::reference data;
    // Not copied; used to label errors from the callbacks.
    const char* impl;
    const int apiVersion;

private:
    // Calls f with the object (unless API 1), args and a shared Error;
    // `read` takes the results when the call succeeded.
    template <class R, class... A>
    void Call(
        const lbind::protected_function& f, const char* where, Error* e, R read, const A&... args);
    // Swallows errors and returns 0 for them, since the stat calls have no Error parameter.
    long long CallStat(const lbind::protected_function& f);

    lua_State* L;
    // Declared last and so destroyed first, while the slots and data still exist.
    SelfRef self;
};
