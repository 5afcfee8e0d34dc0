/*
 * Checks ErrorLog by pointing descriptors 1 and 2 at files in a temporary directory and comparing
 * the exact bytes written. SetLog() chooses the output (a standard stream, a log file or the
 * system log), and the flags given to Report() decide on the heading, a copy to standard error and
 * the hook call. Messages are built from four ErrorId constants that differ in severity. The last
 * two tests need more than a capture: one uses a thread to watch a write wait for a file lock, the
 * other a forked child to let Abort() end a process.
 */
#include "sys/errorlog.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/error.h"
#include "tests/sys/tempdir.h"

namespace {

// The last argument of ErrorOf matches the number of %name% parameters in the text: 1 for the
// first two, 0 for the others.
const ErrorId watch = { ErrorOf(ES_OS, 901, E_WARN, EV_NONE, 1), "watch %thing%" };
const ErrorId broke = { ErrorOf(ES_OS, 902, E_FAILED, EV_NONE, 1), "%part% broke" };
const ErrorId doom = { ErrorOf(ES_OS, 903, E_FATAL, EV_NONE, 0), "all is lost" };
const ErrorId note = { ErrorOf(ES_OS, 904, E_INFO, EV_NONE, 0), "for your information" };

// A missing file gives "<missing>" and an empty one "", so a test can tell a log that was created
// from one that was not. Binary mode keeps the bytes as written.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using tempdir::TempDir;

// Sends a standard stream to a file for the lifetime of the object.
class Capture {
public:
    Capture(int fd, const std::string& file) : fd(fd), file(file)
    {
        // Text already buffered belongs to the real stream, so it has to be flushed before the
        // descriptor is redirected.
        fflush(fd == 1 ? stdout : stderr);
        saved = dup(fd);
        // Truncates, so the same file name can be used again for a later capture without old text
        // showing up.
        int f = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(f, fd);
        close(f);
    }
    // Restores the stream even when a failed assertion leaves the test early.
    ~Capture() { Stop(); }
    std::string Stop()
    {
        // A second call, such as the one from the destructor, finds saved at -1 and only reads the
        // file again.
        if (saved >= 0) {
            // Flushed before switching back, or buffered text would end up on the real stream
            // instead of in the file.
            fflush(fd == 1 ? stdout : stderr);
            dup2(saved, fd);
            close(saved);
            saved = -1;
        }
        return Slurp(file);
    }

private:
    int fd;
    std::string file;
    int saved = -1;
};

struct Hooked {
    int calls = 0;
    int flags = 0;
    // Kept to compare addresses: the hook should get the caller's Error, not a copy.
    const Error* e = nullptr;
};

void Hook(void* ctx, const Error* e, int flags)
{
    Hooked* h = static_cast<Hooked*>(ctx);
    ++h->calls;
    h->flags = flags;
    h->e = e;
}

} // namespace

TEST(ErrorLogTest, StartsOnStandardErrorWithTheDefaultTag)
{
    ErrorLog log;
    EXPECT_EQ(log.GetLogType(), ErrorLog::TYPE_STDERR);
    EXPECT_EQ(log.GetTag(), nullptr);
    EXPECT_EQ(log.Name(), nullptr);
    EXPECT_EQ(log.Size(), 0);
    log.SetTag("z9py");
    EXPECT_STREQ(log.GetTag(), "z9py");
    log.init();
    // init() brings back the starting state, so the tag set above is gone.
    EXPECT_EQ(log.GetTag(), nullptr);
    // AssertLog and AssertError are shared by the whole process. The Abort test uses AssertLog
    // only in a forked child, so it cannot disturb these checks.
    EXPECT_EQ(AssertLog.GetTag(), nullptr);
    EXPECT_EQ(AssertLog.GetLogType(), ErrorLog::TYPE_STDERR);
    EXPECT_EQ(AssertError.GetSeverity(), E_EMPTY);
}

TEST(ErrorLogTest, ReportFormatsOnStandardError)
{
    TempDir dir;
    Error w;
    w.Set(watch) << "out";
    Error two;
    // Holds a failure and then a warning. They print newest first, while the heading takes the
    // worse severity: "error", though the warning was added last.
    two.Set(broke) << "pump";
    two.Set(watch) << "it";
    Error fatal;
    fatal.Set(doom);
    Error info;
    info.Set(note);
    Error empty;

    // A null tag leaves the default heading "Error". Without flags both heading and indent are
    // dropped. Failed and fatal errors share the word "error", and an empty or null Error prints
    // nothing even with every flag.
    struct Case {
        const Error* e;
        const char* tag;
        int flags;
        const char* want;
    } cases[] = {
        { &w, nullptr, ErrorLog::REPORT_TAGGED, "Error warning:\n\twatch out\n" },
        { &w, "z9py", ErrorLog::REPORT_TAGGED, "z9py warning:\n\twatch out\n" },
        { &w, nullptr, ErrorLog::REPORT_NO_FLAGS, "watch out\n" },
        { &two, nullptr, ErrorLog::REPORT_TAGGED, "Error error:\n\twatch it\n\tpump broke\n" },
        { &fatal, nullptr, ErrorLog::REPORT_TAGGED, "Error error:\n\tall is lost\n" },
        { &info, nullptr, ErrorLog::REPORT_TAGGED, "Error info:\n\tfor your information\n" },
        { &empty, nullptr, ErrorLog::REPORT_ALL, "" },
        { nullptr, nullptr, ErrorLog::REPORT_ALL, "" },
        // Already on standard error: written once.
        { &w, nullptr, ErrorLog::REPORT_ALL, "Error warning:\n\twatch out\n" },
    };
    for (const Case& c : cases) {
        ErrorLog log;
        if (c.tag)
            log.SetTag(c.tag);
        Capture err(2, (dir / "err"));
        Capture out(1, (dir / "out"));
        log.Report(c.e, c.flags);
        EXPECT_EQ(err.Stop(), c.want);
        EXPECT_EQ(out.Stop(), "");
    }
}

TEST(ErrorLogTest, StandardOutputAlsoCopiesToStandardErrorOffTerminals)
{
    TempDir dir;
    Error w;
    w.Set(watch) << "out";
    ErrorLog log;
    log.SetLog("stdout");
    EXPECT_EQ(log.GetLogType(), ErrorLog::TYPE_STDOUT);
    {
        Capture err(2, (dir / "err"));
        Capture out(1, (dir / "out"));
        log.Report(&w, ErrorLog::REPORT_TAGGED);
        EXPECT_EQ(out.Stop(), "Error warning:\n\twatch out\n");
        EXPECT_EQ(err.Stop(), "");
    }
    {
        Capture err(2, (dir / "err"));
        Capture out(1, (dir / "out"));
        // Standard output is a file here, not a terminal, so the copy to standard error is made as
        // well.
        log.Report(&w, ErrorLog::REPORT_TAGGED | ErrorLog::REPORT_STDIO);
        EXPECT_EQ(out.Stop(), "Error warning:\n\twatch out\n");
        EXPECT_EQ(err.Stop(), "Error warning:\n\twatch out\n");
    }
    log.SetLog("stderr");
    EXPECT_EQ(log.GetLogType(), ErrorLog::TYPE_STDERR);
}

TEST(ErrorLogTest, LogFileInAMissingDirectory)
{
    TempDir dir;
    std::string path = (dir / "a/b/z9.log");
    ErrorLog log;
    log.SetTag("z9");
    // Creates the missing a/b directories and the file right away, so the read below gives "" and
    // not "<missing>".
    log.SetLog(path.c_str());
    EXPECT_EQ(log.GetLogType(), ErrorLog::TYPE_FILE);
    ASSERT_NE(log.Name(), nullptr);
    EXPECT_EQ(std::string(log.Name()), path);
    EXPECT_EQ(Slurp(path), "");

    Error w;
    w.Set(watch) << "one";
    Error b;
    b.Set(broke) << "two";
    {
        Capture err(2, (dir / "err"));
        // The default flags give a heading but no copy on standard error, which is why only the
        // second report shows up there.
        log.Report(&w);
        log.Report(&b, ErrorLog::REPORT_TAGGED | ErrorLog::REPORT_STDIO);
        log.LogWrite(StrRef("plain line\n"));
        EXPECT_EQ(err.Stop(), "z9 error:\n\ttwo broke\n");
    }
    std::string want = "z9 warning:\n\twatch one\nz9 error:\n\ttwo broke\nplain line\n";
    EXPECT_EQ(Slurp(path), want);
    EXPECT_EQ(log.Size(), static_cast<long long>(want.size()));

    // A copy writes to the same file.
    ErrorLog copy(&log);
    EXPECT_EQ(copy.GetLogType(), ErrorLog::TYPE_FILE);
    EXPECT_STREQ(copy.Name(), log.Name());
    EXPECT_STREQ(copy.GetTag(), "z9");
    copy.LogWrite(StrRef("from the copy\n"));
    EXPECT_EQ(Slurp(path), want + "from the copy\n");

    // Rotation: the old text moves, the next line starts a new file.
    std::string old = (dir / "a/b/z9.log.1");
    Error e;
    // The log keeps its path, but no file is there until the next write. Size() is 0 meanwhile,
    // and the copy's line moved along with the rest.
    log.Rename(old.c_str(), &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(Slurp(old), want + "from the copy\n");
    EXPECT_EQ(log.Size(), 0);
    log.LogWrite(StrRef("fresh\n"));
    EXPECT_EQ(Slurp(path), "fresh\n");
}

TEST(ErrorLogTest, LogFileThatCannotBeMadeKeepsTheOldOutput)
{
    TempDir dir;
    // A plain file where a directory is needed makes mkdir fail with ENOTDIR for any user, root
    // included, which a permission bit would not.
    std::string blocker = (dir / "plainfile");
    {
        std::ofstream(blocker) << "x";
    }
    std::string path = blocker + "/sub/z9.log";
    ErrorLog log;
    std::string complaint;
    {
        Capture err(2, (dir / "err"));
        log.SetLog(path.c_str());
        complaint = err.Stop();
    }
    EXPECT_EQ(log.GetLogType(), ErrorLog::TYPE_STDERR);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The system's own error text is looked for separately.
    EXPECT_EQ(complaint.rfind("Error error:\n\tmkdir: " + blocker, 0), 0u) << complaint;
    EXPECT_NE(complaint.find(strerror(ENOTDIR)), std::string::npos) << complaint;

    Error w;
    w.Set(watch) << "still here";
    Capture err(2, (dir / "err2"));
    log.Report(&w);
    EXPECT_EQ(err.Stop(), "Error warning:\n\twatch still here\n");
}

TEST(ErrorLogTest, UnwritableLogFileFallsBackToStandardError)
{
    TempDir dir;
    std::string path = (dir / "z9.log");
    ErrorLog log;
    log.SetTag("z9");
    log.SetLog(path.c_str());
    ASSERT_EQ(log.GetLogType(), ErrorLog::TYPE_FILE);
    // The log's path becomes a directory: opening it to append fails.
    ASSERT_EQ(unlink(path.c_str()), 0);
    // Opening a directory for writing fails with EISDIR whoever runs the test.
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);

    Error w;
    w.Set(watch) << "lost?";
    Capture err(2, (dir / "err"));
    log.Report(&w);
    // Standard error gets the complaint about the file; the text of the report itself is not part
    // of the expected output.
    EXPECT_EQ(err.Stop(), "z9 error:\n\topen for write: " + path + ": " + strerror(EISDIR) + "\n");
}

TEST(ErrorLogTest, HookIsCalledWhenAsked)
{
    TempDir dir;
    ErrorLog log;
    Hooked h;
    log.SetHook(&h, Hook);
    Error w;
    w.Set(watch) << "hook";
    Capture err(2, (dir / "err"));
    // A hook that is set is not enough: the report has to ask for it with REPORT_HOOKED.
    log.Report(&w, ErrorLog::REPORT_TAGGED);
    EXPECT_EQ(h.calls, 0);
    log.Report(&w, ErrorLog::REPORT_TAGGED | ErrorLog::REPORT_HOOKED);
    EXPECT_EQ(h.calls, 1);
    EXPECT_EQ(h.flags, ErrorLog::REPORT_TAGGED | ErrorLog::REPORT_HOOKED);
    EXPECT_EQ(h.e, &w);

    // Copies do not take the hook.
    ErrorLog copy(&log);
    copy.Report(&w, ErrorLog::REPORT_ALL);
    EXPECT_EQ(h.calls, 1);
    log.UnsetHook();
    log.Report(&w, ErrorLog::REPORT_ALL);
    EXPECT_EQ(h.calls, 1);
    err.Stop();
}

TEST(ErrorLogTest, SystemLogTakesReportsOffTheStandardStreams)
{
    TempDir dir;
    ErrorLog log;
    log.SetLog("syslog");
    EXPECT_EQ(log.GetLogType(), ErrorLog::TYPE_SYSLOG);
    Error w;
    w.Set(watch) << "quietly";
    Capture err(2, (dir / "err"));
    Capture out(1, (dir / "out"));
    log.Report(&w, ErrorLog::REPORT_TAGGED);
    log.LogWrite(StrRef("line\n"));
    EXPECT_EQ(err.Stop(), "");
    EXPECT_EQ(out.Stop(), "");

    Capture err2(2, (dir / "err2"));
    log.Report(&w, ErrorLog::REPORT_TAGGED | ErrorLog::REPORT_STDIO);
    log.LogWrite(StrRef("line\n"), 1);
    // The copy on standard error has the indent but no heading, even though REPORT_TAGGED is
    // given. The plain line gets there through the second argument of LogWrite().
    EXPECT_EQ(err2.Stop(), "\twatch quietly\nline\n");
}

TEST(ErrorLogTest, StandardStreamWritesWaitForTheExclusiveLock)
{
    TempDir dir;
    std::string file = (dir / "err");
    Capture err(2, file);
    // Another opening of the same file holds the lock, as another process
    // writing there would.
    int other = open(file.c_str(), O_RDWR);
    // A flock belongs to one opening of a file, so this descriptor conflicts with the redirected
    // standard error even though both are in the same process.
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    struct stat sb;
    fstat(other, &sb);

    ErrorLog log;
    // Runs in a thread because the call blocks until the lock is released further down.
    std::thread writer([&] { log.StdioWrite(StrRef("after the lock\n"), 1); });
    // Wait until the writer is queued on the lock, then check that it has
    // not written.
    std::string ino = ":" + std::to_string(sb.st_ino) + " ";
    bool waiting = false;
    // Polls at most 6000 times with 5000 microseconds between tries, about 30 seconds, so a writer
    // that never queues fails the test instead of hanging it.
    for (int i = 0; i < 6000 && !waiting; ++i) {
        std::string locks = Slurp("/proc/locks");
        std::istringstream lines(locks);
        std::string line;
        while (std::getline(lines, line))
            if (line.find("-> FLOCK") != std::string::npos && line.find(ino) != std::string::npos)
                waiting = true;
        if (!waiting)
            usleep(5000);
    }
    EXPECT_TRUE(waiting);
    EXPECT_EQ(Slurp(file), "");
    // Has to come before join(), as the writer cannot finish while the lock is held.
    flock(other, LOCK_UN);
    writer.join();
    EXPECT_EQ(err.Stop(), "after the lock\n");
    // And it let go.
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
}

TEST(ErrorLogTest, AbortEndsTheProcessForErrorsOnly)
{
    TempDir dir;
    std::string file = (dir / "err");
    // The child inherits copies of the stdio buffers; flushing first keeps pending text from being
    // written twice.
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        int f = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(f, 2);
        Error info;
        info.Set(note);
        // Information is below the level of an error, so this call must return and print nothing.
        AssertLog.Abort(&info);
        Error e;
        e.Set(broke) << "abort";
        AssertLog.Abort(&e);
        // Reached only if Abort() returned for a real error. The status is then 0 and the check
        // for 255 fails. _exit also keeps the child from running the rest of the test program.
        _exit(0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 255);
    EXPECT_EQ(Slurp(file), "Error error:\n\tabort broke\n");
}
