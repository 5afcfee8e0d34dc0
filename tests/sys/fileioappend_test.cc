// Append logs: several processes appending at once, rotation under them,
// and the reopening of a file that another process rotated.
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msgs/msgos.h"
#include "support/error.h"
#include "sys/fileio.h"
#include "sys/fileioappend.h"
#include "sys/filesys.h"
#include "tests/sys/tempdir.h"

using namespace tempdir;

namespace {

// The append type is or-ed with the line-end bits, so a caller can ask for a line-end form on top
// of it; the default of 0 adds none.
FileSysUPtr Log(const std::string& path, int lineBits = 0)
{
    return Make(FST_ATEXT | lineBits, path);
}

// A rotation as a log rotator makes it, through the append class.
void RotateTo(const std::string& log, const std::string& rotated)
{
    FileSysUPtr f = Log(log);
    FileSysUPtr t = Make(FST_TEXT, rotated);
    Error e;
    f->Rename(t.get(), &e);
    // A failed ASSERT only returns from this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to make the test itself stop.
    ASSERT_FALSE(e.Test()) << Fmt(e);
}

// Writers and checker both build lines here, so the result must depend on proc and i alone. The
// two numbers make every line unique, and the tail of 0 to 59 x's varies the length. For proc 2
// and i 10 the tail is (70 + 2) % 60 = 12 x's, which gives 11 + 12 + 1 = 24 bytes.
std::string LineOf(int proc, int i)
{
    char head[32];
    snprintf(head, sizeof(head), "p%02d l%05d ", proc, i);
    return std::string(head) + std::string(static_cast<size_t>((i * 7 + proc) % 60), 'x') + "\n";
}

// Each child appends `lines` lines, each with its own Write.
std::vector<pid_t> StartWriters(const std::string& path, int procs, int lines)
{
    // Pending stdio output is flushed before the fork, otherwise each child would hold a copy of
    // it that could be printed again.
    fflush(stdout);
    fflush(stderr);
    std::vector<pid_t> pids;
    for (int p = 0; p < procs; ++p) {
        pid_t pid = fork();
        if (pid == 0) {
            // The object is created and opened after the fork, so the children share no descriptor
            // or file offset and compete as unrelated processes would.
            FileSysUPtr f = Log(path);
            Error e;
            f->Open(FOM_WRITE, &e);
            for (int i = 0; i < lines && !e.Test(); ++i) {
                std::string l = LineOf(p, i);
                f->Write(l.data(), static_cast<int>(l.size()), &e);
            }
            f->Close(&e);
            // _exit ends the copy of the test runner at once, without exit handlers or a stdio
            // flush. Any error of the open, the writes or the close becomes the status that
            // WaitAll counts.
            _exit(e.Test() ? 1 : 0);
        }
        pids.push_back(pid);
    }
    return pids;
}

// Goes on after a failure so that the remaining children are reaped too. A child counts as failed
// if it cannot be waited for, was ended by a signal or exited with a non-zero status.
int WaitAll(const std::vector<pid_t>& pids)
{
    int failed = 0;
    for (pid_t pid : pids) {
        int st = 0;
        if (waitpid(pid, &st, 0) != pid || !WIFEXITED(st) || WEXITSTATUS(st) != 0)
            ++failed;
    }
    return failed;
}

// Writers that append until told to stop, so that whatever the parent
// does meanwhile happens while they write; each then reports how many
// lines it wrote.
class EndlessWriters {
public:
    // All writers share one stop pipe, and each has a result pipe of its own for its line count.
    // Nothing is ever written to the stop pipe: closing its last write end is the signal. If a
    // pipe cannot be made, fewer writers start, which is why the tests check pids.size() first.
    EndlessWriters(const std::string& path, int procs)
    {
        int stop[2];
        if (pipe(stop) != 0)
            return;
        fflush(stdout);
        fflush(stderr);
        for (int p = 0; p < procs; ++p) {
            int result[2];
            if (pipe(result) != 0)
                break;
            pid_t pid = fork();
            if (pid == 0) {
                // A write end left open in any child would keep the pipe from hanging up, and the
                // writers would never see the stop.
                close(stop[1]);
                close(result[0]);
                FileSysUPtr f = Log(path);
                Error e;
                f->Open(FOM_WRITE, &e);
                int i = 0;
                for (; !e.Test(); ++i) {
                    std::string l = LineOf(p, i);
                    f->Write(l.data(), static_cast<int>(l.size()), &e);
                    struct pollfd q = { stop[0], POLLIN, 0 };
                    // The zero timeout makes this a check without waiting, done once in 16 lines
                    // to keep the writers busy. The hang-up counts as an event although only
                    // POLLIN is asked for. The break skips the loop's own increment, hence the one
                    // inside: a stop seen at i = 15 reports 16 lines.
                    if (i % 16 == 15 && poll(&q, 1, 0) > 0) {
                        ++i;
                        break;
                    }
                }
                f->Close(&e);
                // The count goes out only after a close without error. A writer that failed sends
                // nothing, and the parent then finds its pipe at the end.
                bool ok = !e.Test() && write(result[1], &i, sizeof i) == sizeof i;
                _exit(ok ? 0 : 1);
            }
            // Closed before the next fork, so that no later child inherits it. With the writer
            // holding the only write end, its death ends the read in Stop instead of blocking it.
            close(result[1]);
            pids.push_back(pid);
            results.push_back(result[0]);
        }
        close(stop[0]);
        stopFd = stop[1];
    }
    ~EndlessWriters() { Stop(); }

    // Ends the writers; lines[p] is how many lines writer p wrote.
    int Stop()
    {
        // Makes a second call harmless: the destructor after an explicit Stop neither adds to
        // lines nor waits for the same pids again.
        if (stopFd < 0)
            return 0;
        // This has to come before the reads below, because the writers report only once they have
        // seen the stop.
        close(stopFd);
        stopFd = -1;
        for (int fd : results) {
            int n = -1;
            if (read(fd, &n, sizeof n) != sizeof n)
                n = -1;
            // A writer that did not report is entered as -1, which keeps lines indexed by writer
            // and makes ExpectAllLines fail on it.
            lines.push_back(n);
            close(fd);
        }
        return WaitAll(pids);
    }

    std::vector<pid_t> pids;
    std::vector<int> results;
    // Empty until Stop has run, so a test reads it only after that.
    std::vector<int> lines;
    int stopFd = -1;
};

// Every expected line exactly once, whole, across the given files;
// lines[p] lines of writer p.
void ExpectAllLines(const std::vector<std::string>& files, const std::vector<int>& lines)
{
    std::map<std::string, int> seen;
    size_t total = 0;
    for (auto& f : files) {
        std::string data = Slurp(f);
        // getline returns a last piece without its newline like a whole line, and the newline
        // added back below would hide the cut, so it is checked first.
        ASSERT_TRUE(data.empty() || data.back() == '\n') << f << " ends inside a line";
        std::istringstream in(data);
        std::string line;
        while (std::getline(in, line)) {
            ++seen[line + "\n"];
            ++total;
        }
    }
    size_t want = 0;
    int missing = 0, doubled = 0;
    for (size_t p = 0; p < lines.size(); ++p) {
        ASSERT_GT(lines[p], 0) << "writer " << p;
        want += static_cast<size_t>(lines[p]);
        for (int i = 0; i < lines[p]; ++i) {
            auto it = seen.find(LineOf(static_cast<int>(p), i));
            if (it == seen.end())
                ++missing;
            else if (it->second != 1)
                ++doubled;
        }
    }
    // Catches what the lookups by expected line cannot: extra lines that no writer produced, such
    // as two fragments run together.
    EXPECT_EQ(want, total);
    EXPECT_EQ(0, missing);
    EXPECT_EQ(0, doubled);
}

void ExpectAllLines(const std::vector<std::string>& files, int procs, int lines)
{
    // Gives every writer the same count, so 8 and 2000 become eight entries of 2000.
    ExpectAllLines(files, std::vector<int>(static_cast<size_t>(procs), lines));
}

// Waits until the file at path holds at least min bytes: the writers
// have appended to the log since it was last rotated.
void AwaitGrowth(const std::string& path, off_t min)
{
    // Up to 30000 waits of a millisecond, so about half a minute before it fails. A stat that
    // fails counts as not grown yet, since the log may be absent between a rename and the next
    // writer's reopening.
    for (int i = 0; i < 30000; ++i) {
        struct stat sb;
        if (stat(path.c_str(), &sb) == 0 && sb.st_size >= min)
            return;
        struct timespec ts = { 0, 1000000 };
        nanosleep(&ts, nullptr);
    }
    FAIL() << path << " did not grow";
}

} // namespace

TEST(FileIOAppend, ManyProcessesLoseNoLine)
{
    TempDir dir;
    std::string log = dir / "log";
    const int procs = 8, lines = 2000;
    // No log exists yet, so the eight writers also compete to create it.
    auto pids = StartWriters(log, procs, lines);
    EXPECT_EQ(0, WaitAll(pids));
    ExpectAllLines({ log }, procs, lines);
}

TEST(FileIOAppend, RotationUnderWritersLosesNoLine)
{
    TempDir dir;
    std::string log = dir / "log";
    const int procs = 6;
    EndlessWriters w(log, procs);
    ASSERT_EQ(static_cast<int>(w.pids.size()), procs);

    // Each rotation waits for fresh lines in the log, so every one of them
    // happens while the writers are still writing.
    std::vector<std::string> files;
    for (int r = 0; r < 6; ++r) {
        ASSERT_NO_FATAL_FAILURE(AwaitGrowth(log, 4096));
        std::string rotated = dir / ("log." + std::to_string(r));
        ASSERT_NO_FATAL_FAILURE(RotateTo(log, rotated));
        files.push_back(rotated);
        struct stat sb;
        ASSERT_EQ(0, stat(rotated.c_str(), &sb));
        // A rotated file has lost all its write bits, the same mark that
        // ReopensAfterAnotherProcessRotated sets by hand.
        EXPECT_EQ(0u, sb.st_mode & 0222) << rotated;
    }
    ASSERT_NO_FATAL_FAILURE(AwaitGrowth(log, 1));
    // Stop fills w.lines and waits for the writers, so the files are complete when they are
    // compared below.
    EXPECT_EQ(0, w.Stop());
    files.push_back(log);
    ExpectAllLines(files, w.lines);
}

// When a rotation cannot rename (another file system), it copies and
// truncates; appends that arrive meanwhile wait for it and are kept.
TEST(FileIOAppend, CopyTruncateRotationLosesNoLine)
{
    TempDir dir;
    TempDir other("/dev/shm");
    struct stat a, b;
    // A rename works only within one file system, so both directories must be on different devices
    // for the copy to be used at all.
    if (other.path.empty() || stat(dir.path.c_str(), &a) != 0 ||
        stat(other.path.c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system to rotate onto";

    std::string log = dir / "log";
    const int procs = 4;
    EndlessWriters w(log, procs);
    ASSERT_EQ(static_cast<int>(w.pids.size()), procs);

    std::vector<std::string> files;
    for (int r = 0; r < 5; ++r) {
        ASSERT_NO_FATAL_FAILURE(AwaitGrowth(log, 4096));
        std::string rotated = other / ("log." + std::to_string(r));
        ASSERT_NO_FATAL_FAILURE(RotateTo(log, rotated));
        files.push_back(rotated);
        struct stat sb;
        ASSERT_EQ(0, stat(log.c_str(), &sb));
        // Here the log itself stays in place and is emptied, so unlike a renamed file it must
        // remain writable for its owner.
        EXPECT_NE(0u, sb.st_mode & 0200);
    }
    ASSERT_NO_FATAL_FAILURE(AwaitGrowth(log, 1));
    EXPECT_EQ(0, w.Stop());
    files.push_back(log);
    ExpectAllLines(files, w.lines);
}

TEST(FileIOAppend, ReopensAfterAnotherProcessRotated)
{
    TempDir dir;
    std::string log = dir / "log";
    FileSysUPtr f = Log(log);
    Error e;
    f->Open(FOM_WRITE, &e);
    f->Write("one\n", 4, &e);

    // The other process's rotation: rename and make read-only.
    std::string old = dir / "log.old";
    ASSERT_EQ(0, rename(log.c_str(), old.c_str()));
    ASSERT_EQ(0, chmod(old.c_str(), 0444));

    // The open descriptor still leads to the renamed file, and a chmod does not revoke it, so a
    // plain write would land in log.old. The object has to notice the change and reopen the path,
    // which creates a new log.
    f->Write("two\n", 4, &e);
    f->Close(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ("one\n", Slurp(old));
    EXPECT_EQ("two\n", Slurp(log));
}

TEST(FileIOAppend, GivesUpOnAFileThatStaysReadOnly)
{
    TempDir dir;
    std::string log = dir / "log";
    FileSysUPtr f = Log(log);
    Error e;
    f->Open(FOM_WRITE, &e);
    f->Write("one\n", 4, &e);
    ASSERT_EQ(0, chmod(log.c_str(), 0444));
    f->Write("two\n", 4, &e);
    // Root passes the permission check on opening, so only the mode bits tell it that the file is
    // read-only. For other users the reopening itself fails, with a different message.
    if (geteuid() == 0) {
        // The reopenings succeed, but the file never becomes writable.
        EXPECT_EQ("Tired of waiting for " + log + " to be writeable.", Fmt(e));
        EXPECT_EQ(E_FAILED, e.GetSeverity());
    } else {
        EXPECT_NE(std::string::npos, Fmt(e).find("open for write: " + log)) << Fmt(e);
    }
    f->Close(&e);
    EXPECT_EQ("one\n", Slurp(log));
}

TEST(FileIOAppend, AppendsUntranslatedAndAppliesNoPermissions)
{
    TempDir dir;
    std::string log = dir / "log";
    Spew(log, "kept\n");
    chmod(log.c_str(), 0640);
    FileSysUPtr f = Log(log, FST_L_CRLF);
    f->perms = FPM_RO;
    f->modTime = 1000000000;
    Error e;
    f->Open(FOM_WRITE, &e);
    f->Write("a\nb\n", 4, &e);
    // The 5 bytes already there plus the 4 written; with CR LF translation it would be 11.
    EXPECT_EQ(9, f->GetSize());
    EXPECT_EQ(9, f->GetCurrentSize());
    f->Close(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ("kept\na\nb\n", Slurp(log));
    struct stat sb;
    ASSERT_EQ(0, stat(log.c_str(), &sb));
    // Neither the FPM_RO nor the modTime set above may reach the file when it is closed.
    EXPECT_EQ(0640u, sb.st_mode & 0777);
    EXPECT_NE(1000000000, f->StatModTime());
    EXPECT_EQ(9, f->GetSize());

    FileSysUPtr missing = Log(dir / "none");
    EXPECT_EQ(-1, missing->GetCurrentSize());
}

TEST(FileIOAppend, RenameOfAMissingDirectoryTargetFailsAndKeepsTheLog)
{
    TempDir dir;
    std::string log = dir / "log";
    Spew(log, "line\n");
    FileSysUPtr f = Log(log);
    FileSysUPtr t(FileSys::Create(FST_TEXT));
    std::string target = dir / "no/such/dir/log.1";
    t->Set(StrRef(target.c_str()));
    Error e;
    f->Rename(t.get(), &e);
    EXPECT_TRUE(e.Test());
    // The message is about opening the target, the first step of the copy that follows a failed
    // rename. It has to fail before the log is truncated.
    EXPECT_NE(std::string::npos, Fmt(e).find("open for write: " + target)) << Fmt(e);
    EXPECT_EQ("line\n", Slurp(log));
}
