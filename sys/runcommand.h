// Child processes: command lines and argument vectors, starting a child
// through the shell or directly with pipes to its standard streams, feeding
// and reading it; named pipes; descriptor helpers.
#pragma once

#include <memory>

#include "support/strarray.h"
#include "support/strbuf.h"

class Error;
class FileSys;

// A command as one line for the shell. An argument that holds a blank or
// any character the shell treats specially is single-quoted (with its own
// single quotes written as '\''), so it reaches the program as it was.
class RunArgs {
public:
    RunArgs() = default;
    explicit RunArgs(const char* cmd) { AddCmd(cmd); }
    RunArgs(const RunArgs&) = delete;
    RunArgs& operator=(const RunArgs&) = delete;

    void AddArg(const StrPtr& arg);
    void AddArg(const char* arg);
    // Splits at each single space; the pieces are the user's own command
    // text and go into the line as written.
    void AddCmd(const char* text);
    void SetArgs(int argc, const char* const* argv);

    // Splits the line into at most `nargs` words: blanks separate, double
    // quotes group (a doubled one is a literal double quote), and the
    // single quoting that AddArg writes is undone. The words live in
    // `argbuf` until the next call.
    int Argc(char** argv, int nargs);

    const StrBuf& Text() const { return buf; }
    void Clear() { buf.Clear(); }

    StrBuf buf;
    StrBuf argbuf;
};

// A command as a vector of arguments, never quoted.
class RunArgv {
public:
    RunArgv() = default;
    explicit RunArgv(const char* cmd) { AddCmd(cmd); }
    RunArgv(const RunArgv&) = delete;
    RunArgv& operator=(const RunArgv&) = delete;

    void AddArg(const StrPtr& arg);
    void AddArg(const char* arg);
    void AddCmd(const char* text);
    void SetArgs(int argc, const char* const* argv);

    // At most nargs - 1 pointers and a terminating null; the rest are left
    // out. Returns how many were copied.
    int Argc(char** argv, int nargs);
    int Count() const { return args.Count(); }

    // The line for the shell, quoted as RunArgs quotes it.
    const char* Text(StrBuf& out) const;

    StrArray args;
};

enum RunCommandOpts {
    RCO_SOLO_FD = 0x01,    // one socket pair carries both directions
    RCO_AS_SHELL = 0x02,   // no effect on this platform
    RCO_USE_STDOUT = 0x04, // the child keeps our standard output
    RCO_Z9_RPC = 0x08,     // the child's standard error is not redirected
    RCO_TO_FILE = 0x10     // fds[0], fds[1] become its stdout, stderr
};

class RunCommand {
public:
    RunCommand() = default;
    RunCommand(const RunCommand&) = delete;
    RunCommand& operator=(const RunCommand&) = delete;
    virtual ~RunCommand();

    // Through the shell, waiting for it; the raw wait status.
    int Run(RunArgs& cmd, Error* e, int tolerateExit = 0);
    int Run(RunArgv& cmd, Error* e, int tolerateExit = 0);
    // In the background, through the shell.
    int RunInWindow(RunArgs& cmd, Error* e);
    int RunInWindow(RunArgv& cmd, Error* e);

    // Starts the program directly (fork and exec). The parent's ends go to
    // fds: 0 reads the child's output, 1 writes its input (-1 when none).
    int RunChild(RunArgs& cmd, int opts, int fds[2], Error* e);
    int RunChild(RunArgv& cmd, int opts, int fds[2], Error* e);

    // The child's exit code; 128 + the signal number for a child ended by
    // a signal; -1 when waiting fails; 0 without a child.
    int WaitChild();
    // True when there is no child or it has ended (reaped; WaitChild
    // still reports how it ended).
    bool PollChild(unsigned long ms);
    // SIGTERM, then a short wait so that a child that obeys is reaped.
    void StopChild();
    // The raw wait status of the child last reaped (for telling an exit
    // from a signal), -1 when waiting failed.
    int WaitStatus() const { return lastRawStatus; }

    // Opens `target` with the desktop's opener.
    int RunShell(const StrPtr* target, int& canLaunch, Error* e);
    int RunShell(const StrPtr* target, int* canLaunch, Error* e)
    {
        int c = 0;
        int r = RunShell(target, c, e);
        if (canLaunch)
            *canLaunch = c;
        return r;
    }

    void SetAbandon() { abandon = true; }

    int pid = 0;
    bool abandon = false;
    bool pgroup = false;

protected:
    int DoRunChild(const StrPtr& text, char* const* argv, int opts, int fds[2], Error* e);
    int RunLine(const StrPtr& line, Error* e, int tolerateExit);

private:
    bool Reap(int options);

    bool haveStatus = false; // the child was reaped before WaitChild
    int lastStatus = 0;
    int lastRawStatus = 0;
};

class RunCommandIo : public RunCommand {
public:
    RunCommandIo() = default;
    ~RunCommandIo() override;

    // Two pipes, standard error joined to standard output; then the input
    // is fed and the output collected. The exit code, or -1.
    int Run(RunArgs& cmd, const StrPtr& in, StrBuf& out, Error* e);
    int Run(RunArgv& cmd, const StrPtr& in, StrBuf& out, Error* e);
    int ProcessRunResults(const StrPtr& in, StrBuf& out, Error* e);

    void Write(const StrPtr& in, Error* e);
    // Bytes read, 0 at the end of the output, -1 on failure.
    int Read(char* buf, int len, Error* e, int closeIn);
    int Read(const StrPtr& out, Error* e);
    // The child's error text when it failed, else null.
    StrPtr* ReadError(Error* e);
    // One line with its newline (a last partial line gets one); the
    // length of `out`, 0 with `out` empty once the output has ended.
    int ReadLine(StrBuf& out, StrBuf& pending, Error* e);

    void CloseInput();
    void CloseOutput();

    int fds[2] = { -1, -1 };
    StrBuf errBuf;
    // Set: a child that ends without reading all of its input (a broken
    // pipe) is no failure of the feeding, and nothing of it goes into the
    // output.
    bool inputOptional = false;
};

// A named pipe opened for reading and writing.
class PipeIo {
public:
    explicit PipeIo(const StrPtr& path);
    ~PipeIo();
    PipeIo(const PipeIo&) = delete;
    PipeIo& operator=(const PipeIo&) = delete;

    void Open(Error* e);
    void Write(const StrPtr& in, Error* e);
    void Read(StrBuf& out, Error* e);
    // One line without its newline; its length, 0 when closed.
    int ReadLine(StrBuf& out, StrBuf& pending, Error* e);
    int Peek(Error* e);
    void Close(Error* e);

    std::unique_ptr<FileSys> pipe;
    bool open = false;
};

enum LockFileOp { LOCKF_UN = 0, LOCKF_SH = 1, LOCKF_EX = 2, LOCKF_SH_NB = 3, LOCKF_EX_NB = 4 };

// Asked, with its argument, whether to go on waiting for a lock when the
// timeout (tunable filesys.locktimeout, milliseconds) has passed.
typedef bool (*LockWaitCallback)(void* arg);

// The flock result (0 or -1); -1 for an unknown op.
int lockFile(int fd, int op, LockWaitCallback callback = nullptr, void* arg = nullptr);
// A descriptor above 2; a standard stream's number is refilled with
// /dev/null.
int checkFd(int fd);
// Opens /dev/null on a standard descriptor that is closed; above 2, on all
// three.
void checkStdio(int fd);
