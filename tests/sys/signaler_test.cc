/*
 * Raises SIGINT in forked children and judges from the exit code and the letters written to a pipe
 * which callbacks ran, in what order, and whether the process went on. InChild forks, enforces a
 * time limit and collects the pipe; what its function does to the global signaler stays in the
 * child, so one test cannot disturb the next. The NoEcho tests add a chosen standard input, and
 * where that is a pseudo-terminal the parent can still read its echo bits after the child has
 * ended.
 */
#include "sys/signaler.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "sys/echoctl.h"

namespace {

// What a forked child did: its exit code (-1 when it hung and was killed)
// and what it wrote to the pipe it was given.
struct Outcome {
    // 128 plus the signal number when a signal killed the child, so 130 for a SIGINT under the
    // default action; -2 when no pipe could be made.
    int code;
    std::string marks;
};

// Set only in the child, after the fork; in the parent it stays -1.
int markFd = -1;

// Runs fn(fd) in a forked child whose marks go to the pipe fd.
template <class F> Outcome InChild(F fn, int seconds = 60)
{
    int p[2];
    if (pipe(p) != 0)
        return { -2, "" };
    // Text still buffered here would be copied into the child, which could then print it a second
    // time or into the pipe.
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        markFd = p[1];
        // _exit does not flush stdio, so a function that prints must see to the flush before it
        // returns.
        _exit(fn(p[1]));
    }
    // While the parent held this write end, the read loop below would never meet end of file.
    close(p[1]);
    Outcome o { -1, "" };
    struct timespec step = { 0, 10 * 1000 * 1000 };
    bool ended = false;
    for (int i = 0; i < seconds * 100 && !ended; ++i) {
        int st;
        if (waitpid(pid, &st, WNOHANG) == pid) {
            // Only the low 8 bits of an exit status survive, so exit(-1) arrives as 255.
            o.code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            ended = true;
        } else {
            nanosleep(&step, nullptr);
        }
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    char b[256];
    ssize_t n;
    // Nothing is read until the child is gone, so its marks must fit in the pipe's buffer; a child
    // that filled it would block until killed.
    while ((n = read(p[0], b, sizeof b)) > 0)
        o.marks.append(b, static_cast<size_t>(n));
    close(p[0]);
    return o;
}

// A bare write may be called in a signal handler and leaves nothing in a buffer to be lost when
// the process ends.
void Mark(char c)
{
    if (write(markFd, &c, 1) != 1) { }
}

// Each callback's pointer is its letter.
char letters[] = "ABCDEFGH";
// c must lie between 'A' and 'H'. The pointer serves both as the key for DeleteOnIntr and as the
// letter that Write prints.
void* Key(char c) { return &letters[c - 'A']; }
void Write(void* p) { Mark(*static_cast<char*>(p)); }

// Deduced by elimination: any plain one-argument handler passes, HostHandler included.
bool OurHandlerInstalled()
{
    struct sigaction sa;
    sigaction(SIGINT, nullptr, &sa);
    return !(sa.sa_flags & SA_SIGINFO) && sa.sa_handler != SIG_DFL && sa.sa_handler != SIG_IGN;
}

volatile sig_atomic_t hostSaw = 0;
void HostHandler(int) { hostSaw = 1; }

} // namespace

TEST(SignalerTest, HandlerIsInstalledAtLoad) { EXPECT_TRUE(OurHandlerInstalled()); }

TEST(SignalerTest, InterruptRunsCallbacksNewestFirstAndExits)
{
    Outcome o = InChild([](int) {
        signaler.OnIntr(Write, Key('A'));
        signaler.OnIntr(Write, Key('B'));
        signaler.OnIntr(Write, Key('C'));
        signaler.OnIntr(Write, Key('D'));
        // Taking B out of the middle leaves A, C and D, which run from the newest as DCA.
        signaler.DeleteOnIntr(Key('B'));
        signaler.DeleteOnIntr(Key('H')); // never registered
        raise(SIGINT);
        return 0; // not reached
    });
    EXPECT_EQ(o.code, 255);
    EXPECT_EQ(o.marks, "DCA");
}

TEST(SignalerTest, SecondInterruptGetsTheEarlierHandling)
{
    Outcome o = InChild([](int) {
        signaler.OnIntr(
            [](void*) {
                struct sigaction sa;
                sigaction(SIGINT, nullptr, &sa);
                // Read while the first interrupt is still being handled: 'd' means the default
                // action is already back by then.
                Mark(sa.sa_handler == SIG_DFL ? 'd' : 'x');
            },
            nullptr);
        raise(SIGINT);
        return 0;
    });
    EXPECT_EQ(o.code, 255);
    EXPECT_EQ(o.marks, "d");
}

TEST(SignalerTest, MaskingNestsAndOnlyRecords)
{
    Outcome o = InChild([](int) {
        signaler.OnIntr(Write, Key('A'));
        signaler.Mask();
        signaler.Mask();
        signaler.Unmask();
        raise(SIGINT);
        // Still masked once: recorded, nothing run, we go on.
        Mark(signaler.IsMaskedIntr() ? 'm' : '-');
        // An interrupt that came while masked shows in IsMaskedIntr but not in IsIntr, hence "m-".
        Mark(signaler.IsIntr() ? 'i' : '-');
        signaler.Unmask();
        signaler.Unmask(); // never below zero
        // Had the surplus Unmask taken the count to -1, this Mask would only reach 0 and the next
        // raise would end the child before '2'. The earlier recorded interrupt is not replayed on
        // unmasking either, or A would come first.
        signaler.Mask();
        raise(SIGINT);
        Mark('2');
        signaler.Unmask();
        raise(SIGINT);
        return 0;
    });
    EXPECT_EQ(o.code, 255);
    EXPECT_EQ(o.marks, "m-2A");
}

TEST(SignalerTest, DisabledRegistersNothingButStillExits)
{
    Outcome o = InChild([](int) {
        signaler.OnIntr(Write, Key('A'));
        signaler.Disable();
        // GetState is true while disabled.
        Mark(signaler.GetState() ? 'g' : '-');
        signaler.OnIntr(Write, Key('B'));
        signaler.DeleteOnIntr(Key('A')); // ignored while disabled
        raise(SIGINT);
        return 0;
    });
    EXPECT_EQ(o.code, 255);
    EXPECT_EQ(o.marks, "g");

    o = InChild([](int) {
        signaler.OnIntr(Write, Key('A'));
        signaler.Disable();
        signaler.OnIntr(Write, Key('B'));
        // A, registered before Disable, is still there afterwards; B was dropped, not kept for
        // later, so the marks are "eA".
        signaler.Enable();
        Mark(signaler.GetState() ? 'g' : 'e');
        raise(SIGINT);
        return 0;
    });
    EXPECT_EQ(o.code, 255);
    EXPECT_EQ(o.marks, "eA");
}

TEST(SignalerTest, HostHandlerStaysInForce)
{
    Outcome o = InChild([](int) {
        struct sigaction host = {};
        host.sa_handler = HostHandler;
        sigemptyset(&host.sa_mask);
        sigaction(SIGINT, &host, nullptr);
        // Catch finds a handler that is not the signaler's and leaves it, so A never runs and the
        // child reaches its return of 7.
        signaler.Catch();
        signaler.OnIntr(Write, Key('A'));
        raise(SIGINT);
        Mark(hostSaw ? 'h' : '-');
        // Set aside and back: the host's handler returns, not ours.
        hostSaw = 0;
        signaler.Block();
        raise(SIGINT);
        Mark(hostSaw ? 'x' : 'b');
        signaler.Catch();
        raise(SIGINT);
        Mark(hostSaw ? 'h' : '-');
        return 7;
    });
    EXPECT_EQ(o.code, 7);
    EXPECT_EQ(o.marks, "hbh");
}

TEST(SignalerTest, BlockIgnoresAndCatchRestores)
{
    Outcome o = InChild([](int) {
        signaler.OnIntr(Write, Key('A'));
        signaler.Block();
        raise(SIGINT);
        Mark('b');
        // The interrupt raised under Block is discarded, not held back; if Catch delivered it, A
        // would come before 'c'.
        signaler.Catch();
        Mark(OurHandlerInstalled() ? 'c' : '-');
        raise(SIGINT);
        return 0;
    });
    EXPECT_EQ(o.code, 255);
    EXPECT_EQ(o.marks, "bcA");
}

TEST(SignalerTest, CallbacksMayChangeTheList)
{
    Outcome o = InChild([](int) {
        signaler.OnIntr(Write, Key('A'));
        signaler.OnIntr(Write, Key('B'));
        signaler.OnIntr(
            [](void*) {
                Mark('C');
                // Neither may deadlock on the handler's own lock.
                signaler.DeleteOnIntr(Key('B'));
                signaler.OnIntr(Write, Key('D'));
                signaler.Mask();
                signaler.Unmask();
            },
            Key('C'));
        raise(SIGINT);
        return 0;
    });
    EXPECT_EQ(o.code, 255);
    EXPECT_EQ(o.marks, "CDA");
}

TEST(SignalerTest, InterruptWhileAnotherRegistrationIsUnderWay)
{
    // The thread being interrupted is inside OnIntr/DeleteOnIntr over and
    // over; the handler must neither deadlock nor lose the list.
    for (int round = 0; round < 5; ++round) {
        Outcome o = InChild(
            [](int) {
                signaler.OnIntr(Write, Key('A'));
                std::atomic<bool> started { false };
                std::atomic<pthread_t> worker {};
                std::thread t([&] {
                    // Stored before started is set, so the id is valid once the spin below ends.
                    worker = pthread_self();
                    started = true;
                    for (;;) {
                        signaler.OnIntr(Write, Key('B'));
                        signaler.DeleteOnIntr(Key('B'));
                    }
                });
                while (!started) { }
                for (int i = 0; i < 1000; ++i)
                    sched_yield();
                // Aimed at the worker so that the handler interrupts that very thread, wherever it
                // is in the two calls; raise would hit the main thread.
                pthread_kill(worker.load(), SIGINT);
                // The worker loops for ever, so only the exit from the handler ends this wait; a
                // deadlock shows as code -1 after 30 seconds.
                t.join();
                return 0;
            },
            30);
        ASSERT_EQ(o.code, 255) << "round " << round;
        // B may or may not be registered at the moment of the interrupt.
        EXPECT_TRUE(o.marks == "A" || o.marks == "BA") << o.marks;
    }
}

// Terminal echo, on a pseudo-terminal as standard input.

namespace {

const tcflag_t echoFlags = ECHO | ECHOE | ECHOK | ECHONL;

// A pseudo-terminal whose slave side echoes, as a user's terminal does;
// slave is -1 when none could be had.
struct Pty {
    Pty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        // grantpt and unlockpt must both succeed before the slave can be opened.
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        struct termios t;
        if (slave >= 0 && tcgetattr(slave, &t) == 0) {
            // Sets all four flags, so that a full restore compares equal to echoFlags.
            t.c_lflag |= echoFlags;
            tcsetattr(slave, TCSANOW, &t);
        }
    }
    ~Pty()
    {
        if (slave >= 0)
            close(slave);
        if (master >= 0)
            close(master);
    }
    int master = -1;
    int slave = -1;
};

tcflag_t EchoBits(int fd)
{
    struct termios t;
    if (tcgetattr(fd, &t) != 0)
        return 0xffffffff;
    return t.c_lflag & echoFlags;
}

// Runs fn() in a child that reads input as its standard input and writes
// its standard output to the pipe, so that the newline NoEcho prints
// comes back with the marks.
template <class F> Outcome InChildOn(int input, F fn)
{
    return InChild([input, fn](int fd) {
        dup2(input, 0);
        // Standard output and the marks now share one pipe, but marks skip the stdio buffer, so
        // printed text keeps its place only if flushed.
        dup2(fd, 1);
        return fn();
    });
}

} // namespace

TEST(NoEchoTest, SwitchesEchoOffForItsLifetime)
{
    Pty pty;
    ASSERT_GE(pty.slave, 0);

    Outcome o = InChildOn(pty.slave, [] {
        NoEcho* ne = new NoEcho;
        if (EchoBits(0) != 0)
            return 1;
        // Brings out anything the constructor printed ahead of '|'. No flush follows the delete,
        // so the newline must have left the buffer by the time the destructor returns.
        fflush(stdout);
        Mark('|');
        delete ne;
        return EchoBits(0) == echoFlags ? 0 : 2;
    });
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.marks, "|\n");
    EXPECT_EQ(EchoBits(pty.slave), echoFlags);
}

TEST(NoEchoTest, InterruptRestoresTheTerminal)
{
    Pty pty;
    ASSERT_GE(pty.slave, 0);

    Outcome o = InChildOn(pty.slave, [] {
        // Never deleted, so the echo and the newline can only come from the handling of the
        // interrupt.
        new NoEcho;
        Mark(EchoBits(0) == 0 ? 'o' : '-');
        raise(SIGINT);
        return 0;
    });
    EXPECT_EQ(o.code, 255);
    EXPECT_EQ(o.marks, "o\n");
    EXPECT_EQ(EchoBits(pty.slave), echoFlags);
}

TEST(NoEchoTest, WithoutATerminalItOnlyWritesTheNewline)
{
    int null = open("/dev/null", O_RDONLY);
    ASSERT_GE(null, 0);
    Outcome o = InChildOn(null, [] {
        delete new NoEcho;
        // Needed here because the child leaves through _exit.
        fflush(stdout);
        return 0;
    });
    close(null);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.marks, "\n");
}
