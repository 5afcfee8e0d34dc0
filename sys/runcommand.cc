/*
 * Runs other programs and moves bytes to and from them, and wraps named pipes, file locks and the
 * standard descriptors. A command is built as a shell line or a vector, then goes either through
 * system() or through DoRunChild, which forks, execs and learns of a failed exec over a separate
 * status pipe. The parent's pipe ends come back in a two-element array: index 0 is read, index 1
 * is written. Reap is the one place that collects a child and clears pid; WaitChild then hands its
 * exit code out once. Output must be drained before waiting, or a child with much to say would
 * block.
 */
#include "sys/runcommand.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <mutex>

#include "msgs/msgsupp.h"
#include "support/error.h"
#include "support/strops.h"
#include "support/z9tunable.h"
#include "sys/filesys.h"
#include "sys/timer.h"

namespace {

// The program name counts as one of these words. Both RunChild forms refuse a longer command
// instead of cutting it short.
const int maxArgs = 1023;

// Bytes that mean nothing to the shell anywhere in a word.
bool ShellSafe(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // The test of c comes first because strchr also matches the terminating zero, which would make
    // a zero byte count as plain.
    return c && strchr("-_./:@%+,", c) != nullptr;
}

// Inside single quotes the shell gives no character a meaning, so only the quote itself needs
// work: close, escaped quote, reopen. The word it's becomes 'it'\''s'.
void AppendQuoted(StrBuf& o, const char* p, unsigned n)
{
    // An empty argument is not plain: it is written as '' so that it stays a word of its own
    // instead of vanishing between two blanks.
    bool plain = n > 0;
    for (unsigned i = 0; plain && i < n; ++i)
        plain = ShellSafe(static_cast<unsigned char>(p[i]));
    if (plain) {
        o.Append(p, n);
        return;
    }
    o.Append("'", 1);
    for (unsigned i = 0; i < n; ++i) {
        if (p[i] == '\'')
            o.Append("'\\''", 4);
        else
            o.Append(p + i, 1);
    }
    o.Append("'", 1);
}

bool Blank(unsigned char c)
{
    return c < 0x80 && (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r');
}

// Blank-separated words; double quotes group and a doubled one is literal;
// outside double quotes a single-quoted run is literal and \' is a quote,
// which undoes AppendQuoted.
int SplitLine(StrBuf& tmp, const char* p, char** vec, int maxVec)
{
    tmp.Clear();
    // This is enough for all words: unquoting never lengthens the text, each word's zero takes the
    // place of the blank after it, and the last one uses the extra byte. For "a b" that is 3 + 1 =
    // 4 bytes.
    unsigned room = static_cast<unsigned>(strlen(p)) + 1;
    char* base = tmp.Alloc(room);
    char* q = base;
    int count = 0;
    while (count < maxVec) {
        while (Blank(static_cast<unsigned char>(*p)))
            ++p;
        if (!*p)
            break;
        // The pointer is stored before anything is copied, so a word that turns out empty, such as
        // '', still counts.
        vec[count++] = q;
        bool dq = false;
        while (*p) {
            char c = *p;
            if (c == '"') {
                if (p[1] == '"') {
                    *q++ = '"';
                    p += 2;
                } else {
                    // A double quote only switches the mode and does not end the word, so "a b"c
                    // is the single word a bc. A quote left open runs to the end of the text.
                    dq = !dq;
                    ++p;
                }
                continue;
            }
            if (!dq) {
                if (Blank(static_cast<unsigned char>(c)))
                    break;
                if (c == '\'') {
                    ++p;
                    while (*p && *p != '\'')
                        *q++ = *p++;
                    if (*p)
                        ++p;
                    continue;
                }
                if (c == '\\' && p[1] == '\'') {
                    *q++ = '\'';
                    p += 2;
                    continue;
                }
            }
            *q++ = *p++;
        }
        *q++ = 0;
    }
    tmp.SetLength(static_cast<unsigned>(q - base));
    return count;
}

// Calls add with each piece of text between single spaces, empty pieces
// included; nothing for a null text.
template <typename F> void ForEachPiece(const char* text, F add)
{
    if (!text)
        return;
    for (;;) {
        const char* sp = strchr(text, ' ');
        unsigned n = sp ? static_cast<unsigned>(sp - text) : static_cast<unsigned>(strlen(text));
        add(text, n);
        if (!sp)
            break;
        text = sp + 1;
    }
}

// Keeps the bytes from `from` on.
void DropFront(StrBuf& b, unsigned from)
{
    if (from >= b.Length()) {
        b.Clear();
        return;
    }
    StrRef rest(b.Text() + from, b.Length() - from);
    b.Set(rest);
}

// Moves the first line of pending into out, its newline kept when keep is
// set; false when pending holds no whole line.
bool TakeLine(StrBuf& pending, StrBuf& out, bool keep)
{
    const char* nl = static_cast<const char*>(memchr(pending.Text(), '\n', pending.Length()));
    if (!nl)
        return false;
    unsigned n = static_cast<unsigned>(nl - pending.Text());
    out.Set(pending.Text(), keep ? n + 1 : n);
    DropFront(pending, n + 1);
    return true;
}

// Setting the descriptor to -1 makes a second call harmless, so cleanup paths can close without
// tracking what is already gone.
void CloseFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// A child ended by SIGTERM, signal 15, gives 143, the number a shell would report. The final -1 is
// for a status that is neither an exit nor a signal death.
int ExitCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// A write to a child that has gone away reports EPIPE instead of killing
// the process with SIGPIPE.
class SigpipeGuard {
public:
    SigpipeGuard()
    {
        sigemptyset(&pipeSet);
        sigaddset(&pipeSet, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was already waiting belongs to someone else; the destructor must not
        // swallow it.
        wasPending = sigismember(&pending, SIGPIPE) == 1;
        blocked = pthread_sigmask(SIG_BLOCK, &pipeSet, &saved) == 0;
    }
    ~SigpipeGuard()
    {
        if (!blocked)
            return;
        // A SIGPIPE raised by our own write is still pending here. It has to be taken off before
        // the mask is restored, or it would be delivered at that moment; the zero timeout keeps
        // this from waiting.
        if (!wasPending) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                struct timespec zero = { 0, 0 };
                sigtimedwait(&pipeSet, nullptr, &zero);
            }
        }
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t pipeSet;
    sigset_t saved;
    bool wasPending = false;
    bool blocked = false;
};

// In the child, between fork and exec: only async-signal-safe calls.

// A copy above the standard numbers, so that moving descriptors onto 0, 1
// and 2 cannot overwrite one that is still needed.
int Lift(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    // Asking for 3 or more gives a number clear of the standard streams. The copy is
    // close-on-exec, so the new program does not inherit it.
    int n = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (n < 0)
        _exit(-1);
    return n;
}

void MoveTo(int from, int to)
{
    if (dup2(from, to) < 0)
        _exit(-1);
}

// The digits are built backwards by hand because the printf family is not async-signal-safe. An
// errno of 13 is sent as the two bytes "13", without the closing zero.
void ReportExecFailure(int fd, int err)
{
    char digits[16];
    char* p = digits + sizeof digits;
    *--p = 0;
    unsigned v = err < 0 ? 0u : static_cast<unsigned>(err);
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    ssize_t left = digits + sizeof digits - p;
    while (left > 0) {
        ssize_t w = write(fd, p, static_cast<size_t>(left));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            break;
        p += w;
        left -= w;
    }
}

// In the forked child: puts the chosen descriptors on the standard
// streams and runs argv; a failed exec is reported through statusFd.
[[noreturn]] void StartChild(
    char* const* argv, int opts, const int fds[2], int childIn, int childOut, int statusFd)
{
    // A parent that ignores SIGPIPE must not pass that on.
    signal(SIGPIPE, SIG_DFL);
    if (opts & RCO_TO_FILE) {
        // Both are lifted before either is moved. With fds of { 2, 1 }, moving at once would
        // overwrite descriptor 1 before it had been copied to 2.
        int o = Lift(fds[0]);
        int er = Lift(fds[1]);
        MoveTo(o, 1);
        MoveTo(er, 2);
        // The caller's originals may lack close-on-exec, so they are closed here by hand. When one
        // descriptor serves both streams it is closed once.
        if (fds[0] > 2)
            close(fds[0]);
        if (fds[1] > 2 && fds[1] != fds[0])
            close(fds[1]);
        // open returns the lowest free number, so with 0 just closed it must land on 0; any other
        // result means standard input was not set up.
        close(0);
        if (open("/dev/null", O_RDONLY) != 0)
            _exit(-1);
    } else {
        int in = Lift(childIn);
        int out = Lift(childOut);
        MoveTo(in, 0);
        // With RCO_USE_STDOUT there is no output pipe and out is -1, so both output streams stay
        // as inherited.
        if (!(opts & RCO_USE_STDOUT)) {
            MoveTo(out, 1);
            if (!(opts & RCO_Z9_RPC))
                MoveTo(out, 2);
        }
    }
    // A successful exec closes statusFd through its close-on-exec flag, and the parent sees that
    // as an empty report. After a failure the child leaves with _exit, so that exit handlers and
    // buffered output copied from the parent do not run a second time.
    execvp(argv[0], argv);
    ReportExecFailure(statusFd, errno);
    _exit(-1);
}

// What the child wrote to fd before its exec closed the other end: up to
// eight bytes of a failed exec's errno in decimal, none when it ran.
ssize_t ReadExecReport(int fd, char msg[9])
{
    ssize_t got = 0;
    while (got < 8) {
        ssize_t r = read(fd, msg + got, static_cast<size_t>(8 - got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += r;
    }
    return got;
}

} // namespace

// RunArgs

void RunArgs::AddArg(const StrPtr& arg)
{
    if (buf.Length())
        buf.Append(" ", 1);
    AppendQuoted(buf, arg.Text(), arg.Length());
}

void RunArgs::AddArg(const char* arg) { AddArg(StrRef(arg ? arg : "")); }

void RunArgs::AddCmd(const char* text)
{
    // Kept as written: command text may hold shell syntax such as a pipe.
    ForEachPiece(text, [this](const char* p, unsigned n) {
        // An empty piece still adds its space, so a run of spaces inside the command text survives
        // unchanged.
        if (buf.Length())
            buf.Append(" ", 1);
        buf.Append(p, n);
    });
}

void RunArgs::SetArgs(int argc, const char* const* argv)
{
    buf.Clear();
    for (int i = 0; i < argc; ++i)
        AddArg(argv[i]);
}

int RunArgs::Argc(char** argv, int nargs) { return SplitLine(argbuf, buf.Text(), argv, nargs); }

// RunArgv

void RunArgv::AddArg(const StrPtr& arg) { args.Put()->Set(arg); }

void RunArgv::AddArg(const char* arg) { args.Put()->Set(arg ? arg : ""); }

void RunArgv::AddCmd(const char* text)
{
    // There is no shell to drop them here: each empty piece between two adjacent spaces becomes an
    // empty argument.
    ForEachPiece(text, [this](const char* p, unsigned n) { args.Put()->Set(p, n); });
}

void RunArgv::SetArgs(int argc, const char* const* argv)
{
    for (int i = 0; i < argc; ++i)
        AddArg(argv[i]);
}

// The pointers lead into the strings held by args, so they are good only while this object lives
// and its arguments stay unchanged.
int RunArgv::Argc(char** argv, int nargs)
{
    int n = 0;
    for (; n < nargs - 1 && n < args.Count(); ++n)
        argv[n] = args.Edit(n)->Text();
    if (nargs > 0)
        argv[n] = nullptr;
    return n;
}

const char* RunArgv::Text(StrBuf& out) const
{
    out.Clear();
    for (int i = 0; i < args.Count(); ++i) {
        if (i)
            out.Append(" ", 1);
        const StrBuf* a = args.Get(i);
        AppendQuoted(out, a->Text(), a->Length());
    }
    out.Terminate();
    return out.Text();
}

// RunCommand

RunCommand::~RunCommand()
{
    if (!abandon)
        WaitChild();
    else if (pid)
        Reap(WNOHANG);
}

int RunCommand::RunLine(const StrPtr& line, Error* e, int tolerateExit)
{
    Error local;
    if (!e)
        e = &local;
    // Cleared so that a plain nonzero exit does not leave some earlier errno beside the failure
    // report.
    errno = 0;
    int status = system(line.Text());
    bool failed;
    if (status == -1) {
        failed = true;
    } else if (status & 0x7f) {
        // Ended by a signal, or stopped.
        failed = true;
        errno = EINTR;
    } else {
        // The shell uses 126 for a command it cannot execute, 127 for one it cannot find and 128
        // plus the number for a signal, so 129 to 192 covers signals 1 to 64. Those fail even with
        // tolerateExit, which excuses only the other nonzero codes.
        int code = (status >> 8) & 0xff;
        failed = code == 126 || code == 127 || (code >= 129 && code <= 192) ||
            (!tolerateExit && code != 0);
        if (code == 127)
            errno = ENOENT;
        else if (code == 126)
            errno = EACCES;
    }
    if (failed)
        e->Sys("Execution Failed", line.Text());
    return status;
}

int RunCommand::Run(RunArgs& cmd, Error* e, int tolerateExit)
{
    return RunLine(cmd.Text(), e, tolerateExit);
}

int RunCommand::Run(RunArgv& cmd, Error* e, int tolerateExit)
{
    StrBuf line;
    cmd.Text(line);
    return RunLine(line, e, tolerateExit);
}

int RunCommand::RunInWindow(RunArgs& cmd, Error* e)
{
    // Our own operator: it must reach the shell unquoted.
    cmd.buf.Append(cmd.buf.Length() ? " &" : "&");
    return Run(cmd, e, 0);
}

// The & is added after quoting; as an argument it would be quoted and passed to the program as a
// word. The shell returns at once, so the status says nothing about how the command ends.
int RunCommand::RunInWindow(RunArgv& cmd, Error* e)
{
    StrBuf line;
    cmd.Text(line);
    line.Append(line.Length() ? " &" : "&");
    return RunLine(line, e, 0);
}

int RunCommand::RunChild(RunArgs& cmd, int opts, int fds[2], Error* e)
{
    Error local;
    if (!e)
        e = &local;
    char* argv[maxArgs + 2];
    // One word more than allowed is asked for, so that a result above maxArgs shows the line was
    // too long. The array has a further slot for the null. The words live in cmd.argbuf, which
    // must stay untouched until the child has started.
    int n = cmd.Argc(argv, maxArgs + 1);
    if (n > maxArgs) {
        e->Set(MsgSupp::TooMany);
        return -1;
    }
    argv[n] = nullptr;
    return DoRunChild(cmd.Text(), argv, opts, fds, e);
}

int RunCommand::RunChild(RunArgv& cmd, int opts, int fds[2], Error* e)
{
    Error local;
    if (!e)
        e = &local;
    // Leaving arguments out would run a different command.
    if (cmd.Count() > maxArgs) {
        e->Set(MsgSupp::TooMany);
        return -1;
    }
    char* argv[maxArgs + 1];
    cmd.Argc(argv, maxArgs + 1);
    StrBuf text;
    cmd.Text(text);
    return DoRunChild(text, argv, opts, fds, e);
}

// Returns 0 once the program is really running, or -1 with e set. The text serves only for
// messages and the empty check; argv is what gets executed.
int RunCommand::DoRunChild(const StrPtr& text, char* const* argv, int opts, int fds[2], Error* e)
{
    Error local;
    if (!e)
        e = &local;
    // A text of blanks alone has a length but splits into no words, so argv[0] has to be checked
    // as well.
    if (!text.Length() || !argv[0] || !argv[0][0]) {
        e->Set(MsgSupp::MissingCmd);
        return -1;
    }

    bool toFile = opts & RCO_TO_FILE;
    int st[2] = { -1, -1 };
    int childIn = -1, childOut = -1;
    int parentRead = -1, parentWrite = -1;

    // Every descriptor is made close-on-exec at once, so that no child
    // started meanwhile by another thread holds a copy (which would keep
    // the output open after our child ends); the child's own ends lose the
    // flag when they are moved onto its standard streams.
    auto fail = [&](const char* op) {
        e->Sys(op, text.Text());
        // With one socket for both directions the two variables hold the same number; closing it
        // twice could hit a descriptor another thread has just opened.
        if (childOut == childIn)
            childOut = -1;
        for (int* fd : { &st[0], &st[1], &childIn, &childOut, &parentRead, &parentWrite })
            CloseFd(*fd);
        return -1;
    };

    if (pipe2(st, O_CLOEXEC) < 0)
        return fail("pipe");

    if (toFile) {
        // The caller's descriptors are used as they are.
    } else if (opts & RCO_USE_STDOUT) {
        int p[2];
        if (pipe2(p, O_CLOEXEC) < 0)
            return fail("pipe");
        // parentRead stays -1 in this mode, so the caller gets -1 for reading.
        childIn = p[0];
        parentWrite = p[1];
    } else if (opts & RCO_SOLO_FD) {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) < 0)
            return fail("socketpair");
        parentRead = sv[0];
        childIn = childOut = sv[1];
        // A second descriptor for the same socket lets the caller close the reading and writing
        // sides separately, as it does with two pipes.
        parentWrite = fcntl(sv[0], F_DUPFD_CLOEXEC, 0);
        if (parentWrite < 0)
            return fail("dup");
    } else {
        int out[2], in[2];
        if (pipe2(out, O_CLOEXEC) < 0)
            return fail("pipe");
        // Stored before the next pipe is made, so that a failure there closes this one too.
        parentRead = out[0];
        childOut = out[1];
        if (pipe2(in, O_CLOEXEC) < 0)
            return fail("pipe");
        childIn = in[0];
        parentWrite = in[1];
    }

    pid_t child = fork();
    if (child < 0)
        return fail("fork");

    if (child == 0)
        StartChild(argv, opts, fds, childIn, childOut, st[1]);

    // From here on this object owes the child a wait. Any status left from an earlier child is
    // dropped.
    pid = child;
    haveStatus = false;
    // The parent's copy of the write end must go first, or the read below would never see the end
    // of the report.
    CloseFd(st[1]);
    char msg[9];
    ssize_t got = ReadExecReport(st[0], msg);
    CloseFd(st[0]);
    if (childOut == childIn)
        childOut = -1;
    // The child has its own copies. If ours stayed open, reading its output would never reach the
    // end.
    CloseFd(childIn);
    CloseFd(childOut);

    // Any byte at all means the exec failed: "2" becomes errno 2. The child left with _exit(-1),
    // so a later WaitChild reports 255. The caller's own descriptors in fds are left alone in the
    // RCO_TO_FILE case.
    if (got > 0) {
        msg[got] = 0;
        errno = atoi(msg);
        e->Sys("Execution Failed", text.Text());
        // It is ending already; reap it now so that nobody has to.
        Reap(0);
        CloseFd(parentRead);
        CloseFd(parentWrite);
        if (!toFile)
            fds[0] = fds[1] = -1;
        return -1;
    }
    if (!toFile) {
        fds[0] = parentRead;
        fds[1] = parentWrite;
    }
    return 0;
}

// pid must not be 0 here, since waitpid would then take any child of the process group. False
// means the child is still running. A failed wait counts as ended, with -1 for both statuses, and
// pid is cleared either way so that nobody waits for or signals a number the system may reuse.
bool RunCommand::Reap(int options)
{
    int status = 0;
    pid_t r;
    do
        r = waitpid(pid, &status, options);
    while (r < 0 && errno == EINTR);
    if (r == 0)
        return false;
    lastStatus = r < 0 ? -1 : ExitCode(status);
    lastRawStatus = r < 0 ? -1 : status;
    haveStatus = true;
    pid = 0;
    return true;
}

// The status is given out once: a second call without a new child returns 0.
int RunCommand::WaitChild()
{
    if (pid)
        Reap(0);
    if (!haveStatus)
        return 0;
    haveStatus = false;
    return lastStatus;
}

// Naps at most once, and only if the child is still running, so it takes about ms at the longest
// and does not return early when the child ends during the nap.
bool RunCommand::PollChild(unsigned long ms)
{
    if (!pid || Reap(WNOHANG))
        return true;
    Timer::Nap(ms);
    return Reap(WNOHANG);
}

void RunCommand::StopChild()
{
    if (!pid)
        return;
    kill(pid, SIGTERM);
    // Give it a moment to go, so that it is reaped rather than left behind.
    for (int i = 0; i < 200 && pid; ++i) {
        if (!Reap(WNOHANG))
            Timer::Nap(5);
    }
}

int RunCommand::RunShell(const StrPtr* target, int& canLaunch, Error* e)
{
    canLaunch = 1;
    // A vector is used so that the target reaches the opener as one argument, with no shell to
    // interpret it.
    RunArgv cmd;
    cmd.AddArg("xdg-open");
    cmd.AddArg(target ? *target : StrRef::Null());

    RunCommand rc;
    // Without this, the destructor of rc would block until the opener ends.
    rc.abandon = true;
    // It runs unattended: nothing of ours is kept open for it.
    int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    int fds[2] = { devnull, devnull };
    int r;
    if (devnull >= 0) {
        r = rc.RunChild(cmd, RCO_AS_SHELL | RCO_TO_FILE, fds, e);
        close(devnull);
    } else {
        // Without /dev/null the child gets pipes instead, and our ends are closed straight away.
        r = rc.RunChild(cmd, RCO_AS_SHELL, fds, e);
        CloseFd(fds[0]);
        CloseFd(fds[1]);
    }
    if (r < 0)
        return -1;
    // An opener that ends within half a second is reaped here. Its exit code is not passed on: 0
    // means only that it was started.
    if (rc.PollChild(500))
        rc.WaitChild();
    return 0;
}

// RunCommandIo

RunCommandIo::~RunCommandIo()
{
    CloseInput();
    CloseOutput();
}

void RunCommandIo::CloseInput()
{
    if (fds[1] < 0)
        return;
    // With one socket for both directions, closing our copy alone would
    // not tell the child that its input has ended.
    struct stat sb;
    if (fstat(fds[1], &sb) == 0 && S_ISSOCK(sb.st_mode))
        shutdown(fds[1], SHUT_WR);
    CloseFd(fds[1]);
}

void RunCommandIo::CloseOutput() { CloseFd(fds[0]); }

int RunCommandIo::Run(RunArgs& cmd, const StrPtr& in, StrBuf& out, Error* e)
{
    // The result is not looked at because a failed start is recorded in e, which ProcessRunResults
    // tests before anything else.
    RunChild(cmd, RCO_AS_SHELL, fds, e);
    return ProcessRunResults(in, out, e);
}

int RunCommandIo::Run(RunArgv& cmd, const StrPtr& in, StrBuf& out, Error* e)
{
    RunChild(cmd, RCO_AS_SHELL, fds, e);
    return ProcessRunResults(in, out, e);
}

int RunCommandIo::ProcessRunResults(const StrPtr& in, StrBuf& out, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (e->Test())
        return -1;
    out.Clear();
    StrBuf writeFailure;
    StrBuf output;
    char piece[1024];

    if (in.Length() && fds[1] >= 0) {
        // Feed the input while collecting the output, so that a child that
        // writes much before it has read everything cannot block us both.
        SigpipeGuard quiet;
        // poll promises room for some bytes, not for all that is left. A blocking write of the
        // whole rest could stall while the child waits for us to read its output.
        int fl = fcntl(fds[1], F_GETFL);
        if (fl >= 0)
            fcntl(fds[1], F_SETFL, fl | O_NONBLOCK);
        unsigned off = 0;
        while (fds[1] >= 0) {
            struct pollfd p[2];
            int n = 0, outSlot = -1;
            p[n].fd = fds[1];
            p[n].events = POLLOUT;
            p[n++].revents = 0;
            if (fds[0] >= 0) {
                outSlot = n;
                p[n].fd = fds[0];
                p[n].events = POLLIN;
                p[n++].revents = 0;
            }
            if (poll(p, static_cast<nfds_t>(n), -1) < 0) {
                if (errno == EINTR)
                    continue;
                e->Sys("poll", "command");
                return -1;
            }
            // Any event counts, including a hang-up: Read then returns 0 and closes fds[0], and
            // the next round polls the input alone.
            if (outSlot >= 0 && p[outSlot].revents) {
                int r = Read(piece, sizeof piece, e, 0);
                if (r < 0)
                    return -1;
                output.Append(piece, static_cast<unsigned>(r));
            }
            if (p[0].revents) {
                ssize_t w = write(fds[1], in.Text() + off, in.Length() - off);
                if (w < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                if (w < 0) {
                    // A failed write does not end the run. Its message is kept apart and placed
                    // before the child's output, which is still collected together with the exit
                    // code.
                    if (errno != EPIPE || !inputOptional) {
                        Error we;
                        we.Sys("write", "command");
                        we.Fmt(writeFailure, EF_NEWLINE);
                    }
                    CloseInput();
                    break;
                }
                // A write may take only part: with 100 bytes to send and 60 taken, the next one
                // starts at 60. Closing after the last byte ends this loop and tells the child
                // there is no more.
                off += static_cast<unsigned>(w);
                if (off >= in.Length())
                    CloseInput();
            }
        }
    }

    for (;;) {
        // The first call also closes the input, so that a child given nothing to read does not
        // wait for it.
        int r = Read(piece, sizeof piece, e, 1);
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        output.Append(piece, static_cast<unsigned>(r));
    }

    out.Append(&writeFailure);
    out.Append(&output);
    int code = WaitChild();
    if (code != 0 && !out.Length())
        out.Set("no error message");
    StrOps::StripNewline(out);
    return code;
}

void RunCommandIo::Write(const StrPtr& in, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (fds[1] < 0) {
        errno = EBADF;
        e->Sys("write", "command");
        return;
    }
    SigpipeGuard quiet;
    const char* p = in.Text();
    unsigned left = in.Length();
    while (left) {
        ssize_t w = write(fds[1], p, left);
        if (w < 0 && errno == EINTR)
            continue;
        // The descriptor may have been made non-blocking; poll then waits for room instead of
        // spinning.
        if (w < 0 && errno == EAGAIN) {
            struct pollfd pf = { fds[1], POLLOUT, 0 };
            poll(&pf, 1, -1);
            continue;
        }
        if (w <= 0) {
            e->Sys("write", "command");
            return;
        }
        p += w;
        left -= static_cast<unsigned>(w);
    }
}

int RunCommandIo::Read(char* buf, int len, Error* e, int closeIn)
{
    Error local;
    if (!e)
        e = &local;
    if (closeIn)
        CloseInput();
    if (fds[0] < 0)
        return 0;
    ssize_t r;
    do
        r = read(fds[0], buf, static_cast<size_t>(len));
    while (r < 0 && errno == EINTR);
    if (r < 0) {
        e->Sys("read", "command");
        return -1;
    }
    // Closing at the end of the output makes later calls return 0 without touching the descriptor.
    if (r == 0)
        CloseOutput();
    return static_cast<int>(r);
}

// The length of out is its capacity. Bytes that ReadError took in while looking for an error come
// first, so none are lost or out of order.
int RunCommandIo::Read(const StrPtr& out, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (errBuf.Length()) {
        // One byte is kept for a closing zero when there is space for it: a length of 5 takes at
        // most 4 bytes, a length of 1 takes one byte and no zero.
        unsigned room = out.Length() > 1 ? out.Length() - 1 : out.Length();
        unsigned n = errBuf.Length() < room ? errBuf.Length() : room;
        memcpy(out.Text(), errBuf.Text(), n);
        if (n < out.Length())
            out.Text()[n] = 0;
        DropFront(errBuf, n);
        return static_cast<int>(n);
    }
    return Read(out.Text(), static_cast<int>(out.Length()), e, 1);
}

// Whether the bytes are an error text is known only from the exit code, so they are gathered until
// the output ends or 4096 are held. On a zero exit, or when the limit is reached first, they stay
// in errBuf for Read to return as ordinary output.
StrPtr* RunCommandIo::ReadError(Error* e)
{
    CloseInput();
    char piece[4096];
    while (errBuf.Length() < sizeof piece) {
        // Asks only for what still fits: with 1000 bytes held, at most 3096 more.
        int r = Read(piece, static_cast<int>(sizeof piece - errBuf.Length()), e, 0);
        if (r < 0)
            return nullptr;
        if (r == 0) {
            // This takes the exit code; a later WaitChild returns 0.
            if (WaitChild() != 0) {
                StrOps::StripNewline(errBuf);
                return &errBuf;
            }
            break;
        }
        errBuf.Append(piece, static_cast<unsigned>(r));
    }
    errBuf.Terminate();
    return nullptr;
}

// pending carries bytes read past the line, so the same buffer must be passed on each call. With
// "abc" left at the end, this call returns "abc\n" and 4, and the next returns 0.
int RunCommandIo::ReadLine(StrBuf& out, StrBuf& pending, Error* e)
{
    char piece[4096];
    for (;;) {
        if (TakeLine(pending, out, true))
            return static_cast<int>(out.Length());
        int r = Read(piece, sizeof piece, e, 0);
        if (r > 0) {
            pending.Append(piece, static_cast<unsigned>(r));
            continue;
        }
        // The end: a last partial line gets its newline; after it, the
        // caller is told the output is over.
        if (!pending.Length()) {
            out.Clear();
            return r < 0 ? -1 : 0;
        }
        pending.Append("\n", 1);
    }
}

// PipeIo

PipeIo::PipeIo(const StrPtr& path) : pipe(FileSys::Create(FST_BINARY))
{
    if (pipe)
        pipe->Set(path);
}

PipeIo::~PipeIo() = default;

void PipeIo::Open(Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (!pipe)
        return;
    pipe->Open(FOM_RW, e);
    // Set only when there is a pipe object and it opened without error, so the other methods need
    // to test just this flag before using pipe.
    open = !e->Test();
}

void PipeIo::Write(const StrPtr& in, Error* e)
{
    if (open)
        pipe->Write(in.Text(), static_cast<int>(in.Length()), e);
}

void PipeIo::Read(StrBuf& out, Error* e)
{
    if (!open)
        return;
    int size = FileSys::BufferSize();
    out.Clear();
    // One read of at most a buffer's worth goes straight into out; an end or a failure leaves it
    // empty.
    char* p = out.Alloc(static_cast<unsigned>(size));
    int n = pipe->Read(p, size, e);
    out.SetLength(n > 0 ? static_cast<unsigned>(n) : 0);
    out.Terminate();
}

int PipeIo::ReadLine(StrBuf& out, StrBuf& pending, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (!open)
        return 0;
    StrBuf more;
    for (;;) {
        if (TakeLine(pending, out, false))
            return static_cast<int>(out.Length());
        Read(more, e);
        // An error and an empty read both count as the end: what is pending is returned as a last
        // line first.
        if (!e->Test() && more.Length()) {
            pending.Append(&more);
            continue;
        }
        if (!pending.Length()) {
            out.Clear();
            return 0;
        }
        pending.Append("\n", 1);
    }
}

int PipeIo::Peek(Error*) { return 0; }

void PipeIo::Close(Error* e)
{
    if (!open)
        return;
    pipe->Close(e);
    open = false;
}

// Descriptors

namespace {

// A process has one real-time timer and one SIGALRM action, so timed waits take turns. The lock is
// held while the callback runs, which therefore must not start another timed wait.
std::mutex alarmLock;
volatile sig_atomic_t alarmFired = 0;
struct sigaction alarmPrev;
pthread_t alarmWaiter;

void OnAlarm(int)
{
    // The timer's signal goes to any thread; only the waiter's flock needs
    // interrupting.
    if (!pthread_equal(pthread_self(), alarmWaiter)) {
        pthread_kill(alarmWaiter, SIGALRM);
        return;
    }
    // The flag tells the timeout from other interruptions. The earlier SIGALRM action is put back
    // here, which is why TimedLock restores it only when the flag is clear.
    alarmFired = 1;
    sigaction(SIGALRM, &alarmPrev, nullptr);
}

// Fires once, as the interval stays zero: 2500 ms becomes 2 s and 500000 microseconds. Zero turns
// the timer off.
void SetTimer(int ms)
{
    struct itimerval it = {};
    it.it_value.tv_sec = ms / 1000;
    it.it_value.tv_usec = (ms % 1000) * 1000;
    setitimer(ITIMER_REAL, &it, nullptr);
}

int TimedLock(int fd, int how, int timeout, LockWaitCallback callback, void* arg)
{
    std::lock_guard<std::mutex> g(alarmLock);
    alarmWaiter = pthread_self();
    for (;;) {
        alarmFired = 0;
        struct sigaction sa = {};
        sa.sa_handler = OnAlarm;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0; // flock must return EINTR
        sigaction(SIGALRM, &sa, &alarmPrev);
        SetTimer(timeout);
        int r = flock(fd, how);
        // Saved at once, because the calls that stop the timer and restore the action may change
        // errno.
        int err = errno;
        SetTimer(0);
        if (!alarmFired)
            sigaction(SIGALRM, &alarmPrev, nullptr);
        if (r == 0)
            return 0;
        // When the callback agrees, the wait starts over with a full timeout; when it declines,
        // the caller gets -1 with errno EINTR.
        if (err == EINTR && alarmFired && callback(arg))
            continue;
        // Some other signal broke the wait, so it is tried again without asking, also with a full
        // timeout.
        if (err == EINTR && !alarmFired)
            continue;
        errno = err;
        return r;
    }
}

void FillWithNull(int fd)
{
    // open takes the lowest free number, so it may land on fd itself, and then nothing is left to
    // do.
    int d = open("/dev/null", O_RDWR);
    if (d < 0 || d == fd)
        return;
    dup2(d, fd);
    // A lower standard number that was closed too keeps its /dev/null.
    if (d > 2)
        close(d);
}

} // namespace

int lockFile(int fd, int op, LockWaitCallback callback, void* arg)
{
    int how;
    switch (op) {
    case LOCKF_UN:
        how = LOCK_UN;
        break;
    case LOCKF_SH:
        how = LOCK_SH;
        break;
    case LOCKF_EX:
        how = LOCK_EX;
        break;
    case LOCKF_SH_NB:
        how = LOCK_SH | LOCK_NB;
        break;
    case LOCKF_EX_NB:
        how = LOCK_EX | LOCK_NB;
        break;
    default:
        errno = EINVAL;
        return -1;
    }
    int timeout = callback ? Z9Tunable::Get(Z9TUNE_FILESYS_LOCKTIMEOUT) : 0;
    // Without a callback or a positive timeout a plain flock waits as long as it takes.
    // Non-blocking requests and unlocking have no wait to limit.
    if (timeout <= 0 || (how & LOCK_NB) || how == LOCK_UN)
        return flock(fd, how);
    return TimedLock(fd, how, timeout, callback, arg);
}

int checkFd(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    int fdflags = fcntl(fd, F_GETFD);
    // The copy keeps the close-on-exec setting of the original. It is made before the standard
    // number is refilled, since that replaces what fd refers to; if it fails, fd is returned
    // untouched.
    int copy = fcntl(fd, (fdflags >= 0 && (fdflags & FD_CLOEXEC)) ? F_DUPFD_CLOEXEC : F_DUPFD, 3);
    if (copy < 0)
        return fd;
    FillWithNull(fd);
    return copy;
}

// A closed standard number would be given to the next file opened, and output meant for the stream
// would end up in that file.
void checkStdio(int fd)
{
    auto one = [](int f) {
        if (fcntl(f, F_GETFD) < 0 && errno == EBADF)
            FillWithNull(f);
    };
    if (fd >= 0 && fd <= 2) {
        one(fd);
        return;
    }
    one(0);
    one(1);
    one(2);
}
