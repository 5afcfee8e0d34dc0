#include "sys/signaler.h"

#include <signal.h>
#include <stdlib.h>

namespace {

// The SIGINT action that was in force before the library's.
struct sigaction istat;
bool istatSet = false;
// SIGINT is ignored because of Block(), not by the host.
bool blockedByUs = false;
// Set on the thread that runs the callbacks: it holds the mutex already.
thread_local bool inIntr = false;
// Entries whose callbacks have run, kept rather than freed.
SignalMan* spent = nullptr;

void onintr(int) { signaler.Intr(); }

bool IsOurs(const struct sigaction& sa)
{
    return !(sa.sa_flags & SA_SIGINFO) && sa.sa_handler == onintr;
}

bool IsIgnore(const struct sigaction& sa)
{
    return !(sa.sa_flags & SA_SIGINFO) && sa.sa_handler == SIG_IGN;
}

bool IsRealHandler(const struct sigaction& sa)
{
    if (sa.sa_flags & SA_SIGINFO)
        return sa.sa_sigaction != nullptr;
    return sa.sa_handler != SIG_DFL && sa.sa_handler != SIG_IGN;
}

void Remember(const struct sigaction& old)
{
    if (IsOurs(old) || (blockedByUs && IsIgnore(old)))
        return;
    istat = old;
    istatSet = true;
}

} // namespace

// Every holder of the mutex blocks SIGINT on its own thread while it holds
// it, so the handler can wait for the mutex: the thread it interrupted is
// never the one holding it.
class Signaler::Guard {
public:
    explicit Guard(Signaler& s) : sig(s)
    {
        if (inIntr)
            return;
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGINT);
        restore = pthread_sigmask(SIG_BLOCK, &block, &saved) == 0;
        locked = pthread_mutex_lock(&sig.mutex) == 0;
    }
    ~Guard()
    {
        if (locked)
            pthread_mutex_unlock(&sig.mutex);
        if (restore)
            pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    bool Held() const { return inIntr || locked; }

private:
    Signaler& sig;
    sigset_t saved;
    bool restore = false;
    bool locked = false;
};

constinit Signaler signaler;

[[maybe_unused]] static const bool caughtAtLoad = (signaler.Catch(), true);

Signaler::~Signaler()
{
    if (disable)
        pthread_mutex_destroy(&mutex);
}

void Signaler::Catch()
{
    struct sigaction sa { };
    sa.sa_handler = onintr;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    struct sigaction old;
    if (sigaction(SIGINT, &sa, &old) != 0)
        return;
    Remember(old);
    blockedByUs = false;
    if (istatSet && IsRealHandler(istat))
        sigaction(SIGINT, &istat, nullptr);
}

void Signaler::Block()
{
    struct sigaction sa { };
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    struct sigaction old;
    if (sigaction(SIGINT, &sa, &old) != 0)
        return;
    Remember(old);
    blockedByUs = true;
}

// The mutex is initialised statically, so it exists before any thread.
void Signaler::Init() { }

void Signaler::Mask()
{
    Guard g(*this);
    ++mask;
}

void Signaler::Unmask()
{
    Guard g(*this);
    if (mask > 0)
        --mask;
}

// The allocation is inside the guard as well: the handler must not find
// this thread interrupted inside the allocator.
void Signaler::OnIntr(SignalFunc callback, void* ptr)
{
    if (disable)
        return;
    Guard g(*this);
    SignalMan* m = new SignalMan { list, callback, ptr };
    list = m;
}

void Signaler::DeleteOnIntr(void* ptr)
{
    if (disable)
        return;
    Guard g(*this);
    for (SignalMan** p = &list; *p; p = &(*p)->next) {
        if ((*p)->ptr == ptr) {
            SignalMan* gone = *p;
            *p = gone->next;
            delete gone;
            return;
        }
    }
}

void Signaler::Intr()
{
    bool locked = pthread_mutex_lock(&mutex) == 0;
    if (mask > 0) {
        isMaskedIntr = true;
        if (locked)
            pthread_mutex_unlock(&mutex);
        return;
    }
    isIntr = true;
    if (!disable) {
        if (istatSet) {
            sigaction(SIGINT, &istat, nullptr);
        } else {
            struct sigaction dfl { };
            dfl.sa_handler = SIG_DFL;
            sigemptyset(&dfl.sa_mask);
            sigaction(SIGINT, &dfl, nullptr);
        }
        // Each entry leaves the list before its callback runs, so a
        // callback may register or remove entries (its own or others').
        // The entries are not freed: the process is ending, and the
        // allocator may be what the interrupted thread was in.
        if (locked) {
            inIntr = true;
            while (SignalMan* m = list) {
                list = m->next;
                m->next = spent;
                spent = m;
                m->callback(m->ptr);
            }
            inIntr = false;
        }
    }
    if (locked)
        pthread_mutex_unlock(&mutex);
    exit(-1);
}
