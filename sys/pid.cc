#include "sys/pid.h"

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace {

// 0 not yet set up, 1 caching, -1 caching impossible (no fork handler).
std::atomic<int> pidCacheState { 0 };
std::once_flag pidCacheOnce;

thread_local int pidCached = 0;
thread_local long long tidCached = 0;

// Runs in the forking thread of the new child: the only thread there.
void ForgetIds()
{
    pidCached = 0;
    tidCached = 0;
}

bool Caching()
{
    std::call_once(pidCacheOnce,
        [] { pidCacheState = pthread_atfork(nullptr, nullptr, ForgetIds) == 0 ? 1 : -1; });
    return pidCacheState.load(std::memory_order_relaxed) == 1;
}

long long SysThreadId() { return static_cast<long long>(syscall(SYS_gettid)); }

} // namespace

int Pid::GetID()
{
    if (!Caching())
        return static_cast<int>(getpid());
    if (!pidCached)
        pidCached = static_cast<int>(getpid());
    return pidCached;
}

long long Pid::GetThreadID64()
{
    if (!Caching())
        return SysThreadId();
    if (!tidCached)
        tidCached = SysThreadId();
    return tidCached;
}

// 0 and negative numbers name process groups, not a process.
bool Pid::CheckID(int id) { return id > 0 && kill(static_cast<pid_t>(id), 0) == 0; }
