// Whole-file operations: read, write, compare, copy, ranges, the mode
// change that falls back to a copy, directory listing and the default
// line reader.
#include "sys/filesysops.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msgs/msgos.h"
#include "support/error.h"
#include "support/strarray.h"
#include "support/z9tunable.h"
#include "sys/fileiobinary.h"
#include "sys/filesys.h"
#include "tests/sys/tempdir.h"

using namespace tempdir;

namespace {

FileSysUPtr Binary(const std::string& path) { return Make(FST_BINARY, path); }

class FileOpsTest : public ::testing::Test {
protected:
    // The modes checked below depend on the umask, so it is fixed at 022 here. It belongs to the
    // whole process, which is why TearDown puts the old value back.
    void SetUp() override { mask = umask(022); }
    void TearDown() override
    {
        umask(mask);
        Z9Tunable::UnsetAll();
    }
    TempDir dir;
    mode_t mask;
};

TEST_F(FileOpsTest, WriteThenReadRoundTrips)
{
    // The sizes sit just below, at and just above the two buffer sizes, where an off-by-one in the
    // block loop would show. 300000 takes four full 65536-byte buffers and a fifth partial one of
    // 37856. Zero checks that an empty file is still created and read back as empty.
    const size_t sizes[] = { 0, 1, 4095, 4096, 65536, 65537, 300000 };
    for (const char* bufsize : { "65536", "4096" }) {
        SetBufSize(bufsize);
        for (size_t n : sizes) {
            SCOPED_TRACE(std::to_string(n) + " bytes, bufsize " + bufsize);
            std::string data = Noise(n, static_cast<unsigned>(n) + 7);
            std::string path = dir / "rt";
            Error e;
            FileSysUPtr w = Binary(path);
            w->perms = FPM_RW;
            StrBuf in;
            in.Set(data.data(), static_cast<unsigned>(data.size()));
            // WriteFile opens and closes the file itself; the object is passed in unopened, with
            // just its permissions set.
            FileSysOps::WriteFile(w.get(), &in, &e);
            ASSERT_FALSE(e.Test());
            EXPECT_EQ(Slurp(path), data);

            FileSysUPtr r = Binary(path);
            // The old content shows that ReadFile replaces the buffer instead of appending to it,
            // also when the file is empty.
            StrBuf out("left over");
            FileSysOps::ReadFile(r.get(), &out, &e);
            ASSERT_FALSE(e.Test());
            ASSERT_EQ(out.Length(), data.size());
            EXPECT_EQ(std::string(out.Text(), out.Length()), data);
            // The byte after the data must be NUL and is not counted in Length(), so the buffer
            // can be used as a C string.
            EXPECT_EQ(out.Text()[out.Length()], '\0');
        }
    }
}

// ReadWhole works on a file the caller has opened and starts at the current position: after two
// bytes are read, "23456789" is left. It replaces the old buffer content and leaves the closing to
// the caller.
TEST_F(FileOpsTest, ReadWholeTakesWhatIsLeftOfAnOpenFile)
{
    std::string path = dir / "f";
    Spew(path, "0123456789");
    FileSysUPtr f = Binary(path);
    Error e;
    f->Open(FOM_READ, &e);
    char two[2];
    ASSERT_EQ(f->Read(two, 2, &e), 2);
    StrBuf rest("old");
    FileSysOps::ReadWhole(f.get(), &rest, &e);
    EXPECT_STREQ(rest.Text(), "23456789");
    f->Close(&e);
    EXPECT_FALSE(e.Test());
}

// The error is the system one from the failed open, and the output stays empty.
TEST_F(FileOpsTest, ReadFileOfMissingFileFails)
{
    FileSysUPtr f = Binary(dir / "missing");
    StrBuf out;
    Error e;
    FileSysOps::ReadFile(f.get(), &out, &e);
    EXPECT_TRUE(e.CheckId(MsgOs::Sys));
    EXPECT_EQ(out.Length(), 0u);
}

TEST_F(FileOpsTest, CompareAnswersWhetherContentsDiffer)
{
    // One block is exactly one buffer at the larger setting and sixteen at the smaller. In the
    // case that changes the last byte, the XOR with 1 guarantees a different byte whatever Noise
    // produced there.
    const std::string block = Noise(65536, 3);
    struct Case {
        const char* name;
        std::string a, b;
        int want;
    } cases[] = {
        { "both empty", "", "", 0 },
        { "equal", "abc", "abc", 0 },
        { "one more trailing byte", "abc", "abcd", 1 },
        { "shorter other", "abcd", "abc", 1 },
        { "one byte differs", "abc", "abd", 1 },
        { "empty against one byte", "", "x", 1 },
        { "equal across blocks", block + block + "tail", block + block + "tail", 0 },
        { "differs in second block's last byte", block + block,
            block + block.substr(0, 65535) + static_cast<char>(block.back() ^ 1), 1 },
        { "differs after a full block", block + "a", block + "b", 1 },
    };
    for (const char* bufsize : { "65536", "4096" }) {
        SetBufSize(bufsize);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", bufsize " + bufsize);
            Spew(dir / "a", c.a);
            Spew(dir / "b", c.b);
            FileSysUPtr a = Binary(dir / "a");
            FileSysUPtr b = Binary(dir / "b");
            Error e;
            // Compare opens and closes both files itself and answers 0 for the same content and 1
            // for a difference. Unequal lengths count as a difference, whichever file is the
            // longer.
            EXPECT_EQ(FileSysOps::Compare(a.get(), b.get(), &e), c.want);
            EXPECT_FALSE(e.Test());
            // Both are closed again: a second comparison starts afresh.
            EXPECT_EQ(FileSysOps::Compare(a.get(), b.get(), &e), c.want);
        }
    }
}

// A return of 0 can also mean that the comparison could not be made, so a caller has to look at
// the Error before it takes 0 as equal. Both positions of the missing file are tried, as the two
// opens can fail separately.
TEST_F(FileOpsTest, CompareFailureAnswersEqualWithTheError)
{
    Spew(dir / "a", "abc");
    for (bool firstMissing : { true, false }) {
        FileSysUPtr a = Binary(firstMissing ? dir / "missing" : dir / "a");
        FileSysUPtr b = Binary(firstMissing ? dir / "a" : dir / "missing");
        Error e;
        EXPECT_EQ(FileSysOps::Compare(a.get(), b.get(), &e), 0);
        EXPECT_TRUE(e.CheckId(MsgOs::Sys));
    }
}

// A text file in the comparison: its class may answer in short reads, which
// are no difference.
TEST_F(FileOpsTest, CompareTranslatedTextWithItsBinaryForm)
{
    // On disk this file is three bytes longer than the other, one CR for each of its three lines.
    // They compare equal because the text type turns CRLF into LF while reading.
    Spew(dir / "crlf", "one\r\ntwo\r\n" + std::string(70000, 'z') + "\r\n");
    Spew(dir / "lf", "one\ntwo\n" + std::string(70000, 'z') + "\n");
    FileSysUPtr t = FileSys::CreateUPtr(static_cast<FileSysType>(FST_TEXT | FST_L_CRLF));
    t->Set(StrRef((dir / "crlf").c_str()));
    FileSysUPtr b = Binary(dir / "lf");
    Error e;
    EXPECT_EQ(FileSysOps::Compare(t.get(), b.get(), &e), 0);
    EXPECT_FALSE(e.Test());
}

TEST_F(FileOpsTest, CopyCopiesContentAndGivesThePermissions)
{
    std::string data = Noise(200000, 11);
    Spew(dir / "src", data);
    // The expected modes hold under the umask of 022 set by the fixture.
    struct Case {
        FilePerm perm;
        int mode;
    } cases[] = { { FPM_RO, 0444 }, { FPM_RW, 0644 }, { FPM_RWO, 0600 } };
    for (const Case& c : cases) {
        // Each permission gets its own target, so a read-only file left by one case cannot get in
        // the way of the next.
        std::string to = dir / ("dst" + std::to_string(c.perm));
        FileSysUPtr src = Binary(dir / "src");
        FileSysUPtr dst = Binary(to);
        Error e;
        src->Copy(dst.get(), c.perm, &e);
        ASSERT_FALSE(e.Test());
        EXPECT_EQ(Slurp(to), data);
        EXPECT_EQ(ModeOf(to), c.mode) << c.perm;
    }
}

// The source has to be opened before the target is created, or a failed copy would leave an empty
// file behind.
TEST_F(FileOpsTest, CopyOfMissingFileCreatesNothing)
{
    FileSysUPtr src = Binary(dir / "missing");
    FileSysUPtr dst = Binary(dir / "dst");
    Error e;
    src->Copy(dst.get(), FPM_RW, &e);
    EXPECT_TRUE(e.CheckId(MsgOs::Sys));
    EXPECT_FALSE(Exists(dir / "dst"));
}

TEST_F(FileOpsTest, CopyRangeCopiesBytesBetweenOffsets)
{
    const std::string src = Noise(150000, 5);
    // The copied field is smaller than len when the source runs out: from offset 149990 of 150000
    // bytes, a request for 100 yields 10. That short copy is not an error.
    struct Case {
        const char* name;
        offL_t in;
        size_t len;
        offL_t out;
        size_t copied; // what the source still has from offIn
    } cases[] = {
        { "inside one block", 10, 100, 3, 100 },
        { "across buffer blocks", 1000, 140000, 20, 140000 },
        { "past the end of the source", 149990, 100, 0, 10 },
        { "at the start", 0, 4096, 4096, 4096 },
    };
    for (const char* bufsize : { "65536", "4096" }) {
        SetBufSize(bufsize);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", bufsize " + bufsize);
            Spew(dir / "src", src);
            std::string target(200, '.');
            Spew(dir / "dst", target);

            FileSysUPtr in = Binary(dir / "src");
            FileSysUPtr out = Binary(dir / "dst");
            out->perms = FPM_RW;
            Error e;
            in->Open(FOM_READ, &e);
            // The target is opened for reading and writing, as the dots outside the copied range
            // must survive.
            out->Open(FOM_RW, &e);
            FileSysOps::CopyRange(in.get(), c.in, c.len, out.get(), c.out, &e);
            in->Close(&e);
            out->Close(&e);
            ASSERT_FALSE(e.Test());

            // Builds the expected file by hand. With out 3 and 100 bytes copied the length stays
            // 200. With out 4096 the target grows to 8192, and the gap from 200 to 4095 reads as
            // zero bytes. The resize has to come before the replace, which needs its start to lie
            // inside the string.
            std::string want = target;
            if (want.size() < static_cast<size_t>(c.out) + c.copied)
                want.resize(static_cast<size_t>(c.out) + c.copied, '\0');
            want.replace(static_cast<size_t>(c.out), c.copied,
                src.substr(static_cast<size_t>(c.in), c.copied));
            EXPECT_EQ(Slurp(dir / "dst"), want);
        }
    }
}

TEST_F(FileOpsTest, CopyRangeOfNothingTouchesNeitherFile)
{
    // Neither object is open: any seek, read or write would fail.
    FileSysUPtr in = Binary(dir / "a");
    FileSysUPtr out = Binary(dir / "b");
    Error e;
    // A length of zero returns before the first seek, so even unopened files give no error, and
    // neither file is created.
    FileSysOps::CopyRange(in.get(), 5, 0, out.get(), 7, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_FALSE(Exists(dir / "a"));
    EXPECT_FALSE(Exists(dir / "b"));

    // Nor does a call that comes with an error already set.
    Spew(dir / "a", "abc");
    Spew(dir / "b", "xyz");
    // This time both files are open and would allow the copy, so the error passed in is the one
    // thing that can stop it.
    in->Open(FOM_READ, &e);
    out->Open(FOM_RW, &e);
    // Kept apart from e, so that the opens and closes around the call still work with a clean
    // Error.
    Error set;
    set.Set(MsgOs::Sys) << "op"
                        << "arg"
                        << "text";
    FileSysOps::CopyRange(in.get(), 0, 3, out.get(), 0, &set);
    in->Close(&e);
    out->Close(&e);
    EXPECT_EQ(Slurp(dir / "b"), "xyz");
}

// A file whose mode cannot be changed in place: the first Chmod fails.
class StubbornFile : public FileIOBinary {
public:
    // Refuses the first call as a system failure with EPERM and passes later ones to the real
    // Chmod. This forces the fallback of Chmod2 without needing a file that the system itself
    // protects.
    void Chmod(FilePerm p, Error* e) override
    {
        if (refuse) {
            refuse = false;
            errno = EPERM;
            // Callers may pass a null Error, in which case the refusal goes unreported.
            if (e)
                e->Sys("chmod", Path()->Text());
            return;
        }
        FileIOBinary::Chmod(p, e);
    }
    // Cleared by the first refusal, so one object refuses just once.
    bool refuse = true;
};

// A class that claims more than a read was given room for is held to that
// room: the whole-file operations never go past their buffers.
TEST_F(FileOpsTest, ReadCountsBeyondTheRequestAreCut)
{
    std::string path = dir / "f";
    Spew(path, "ten bytes!");
    const unsigned size = static_cast<unsigned>(FileSys::BufferSize());

    // Stands in for a file class whose Read returns a larger count than it was asked for.
    Overclaimer f;
    f.Set(StrRef(path.c_str()));
    Error e;
    StrBuf buf;
    FileSysOps::ReadFile(&f, &buf, &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    // The length is one buffer, the most that could be taken from the read, and not the larger
    // count claimed. Just the first ten bytes are compared, as those are the file's real content.
    EXPECT_EQ(size, buf.Length());
    EXPECT_EQ(0, memcmp(buf.Text(), "ten bytes!", 10));

    StrBuf digest;
    // Digest returns the number of bytes it took in, which shows the same cut. ComputeDigest is
    // run as well, with its result checked for errors alone.
    EXPECT_EQ(size, FileSysOps::Digest(&f, &digest, &e));
    FileSysOps::ComputeDigest(&f, FS_DIGEST_GIT_TEXT_SHA1, &digest, &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);

    FileSysUPtr copy = Binary(dir / "copy");
    // Copy has to limit the count too, or it would write bytes from beyond its buffer into the new
    // file.
    f.Copy(copy.get(), FPM_RW, &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(size, Slurp(dir / "copy").size());
}

TEST_F(FileOpsTest, Chmod2ReplacesAFileItCannotChmodByACopy)
{
    std::string path = dir / "f";
    std::string data = Noise(70000, 9);
    Spew(path, data);
    // Sets a known starting mode, so that the 0444 found later must come from Chmod2.
    chmod(path.c_str(), 0644);
    // The inode number is the evidence: a chmod in place keeps it, while a copy moved over the
    // path brings a new one.
    struct stat before;
    stat(path.c_str(), &before);

    StubbornFile f;
    f.Set(StrRef(path.c_str()));
    Error e;
    // The chmod is refused, so the file is replaced by a copy with the wanted mode under the same
    // name. Content must survive this, and 70000 bytes is more than one 65536-byte buffer.
    FileSysOps::Chmod2(&f, FPM_RO, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(ModeOf(path), 0444);
    EXPECT_EQ(Slurp(path), data);
    struct stat after;
    stat(path.c_str(), &after);
    EXPECT_NE(after.st_ino, before.st_ino) << "not replaced by a copy";

    // Nothing but the file is left in the directory.
    std::vector<std::string> names;
    // A temporary file left over from the replacement would show up here as a second name.
    for (auto& ent : std::filesystem::directory_iterator(dir.path))
        names.push_back(ent.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { "f" });
}

// The counterpart of the test above: where chmod works, the inode must stay the same, so no copy
// is made.
TEST_F(FileOpsTest, Chmod2InPlaceWhenChmodWorks)
{
    std::string path = dir / "f";
    Spew(path, "abc");
    chmod(path.c_str(), 0644);
    struct stat before;
    stat(path.c_str(), &before);
    FileSysUPtr f = Binary(path);
    Error e;
    FileSysOps::Chmod2(f.get(), FPM_RO, &e);
    EXPECT_FALSE(e.Test());
    struct stat after;
    stat(path.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ModeOf(path), 0444);
}

// Both steps fail here, since there is nothing to chmod and nothing to copy. The caller gets the
// error of the first step, so the message must speak of chmod, and the attempted copy may leave no
// file behind.
TEST_F(FileOpsTest, Chmod2KeepsTheChmodErrorWhenTheCopyFails)
{
    FileSysUPtr f = Binary(dir / "missing");
    Error e;
    FileSysOps::Chmod2(f.get(), FPM_RW, &e);
    ASSERT_TRUE(e.CheckId(MsgOs::Sys));
    StrBuf text;
    e.Fmt(text);
    EXPECT_NE(strstr(text.Text(), "chmod"), nullptr) << text.Text();
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

TEST_F(FileOpsTest, ScanDirListsEntriesWithoutDots)
{
    // The list holds a plain file, one with an extension, a directory and a hidden file. Just "."
    // and ".." are left out of the result; other names that start with a dot are kept.
    std::vector<std::string> want = { "a", "b.txt", "sub", ".hidden" };
    for (const std::string& n : want)
        if (n == "sub")
            mkdir((dir / n).c_str(), 0755);
        else
            Spew(dir / n, "x");

    FileSysUPtr d = FileSys::CreateUPtr(FST_DIRECTORY);
    d->Set(StrRef(dir.path.c_str()));
    Error e;
    StrArray* list = d->ScanDir(&e);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> got;
    for (int i = 0; i < list->Count(); ++i)
        got.push_back(list->Get(i)->Text());
    // The array returned by ScanDir belongs to the caller, who must delete it.
    delete list;
    // A directory gives its entries in no fixed order, so both lists are sorted before they are
    // compared.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    EXPECT_FALSE(e.Test());
}

TEST_F(FileOpsTest, ScanDirOfMissingDirectoryFails)
{
    FileSysUPtr d = FileSys::CreateUPtr(FST_DIRECTORY);
    d->Set(StrRef((dir / "missing").c_str()));
    Error e;
    // Failure gives a null pointer, unlike the list returned on success, and the message starts
    // with the name of the call that failed.
    EXPECT_EQ(d->ScanDir(&e), nullptr);
    ASSERT_TRUE(e.CheckId(MsgOs::Sys));
    StrBuf text;
    e.Fmt(text);
    EXPECT_EQ(strncmp(text.Text(), "opendir: ", 9), 0) << text.Text();
}

TEST_F(FileOpsTest, DefaultReadLine)
{
    // ReadLine answers 1 for a line that ended in LF, which is stripped, -1 for text without one,
    // and 0 at the end of the file. So -1 is not a failure here: it marks an unfinished last line
    // or a piece of a line too long for the buffer.
    struct Case {
        const char* name;
        std::string data;
        std::vector<std::pair<int, std::string>> want; // results, then 0
    } cases[] = {
        { "no final LF", "abc", { { -1, "abc" } } },
        { "one LF", "\n", { { 1, "" } } },
        { "empty file", "", {} },
        { "lines", "one\n\ntwo\nend", { { 1, "one" }, { 1, "" }, { 1, "two" }, { -1, "end" } } },
        { "CR stays", "a\r\n", { { 1, "a\r" } } },
        // A line longer than the buffer comes in buffer-sized pieces.
        { "long line", std::string(4096, 'x') + "yz\n",
            { { -1, std::string(4096, 'x') }, { 1, "yz" } } },
        { "exactly a buffer", std::string(4096, 'q'), { { -1, std::string(4096, 'q') } } },
    };
    // The expected pieces are 4096 bytes long, so the size must be set before the files are
    // created and opened. A line of 4096 x and "yz" then comes as -1 with the x, followed by 1
    // with "yz".
    SetBufSize("4096");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Spew(dir / "lines", c.data);
        FileSysUPtr f = Binary(dir / "lines");
        Error e;
        f->Open(FOM_READ, &e);
        StrBuf line;
        for (const auto& w : c.want) {
            EXPECT_EQ(f->ReadLine(&line, &e), w.first);
            EXPECT_EQ(std::string(line.Text(), line.Length()), w.second);
        }
        // The end also empties the line, so no text from the previous call remains in it.
        EXPECT_EQ(f->ReadLine(&line, &e), 0);
        EXPECT_EQ(line.Length(), 0u);
        f->Close(&e);
        EXPECT_FALSE(e.Test());
    }
}

// Runs the same operations through the member functions of the file object, as one sequence in
// which later steps use the files left by earlier ones.
TEST_F(FileOpsTest, MemberFormsOfTheWholeFileOperations)
{
    std::string a = dir / "a", b = dir / "b";
    Error e;
    StrBuf text("one\ntwo\n");
    FileSysUPtr fa = Binary(a);
    fa->WriteFile(&text, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    StrBuf back;
    fa->ReadFile(&back, &e);
    EXPECT_STREQ(back.Text(), "one\ntwo\n");

    FileSysUPtr fb = Binary(b);
    fa->Copy(fb.get(), FPM_RW, &e);
    EXPECT_EQ(fa->Compare(fb.get(), &e), 0);
    // One extra byte at the end makes the files differ, and it also has to survive the range copy
    // below.
    Spew(b, "one\ntwo\n!");
    EXPECT_EQ(fa->Compare(fb.get(), &e), 1);

    fa->Open(FOM_READ, &e);
    fb->Open(FOM_RW, &e);
    // Takes three bytes from offset 4, which is "two", and puts them over the "one" at the start
    // of the other file. The rest of that file, including the "!", stays as it was.
    fa->CopyRange(4, 3, fb.get(), 0, &e);
    fa->Close(&e);
    fb->Close(&e);
    EXPECT_EQ(Slurp(b), "two\ntwo\n!");

    fa->Chmod2(FPM_RO, &e);
    // Checks just that no write bit is left, not the exact mode.
    EXPECT_EQ(ModeOf(a) & 0222, 0);
    EXPECT_FALSE(e.Test()) << Fmt(e);

    StrBuf md5;
    // The return value is the size of "one\ntwo\n", 8 bytes, and the digest text is an MD5 in hex,
    // 32 characters for 16 bytes.
    EXPECT_EQ(fa->Digest(&md5, &e), 8);
    EXPECT_EQ(md5.Length(), 32u);

    // The caller owns the lock object, so it goes straight into a smart pointer. The lock shows on
    // disk as a file named after the target with ".lck" added.
    FileSysUPtr lock(FileSys::CreateLock(fa.get(), &e));
    ASSERT_TRUE(lock) << Fmt(e);
    EXPECT_TRUE(Exists(a + ".lck"));
}

} // namespace
