/*
 * Checks the building of command lines, the starting, feeding and reaping of child processes, and
 * the locking, descriptor, process id and fifo helpers, against real programs and files. A typical
 * test builds a RunArgs or RunArgv, starts it with RunChild into the object's own fds, drains the
 * output with ReadAll and then asks WaitChild for the exit code. Checks that could block for good,
 * or that would disturb the runner's own descriptors, run through InChild, where exit code 0 means
 * passed and other numbers tell which check failed. Tests that change the working directory,
 * stderr or a tunable put them back, since later tests share the process.
 */
#include "sys/runcommand.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "msgs/msgos.h"
#include "msgs/msgsupp.h"
#include "support/error.h"
#include "support/z9tunable.h"
#include "sys/pid.h"
#include "tests/sys/tempdir.h"

namespace {

std::string Fmt(const Error& e)
{
    StrBuf b;
    e.Fmt(b);
    return b.Text();
}

// Runs fn in a forked child and returns its exit code; -1 when it did not
// end within `seconds` (a hang) and had to be killed.
template <class F> int InChild(F fn, int seconds = 60)
{
    // Pending stdio text would be copied into the child by the fork and could then be printed
    // twice, so both buffers are emptied first.
    fflush(stdout);
    fflush(stderr);
    pid_t p = fork();
    // _exit ends the child without running exit handlers or static destructors, so it never goes
    // on into the remaining tests.
    if (p == 0)
        _exit(fn());
    struct timespec step = { 0, 10 * 1000 * 1000 };
    // One poll each 10 ms makes 100 a second: the default of 60 seconds gives 6000 polls before
    // the child counts as hung.
    for (int i = 0; i < seconds * 100; ++i) {
        int st;
        // Death by a signal becomes 128 plus its number, so a child killed by SIGPIPE (13) gives
        // 141 and cannot pass for success. Exit codes lie in 0 to 255, which leaves -1 free to
        // mean a hang.
        if (waitpid(p, &st, WNOHANG) == p)
            return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        nanosleep(&step, nullptr);
    }
    // SIGKILL cannot be caught or ignored, so the blocking waitpid that follows returns and leaves
    // no zombie.
    kill(p, SIGKILL);
    waitpid(p, nullptr, 0);
    return -1;
}

using tempdir::TempDir;

// A file that cannot be opened gives "<missing>" and not an empty string, so a failed comparison
// tells an absent file from an empty one.
std::string Slurp(const std::string& path)
{
    std::string out;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return "<missing>";
    char b[4096];
    ssize_t n;
    while ((n = read(fd, b, sizeof b)) > 0)
        out.append(b, static_cast<size_t>(n));
    close(fd);
    return out;
}

// Any failure of stat counts as absent, not just a missing name.
bool Exists(const std::string& path)
{
    struct stat sb;
    return stat(path.c_str(), &sb) == 0;
}

// Reads a RunCommandIo's output to its end.
std::string ReadAll(RunCommandIo& rc, Error& e, int closeIn = 1)
{
    // With closeIn at 1 the child's input is closed while reading. A filter such as cat would
    // otherwise wait for more input, and this loop for more output, for ever. An error ends the
    // loop just as the end of output does, so a caller that cares must look at e.
    std::string out;
    char b[512];
    int n;
    while ((n = rc.Read(b, sizeof b, &e, closeIn)) > 0)
        out.append(b, static_cast<size_t>(n));
    return out;
}

// A process already collected makes waitpid fail with ECHILD. One still running gives 0, and a
// zombie gives its pid, both of which count as not reaped. In the zombie case this very call
// collects it, so a second call would answer true: ask once per pid.
bool Reaped(int pid) { return waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// Texts that would change a command if the shell saw them unquoted.
const char* const hostile[] = {
    "it's",
    "a b",
    "$HOME",
    "x; touch PWNED1",
    "`touch PWNED2`",
    "$(touch PWNED3)",
    "line1\nline2",
    "\"double\" 'single' \\back",
    "|&<>*?~#!{}[]()=",
    "'",
    "''",
    "\t",
    "",
};

} // namespace

// Building and splitting command lines.

TEST(RunArgsTest, QuotesEveryArgumentTheShellWouldChange)
{
    // Inside single quotes the shell has no escape for a single quote, so the expected text closes
    // the string, adds \' and opens it again: it's becomes 'it'\''s'. FOO=bar and ~user hold no
    // blanks, yet they need quotes because the shell could take them for an assignment and a home
    // directory. An empty argument must show as '' or it would vanish from the line.
    struct Case {
        const char* arg;
        const char* line;
    } cases[] = {
        { "plain", "plain" },
        { "/usr/bin/x-y_z.1:2@3%4+5,6", "/usr/bin/x-y_z.1:2@3%4+5,6" },
        { "a b", "'a b'" },
        { "it's", "'it'\\''s'" },
        { "$HOME", "'$HOME'" },
        { "a;b", "'a;b'" },
        { "`x`", "'`x`'" },
        { "a\nb", "'a\nb'" },
        { "FOO=bar", "'FOO=bar'" },
        { "~user", "'~user'" },
        { "", "''" },
    };
    for (const Case& c : cases) {
        RunArgs a;
        a.AddArg(c.arg);
        EXPECT_STREQ(a.Text().Text(), c.line) << c.arg;
    }
}

TEST(RunArgsTest, ArgumentsJoinWithSingleSpaces)
{
    RunArgs a;
    a.AddArg("diff");
    a.AddArg("x y");
    a.AddArg(StrRef("z"));
    EXPECT_STREQ(a.Text().Text(), "diff 'x y' z");
}

TEST(RunArgsTest, AddCmdKeepsTheCommandTextAsWritten)
{
    // The user's own command text: shell syntax in it stays in force, and
    // two spaces in a row leave an empty argument.
    RunArgs a;
    a.AddCmd("less -R | more  x");
    EXPECT_STREQ(a.Text().Text(), "less -R | more  x");
    // AddArg goes on quoting after AddCmd: the bar in a|b is data and gets quotes, while the bar
    // written by AddCmd still makes a pipe.
    a.AddArg("a|b");
    EXPECT_STREQ(a.Text().Text(), "less -R | more  x 'a|b'");
}

TEST(RunArgsTest, SetArgsReplacesTheLine)
{
    RunArgs a("old");
    const char* argv[] = { "ed", "my file" };
    a.SetArgs(2, argv);
    EXPECT_STREQ(a.Text().Text(), "ed 'my file'");
}

TEST(RunArgsTest, ArgcUndoesTheQuotingOfAddArg)
{
    RunArgs a;
    a.AddArg("prog");
    for (const char* h : hostile)
        a.AddArg(h);
    char* argv[64];
    // The 13 hostile texts and the program name make 14 words. The last is the empty string, which
    // has to come back as an argument of its own and not be dropped at the end of the line.
    int n = a.Argc(argv, 64);
    ASSERT_EQ(n, 1 + static_cast<int>(sizeof hostile / sizeof hostile[0]));
    EXPECT_STREQ(argv[0], "prog");
    for (int i = 1; i < n; ++i)
        EXPECT_STREQ(argv[i], hostile[i - 1]) << i;
}

TEST(RunArgsTest, ArgcSplitsCommandTextAtBlanksWithDoubleQuotes)
{
    // nargs is the room passed to Argc: with 2, the third word of the same text is left out. A
    // doubled double quote stands for one literal quote, so d""e gives d"e, and each kind of quote
    // is plain text inside the other. Blanks at either end or in a row make no empty words here.
    struct Case {
        const char* text;
        int nargs;
        std::vector<std::string> words;
    } cases[] = {
        { " a \"b c\" d\"\"e ", 10, { "a", "b c", "d\"e" } },
        { " a \"b c\" d\"\"e ", 2, { "a", "b c" } },
        { "a  b", 10, { "a", "b" } },
        { "\t x\t\ty \n", 10, { "x", "y" } },
        { "\"it's\" 'x \"y\"'", 10, { "it's", "x \"y\"" } },
        { "   ", 10, {} },
    };
    for (const Case& c : cases) {
        RunArgs a;
        a.AddCmd(c.text);
        char* argv[16];
        int n = a.Argc(argv, c.nargs);
        ASSERT_EQ(n, static_cast<int>(c.words.size())) << c.text;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(argv[i], c.words[static_cast<size_t>(i)]) << c.text;
    }
}

TEST(RunArgvTest, HoldsArgumentsUnquotedAndQuotesTheLine)
{
    RunArgv v;
    v.AddCmd("diff  -u");
    v.AddArg("my file");
    v.AddArg(StrRef("it's"));
    // AddCmd of RunArgv splits at each single space, so the two spaces after diff yield diff, an
    // empty word and -u. The two AddArg calls bring the count to 5, and neither is split at its
    // blank.
    ASSERT_EQ(v.Count(), 5);
    EXPECT_STREQ(v.args.Get(1)->Text(), "");
    EXPECT_STREQ(v.args.Get(3)->Text(), "my file");
    StrBuf line;
    EXPECT_STREQ(v.Text(line), "diff '' -u 'my file' 'it'\\''s'");

    const char* more[] = { "x", "y" };
    // Unlike SetArgs of RunArgs, which drops the old line, this one adds to what is held: 5 and 2
    // give 7.
    v.SetArgs(2, more);
    EXPECT_EQ(v.Count(), 7);
}

TEST(RunArgvTest, ArgcStopsAtTheRoomGiven)
{
    RunArgv v;
    v.AddCmd("a b c d");
    char* argv[8];
    // The room of 3 includes the closing null pointer, so two words fit and argv[2] is null. Argc
    // of RunArgs differs: given 2 it fills both slots with words.
    ASSERT_EQ(v.Argc(argv, 3), 2);
    EXPECT_STREQ(argv[0], "a");
    EXPECT_STREQ(argv[1], "b");
    EXPECT_EQ(argv[2], nullptr);
    ASSERT_EQ(v.Argc(argv, 8), 4);
    EXPECT_EQ(argv[4], nullptr);
}

// Running through the shell.

TEST(RunCommandTest, ShellStatusDecidesFailure)
{
    // With tolerate at 1 ordinary non-zero codes pass, but 126 and 127, by which a shell says that
    // a command could not be run or found, still fail. A shell reports death by signal n as 128 +
    // n, so 129 and 192 (signals 1 and 64) mark the ends of a failing range, and 128 and 193 lie
    // just outside it. The kill case ends the shell itself by a signal.
    struct Case {
        const char* cmd;
        int tolerate;
        bool fails;
    } cases[] = {
        { "exit 0", 0, false },
        { "exit 1", 0, true },
        { "exit 1", 1, false },
        { "exit 125", 1, false },
        { "exit 126", 1, true },
        { "exit 127", 1, true },
        { "exit 128", 1, false },
        { "exit 129", 1, true },
        { "exit 192", 1, true },
        { "exit 193", 1, false },
        { "kill -9 $$", 1, true },
    };
    for (const Case& c : cases) {
        RunArgs a(c.cmd);
        Error e;
        RunCommand rc;
        int st = rc.Run(a, &e, c.tolerate);
        EXPECT_EQ(e.Test(), c.fails) << c.cmd << " status " << st;
        if (c.fails) {
            // rfind with position 0 can match only at the very start, so this asks whether the
            // message begins with the prefix. The reason after it differs from case to case and is
            // left open.
            EXPECT_EQ(Fmt(e).rfind(std::string("Execution Failed: ") + c.cmd + ": ", 0), 0u)
                << Fmt(e);
        }
    }
}

TEST(RunCommandTest, MissingProgramThroughTheShell)
{
    RunArgs a("/nonexistent/z9prog");
    Error e;
    RunCommand rc;
    int st = rc.Run(a, &e);
    // Run hands back a wait status, not a plain exit code as WaitChild does, hence WEXITSTATUS.
    // The shell's 127 for a command not found is expected to appear in the message as the text of
    // ENOENT.
    EXPECT_EQ(WEXITSTATUS(st), 127);
    EXPECT_EQ(Fmt(e), "Execution Failed: /nonexistent/z9prog: " + std::string(strerror(ENOENT)));
    EXPECT_TRUE(e.CheckId(MsgOs::Sys));
}

TEST(RunCommandTest, ShellSeesQuotedArgumentsAsData)
{
    TempDir dir;
    // A command that slipped through the quoting would create its PWNED file in the working
    // directory, so the test moves to where the checks at the end look for it.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    for (const char* h : hostile) {
        // RunArgs: printf %s <arg> > out
        std::string out = (dir / "out");
        // Syntax and data are mixed on purpose: printf %s and > go in as command text, while the
        // hostile text and the path go in as arguments. For "a b" the line begins printf %s 'a b'
        // >. The %s format writes its argument without changing backslashes or adding a newline,
        // so the file can be compared byte for byte.
        RunArgs a("printf %s");
        a.AddArg(h);
        a.AddCmd(">");
        a.AddArg(out.c_str());
        Error e;
        RunCommand rc;
        rc.Run(a, &e);
        EXPECT_FALSE(e.Test()) << Fmt(e);
        EXPECT_EQ(Slurp(out), h) << a.Text().Text();

        // RunArgv through the shell: every argument quoted, the script too.
        std::string out2 = (dir / "out2");
        RunArgv v;
        v.AddArg("sh");
        v.AddArg("-c");
        // The word after the script becomes $0, so the second sh only fills that place and the
        // hostile text arrives as $1 and the path as $2.
        v.AddArg("printf %s \"$1\" > \"$2\"");
        v.AddArg("sh");
        v.AddArg(h);
        v.AddArg(out2.c_str());
        RunCommand rc2;
        rc2.Run(v, &e);
        EXPECT_FALSE(e.Test()) << Fmt(e);
        EXPECT_EQ(Slurp(out2), h);
    }
    EXPECT_FALSE(Exists((dir / "PWNED1")));
    EXPECT_FALSE(Exists((dir / "PWNED2")));
    EXPECT_FALSE(Exists((dir / "PWNED3")));
    // Leaves the temporary directory, so that later tests do not start in a directory that
    // belonged to this one.
    ASSERT_EQ(chdir("/"), 0);
}

TEST(RunCommandTest, RunInWindowStartsInTheBackground)
{
    TempDir dir;
    std::string flag = (dir / "done");
    RunArgs a("touch");
    a.AddArg(flag.c_str());
    Error e;
    RunCommand rc;
    rc.RunInWindow(a, &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    // RunInWindow adds the & to the caller's own RunArgs. The shell does not wait for a background
    // command, so the file may not exist yet, and the test looks at the line instead.
    EXPECT_EQ(std::string(a.Text().Text()), "touch " + flag + " &");
}

// Starting children directly.

TEST(RunChildTest, ArgumentsArriveUnchanged)
{
    TempDir dir;
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    for (const char* h : hostile) {
        RunArgs a("printf %s");
        a.AddArg(h);
        RunCommandIo rc;
        Error e;
        // Passing the object's own fds as the array to fill is what lets Read and Write on rc use
        // the pipe afterwards.
        ASSERT_EQ(rc.RunChild(a, RCO_AS_SHELL, rc.fds, &e), 0) << Fmt(e);
        EXPECT_EQ(ReadAll(rc, e), h);
        // The output is drained before the wait, because a child whose output fills the pipe
        // blocks in its write and would never end.
        EXPECT_EQ(rc.WaitChild(), 0);

        RunArgv v("printf %s");
        v.AddArg(h);
        RunCommandIo rc2;
        ASSERT_EQ(rc2.RunChild(v, 0, rc2.fds, &e), 0) << Fmt(e);
        EXPECT_EQ(ReadAll(rc2, e), h);
        EXPECT_EQ(rc2.WaitChild(), 0);
    }
    EXPECT_FALSE(Exists((dir / "PWNED1")));
    EXPECT_FALSE(Exists((dir / "PWNED2")));
    EXPECT_FALSE(Exists((dir / "PWNED3")));
    ASSERT_EQ(chdir("/"), 0);
}

TEST(RunChildTest, EchoAndCat)
{
    Error e;
    RunCommandIo echo;
    RunArgv v("/bin/echo hello");
    ASSERT_EQ(echo.RunChild(v, 0, echo.fds, &e), 0);
    EXPECT_EQ(ReadAll(echo, e), "hello\n");
    // Reading to the end leaves both descriptors at -1, so that no later close can hit a number
    // that has been given out again.
    EXPECT_EQ(echo.fds[0], -1);
    EXPECT_EQ(echo.fds[1], -1);
    EXPECT_EQ(echo.WaitChild(), 0);
    EXPECT_EQ(echo.pid, 0);

    RunCommandIo cat;
    RunArgs a("/bin/cat");
    ASSERT_EQ(cat.RunChild(a, 0, cat.fds, &e), 0);
    // Four bytes fit in the pipe at once, so writing before anything is read cannot block. ReadAll
    // then closes the input, which is what makes cat finish.
    cat.Write(StrRef("abc\n"), &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(ReadAll(cat, e), "abc\n");
    char b[8];
    // Reading again after the end gives 0 once more and sets no error.
    EXPECT_EQ(cat.Read(b, sizeof b, &e, 1), 0);
    EXPECT_EQ(cat.WaitChild(), 0);
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

TEST(RunChildTest, StandardErrorJoinsOutputUnlessRpc)
{
    Error e;
    RunArgv v;
    v.AddArg("/bin/sh");
    v.AddArg("-c");
    v.AddArg("echo out; echo err >&2");
    RunCommandIo joined;
    ASSERT_EQ(joined.RunChild(v, 0, joined.fds, &e), 0);
    std::string all = ReadAll(joined, e);
    EXPECT_NE(all.find("out\n"), std::string::npos);
    EXPECT_NE(all.find("err\n"), std::string::npos);

    // The child's stderr goes to ours; catch it in a file.
    TempDir dir;
    std::string errFile = (dir / "err");
    int saved = dup(2);
    int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
    RunCommandIo rpc;
    // The result is only kept here and tested after stderr is back: a failing ASSERT leaves the
    // function at once and would leave descriptor 2 pointing at the file for the tests that
    // follow.
    int r = rpc.RunChild(v, RCO_Z9_RPC, rpc.fds, &e);
    std::string out = ReadAll(rpc, e);
    rpc.WaitChild();
    dup2(saved, 2);
    close(saved);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(out, "out\n");
    EXPECT_EQ(Slurp(errFile), "err\n");
}

TEST(RunChildTest, UseStdoutPipesOnlyTheInput)
{
    TempDir dir;
    std::string file = (dir / "in");
    RunArgv v;
    v.AddArg("/bin/sh");
    v.AddArg("-c");
    // The first word after the script of sh -c is $0, so the path can be used without a filler
    // word.
    v.AddArg("cat > \"$0\"");
    v.AddArg(file.c_str());
    RunCommandIo rc;
    Error e;
    ASSERT_EQ(rc.RunChild(v, RCO_USE_STDOUT, rc.fds, &e), 0);
    EXPECT_EQ(rc.fds[0], -1);
    ASSERT_GE(rc.fds[1], 0);
    rc.Write(StrRef("to the child"), &e);
    // cat copies until its input ends, so the input is closed before waiting for it.
    rc.CloseInput();
    EXPECT_EQ(rc.WaitChild(), 0);
    EXPECT_EQ(Slurp(file), "to the child");
}

TEST(RunChildTest, ToFileGivesOutputAndErrorToTheCallersDescriptors)
{
    TempDir dir;
    std::string out = (dir / "out"), err = (dir / "err");
    int fds[2];
    fds[0] = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    fds[1] = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A copy of the numbers shows whether RunChild changed the array, and the closing further down
    // goes by it. With RCO_TO_FILE the caller still owns both descriptors after the start.
    int mine[2] = { fds[0], fds[1] };
    RunArgv v;
    v.AddArg("/bin/sh");
    v.AddArg("-c");
    // Its input is /dev/null: cat ends at once.
    v.AddArg("cat; echo o; echo e >&2");
    RunCommand rc;
    Error e;
    ASSERT_EQ(rc.RunChild(v, RCO_TO_FILE, fds, &e), 0) << Fmt(e);
    EXPECT_EQ(fds[0], mine[0]);
    EXPECT_EQ(fds[1], mine[1]);
    EXPECT_EQ(rc.WaitChild(), 0);
    close(mine[0]);
    close(mine[1]);
    EXPECT_EQ(Slurp(out), "o\n");
    EXPECT_EQ(Slurp(err), "e\n");
}

TEST(RunChildTest, SoloSocketCarriesBothWaysAndEndsTheInput)
{
    // If the end of input did not reach cat, the last read would block for ever. The forked child
    // turns that into a result of -1.
    int r = InChild([] {
        RunCommandIo rc;
        Error e;
        RunArgv v("/bin/cat");
        if (rc.RunChild(v, RCO_SOLO_FD, rc.fds, &e) != 0)
            return 1;
        // Both directions share one socket but must have separate descriptor numbers, so that
        // closing one leaves the other usable.
        if (rc.fds[0] < 0 || rc.fds[1] < 0 || rc.fds[0] == rc.fds[1])
            return 2;
        rc.Write(StrRef("ping"), &e);
        char b[16];
        // closeIn is 0 here because the input must stay open after this read: the next one tests
        // the closing itself.
        int n = rc.Read(b, sizeof b, &e, 0);
        if (n != 4 || memcmp(b, "ping", 4) != 0)
            return 3;
        // Closing our input must reach cat although the socket stays open
        // for reading.
        if (rc.Read(b, sizeof b, &e, 1) != 0)
            return 4;
        return rc.WaitChild() == 0 && !e.Test() ? 0 : 5;
    });
    EXPECT_EQ(r, 0);
}

TEST(RunChildTest, MissingProgramFailsAtStart)
{
    RunArgv v("/nonexistent/z9prog arg");
    RunCommandIo rc;
    Error e;
    // A start through the shell succeeds and yields 127 later, but a direct start reports the
    // missing program from RunChild itself, with the errno text in the message.
    EXPECT_EQ(rc.RunChild(v, 0, rc.fds, &e), -1);
    EXPECT_EQ(
        Fmt(e), "Execution Failed: /nonexistent/z9prog arg: " + std::string(strerror(ENOENT)));
    EXPECT_EQ(rc.fds[0], -1);
    EXPECT_EQ(rc.fds[1], -1);
    // Already reaped; its end is still told.
    EXPECT_EQ(rc.pid, 0);
    EXPECT_EQ(rc.WaitChild(), 255);
}

TEST(RunChildTest, MissingAndTooManyCommands)
{
    struct Case {
        const char* text;
    } empties[] = { { "" }, { "   " } };
    for (const Case& c : empties) {
        RunArgs a(c.text);
        RunCommandIo rc;
        Error e;
        EXPECT_EQ(rc.RunChild(a, 0, rc.fds, &e), -1);
        EXPECT_TRUE(e.CheckId(MsgSupp::MissingCmd)) << c.text;
        EXPECT_EQ(Fmt(e), "Missing command!");
    }
    RunArgv none;
    RunCommandIo rc;
    Error e;
    EXPECT_EQ(rc.RunChild(none, 0, rc.fds, &e), -1);
    EXPECT_TRUE(e.CheckId(MsgSupp::MissingCmd));

    // The count includes the program name, which is why the loop starts at 1. With 1023 words and
    // the null pointer that ends an argv, 1024 slots are used; one word more is refused.
    for (int count : { 1023, 1024 }) {
        RunArgs a("true");
        RunArgv v("true");
        for (int i = 1; i < count; ++i) {
            a.AddArg("x");
            v.AddArg("x");
        }
        RunCommandIo ra, rv;
        Error ea, ev;
        int wa = ra.RunChild(a, 0, ra.fds, &ea);
        int wv = rv.RunChild(v, 0, rv.fds, &ev);
        if (count == 1023) {
            EXPECT_EQ(wa, 0) << Fmt(ea);
            EXPECT_EQ(wv, 0) << Fmt(ev);
            // true prints nothing, so there is no output to drain before the wait.
            EXPECT_EQ(ra.WaitChild(), 0);
            EXPECT_EQ(rv.WaitChild(), 0);
        } else {
            EXPECT_TRUE(ea.CheckId(MsgSupp::TooMany));
            EXPECT_TRUE(ev.CheckId(MsgSupp::TooMany));
            EXPECT_EQ(Fmt(ev), "Too many options on command!");
            // The refusal comes without a child left to wait for.
            EXPECT_EQ(rv.pid, 0);
        }
    }
}

TEST(RunChildTest, ChildrenInheritNoneOfOurDescriptors)
{
    RunCommandIo first;
    Error e;
    RunArgv cat("/bin/cat");
    // This cat stays alive while ls starts, so our ends of its pipes are open at that moment. If
    // another child inherited the writing end, closing ours would not give cat its end of input.
    ASSERT_EQ(first.RunChild(cat, 0, first.fds, &e), 0);

    RunCommandIo ls;
    // ls is started directly, so /proc/self is ls itself and the listing shows the descriptors it
    // holds.
    RunArgv v("ls /proc/self/fd");
    ASSERT_EQ(ls.RunChild(v, 0, ls.fds, &e), 0);
    std::string out = ReadAll(ls, e);
    ls.WaitChild();
    std::vector<int> open;
    // Takes one number per line: for "0\n1\n" i goes 0, 2, 4 and stops. A last line without a
    // newline runs to the end of the text.
    for (size_t i = 0; i < out.size();) {
        size_t nl = out.find('\n', i);
        open.push_back(atoi(out.substr(i, nl - i).c_str()));
        i = nl == std::string::npos ? out.size() : nl + 1;
    }
    for (int fd : open) {
        EXPECT_NE(fd, first.fds[0]);
        EXPECT_NE(fd, first.fds[1]);
        EXPECT_NE(fd, ls.fds[0]);
    }
    // An empty listing would pass the loop above without checking anything; descriptors 0, 1 and 2
    // at least have to be listed.
    EXPECT_GE(open.size(), 3u) << out;
}

// Waiting, polling and stopping.

TEST(ChildLifeTest, WaitReportsExitCodesAndSignals)
{
    // Unlike a raw wait status, WaitChild's result is decoded: SIGKILL (9) gives 137 and SIGTERM
    // (15) gives 143.
    struct Case {
        const char* script;
        int code;
    } cases[] = {
        { "exit 0", 0 },
        { "exit 3", 3 },
        { "kill -9 $$", 128 + SIGKILL },
        { "kill -TERM $$", 128 + SIGTERM },
    };
    for (const Case& c : cases) {
        RunArgv v;
        v.AddArg("/bin/sh");
        v.AddArg("-c");
        v.AddArg(c.script);
        RunCommandIo rc;
        Error e;
        ASSERT_EQ(rc.RunChild(v, 0, rc.fds, &e), 0);
        // WaitChild sets pid to 0, so the number is kept for the check on reaping.
        int pid = rc.pid;
        ReadAll(rc, e);
        EXPECT_EQ(rc.WaitChild(), c.code) << c.script;
        EXPECT_TRUE(Reaped(pid));
        // The outcome is handed out once. A second wait finds no child and gives 0, even after a
        // failure.
        EXPECT_EQ(rc.WaitChild(), 0);
    }
}

TEST(ChildLifeTest, PollReapsAndKeepsTheOutcome)
{
    // Without a child, polling answers that it has ended and waiting gives 0, so neither blocks.
    RunCommand none;
    EXPECT_TRUE(none.PollChild(0));
    EXPECT_EQ(none.WaitChild(), 0);

    RunArgv v;
    v.AddArg("/bin/sh");
    v.AddArg("-c");
    // The shell closes its output before it exits, so the reader can see the end while the process
    // is still there. That gap is why the test polls in a loop and does not expect the first poll
    // to succeed.
    v.AddArg("exec 1>&- 2>&-; exit 4");
    RunCommandIo rc;
    Error e;
    ASSERT_EQ(rc.RunChild(v, 0, rc.fds, &e), 0);
    int pid = rc.pid;
    // Its output closes as it ends.
    EXPECT_EQ(ReadAll(rc, e), "");
    bool ended = false;
    for (int i = 0; i < 3000 && !ended; ++i)
        ended = rc.PollChild(10);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(Reaped(pid));
    EXPECT_EQ(rc.pid, 0);
    // The poll that reaped the child cleared pid but kept the exit code for this call.
    EXPECT_EQ(rc.WaitChild(), 4);
}

TEST(ChildLifeTest, StopEndsASleeperAndReapsIt)
{
    RunArgv v("sleep 60");
    RunCommandIo rc;
    Error e;
    ASSERT_EQ(rc.RunChild(v, 0, rc.fds, &e), 0);
    int pid = rc.pid;
    EXPECT_FALSE(rc.PollChild(1));
    EXPECT_TRUE(Pid::CheckID(pid));
    rc.StopChild();
    EXPECT_EQ(rc.pid, 0);
    EXPECT_TRUE(Reaped(pid));
    // The sleeper dies of SIGTERM, so the kept outcome is 128 + 15 = 143.
    EXPECT_EQ(rc.WaitChild(), 128 + SIGTERM);
}

TEST(ChildLifeTest, DestructorReapsUnlessAbandoned)
{
    // Declared outside the blocks, because the pid is needed after the object that held it is
    // gone.
    int pid;
    {
        RunCommandIo rc;
        Error e;
        RunArgv v("/bin/cat");
        ASSERT_EQ(rc.RunChild(v, 0, rc.fds, &e), 0);
        pid = rc.pid;
        // cat ends when the destructor closes its input.
    }
    EXPECT_TRUE(Reaped(pid));

    {
        RunCommandIo rc;
        rc.SetAbandon();
        Error e;
        RunArgv v("true");
        ASSERT_EQ(rc.RunChild(v, 0, rc.fds, &e), 0);
        pid = rc.pid;
        // Without this wait the result would hang on timing: true might still be running when rc
        // is destroyed.
        siginfo_t si;
        // Wait for its end without reaping it.
        ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &si, WEXITED | WNOWAIT), 0);
    }
    // Not waited for, but one that has ended is not left as a zombie.
    EXPECT_TRUE(Reaped(pid));
}

TEST(ChildLifeTest, RunShellWithoutAnOpener)
{
    // With an opener present the start could succeed and really open the address, so the failure
    // can only be tested where none is found in these two places.
    if (access("/usr/bin/xdg-open", X_OK) == 0 || access("/bin/xdg-open", X_OK) == 0)
        GTEST_SKIP() << "an opener is installed";
    RunCommand rc;
    int canLaunch = 0;
    Error e;
    StrRef url("https://example.invalid/?a=b;c");
    EXPECT_EQ(rc.RunShell(&url, canLaunch, &e), -1);
    // canLaunch turns 1 although the start failed, so success has to be read from the return value
    // and the error.
    EXPECT_EQ(canLaunch, 1);
    EXPECT_EQ(Fmt(e).rfind("Execution Failed: xdg-open 'https://example.invalid/?a=b;c': ", 0), 0u)
        << Fmt(e);
}

// Feeding and collecting.

TEST(RunCommandIoTest, RunFeedsAndCollects)
{
    // The expected text lacks its last line end, whether "\n" or "\r\n". Silence becomes "no error
    // message" only when the code is not 0; cat with empty input stays empty.
    struct Case {
        const char* script;
        const char* in;
        int code;
        const char* out;
    } cases[] = {
        { "cat", "hello\n", 0, "hello" },
        { "cat", "", 0, "" },
        { "tr a-z A-Z", "abc", 0, "ABC" },
        { "exit 3", "", 3, "no error message" },
        { "echo oops; exit 2", "", 2, "oops" },
        { "echo a; echo b >&2", "", 0, "a\nb" },
        { "printf 'x\\r\\n'", "", 0, "x" },
        { "kill -9 $$", "", 128 + SIGKILL, "no error message" },
    };
    for (const Case& c : cases) {
        RunArgv v;
        v.AddArg("/bin/sh");
        v.AddArg("-c");
        v.AddArg(c.script);
        RunCommandIo rc;
        Error e;
        // The old content must be replaced, also in the cases with no output at all.
        StrBuf out("stale");
        EXPECT_EQ(rc.Run(v, StrRef(c.in), out, &e), c.code) << c.script;
        EXPECT_STREQ(out.Text(), c.out) << c.script;
        // A non-zero exit code is a result and not an Error: exit 3 returns 3 and leaves e unset.
        EXPECT_FALSE(e.Test()) << Fmt(e);
    }
}

TEST(RunCommandIoTest, RunOfALineSplitsIt)
{
    RunArgs a("tr a-z A-Z");
    RunCommandIo rc;
    Error e;
    StrBuf out;
    EXPECT_EQ(rc.Run(a, StrRef("quiet"), out, &e), 0);
    EXPECT_STREQ(out.Text(), "QUIET");
}

TEST(RunCommandIoTest, BigInputAndOutputDoNotDeadlock)
{
    int r = InChild([] {
        std::string big;
        // The lines add up to 948890 bytes, far above the usual 64 KB of a Linux pipe. cat stops
        // reading once its own output is blocked, so input and output have to be served in turn;
        // writing all the input first would hang.
        for (int i = 0; i < 40000; ++i)
            big += "line " + std::to_string(i) + " of the input\n";
        RunArgv v("/bin/cat");
        RunCommandIo rc;
        Error e;
        StrBuf out;
        if (rc.Run(v, StrRef(big.c_str(), static_cast<unsigned>(big.size())), out, &e) != 0)
            return 1;
        // Run cuts the last newline from the output, so it is removed from the expected text too.
        big.pop_back();
        return std::string(out.Text(), out.Length()) == big ? 0 : 2;
    });
    EXPECT_EQ(r, 0);
}

TEST(RunCommandIoTest, InputRefusedByTheChildIsReportedInTheOutput)
{
    int r = InChild([] {
        // 1 MiB cannot fit in the pipe, and true ends without reading, so the write is bound to
        // meet a closed pipe and EPIPE.
        std::string big(1 << 20, 'x');
        RunArgv v("true");
        RunCommandIo rc;
        Error e;
        StrBuf out;
        int code = rc.Run(v, StrRef(big.c_str(), static_cast<unsigned>(big.size())), out, &e);
        // The failed write shows neither in the exit code nor in e; it is found only in the output
        // text.
        if (code != 0 || e.Test())
            return 1;
        std::string want = "write: command: " + std::string(strerror(EPIPE));
        return want == out.Text() ? 0 : 2;
    });
    // Not killed by SIGPIPE.
    EXPECT_EQ(r, 0);
}

TEST(RunCommandIoTest, OptionalInputLeftUnreadIsNoFailure)
{
    int r = InChild([] {
        std::string big(1 << 20, 'x');
        RunArgv v("echo");
        v.AddArg("answer");
        RunCommandIo rc;
        // Without this flag the unread input would add a write message to the output; with it only
        // the answer is left.
        rc.inputOptional = true;
        Error e;
        StrBuf out;
        int code = rc.Run(v, StrRef(big.c_str(), static_cast<unsigned>(big.size())), out, &e);
        if (code != 0 || e.Test())
            return 1;
        return std::string(out.Text()) == "answer" ? 0 : 2;
    });
    EXPECT_EQ(r, 0);
}

TEST(RunCommandIoTest, EarlierErrorStopsIt)
{
    RunCommandIo rc;
    Error e;
    e.Set(MsgSupp::MissingCmd);
    StrBuf out("kept");
    // e is set before the call, so the result is -1 and the old text in out stays.
    EXPECT_EQ(rc.ProcessRunResults(StrRef("x"), out, &e), -1);
    EXPECT_STREQ(out.Text(), "kept");
}

TEST(RunCommandIoTest, ReadLineEndsAfterTheLastLine)
{
    int r = InChild([] {
        RunArgv v;
        v.AddArg("printf");
        v.AddArg("one\n\ntwo\nthree");
        RunCommandIo rc;
        Error e;
        if (rc.RunChild(v, 0, rc.fds, &e) != 0)
            return 1;
        StrBuf line, pending;
        // Each line keeps its newline, and the last one gets one although the child wrote none:
        // three counts 6. An empty line therefore counts 1 and cannot be mistaken for the end,
        // which is 0.
        const char* want[] = { "one\n", "\n", "two\n", "three\n" };
        for (const char* w : want) {
            int n = rc.ReadLine(line, pending, &e);
            if (n != static_cast<int>(strlen(w)) || strcmp(line.Text(), w) != 0)
                return 2;
        }
        // The end must be stable: asking again gives 0 and an empty line each time.
        for (int i = 0; i < 3; ++i)
            if (rc.ReadLine(line, pending, &e) != 0 || line.Length() != 0)
                return 3;
        return rc.WaitChild() == 0 && !e.Test() ? 0 : 4;
    });
    EXPECT_EQ(r, 0);
}

TEST(RunCommandIoTest, ReadLineKeepsWhatFollowsTheLine)
{
    RunCommandIo rc; // no child: every read sees the end
    Error e;
    // pending carries text read beyond the current line from one call to the next, so the same
    // buffer must be passed each time. Here it gives "a\n", "b\n" and then "c" with a newline
    // added, 2 characters each, before the 0.
    StrBuf line, pending("a\nb\nc");
    EXPECT_EQ(rc.ReadLine(line, pending, &e), 2);
    EXPECT_STREQ(pending.Text(), "b\nc");
    EXPECT_EQ(rc.ReadLine(line, pending, &e), 2);
    EXPECT_EQ(rc.ReadLine(line, pending, &e), 2);
    EXPECT_STREQ(line.Text(), "c\n");
    EXPECT_EQ(rc.ReadLine(line, pending, &e), 0);
}

TEST(RunCommandIoTest, ReadErrorGivesTheTextOfAFailure)
{
    RunArgv v;
    v.AddArg("/bin/sh");
    v.AddArg("-c");
    v.AddArg("echo bad thing >&2; exit 2");
    RunCommandIo bad;
    Error e;
    ASSERT_EQ(bad.RunChild(v, 0, bad.fds, &e), 0);
    StrPtr* text = bad.ReadError(&e);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->Text(), "bad thing");

    RunArgv ok("/bin/echo fine");
    RunCommandIo good;
    ASSERT_EQ(good.RunChild(ok, 0, good.fds, &e), 0);
    // Null means the command did not fail. ReadError had to read the output to find that out, so
    // those bytes must still be delivered.
    EXPECT_EQ(good.ReadError(&e), nullptr);
    // What was read ahead comes out of Read.
    char b[4];
    // The room of 4 is smaller than the 5 bytes of "fine\n", so the text read ahead has to come
    // out over more than one call.
    StrRef room(b, sizeof b);
    std::string got;
    int n;
    while ((n = good.Read(room, &e)) > 0)
        got.append(b, static_cast<size_t>(n));
    EXPECT_EQ(got, "fine\n");
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

TEST(RunCommandIoTest, WriteWithoutAChildFails)
{
    RunCommandIo rc;
    Error e;
    rc.Write(StrRef("x"), &e);
    EXPECT_EQ(Fmt(e), "write: command: " + std::string(strerror(EBADF)));
    char b[4];
    // Reading without a child gives a plain end, where writing gives EBADF.
    EXPECT_EQ(rc.Read(b, sizeof b, &e, 1), 0);
}

// Descriptors.

TEST(LockFileTest, OperationsOnTwoOpenings)
{
    TempDir dir;
    std::string f = (dir / "lock");
    // The file is opened twice because the lock belongs to an opening and not to the process.
    // Locks held per process would never conflict here, and the steps that expect -1 would fail.
    int a = open(f.c_str(), O_RDWR | O_CREAT, 0600);
    int b = open(f.c_str(), O_RDWR);
    // The steps build on each other and cannot be reordered. After b takes a shared lock, a is
    // refused an exclusive one but may share. The blocking LOCKF_EX and LOCKF_SH come only when
    // nobody holds the lock, or the test would wait for itself. The last two operations are not
    // valid and give -1.
    struct Step {
        int fd;
        int op;
        int want;
    } steps[] = {
        { a, LOCKF_EX_NB, 0 },
        { b, LOCKF_SH_NB, -1 },
        { a, LOCKF_UN, 0 },
        { b, LOCKF_SH_NB, 0 },
        { a, LOCKF_EX_NB, -1 },
        { a, LOCKF_SH_NB, 0 },
        { b, LOCKF_UN, 0 },
        { a, LOCKF_UN, 0 },
        { a, LOCKF_EX, 0 },
        { a, LOCKF_UN, 0 },
        { b, LOCKF_SH, 0 },
        { b, LOCKF_UN, 0 },
        { a, 5, -1 },
        { a, -1, -1 },
    };
    int i = 0;
    for (const Step& s : steps)
        EXPECT_EQ(lockFile(s.fd, s.op), s.want) << "step " << i++;
    close(a);
    close(b);
}

namespace {
int asked = 0;
// True means go on waiting and false means give up, so the second question ends the wait. The
// count lives outside the function and has to be set to 0 before each use.
bool AskTwice(void*) { return ++asked < 2; }
} // namespace

TEST(LockFileTest, TimedWaitAsksTheCallback)
{
    TempDir dir;
    std::string f = (dir / "lock");
    int a = open(f.c_str(), O_RDWR | O_CREAT, 0600);
    int b = open(f.c_str(), O_RDWR);
    ASSERT_EQ(lockFile(a, LOCKF_EX), 0);

    // The timeout is shared by the whole process, so the old value is kept and set again at the
    // end.
    int saved = Z9Tunable::Get(Z9TUNE_FILESYS_LOCKTIMEOUT);
    Z9Tunable::SetActive(Z9TUNE_FILESYS_LOCKTIMEOUT, 20);
    asked = 0;
    // a holds the lock throughout, so b can only time out: the first question returns true, the
    // second false, and the call fails with EINTR.
    EXPECT_EQ(lockFile(b, LOCKF_EX, AskTwice, nullptr), -1);
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(asked, 2);

    // Everything put back: no timer armed, SIGALRM's action as before.
    struct itimerval it;
    getitimer(ITIMER_REAL, &it);
    EXPECT_EQ(it.it_value.tv_sec, 0);
    EXPECT_EQ(it.it_value.tv_usec, 0);
    struct sigaction sa;
    sigaction(SIGALRM, nullptr, &sa);
    EXPECT_EQ(sa.sa_handler, SIG_DFL);

    // Free lock: taken at once, the callback not asked.
    ASSERT_EQ(lockFile(a, LOCKF_UN), 0);
    asked = 0;
    EXPECT_EQ(lockFile(b, LOCKF_EX, AskTwice, nullptr), 0);
    EXPECT_EQ(asked, 0);
    Z9Tunable::SetActive(Z9TUNE_FILESYS_LOCKTIMEOUT, saved);
    close(a);
    close(b);
}

TEST(DescriptorTest, CheckFdMovesOffTheStandardNumbers)
{
    // Numbers above 2 come back unchanged even if not open, and -1 passes through, so the result
    // of a failed open can be handed in directly.
    EXPECT_EQ(checkFd(7), 7);
    EXPECT_EQ(checkFd(-1), -1);
    // checkFd puts /dev/null in place of descriptor 1, which would silence the test runner if it
    // were done in this process.
    int r = InChild([] {
        struct stat null, one;
        stat("/dev/null", &null);
        int save = dup(1);
        int n = checkFd(1);
        if (n <= 2)
            return 1;
        if (fstat(1, &one) != 0 || one.st_rdev != null.st_rdev || !S_ISCHR(one.st_mode))
            return 2;
        struct stat copy, orig;
        fstat(n, &copy);
        fstat(save, &orig);
        // The same inode and device as the copy made beforehand show that n leads to what
        // descriptor 1 was before.
        return copy.st_ino == orig.st_ino && copy.st_dev == orig.st_dev ? 0 : 3;
    });
    EXPECT_EQ(r, 0);
}

TEST(DescriptorTest, CheckStdioReopensClosedStreams)
{
    int r = InChild([] {
        close(0);
        close(2);
        checkStdio(2);
        if (fcntl(2, F_GETFD) < 0)
            return 1;
        close(0);
        // The closed stream is descriptor 0, not the number passed, and it must be open again all
        // the same.
        checkStdio(9);
        return fcntl(0, F_GETFD) >= 0 ? 0 : 2;
    });
    EXPECT_EQ(r, 0);
}

// Process and thread ids.

TEST(PidTest, IdsOfProcessThreadAndForkedChild)
{
    EXPECT_EQ(Pid::GetID(), getpid());
    EXPECT_EQ(Pid::GetProcID64(), getpid());
    EXPECT_EQ(Pid::GetThreadID64(), static_cast<long long>(syscall(SYS_gettid)));
    long long other = 0;
    std::thread t([&] { other = Pid::GetThreadID64(); });
    // The join makes the other thread's write to other visible here; before it the variable must
    // not be read.
    t.join();
    EXPECT_NE(other, Pid::GetThreadID64());
    EXPECT_NE(other, 0);

    int parent = Pid::GetID();
    // Both ids were already asked for in the parent, so a value remembered across the fork would
    // be caught here.
    int r = InChild([parent] {
        if (Pid::GetID() == parent || Pid::GetID() != getpid())
            return 1;
        return Pid::GetThreadID64() == static_cast<long long>(syscall(SYS_gettid)) ? 0 : 2;
    });
    EXPECT_EQ(r, 0);
}

TEST(PidTest, CheckId)
{
    EXPECT_TRUE(Pid::CheckID(getpid()));
    EXPECT_FALSE(Pid::CheckID(0));
    EXPECT_FALSE(Pid::CheckID(-1));
    RunCommand rc;
    RunArgv v("true");
    Error e;
    // Here the descriptors go to a local array and not to rc.fds, so the test closes them itself.
    int fds[2];
    ASSERT_EQ(rc.RunChild(v, 0, fds, &e), 0);
    int pid = rc.pid;
    // An ended process keeps its id until it is reaped, so CheckID can be expected to say no only
    // after this wait.
    rc.WaitChild();
    close(fds[0]);
    close(fds[1]);
    EXPECT_FALSE(Pid::CheckID(pid));
}

// Named pipes.

TEST(PipeIoTest, LinesThroughAFifo)
{
    TempDir dir;
    std::string path = (dir / "fifo");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    PipeIo p { StrRef(path.c_str()) };
    Error e;
    StrBuf line, pending;
    // Closed: nothing happens.
    p.Write(StrRef("ignored\n"), &e);
    EXPECT_EQ(p.ReadLine(line, pending, &e), 0);
    EXPECT_FALSE(e.Test());

    p.Open(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_TRUE(p.open);
    // One object writes and then reads the same fifo: the text waits in the kernel's buffer, so no
    // second process is needed. The lines come back without their newline, so first counts 5, and
    // an empty line gives 0 just as a closed pipe does.
    p.Write(StrRef("first\n\nsecond\nthi"), &e);
    EXPECT_EQ(p.ReadLine(line, pending, &e), 5);
    EXPECT_STREQ(line.Text(), "first");
    EXPECT_EQ(p.ReadLine(line, pending, &e), 0); // the empty line
    EXPECT_EQ(p.ReadLine(line, pending, &e), 6);
    EXPECT_STREQ(line.Text(), "second");
    EXPECT_STREQ(pending.Text(), "thi");
    // The rest of the line joins the "thi" kept in pending, which gives "third" and leaves pending
    // empty.
    p.Write(StrRef("rd\n"), &e);
    EXPECT_EQ(p.ReadLine(line, pending, &e), 5);
    EXPECT_STREQ(line.Text(), "third");
    EXPECT_EQ(pending.Length(), 0u);

    p.Write(StrRef("raw bytes"), &e);
    StrBuf raw;
    // Read takes the bytes as they are, with no newline needed to end them.
    p.Read(raw, &e);
    EXPECT_STREQ(raw.Text(), "raw bytes");
    EXPECT_GE(raw.BufSize(), static_cast<unsigned>(Z9Tunable::Get(Z9TUNE_FILESYS_BUFSIZE)));
    // Nothing is left unread, which also shows that the Read above took it all.
    EXPECT_EQ(p.Peek(&e), 0);
    p.Close(&e);
    EXPECT_FALSE(p.open);
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

TEST(PipeIoTest, OpenFailureLeavesItClosed)
{
    PipeIo p { StrRef("/nonexistent/dir/fifo") };
    Error e;
    p.Open(&e);
    EXPECT_TRUE(e.Test());
    EXPECT_FALSE(p.open);
    StrBuf raw("kept");
    // A fresh Error is used, so that an effect of the failed Open cannot be mistaken for that of
    // reading a closed pipe.
    Error e2;
    p.Read(raw, &e2);
    EXPECT_STREQ(raw.Text(), "kept");
}
