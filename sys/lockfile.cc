#include "sys/lockfile.h"

#include <chrono>
#include <thread>

#include "msgs/msgsupp.h"
#include "support/datetime.h"
#include "support/error.h"
#include "support/strbuf.h"
#include "support/z9tunable.h"
#include "sys/filesys.h"

namespace {

void Wait() { std::this_thread::sleep_for(std::chrono::seconds(1)); }

// The text of an error on one line, for another message's argument.
void OneLine(const Error& pe, StrBuf& out)
{
    pe.Fmt(out);
    while (out.Length() && out.End()[-1] == '\n')
        out.SetLength(out.Length() - 1);
    out.Terminate();
}

} // namespace

FileSys* LockFile::CreateLock(FileSys* f, Error* e)
{
    Error local;
    if (!e)
        e = &local;

    StrBuf lockPath(*f->Path());
    lockPath.Append(".lck");

    FileSysUPtr lock = FileSys::CreateUPtr(static_cast<FileSysType>(FST_BINARY | FST_M_EXCL));
    if (!lock)
        return nullptr;
    lock->Set(lockPath);

    // Each round takes one from the budget and fails once it is spent.
    // The extra attempts after a clash or a removed abandoned lock take
    // one more each and fail only when that overdraws the budget, so no
    // run of clashes can keep a caller here for ever.
    int budget = Z9Tunable::Get(Z9TUNE_FILESYS_LOCKTRY);
    auto spent = [&](int floor) {
        if (--budget >= floor)
            return false;
        e->Set(MsgSupp::TooManyLockTrys) << lockPath;
        return true;
    };

    if (spent(1))
        return nullptr;
    for (;;) {
        // A lock file with a modification time of 0 is still a lock file:
        // its existence is asked for separately.
        long long modTime = lock->StatModTime();
        bool exists = modTime != 0 || (lock->Stat() & (FSF_EXISTS | FSF_SYMLINK));
        // A lock made between the two looks above has a real time: read it
        // again rather than take a fresh lock for an abandoned one.
        if (exists && modTime == 0)
            modTime = lock->StatModTime();

        if (!exists) {
            Error pe;
            lock->Open(FOM_WRITE, &pe);
            if (!pe.Test()) {
                lock->SetDeleteOnClose();
                // The caller owns the lock from here.
                return lock.release();
            }
            if (!lock->RetryCreate()) {
                StrBuf text;
                OneLine(pe, text);
                e->Set(MsgSupp::FatalLockError) << lockPath << text;
                return nullptr;
            }
            // Someone made it between the look and the create.
            Wait();
            if (spent(0))
                return nullptr;
            continue;
        }

        long long age = DateTime::Now() - modTime;
        if (age <= Z9Tunable::Get(Z9TUNE_FILESYS_LOCKDELAY)) {
            Wait();
            if (spent(1))
                return nullptr;
            continue;
        }

        // Abandoned. Another waiter may have removed it first, which is
        // no failure.
        Error pe;
        lock->Unlink(&pe);
        if (pe.Test() && (lock->Stat() & (FSF_EXISTS | FSF_SYMLINK))) {
            e->Merge(pe);
            return nullptr;
        }
        if (spent(0))
            return nullptr;
    }
}

FileSys* FileSys::CreateLock(FileSys* f, Error* e) { return LockFile::CreateLock(f, e); }
