// The local file classes, each made through the factory and used in a
// temporary directory.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "msgs/msgos.h"
#include "msgs/msgsupp.h"
#include "support/datetime.h"
#include "support/error.h"
#include "support/strbufdict.h"
#include "sys/fileio.h"
#include "sys/filesys.h"
#include "tests/sys/tempdir.h"

using namespace tempdir;

namespace {

// The same Error goes through open, write and close, with no check between them, so callers test
// it once at the end. The data's size must fit an int.
void WriteFile(FileSys* f, const std::string& data, Error* e, FileOpenMode m = FOM_WRITE)
{
    f->Open(m, e);
    f->Write(data.data(), static_cast<int>(data.size()), e);
    f->Close(e);
}

// Reads in pieces of 256 bytes until Read returns zero at the end or a negative value on failure.
// After a failure the caller gets what was read before it, with the reason in e. The file is
// closed either way.
std::string ReadAll(FileSys* f, Error* e)
{
    std::string out;
    f->Open(FOM_READ, e);
    char buf[256];
    int n;
    while ((n = f->Read(buf, sizeof(buf), e)) > 0)
        out.append(buf, n);
    f->Close(e);
    return out;
}

// Expected modes in these tests are written without the umask and then masked with this value, so
// the tests pass under whatever umask the process was started with.
const int mask = FileIO::Umask();

// Gives access to the ChmodTime that takes a time. The pointer is null when the object is not a
// FileIO, and it stays owned by f.
FileIO* IO(const FileSysUPtr& f) { return dynamic_cast<FileIO*>(f.get()); }

} // namespace

TEST(FileIOBinary, WriteReadSeekAndQueries)
{
    TempDir dir;
    // These three types must store the bytes unchanged, CR LF included.
    for (int type : { FST_BINARY, FST_RESOURCE, FST_XBINARY }) {
        std::string p = dir / ("f" + std::to_string(type));
        FileSysUPtr f = Make(type, p);
        // The length is given because the data holds a NUL. The visible characters come to twelve;
        // the thirteenth byte is the literal's own terminator, so the data ends in a NUL too.
        std::string data("bin\r\n\0\xff data", 13);
        Error e;
        f->Open(FOM_WRITE, &e);
        // The link count and descriptor are there while the file is open; after the close below
        // both answer -1.
        EXPECT_EQ(1, f->LinkCount());
        // Descriptors 0 to 2 are the standard streams, so a newly opened file gets 3 or higher.
        EXPECT_GE(f->GetFd(), 3);
        f->Write(data.data(), static_cast<int>(data.size()), &e);
        EXPECT_EQ(13, f->Tell());
        EXPECT_EQ(13, f->GetSize());
        f->Close(&e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        EXPECT_EQ(-1, f->GetFd());
        EXPECT_EQ(-1, f->LinkCount());
        EXPECT_EQ(data, Slurp(p));
        // Unlike the descriptor, the size can still be asked for after the close.
        EXPECT_EQ(13, f->GetSize());
        offL_t len = 0;
        f->DepotSize(len, &e);
        EXPECT_EQ(13, len);

        EXPECT_EQ(data, ReadAll(f.get(), &e));
        f->Open(FOM_READ, &e);
        // Offset 5 is the embedded NUL, right after "bin" and CR LF. Four bytes from there are the
        // NUL, 0xff, a space and "d", which leaves the position at 9.
        f->Seek(5, &e);
        EXPECT_EQ(5, f->Tell());
        char c[4];
        EXPECT_EQ(4, f->Read(c, 4, &e));
        EXPECT_EQ(std::string("\0\xff d", 4), std::string(c, 4));
        EXPECT_EQ(9, f->Tell());
        f->Close(&e);
        EXPECT_FALSE(e.Test()) << Fmt(e);
        EXPECT_EQ(static_cast<int>(geteuid()), f->GetOwner());
    }
}

TEST(FileIOBinary, FailuresAreReportedWithOperationAndPath)
{
    TempDir dir;
    Error e;
    FileSysUPtr missing = Make(FST_BINARY, dir / "none/f");
    missing->Open(FOM_READ, &e);
    EXPECT_TRUE(e.CheckId(MsgOs::Sys));
    EXPECT_EQ("open for read: " + dir.path + "/none/f: No such file or directory", Fmt(e));
    // A missing parent directory is not worth another try; compare ExclusiveCreate, where the name
    // is already taken and the answer is true.
    EXPECT_FALSE(missing->RetryCreate());

    // A directory opens for reading but cannot be read.
    Error r;
    FileSysUPtr d = Make(FST_BINARY, dir.path);
    // On Unix open(2) accepts a directory for reading and read(2) then refuses it, so the error
    // has to come from Read, with the operation and path named there.
    d->Open(FOM_READ, &r);
    ASSERT_FALSE(r.Test()) << Fmt(r);
    char buf[8];
    EXPECT_LT(d->Read(buf, sizeof(buf), &r), 0);
    EXPECT_NE(std::string::npos, Fmt(r).find("read: " + dir.path)) << Fmt(r);
    d->Close(&r);

    // Each mode has its own wording in the message, so the text tells which kind of open failed.
    struct {
        FileOpenMode m;
        const char* name;
    } modes[] = {
        { FOM_WRITE, "open for write" },
        { FOM_RW, "open for read/write" },
        { FOM_UWRITE, "open for untranslated write" },
    };
    for (auto& m : modes) {
        Error w;
        FileSysUPtr f = Make(FST_BINARY, dir / "none/f");
        f->Open(m.m, &w);
        EXPECT_EQ(
            std::string(m.name) + ": " + dir.path + "/none/f: No such file or directory", Fmt(w));
    }
}

TEST(FileIOBinary, ExclusiveCreate)
{
    TempDir dir;
    std::string p = dir / "lock";
    FileSysUPtr f = Make(FST_BINARY | FST_M_EXCL, p);
    f->SetDeleteOnClose();
    Error e;
    f->Open(FOM_WRITE, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    // Despite the name SetDeleteOnClose, this close leaves the file in place. It goes when f is
    // destroyed, so the lock file still stands in the way of g.
    f->Close(&e);

    FileSysUPtr g = Make(FST_BINARY | FST_M_EXCL, p);
    g->SetDeleteOnClose();
    Error ge;
    g->Open(FOM_WRITE, &ge);
    EXPECT_TRUE(ge.Test());
    EXPECT_TRUE(g->RetryCreate());
    // The failed exclusive open must clear the delete mark set just before it. Otherwise
    // destroying g would remove a file that f created.
    EXPECT_EQ(0, g->isTemp);
    g.reset();
    EXPECT_TRUE(Exists(p));
    // f did create the file and still carries its mark, so destroying it removes the lock.
    f.reset();
    EXPECT_FALSE(Exists(p));
}

TEST(FileIOBinary, CloseAppliesPermsAndTimeOnlyAfterWrite)
{
    TempDir dir;
    const long long when = 1000000000; // central time
    struct {
        FileOpenMode m;
        bool applied;
    } cases[] = {
        { FOM_WRITE, true },
        { FOM_RW, false },
        { FOM_UWRITE, false },
    };
    for (auto& c : cases) {
        std::string p = dir / ("m" + std::to_string(c.m));
        FileSysUPtr f = Make(FST_BINARY, p);
        // Both are set before the open, since it is the close that applies them.
        f->perms = FPM_RWO;
        f->modTime = when;
        Error e;
        WriteFile(f.get(), "x", &e, c.m);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        if (c.applied) {
            EXPECT_EQ(0600 & ~mask, ModeOf(p));
            EXPECT_EQ(when, f->StatModTime());
        } else {
            // Without the perms the file keeps the usual creation mode, 0666 less the umask, and
            // its time is that of the write.
            EXPECT_EQ(0666 & ~mask, ModeOf(p));
            EXPECT_NE(when, f->StatModTime());
        }
    }
}

TEST(FileIO, ChmodByPermAndExec)
{
    TempDir dir;
    // Modes before the umask. For example FPM_RW on an executable type asks for 0777, which
    // becomes 0755 under a umask of 022. The last three permissions give the same mode with or
    // without the exec modifier.
    struct {
        FilePerm p;
        int plain;
        int exec;
    } cases[] = {
        { FPM_RO, 0444, 0555 },
        { FPM_RW, 0666, 0777 },
        { FPM_ROO, 0400, 0511 },
        { FPM_RXO, 0500, 0500 },
        { FPM_RWO, 0600, 0600 },
        { FPM_RWXO, 0700, 0700 },
    };
    for (auto& c : cases) {
        for (int type : { FST_TEXT, FST_XTEXT, FST_BINARY, FST_XBINARY }) {
            std::string p = dir / "f";
            Spew(p, "x");
            FileSysUPtr f = Make(type, p);
            Error e;
            f->Chmod(c.p, &e);
            ASSERT_FALSE(e.Test()) << Fmt(e);
            // The exec bit in the type picks the column, so FST_XTEXT and FST_XBINARY share one
            // and the plain types the other.
            int want = (type & FST_M_EXEC) ? c.exec : c.plain;
            EXPECT_EQ(want & ~mask, ModeOf(p)) << c.p << " " << type;
        }
    }

    Error e;
    FileSysUPtr gone = Make(FST_BINARY, dir / "gone");
    // Without an Error the failure is silent; the same call with one reports the path.
    gone->Chmod(FPM_RW);
    gone->Chmod(FPM_RW, &e);
    EXPECT_NE(std::string::npos, Fmt(e).find("chmod: " + dir.path + "/gone")) << Fmt(e);
}

TEST(FileIO, HasOnlyPerm)
{
    TempDir dir;
    std::string p = dir / "f";
    Spew(p, "x");
    FileSysUPtr f = Make(FST_BINARY, p);
    // The whole mode has to match, not just contain the permission: 0700 includes 0600 and still
    // is not FPM_RWO.
    struct {
        int mode;
        FilePerm ask;
        bool want;
    } cases[] = {
        { 0600, FPM_RWO, true },
        { 0600, FPM_ROO, false },
        { 0400, FPM_ROO, true },
        { 0500, FPM_RXO, true },
        { 0700, FPM_RWXO, true },
        { 0700, FPM_RWO, false },
        { 0666, FPM_RW, true },
        { 0222, FPM_RO, true },
        { 0444, FPM_RO, false },
        { 0000, static_cast<FilePerm>(9), true },
    };
    for (auto& c : cases) {
        ASSERT_EQ(0, chmod(p.c_str(), c.mode));
        EXPECT_EQ(c.want, f->HasOnlyPerm(c.ask)) << std::oct << c.mode << " " << c.ask;
    }
    FileSysUPtr gone = Make(FST_BINARY, dir / "gone");
    // A missing file gives a plain false; there is no Error to say why.
    EXPECT_FALSE(gone->HasOnlyPerm(FPM_RO));
}

TEST(FileIO, StatFlags)
{
    TempDir dir;
    Spew(dir / "file", "data");
    Spew(dir / "empty", "");
    Spew(dir / "exec", "#!");
    chmod((dir / "exec").c_str(), 0755);
    Spew(dir / "ro", "r");
    chmod((dir / "ro").c_str(), 0444);
    mkdir((dir / "dir").c_str(), 0755);
    mkfifo((dir / "fifo").c_str(), 0644);
    symlink((dir / "file").c_str(), (dir / "link").c_str());
    symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str());

    // For a link the other flags come from its target, so "link" is writeable like "file". A
    // dangling link has FSF_SYMLINK without FSF_EXISTS, so a test of FSF_EXISTS alone takes it for
    // missing. The fifo counts as empty while the directory does not.
    struct {
        const char* name;
        int want;
    } cases[] = {
        { "file", FSF_EXISTS | FSF_WRITEABLE },
        { "empty", FSF_EXISTS | FSF_WRITEABLE | FSF_EMPTY },
        { "exec", FSF_EXISTS | FSF_WRITEABLE | FSF_EXECUTABLE },
        { "ro", FSF_EXISTS },
        { "dir", FSF_EXISTS | FSF_WRITEABLE | FSF_EXECUTABLE | FSF_DIRECTORY | FSF_SPECIAL },
        { "fifo", FSF_EXISTS | FSF_WRITEABLE | FSF_SPECIAL | FSF_EMPTY },
        { "link", FSF_EXISTS | FSF_SYMLINK | FSF_WRITEABLE },
        { "dangling", FSF_SYMLINK },
        { "missing", 0 },
    };
    for (auto& c : cases) {
        FileSysUPtr f = Make(FST_BINARY, dir / c.name);
        EXPECT_EQ(c.want, f->Stat()) << c.name;
    }

    // A link's size and time are never remembered.
    FileSysUPtr l = Make(FST_BINARY, dir / "link");
    // This permits remembering; statCacheValid tells whether Stat really did so.
    l->allowStatCache = 1;
    l->Stat();
    EXPECT_EQ(0, l->statCacheValid);
}

TEST(FileIO, Times)
{
    TempDir dir;
    std::string p = dir / "f";
    Spew(p, "x");
    FileSysUPtr f = Make(FST_BINARY, p);
    Error e;
    IO(f)->ChmodTime(1234567890LL, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(1234567890LL, f->StatModTime());
    DateTimeHighPrecision hp;
    f->StatModTimeHP(&hp);
    EXPECT_EQ(1234567890LL, hp.Seconds());
    // The access time is still about now after the modification time was moved to 2009, so
    // ChmodTime leaves it near the present. Five seconds allow for a slow run.
    EXPECT_LE(std::llabs(DateTime::Localize(f->StatAccessTime()) - time(nullptr)), 5);

    // The exact nanoseconds expected below need a file system that stores them.
    f->ChmodTimeHP(DateTimeHighPrecision(1500000000LL, 123456789), &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    f->StatModTimeHP(&hp);
    EXPECT_EQ(1500000000LL, hp.Seconds());
    EXPECT_EQ(123456789, hp.Nanos());

    // ChmodTime(Error*) uses modTime, and only when it is set.
    f->modTime = 0;
    // Zero means not set, so the time from the previous step stays.
    f->ChmodTime(&e);
    EXPECT_EQ(1500000000LL, f->StatModTime());
    f->modTime = 1600000000LL;
    f->ChmodTime(&e);
    EXPECT_EQ(1600000000LL, f->StatModTime());

    // The remembered time answers while the cache is valid.
    f->allowStatCache = 1;
    f->Stat();
    // This moves the time on disk to 1700000000 but does not refresh what Stat remembered, so the
    // next query still answers 1600000000.
    IO(f)->ChmodTime(1700000000LL, &e);
    EXPECT_EQ(1600000000LL, f->StatModTime());

    FileSysUPtr gone = Make(FST_BINARY, dir / "gone");
    EXPECT_EQ(0, gone->StatModTime());
    EXPECT_EQ(0, gone->StatAccessTime());
    // hp still holds 1500000000 and 123456789 from above, so the zeros prove that a missing file
    // overwrites both parts.
    gone->StatModTimeHP(&hp);
    EXPECT_EQ(0, hp.Seconds());
    EXPECT_EQ(0, hp.Nanos());
    Error g;
    // The two setters report different system calls, utime here and utimensat for the high
    // precision one.
    IO(gone)->ChmodTime(5LL, &g);
    EXPECT_NE(std::string::npos, Fmt(g).find("utime: ")) << Fmt(g);
    Error h;
    gone->ChmodTimeHP(DateTimeHighPrecision(5, 0), &h);
    EXPECT_NE(std::string::npos, Fmt(h).find("utimensat: ")) << Fmt(h);
}

TEST(FileIO, TruncateAndUnlink)
{
    TempDir dir;
    std::string p = dir / "f";
    Spew(p, "0123456789");
    FileSysUPtr f = Make(FST_BINARY, p);
    Error e;
    // Keeps the first four bytes. The form without a length, used next, empties the file but
    // leaves it in place.
    f->Truncate(4, &e);
    EXPECT_EQ("0123", Slurp(p));
    f->Truncate(&e);
    EXPECT_EQ("", Slurp(p));
    EXPECT_TRUE(Exists(p));
    ASSERT_FALSE(e.Test()) << Fmt(e);

    f->Unlink(&e);
    EXPECT_FALSE(Exists(p));
    ASSERT_FALSE(e.Test()) << Fmt(e);

    // Missing: truncation does nothing; unlink reports only with an error.
    f->Truncate(&e);
    // Neither form may create the file as a side effect, which the Exists check confirms.
    f->Truncate(3, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_FALSE(Exists(p));
    f->Unlink();
    f->Unlink(&e);
    EXPECT_NE(std::string::npos, Fmt(e).find("unlink: " + p)) << Fmt(e);

    Error none;
    // An object that was given no path: there is nothing to unlink, and that is no error.
    FileSysUPtr empty(FileSys::Create(FST_BINARY));
    empty->Unlink(&none);
    EXPECT_FALSE(none.Test());
}

TEST(FileIO, RenameAcrossDirectories)
{
    TempDir dir;
    mkdir((dir / "a").c_str(), 0755);
    mkdir((dir / "b").c_str(), 0755);

    // For the symlink type the text written becomes the link's target, and reading gives it back
    // with a newline, so one expected string serves the three types.
    for (int type : { FST_BINARY, FST_TEXT, FST_SYMLINK }) {
        std::string from = dir / "a/f", to = dir / "b/g";
        FileSysUPtr f = Make(type, from);
        f->perms = FPM_RW;
        Error e;
        WriteFile(f.get(), "content\n", &e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        // The delete mark must not follow the file to its new name. Rename clears it, and
        // destroying f further down leaves the moved file alone.
        f->SetDeleteOnClose();

        FileSysUPtr t = Make(type, to);
        f->Rename(t.get(), &e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        EXPECT_EQ(0, f->isTemp);
        EXPECT_FALSE(Exists(from));
        EXPECT_EQ("content\n", ReadAll(t.get(), &e)) << type;
        f.reset();
        EXPECT_TRUE(Exists(to));
        // Frees the name for the next type.
        t->Unlink(&e);
    }

    FileSysUPtr f = Make(FST_BINARY, dir / "a/h");
    Spew(dir / "a/h", "h");
    f->SetDeleteOnClose();
    FileSysUPtr t = Make(FST_BINARY, dir / "nodir/h");
    Error e;
    f->Rename(t.get(), &e);
    // The message names the destination, not the source.
    EXPECT_EQ("rename: " + dir.path + "/nodir/h: No such file or directory", Fmt(e));
    // A failed rename keeps the mark, so the source is still removed when f is destroyed.
    EXPECT_EQ(1, f->isTemp);
    EXPECT_TRUE(Exists(dir / "a/h"));
}

TEST(FileIO, RenameFileIntoItsOwnPlaceAsADirectory)
{
    TempDir dir;
    std::string d = dir / "d";
    Spew(d, "was a file");
    FileSysUPtr f = Make(FST_BINARY, d);
    FileSysUPtr t = Make(FST_BINARY, dir / "d/f");
    Error e;
    // The destination needs a directory named d, and that name is held by the file being moved.
    // The file has to give up the name before the directory can be made, then go in under it; a
    // single rename(2) cannot do this.
    f->Rename(t.get(), &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_TRUE(std::filesystem::is_directory(d));
    EXPECT_EQ("was a file", Slurp(dir / "d/f"));
    // One entry, d itself, so no intermediate name is left behind.
    EXPECT_EQ(1,
        static_cast<int>(std::distance(
            std::filesystem::directory_iterator(dir.path), std::filesystem::directory_iterator())));
}

// The reverse of the test above: the destination is a directory that contains the source. It can
// be replaced when the source is all it holds, nested directories included: for d/x/f both x and d
// have to go. With any other file inside, the rename is refused.
TEST(FileIO, RenameFileOverTheDirectoryThatHeldIt)
{
    struct {
        const char* source;
        const char* extra;
        bool ok;
    } cases[] = {
        { "d/f", nullptr, true },
        { "d/x/f", nullptr, true },
        { "d/f", "d/other", false },
        { "d/x/f", "d/x/other", false },
    };
    for (auto& c : cases) {
        // A new directory for each case, so what one leaves under d cannot affect the next.
        TempDir dir;
        std::filesystem::create_directories(std::filesystem::path(dir / c.source).parent_path());
        Spew(dir / c.source, "payload");
        if (c.extra)
            Spew(dir / c.extra, "x");
        FileSysUPtr f = Make(FST_BINARY, dir / c.source);
        FileSysUPtr t = Make(FST_BINARY, dir / "d");
        Error e;
        f->Rename(t.get(), &e);
        if (c.ok) {
            ASSERT_FALSE(e.Test()) << c.source << ": " << Fmt(e);
            EXPECT_EQ("payload", Slurp(dir / "d")) << c.source;
        } else {
            EXPECT_TRUE(e.CheckId(MsgSupp::RenameDirNotEmpty)) << Fmt(e);
            EXPECT_EQ("Rename failed, directory " + dir.path + "/d not empty.", Fmt(e));
            // A refused rename must leave the source where it was, with its content.
            EXPECT_EQ("payload", Slurp(dir / c.source));
        }
    }
}

TEST(FileIOSymlink, TargetIsTheContent)
{
    TempDir dir;
    std::string target = dir / "target";
    Spew(target, "t");
    chmod(target.c_str(), 0640);

    // The target ends at the first newline, so the three texts make the same link. Reading adds a
    // newline whether or not one was written.
    for (const char* written : { "target", "target\n", "target\nignored" }) {
        std::string p = dir / "link";
        // Creating a link fails when the name exists, so the previous round's link has to go
        // first. In the first round there is none and the result is ignored.
        unlink(p.c_str());
        FileSysUPtr f = Make(FST_SYMLINK, p);
        Error e;
        f->Open(FOM_WRITE, &e);
        f->Write(written, static_cast<int>(strlen(written)), &e);
        f->Close(&e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        char buf[64];
        ssize_t n = readlink(p.c_str(), buf, sizeof(buf));
        // readlink does not terminate the buffer, so its return value is the length; a failure,
        // -1, becomes an empty string.
        EXPECT_EQ("target", std::string(buf, n > 0 ? n : 0)) << written;
        EXPECT_EQ("target\n", ReadAll(f.get(), &e));
        EXPECT_EQ(FSF_EXISTS | FSF_SYMLINK | FSF_WRITEABLE, f->Stat());

        // Permissions and times of a link object change nothing.
        f->perms = FPM_RW;
        // chmod, utime and truncate on this path would follow the link and change the target. The
        // target's mode and content are checked afterwards to show that they did not.
        f->Chmod(FPM_RW, &e);
        IO(f)->ChmodTime(1234LL, &e);
        f->Truncate(&e);
        EXPECT_EQ(0640, ModeOf(target));
        EXPECT_EQ("t", Slurp(target));
        struct stat sb;
        lstat(p.c_str(), &sb);
        // The time reported is the link's own, from lstat, not the target's and not the 1234 asked
        // for.
        EXPECT_EQ(static_cast<long long>(sb.st_mtime), f->StatModTime());
        EXPECT_FALSE(e.Test()) << Fmt(e);
    }

    // Dangling: only the link exists.
    std::string dangling = dir / "dangling";
    FileSysUPtr d = Make(FST_SYMLINK, dangling);
    Error e;
    WriteFile(d.get(), "nowhere\n", &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(FSF_SYMLINK, d->Stat());
    EXPECT_EQ("nowhere\n", ReadAll(d.get(), &e));

    // Something in the way, or no link to read.
    Error w;
    // An existing link is not replaced, so a writer must unlink it first.
    WriteFile(d.get(), "elsewhere", &w);
    EXPECT_EQ("symlink: " + dangling + ": File exists", Fmt(w));
    Error r;
    FileSysUPtr plain = Make(FST_SYMLINK, target);
    plain->Open(FOM_READ, &r);
    // The target is a regular file, for which readlink(2) fails with EINVAL.
    EXPECT_EQ("readlink: " + target + ": Invalid argument", Fmt(r));
}

TEST(FileIOSymlink, LongTargetIsCutAtTheTunable)
{
    TempDir dir;
    std::string longTarget(2000, 'x');
    std::string p = dir / "l";
    ASSERT_EQ(0, symlink(longTarget.c_str(), p.c_str()));
    FileSysUPtr f = Make(FST_SYMLINK, p);
    Error e;
    // Of 2000 bytes the first 1024 come back, and the added newline follows the cut, so the text
    // read is 1025 bytes long. No tunable is set here, so this is the limit in force by default.
    EXPECT_EQ(std::string(1024, 'x') + "\n", ReadAll(f.get(), &e));
}

TEST(FileIODir, TemporaryTreeGoesButLinksAreNotFollowed)
{
    TempDir dir;
    std::string outside = dir / "outside";
    mkdir(outside.c_str(), 0755);
    Spew(outside + "/keep", "keep");

    std::string tree = dir / "tree";
    std::filesystem::create_directories(tree + "/a/b");
    Spew(tree + "/a/b/f", "f");
    Spew(tree + "/g", "g");
    // A link inside the tree that leads out of it. The removal must delete the link itself and not
    // go through it to the file called keep.
    symlink(outside.c_str(), (tree + "/a/link").c_str());

    {
        // The inner scope matters: the tree is removed when d is destroyed at its end.
        FileSysUPtr d = Make(FST_DIRECTORY, tree);
        EXPECT_TRUE(d->Stat() & FSF_DIRECTORY);
        Error e;
        // Opening, writing, reading and closing a directory object do nothing and report no error.
        d->Open(FOM_WRITE, &e);
        d->Write("ignored", 7, &e);
        char buf[4];
        EXPECT_EQ(0, d->Read(buf, 4, &e));
        EXPECT_EQ(-1, d->GetFd());
        EXPECT_EQ(0, d->GetSize());
        d->Close(&e);
        EXPECT_FALSE(e.Test());
        d->SetDeleteOnClose();
    }
    EXPECT_FALSE(Exists(tree));
    EXPECT_EQ("keep", Slurp(outside + "/keep"));

    // Without delete-on-close nothing goes.
    mkdir(tree.c_str(), 0755);
    {
        // Destroyed at once without the mark, so the directory must still be there.
        FileSysUPtr d = Make(FST_DIRECTORY, tree);
    }
    EXPECT_TRUE(Exists(tree));
}

TEST(FileIOEmpty, DoesNothing)
{
    TempDir dir;
    std::string p = dir / "f";
    Spew(p, "there");
    FileSysUPtr f = Make(FST_EMPTY, p);
    // The flags do not show FSF_EXISTS even though a file with this path is on disk; the type does
    // not look at it.
    EXPECT_EQ(FSF_EMPTY, f->Stat());
    Error e;
    // Open for write, Truncate and Unlink would each destroy the content with another type; here
    // the file must come through unchanged.
    f->Open(FOM_WRITE, &e);
    f->Write("x", 1, &e);
    char buf[4];
    EXPECT_EQ(0, f->Read(buf, 4, &e));
    f->Close(&e);
    f->Chmod(FPM_RO, &e);
    f->Truncate(&e);
    f->Unlink(&e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ("there", Slurp(p));
    EXPECT_EQ(0, f->StatModTime());
    EXPECT_EQ(0, f->GetSize());
    EXPECT_EQ(-1, f->GetFd());
}

TEST(FileIOBinary, DashIsStandardOutputAndStaysOpen)
{
    TempDir dir;
    std::string out = dir / "stdout";
    // Text still buffered in stdout would otherwise be written into the file once descriptor 1 is
    // redirected.
    fflush(stdout);
    int saved = dup(1);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // From here until the restore below, descriptor 1 is the file. No assertion stands in between,
    // because its message would land there; results are kept in variables and checked later.
    dup2(fd, 1);
    close(fd);

    FileSysUPtr f = Make(FST_BINARY, "-");
    // Standard output has no path of its own to change, so these permissions must not be applied;
    // the mode is still 0644 at the end.
    f->perms = FPM_RO;
    Error e;
    f->Open(FOM_WRITE, &e);
    f->Write("to stdout\n", 10, &e);
    f->Close(&e);
    // F_GETFD fails once a descriptor is closed, so this shows whether Close left descriptor 1
    // alone.
    bool stillOpen = fcntl(1, F_GETFD) != -1;

    dup2(saved, 1);
    close(saved);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ("to stdout\n", Slurp(out));
    EXPECT_EQ(0644 & ~mask, ModeOf(out));
}

namespace {

// An empty handler is needed: by default SIGALRM ends the process, and an ignored signal would not
// interrupt the write.
void OnAlarm(int) { }

} // namespace

// A signal that interrupts a large write into a pipe leaves it short; the
// rest must follow.
TEST(FileIOBinary, ShortWritesAreRetried)
{
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    // Opening the pipe by path lets the file class use it like any other file.
    std::string path = "/dev/fd/" + std::to_string(fds[1]);

    // 8388608 bytes, far more than a pipe holds, so the writer blocks again and again, waiting for
    // the reader.
    const size_t total = 8 << 20;
    std::string data(total, '\0');
    // The letters repeat every 23 bytes, so a piece lost or sent twice usually shifts all that
    // follows, and the size check catches the rest.
    for (size_t i = 0; i < total; ++i)
        data[i] = static_cast<char>('a' + i % 23);

    std::string got;
    std::thread reader([&] {
        // The alarms are for the writing thread alone.
        sigset_t block;
        // A signal sent to the process may go to any thread that does not block it. Blocking it
        // here makes sure that the write is what gets interrupted.
        sigemptyset(&block);
        sigaddset(&block, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &block, nullptr);
        char buf[4096];
        int reads = 0;
        for (;;) {
            ssize_t n = read(fds[0], buf, sizeof(buf));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got.append(buf, n);
            // Falling behind now and then lets the pipe fill up, so that the writer is stuck
            // inside write when an alarm comes.
            if (++reads % 64 == 0)
                usleep(1000);
        }
    });

    struct sigaction sa {
    }, old {};
    sa.sa_handler = OnAlarm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no restart: writes come back short
    sigaction(SIGALRM, &sa, &old);
    struct itimerval it {
    }, oldit {};
    // One alarm every 500 microseconds for as long as the write lasts.
    it.it_interval.tv_usec = 500;
    it.it_value.tv_usec = 500;
    setitimer(ITIMER_REAL, &it, &oldit);

    // Untranslated write: the close applies no permissions to the pipe.
    FileSysUPtr f = Make(FST_BINARY, path);
    Error e;
    f->Open(FOM_UWRITE, &e);
    f->Write(data.data(), static_cast<int>(total), &e);
    // Taken before the close. The position must cover the sum of the pieces, not just the last
    // one.
    offL_t told = f->Tell();
    f->Close(&e);

    struct itimerval off { };
    // The timer stops before the old handler returns; an alarm arriving after that would meet the
    // old action, which by default ends the process.
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);

    // The reader sees the end once no write end is open. The file object has closed its own, and
    // this closes the other; without it the join would wait forever.
    close(fds[1]);
    reader.join();
    close(fds[0]);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(static_cast<offL_t>(total), told);
    EXPECT_EQ(total, got.size());
    // Compared as a truth value so that a failure does not print megabytes of data.
    EXPECT_TRUE(got == data);
}

TEST(FileIOBinary, WriteBeyondTheFileSizeLimitIsAnError)
{
    TempDir dir;
    std::string p = dir / "big";
    fflush(stdout);
    // The limit is set in a child because an ordinary process cannot raise a hard limit again, and
    // the remaining tests would run under it.
    pid_t pid = fork();
    if (pid == 0) {
        // By default SIGXFSZ ends the process; ignored, it lets write(2) fail with EFBIG instead.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl = { 1000, 1000 };
        setrlimit(RLIMIT_FSIZE, &rl);
        FileSysUPtr f = Make(FST_BINARY, p);
        Error e;
        f->Open(FOM_WRITE, &e);
        std::string data(5000, 'z');
        // The first 1000 bytes fit and the remaining 4000 cannot be written. The call must report
        // that, with the position left at 1000.
        f->Write(data.data(), 5000, &e);
        // One bit for each check, because assertions in the child would not reach the parent. An
        // exit status of 5, for example, means that no error was set and the position was wrong.
        int code = 0;
        if (!e.Test())
            code |= 1;
        if (Fmt(e).find("write: " + p) == std::string::npos)
            code |= 2;
        if (f->Tell() != 1000)
            code |= 4;
        f->Close(&e);
        // _exit skips destructors and exit handlers, so the child does not run the cleanup of dir,
        // whose file the parent reads below.
        _exit(code);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(0, WEXITSTATUS(st));
    EXPECT_EQ(std::string(1000, 'z'), Slurp(p));
}

TEST(FileIO, ExtendedAttributes)
{
    TempDir dir;
    std::string p = dir / "f";
    Spew(p, "x");
    // Not every file system takes user attributes, so one is tried first and the test is skipped
    // where that fails.
    if (setxattr(p.c_str(), "user.probe", "1", 1, 0) < 0)
        GTEST_SKIP() << "no user extended attributes here";
    removexattr(p.c_str(), "user.probe");

    FileSysUPtr f = Make(FST_BINARY, p);
    Error e;
    StrBufDict set;
    set.SetVar("user.one", "1");
    // A value of 3000 bytes must come back whole, both when asked for by name and as part of the
    // full set.
    std::string big(3000, 'b');
    set.SetVar("user.big", big.c_str());
    f->SetExtendedAttributes(&set, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);

    StrBuf v;
    StrBuf name("user.big");
    f->GetExtendedAttribute(&name, &v, &e);
    EXPECT_EQ(big, v.Text());

    StrBufDict all;
    f->GetExtendedAttributes(&all, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    // Fatal checks, because a missing name gives a null pointer that the next line would follow.
    ASSERT_NE(nullptr, all.GetVar("user.one"));
    EXPECT_STREQ("1", all.GetVar("user.one")->Text());
    ASSERT_NE(nullptr, all.GetVar("user.big"));
    EXPECT_EQ(big.size(), all.GetVar("user.big")->Length());

    // An empty value removes.
    StrBuf one("user.one"), empty;
    f->SetExtendedAttribute(&one, &empty, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    // Reading the removed attribute is the proof that it is gone, so an error is expected here.
    f->GetExtendedAttribute(&one, &v, &e);
    EXPECT_NE(std::string::npos, Fmt(e).find("getxattr: " + p)) << Fmt(e);
    Error r;
    // A null value asks for removal as well. The attribute is already gone, so the removal itself
    // fails and is reported.
    f->SetExtendedAttribute(&one, nullptr, &r);
    EXPECT_NE(std::string::npos, Fmt(r).find("removexattr: " + p)) << Fmt(r);
}

TEST(FileIOBinary, SyncModifierFlushesAtClose)
{
    TempDir dir;
    // The modifier is combined with the base type, as FST_M_EXCL is above. Close gets the same
    // Error as the write, so the one check after it covers both.
    FileSysUPtr f = Make(FST_BINARY | FST_M_SYNC, dir / "s");
    Error e;
    WriteFile(f.get(), "synced", &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ("synced", Slurp(dir / "s"));
}
