// Lock files: taken and released, waited for, taken over when abandoned,
// and shared by several processes at once.
#include "sys/lockfile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msgs/msgos.h"
#include "msgs/msgsupp.h"
#include "support/error.h"
#include "support/z9tunable.h"
#include "sys/filesys.h"
#include "tests/sys/tempdir.h"

using namespace tempdir;

namespace {

// The file's modification time put age seconds into the past.
void Age(const std::string& path, long age)
{
    struct timeval tv[2];
    // An age equal to the current time gives a modification time at the epoch, which the takeover
    // test uses as its extreme case.
    tv[0].tv_sec = tv[1].tv_sec = time(nullptr) - age;
    tv[0].tv_usec = tv[1].tv_usec = 0;
    ASSERT_EQ(utimes(path.c_str(), tv), 0);
}

// Tells whether a file was replaced by another of the same name, which a check for existence
// cannot show. A missing file gives 0.
ino_t Inode(const std::string& path)
{
    struct stat sb;
    return lstat(path.c_str(), &sb) == 0 ? sb.st_ino : 0;
}

// Gives each test a directory of its own, a file object whose path is set but which is never
// created on disk, and the name its lock file will have.
class LockFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = FileSys::CreateUPtr(FST_BINARY);
        path = dir / "data";
        lck = path + ".lck";
        file->Set(StrRef(path.c_str()));
    }
    // Tunables are shared by the whole process, so a small locktry left behind would make later
    // tests give up early.
    void TearDown() override { Z9Tunable::UnsetAll(); }

    TempDir dir;
    FileSysUPtr file;
    std::string path, lck;
};

TEST_F(LockFileTest, TakenAndReleasedByDeletingTheObject)
{
    Error e;
    // The caller owns the returned object, and the lock lasts as long as that object does. Its
    // path is that of the protected file with .lck added.
    FileSys* lock = LockFile::CreateLock(file.get(), &e);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(e.GetSeverity(), E_EMPTY);
    EXPECT_STREQ(lock->Path()->Text(), lck.c_str());
    EXPECT_TRUE(Exists(lck));
    EXPECT_FALSE(Exists(path)) << "the protected file is not touched";
    delete lock;
    EXPECT_FALSE(Exists(lck));

    // And again, now that it is free.
    lock = LockFile::CreateLock(file.get(), &e);
    ASSERT_NE(lock, nullptr);
    delete lock;
    EXPECT_FALSE(Exists(lck));
}

TEST_F(LockFileTest, InterruptCleanupRemovesTheLock)
{
    Error e;
    FileSys* lock = LockFile::CreateLock(file.get(), &e);
    ASSERT_NE(lock, nullptr);
    // Cleanup removes only the file on disk. The object still has to be deleted, and by then it
    // finds its file gone.
    FileSysCleanup(lock);
    EXPECT_FALSE(Exists(lck));
    delete lock;
}

TEST_F(LockFileTest, HeldLockIsWaitedForThenRefused)
{
    Z9Tunable::Set("filesys.locktry=2");
    Error e;
    FileSys* held = LockFile::CreateLock(file.get(), &e);
    ASSERT_NE(held, nullptr);
    ino_t ino = Inode(lck);

    Error e2;
    EXPECT_EQ(LockFile::CreateLock(file.get(), &e2), nullptr);
    EXPECT_TRUE(e2.CheckId(MsgSupp::TooManyLockTrys));
    EXPECT_EQ(Fmt(e2), "Too many trys to get lock " + lck + ".");
    // A wrongful takeover would also leave a file at this path, so the inode is compared and not
    // just the name.
    EXPECT_EQ(Inode(lck), ino) << "the holder's lock file was replaced";

    delete held;
    EXPECT_FALSE(Exists(lck));
}

TEST_F(LockFileTest, AbandonedLockIsTakenOverAtOnce)
{
    // The middle row, 60 seconds old, is past a delay of 5 but not past the default 90, so it
    // passes only if the tunable is obeyed.
    struct Case {
        const char* name;
        const char* delay; // filesys.lockdelay, null for the default 90
        long age;
    } cases[] = {
        { "older than the default delay", nullptr, 1000 },
        { "older than a short delay", "filesys.lockdelay=5", 60 },
        { "a time of 0", nullptr, time(nullptr) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the lockdelay of one row would still hold in the next.
        Z9Tunable::UnsetAll();
        // One round and one extra attempt: no room to wait.
        Z9Tunable::Set("filesys.locktry=2");
        if (c.delay)
            Z9Tunable::Set(c.delay);
        Spew(lck, "left by a dead process");
        Age(lck, c.age);

        Error e;
        FileSys* lock = LockFile::CreateLock(file.get(), &e);
        ASSERT_NE(lock, nullptr) << Fmt(e);
        EXPECT_FALSE(e.Test());
        // A new lock file is empty, so any text here would be that of the dead process.
        EXPECT_EQ(Slurp(lck), "") << "still the abandoned file";
        struct stat sb;
        ASSERT_EQ(stat(lck.c_str(), &sb), 0);
        // The new file needs a fresh time, or the next process to come along would take it for
        // abandoned as well.
        EXPECT_LE(time(nullptr) - sb.st_mtime, 5);
        delete lock;
        EXPECT_FALSE(Exists(lck));
    }
}

TEST_F(LockFileTest, RecentForeignLockIsRespected)
{
    Z9Tunable::Set("filesys.locktry=2");
    Z9Tunable::Set("filesys.lockdelay=30");
    Spew(lck, "another process");
    // Ten seconds is within the delay of 30, so the lock counts as held and the attempts run out.
    Age(lck, 10);
    Error e;
    EXPECT_EQ(LockFile::CreateLock(file.get(), &e), nullptr);
    EXPECT_TRUE(e.CheckId(MsgSupp::TooManyLockTrys));
    EXPECT_EQ(Slurp(lck), "another process");
}

TEST_F(LockFileTest, BudgetOfOneAllowsNoAttempt)
{
    // The lock is free here, yet the call is refused with the same error as for a held lock, and
    // no file is left behind.
    Z9Tunable::Set("filesys.locktry=1");
    Error e;
    EXPECT_EQ(LockFile::CreateLock(file.get(), &e), nullptr);
    EXPECT_TRUE(e.CheckId(MsgSupp::TooManyLockTrys));
    EXPECT_FALSE(Exists(lck));
}

TEST_F(LockFileTest, UncreatableLockIsFatal)
{
    FileSysUPtr f = FileSys::CreateUPtr(FST_BINARY);
    std::string missing = dir / "no/such/dir/data";
    // The lock file belongs beside the protected file, so a missing directory makes it impossible
    // to create. More attempts would not help, hence a different error from that of a used-up
    // budget.
    f->Set(StrRef(missing.c_str()));
    Error e;
    EXPECT_EQ(LockFile::CreateLock(f.get(), &e), nullptr);
    ASSERT_TRUE(e.CheckId(MsgSupp::FatalLockError));
    std::string t = Fmt(e);
    // An rfind from position 0 that answers 0 means the text begins with this string; the system's
    // reason follows it.
    EXPECT_EQ(t.rfind("Unrecoverable lock error '" + missing + ".lck' (open for write: ", 0), 0u)
        << t;
    EXPECT_NE(t.find("No such file or directory)."), std::string::npos) << t;
    EXPECT_FALSE(Exists(dir / "no"));
}

TEST_F(LockFileTest, AbandonedLockThatCannotBeRemovedFails)
{
    // A directory stands in for a lock that unlink cannot remove. It is aged past the default
    // delay so that the takeover is tried, and the error reported is that of unlink.
    ASSERT_EQ(mkdir(lck.c_str(), 0755), 0);
    Age(lck, 1000);
    Error e;
    EXPECT_EQ(LockFile::CreateLock(file.get(), &e), nullptr);
    EXPECT_TRUE(e.CheckId(MsgOs::Sys));
    EXPECT_EQ(Fmt(e).rfind("unlink: " + lck + ": ", 0), 0u) << Fmt(e);
    EXPECT_TRUE(Exists(lck));
}

// Several processes increment a shared counter under the lock. Each marks
// its time inside with an exclusive marker file, so two holders at once
// cannot go unnoticed.
TEST_F(LockFileTest, ProcessesTakeTurns)
{
    const int procs = 3, rounds = 2;
    // Enough for every process to wait out all the others' turns.
    Z9Tunable::Set("filesys.locktry=40");
    const std::string counter = dir / "counter";
    const std::string inside = dir / "inside";
    Spew(counter, "0");

    // The parent holds the lock while the children line up, so they meet
    // a held lock, then lets them go at once.
    Error e;
    FileSys* held = LockFile::CreateLock(file.get(), &e);
    ASSERT_NE(held, nullptr);
    // Each child sends one byte through ready. Nothing is ever written to go: its closing is the
    // signal, which reaches all the children at once.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);

    std::vector<pid_t> kids;
    for (int p = 0; p < procs; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            // A child that kept its own copy of this end would never see the end of file it waits
            // for.
            close(go[1]);
            char c;
            // A read that returns 0 means the parent has closed its end and the race is on.
            if (write(ready[1], "r", 1) != 1 || read(go[0], &c, 1) != 0)
                _exit(10);
            for (int r = 0; r < rounds; ++r) {
                Error ce;
                FileSys* lock = LockFile::CreateLock(file.get(), &ce);
                if (!lock)
                    _exit(1);
                // O_EXCL makes the open fail if the marker exists, that is, if another process is
                // inside at this moment.
                int m = open(inside.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
                if (m < 0)
                    _exit(2);
                // Reading and writing back are separate steps, so two holders at once could lose
                // an increment and leave the final count short.
                int n = atoi(Slurp(counter).c_str());
                Spew(counter, std::to_string(n + 1));
                close(m);
                // The marker has to go before the lock does. The other way round, the next holder
                // could still find it and exit with 2.
                unlink(inside.c_str());
                delete lock;
            }
            // _exit ends the child here, without running destructors or carrying on with the
            // parent's tests.
            _exit(0);
        }
        kids.push_back(pid);
    }
    // With the parent's copy closed, the reads below return 0 instead of hanging if the children
    // die early.
    close(ready[1]);
    close(go[0]);
    for (int p = 0; p < procs; ++p) {
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
    }
    close(ready[0]);
    close(go[1]); // all start now, against the held lock
    delete held;

    for (pid_t pid : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child killed by a signal has no exit status to look at.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no lock, 2: two holders at once";
    }
    // Three processes with two rounds each must leave 6.
    EXPECT_EQ(Slurp(counter), std::to_string(procs * rounds));
    EXPECT_FALSE(Exists(lck));
    EXPECT_FALSE(Exists(inside));
}

} // namespace
