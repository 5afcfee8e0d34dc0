// Directories made and pruned, whole trees purged, and temporary names.
#include "sys/filesys.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "msgs/msgos.h"
#include "support/error.h"
#include "support/z9tunable.h"
#include "sys/pid.h"
#include "tests/sys/tempdir.h"

using namespace tempdir;

namespace {

// Uses lstat, so a symbolic link to a directory does not count as one. A missing path gives false,
// which means a false result alone does not prove that the path is gone; tests that need that use
// Exists.
bool IsDir(const std::string& path)
{
    struct stat sb;
    return lstat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

// Existing directories are accepted silently, so a test can build overlapping trees. A failure
// throws and thereby fails the test.
void MakeDirs(const std::string& path) { std::filesystem::create_directories(path); }

// Restores the working directory and the tunables a test changes.
class FileSysDirTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test changes directory without
    // a saved place to return to.
    void SetUp() override { ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr); }
    // Runs before the members are destroyed, so the process has already left the temporary tree
    // when dir goes away.
    void TearDown() override
    {
        ASSERT_EQ(chdir(cwd), 0);
        Z9Tunable::UnsetAll();
    }
    // The object gets no path of its own. MkDir, RmDir and PurgeDir are given theirs as an
    // argument, and the temporary name calls set one.
    FileSysUPtr Binary() { return FileSys::CreateUPtr(FST_BINARY); }
    TempDir dir;
    char cwd[4096];
};

// MkDir takes the path of a file and makes the directories above it. For a/b/c/f with a present it
// makes a/b and then a/b/c, and leaves f itself alone.
TEST_F(FileSysDirTest, MkDirCreatesTheMissingParents)
{
    MakeDirs(dir / "a");
    FileSysUPtr f = Binary();
    Error e;
    f->MkDir(StrRef((dir / "a/b/c/f").c_str()), &e);
    EXPECT_FALSE(e.Test());
    EXPECT_TRUE(IsDir(dir / "a/b"));
    EXPECT_TRUE(IsDir(dir / "a/b/c"));
    EXPECT_FALSE(Exists(dir / "a/b/c/f"));

    // Again, with everything there: nothing to do and nothing reported.
    f->MkDir(StrRef((dir / "a/b/c/f").c_str()), &e);
    EXPECT_FALSE(e.Test());
}

// A bare name has no directory part, so there is nothing to make. The emptiness check also catches
// a directory made by mistake under the name f.
TEST_F(FileSysDirTest, MkDirOfBareNameDoesNothing)
{
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    FileSysUPtr f = Binary();
    Error e;
    f->MkDir(StrRef("f"), &e);
    EXPECT_FALSE(e.Test());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));

    // A relative chain is made under the working directory.
    f->MkDir(StrRef("x/y/f"), &e);
    EXPECT_FALSE(e.Test());
    EXPECT_TRUE(IsDir(dir / "x/y"));
}

// A parent that is a plain file cannot hold a directory, so mkdir of plain/sub fails and the error
// has to name that directory, not the file path passed in.
TEST_F(FileSysDirTest, MkDirThroughAPlainFileFails)
{
    Spew(dir / "plain", "x");
    FileSysUPtr f = Binary();
    Error e;
    f->MkDir(StrRef((dir / "plain/sub/f").c_str()), &e);
    ASSERT_TRUE(e.CheckId(MsgOs::Sys));
    StrBuf text;
    e.Fmt(text);
    // rfind with position 0 tests for a prefix. What follows the last colon is the system's own
    // wording, which differs between platforms and is left unchecked.
    EXPECT_EQ(std::string(text.Text()).rfind("mkdir: " + dir.path + "/plain/sub: ", 0), 0u)
        << text.Text();

    // The plain file as the last directory is no error of MkDir's: the
    // open of the file itself reports it.
    Error e2;
    f->MkDir(StrRef((dir / "plain/f").c_str()), &e2);
    EXPECT_FALSE(e2.Test());

    // With an error already set nothing happens.
    f->MkDir(StrRef((dir / "n/m/f").c_str()), &e);
    // Here e still holds the failure of the first call. Testing for n, the topmost missing
    // directory, shows that not even the first step of the chain was taken.
    EXPECT_FALSE(Exists(dir / "n"));
}

// RmDir also takes a file path and works upwards from its directory: b goes, which empties a, then
// a goes. The root is empty by then too, and preserveRoot is what keeps it.
TEST_F(FileSysDirTest, RmDirRemovesEmptyParentsUpToTheRoot)
{
    MakeDirs(dir / "root/a/b");
    FileSysUPtr f = Binary();
    f->preserveRoot.Set((dir / "root").c_str());
    Error e;
    f->RmDir(StrRef((dir / "root/a/b/f").c_str()), &e);
    EXPECT_FALSE(e.Test());
    EXPECT_FALSE(Exists(dir / "root/a"));
    EXPECT_TRUE(IsDir(dir / "root"));
}

// Once b is gone the walk reaches a, which still holds keep. Meeting an occupied directory is the
// normal end of the walk, so no error is set.
TEST_F(FileSysDirTest, RmDirStopsAtTheFirstOccupiedDirectory)
{
    MakeDirs(dir / "root/a/b");
    Spew(dir / "root/a/keep", "x");
    FileSysUPtr f = Binary();
    f->preserveRoot.Set((dir / "root").c_str());
    Error e;
    f->RmDir(StrRef((dir / "root/a/b/f").c_str()), &e);
    EXPECT_FALSE(e.Test());
    EXPECT_FALSE(Exists(dir / "root/a/b"));
    EXPECT_TRUE(IsDir(dir / "root/a"));
}

// No root is set here, and after b is removed the directory a is empty. The working directory is
// thus the bound under test: without it a, root and the temporary directory itself would be empty
// in turn and could go.
TEST_F(FileSysDirTest, RmDirKeepsTheWorkingDirectory)
{
    MakeDirs(dir / "root/a/b");
    ASSERT_EQ(chdir((dir / "root/a").c_str()), 0);
    FileSysUPtr f = Binary();
    f->preserveCWD = 1;
    Error e;
    f->RmDir(StrRef((dir / "root/a/b/f").c_str()), &e);
    EXPECT_FALSE(e.Test());
    EXPECT_FALSE(Exists(dir / "root/a/b"));
    EXPECT_TRUE(IsDir(dir / "root/a"));
}

// The root bounds the walk however the path and the root are spelled, and
// a path that is not below the root removes nothing outside it.
TEST_F(FileSysDirTest, RmDirNeverClimbsAboveTheRoot)
{
    // The kept and gone names are relative to dir. The rows show why comparing leading text is not
    // enough: root/../other/a/f begins with the root's spelling but lies in other/a, while
    // root//a/f differs in spelling and still lies below the root.
    struct Case {
        const char* name;
        std::string root; // relative roots are taken from dir
        std::string path;
        std::vector<std::string> kept;
        std::vector<std::string> gone;
    } cases[] = {
        { "root with trailing separator", dir / "root/", dir / "root/a/f", { "root" },
            { "root/a" } },
        { "path with doubled separator", dir / "root", dir / "root//a/f", { "root" },
            { "root/a" } },
        { "relative root, absolute path", "root", dir / "root/a/f", { "root" }, { "root/a" } },
        { "absolute root, relative path", dir / "root", "root/a/f", { "root" }, { "root/a" } },
        { "path beside the root", dir / "root", dir / "other/a/f", { "other/a", "root" }, {} },
        { "path leaving the root by ..", dir / "root", dir / "root/../other/a/f",
            { "other/a", "root" }, {} },
        { "root is the directory itself", dir / "root/a", dir / "root/a/f", { "root/a" }, {} },
    };
    // Both trees are rebuilt for each row, since an earlier row may have removed part of them.
    // Every directory made is empty, so nothing but the root check can save other/a.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir / "root");
        std::filesystem::remove_all(dir / "other");
        MakeDirs(dir / "root/a");
        MakeDirs(dir / "other/a");
        // The rows with a relative root or path are resolved against the working directory, so it
        // has to be dir before RmDir is called.
        ASSERT_EQ(chdir(dir.path.c_str()), 0);

        FileSysUPtr f = Binary();
        f->preserveRoot.Set(c.root.c_str());
        Error e;
        f->RmDir(StrRef(c.path.c_str()), &e);
        EXPECT_FALSE(e.Test());
        for (const std::string& k : c.kept)
            EXPECT_TRUE(IsDir(dir / k)) << k << " was removed";
        for (const std::string& g : c.gone)
            EXPECT_FALSE(Exists(dir / g)) << g << " was kept";
        EXPECT_TRUE(IsDir(dir.path));
    }
}

// A directory holding just .DS_Store counts as empty. The file is present at both levels, so the
// walk has to clear it again after moving up from b to a.
TEST_F(FileSysDirTest, RmDirTreatsDesktopMetadataAsEmpty)
{
    MakeDirs(dir / "root/a/b");
    Spew(dir / "root/a/b/.DS_Store", "meta");
    Spew(dir / "root/a/.DS_Store", "meta");
    FileSysUPtr f = Binary();
    f->preserveRoot.Set((dir / "root").c_str());
    Error e;
    f->RmDir(StrRef((dir / "root/a/b/f").c_str()), &e);
    EXPECT_FALSE(e.Test());
    EXPECT_FALSE(Exists(dir / "root/a"));

    // Beside another file the metadata file is not enough to go.
    MakeDirs(dir / "root/c");
    Spew(dir / "root/c/.DS_Store", "meta");
    Spew(dir / "root/c/other", "x");
    f->RmDir(StrRef((dir / "root/c/f").c_str()), &e);
    EXPECT_FALSE(e.Test());
    // The metadata file must survive as well: it may be deleted only when nothing else is in the
    // directory, not before the other entry is noticed.
    EXPECT_TRUE(Exists(dir / "root/c/.DS_Store"));
    EXPECT_TRUE(Exists(dir / "root/c/other"));
}

// The tree mixes nested directories, an empty one and files at several depths. Directories can be
// removed only after their contents, so the purge has to work from the bottom up.
TEST_F(FileSysDirTest, PurgeDirRemovesTheWholeTree)
{
    MakeDirs(dir / "t/a/b/c");
    MakeDirs(dir / "t/empty");
    Spew(dir / "t/f1", "1");
    Spew(dir / "t/a/f2", "2");
    Spew(dir / "t/a/b/c/f3", "3");
    // On POSIX systems removing a name depends on the permissions of its directory, not of the
    // file, so a read-only file must not stop the purge.
    chmod((dir / "t/a/f2").c_str(), 0444);
    FileSysUPtr f = Binary();
    Error e;
    f->PurgeDir((dir / "t").c_str(), &e);
    EXPECT_FALSE(e.Test());
    EXPECT_FALSE(Exists(dir / "t"));
}

// A tree that is already absent counts as purged, so callers need not test for it first.
TEST_F(FileSysDirTest, PurgeDirOfMissingDirectoryDoesNothing)
{
    FileSysUPtr f = Binary();
    Error e;
    f->PurgeDir((dir / "missing").c_str(), &e);
    EXPECT_FALSE(e.Test());
}

// A link inside the tree goes; what it points at stays untouched.
TEST_F(FileSysDirTest, PurgeDirRemovesLinksWithoutFollowingThem)
{
    // The targets lie beside the tree, with one file a level deeper, so a purge that entered the
    // directory link would show by the loss of either file.
    MakeDirs(dir / "outside/sub");
    Spew(dir / "outside/keep", "k");
    Spew(dir / "outside/sub/keep", "k");
    MakeDirs(dir / "t");
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "t/dirlink").c_str()), 0);
    ASSERT_EQ(symlink((dir / "outside/keep").c_str(), (dir / "t/filelink").c_str()), 0);
    FileSysUPtr f = Binary();
    Error e;
    f->PurgeDir((dir / "t").c_str(), &e);
    EXPECT_FALSE(e.Test());
    EXPECT_FALSE(Exists(dir / "t"));
    EXPECT_TRUE(Exists(dir / "outside/keep"));
    EXPECT_TRUE(Exists(dir / "outside/sub/keep"));
}

// PurgeDir has to list the directory first, and that step fails on a plain file. The error
// therefore names opendir, and the file is not removed in place of a tree.
TEST_F(FileSysDirTest, PurgeDirOfAPlainFileReportsTheScan)
{
    Spew(dir / "plain", "x");
    FileSysUPtr f = Binary();
    Error e;
    f->PurgeDir((dir / "plain").c_str(), &e);
    ASSERT_TRUE(e.CheckId(MsgOs::Sys));
    StrBuf text;
    e.Fmt(text);
    EXPECT_EQ(strncmp(text.Text(), "opendir: ", 9), 0) << text.Text();
    EXPECT_TRUE(Exists(dir / "plain"));
}

// A name is built from the process id, the thread id and a counter, joined by dots after tmp.
TEST_F(FileSysDirTest, TempNamesHaveTheFormAndDiffer)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        char buf[50];
        FileSys::TempName(buf);
        long long pid = -1, tid = -1, counter = -1;
        int end = 0;
        // %n stores how many characters were read and does not add to the result, so three
        // conversions give 3. The character at end must then be the terminator, which rules out
        // trailing text.
        ASSERT_EQ(sscanf(buf, "tmp.%lld.%lld.%lld%n", &pid, &tid, &counter, &end), 3) << buf;
        EXPECT_EQ(buf[end], '\0') << buf;
        // Building the name again from the parsed numbers rejects forms that sscanf would let
        // through, such as leading zeros or a plus sign.
        EXPECT_EQ(std::string(buf),
            "tmp." + std::to_string(pid) + "." + std::to_string(tid) + "." +
                std::to_string(counter));
        EXPECT_EQ(pid, Pid::GetID());
        EXPECT_EQ(tid, Pid::GetThreadID64());
        EXPECT_GE(counter, 0);
        // With filesys.maxtmp not set in this test, the counter has to stay below one million.
        EXPECT_LT(counter, 1000000);
        // insert reports false in second when the name was already in the set, so a repeat is
        // caught at the round that makes it.
        EXPECT_TRUE(seen.insert(buf).second) << "repeated " << buf;
    }
}

// The tunable is the modulus: with 7 the counter takes values 0 to 6. Thirty names pass that limit
// several times wherever the counter happens to start.
TEST_F(FileSysDirTest, TempNameCounterRunsModuloMaxtmp)
{
    Z9Tunable::Set("filesys.maxtmp=7");
    for (int i = 0; i < 30; ++i) {
        char buf[50];
        FileSys::TempName(buf);
        std::string s(buf);
        long long counter = std::stoll(s.substr(s.rfind('.') + 1));
        EXPECT_GE(counter, 0);
        EXPECT_LT(counter, 7);
    }
}

// The thread id separates names from different threads and the counter separates those of one
// thread. The 4 threads make 200 names each, so the set must hold 800; any repeat makes it
// smaller.
TEST_F(FileSysDirTest, ThreadsNeverShareTempNames)
{
    const int threads = 4, each = 200;
    std::vector<std::vector<std::string>> names(threads);
    std::vector<std::thread> pool;
    // The outer vector has its full size before the first thread starts, and each thread appends
    // just to its own element. That is why no lock is needed around names.
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&names, t] {
            for (int i = 0; i < each; ++i) {
                char buf[50];
                FileSys::TempName(buf);
                names[t].push_back(buf);
            }
        });
    for (auto& th : pool)
        th.join();
    // Filled after the joins, when no thread can still be writing to the vectors.
    std::set<std::string> all;
    for (auto& v : names)
        for (auto& n : v)
            all.insert(n);
    EXPECT_EQ(all.size(), static_cast<size_t>(threads * each));
}

// MakeLocalTemp replaces the last part of the given path with a temporary name, so the new file
// shares a directory with the one it stands beside. It chooses a name without creating the file.
TEST_F(FileSysDirTest, MakeLocalTempNamesAFreeFileBesideTheFile)
{
    std::string beside = dir / "work/file.txt";
    MakeDirs(dir / "work");
    FileSysUPtr f = Binary();
    f->MakeLocalTemp(const_cast<char*>(beside.c_str()));
    std::string p = f->Path()->Text();
    EXPECT_EQ(p.rfind(dir / "work/tmp.", 0), 0u) << p;
    EXPECT_FALSE(Exists(p));

    // It can be written, and goes with the object when marked a temporary.
    Error e;
    // Despite its name the mark takes effect when the object is destroyed: the file is still there
    // after Close and goes at the reset.
    f->SetDeleteOnClose();
    f->Open(FOM_WRITE, &e);
    f->Write("x", 1, &e);
    f->Close(&e);
    EXPECT_FALSE(e.Test());
    EXPECT_TRUE(Exists(p));
    f.reset();
    EXPECT_FALSE(Exists(p));
}

// With no directory part in the given name, the temporary path has none either and is relative to
// the working directory.
TEST_F(FileSysDirTest, MakeLocalTempOfBareNameIsRelative)
{
    FileSysUPtr f = Binary();
    char name[] = "file.txt";
    f->MakeLocalTemp(name);
    EXPECT_EQ(std::string(f->Path()->Text()).rfind("tmp.", 0), 0u) << f->Path()->Text();
}

// With one possible name, a name that is taken stays set and the exclusive
// create fails: a file or link planted there is never written through.
TEST_F(FileSysDirTest, TakenTempNameIsNeverWrittenThrough)
{
    // Any counter modulo 1 is 0, so repeated calls in this thread give the same name. That lets
    // the test occupy the name beforehand.
    Z9Tunable::Set("filesys.maxtmp=1");
    char buf[50];
    FileSys::TempName(buf);
    const std::string taken = dir / buf;
    Spew(dir / "victim", "precious");
    struct Case {
        const char* name;
        bool link;
    } cases[] = { { "planted file", false }, { "planted link", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For a link this removes the link itself and not what it points at, so victim survives
        // from one row to the next.
        std::filesystem::remove(taken);
        if (c.link)
            ASSERT_EQ(symlink((dir / "victim").c_str(), taken.c_str()), 0);
        else
            Spew(taken, "someone's");

        FileSysUPtr f = Binary();
        std::string beside = dir / "file";
        // Set before the open on purpose: an object whose create failed does not own the name, so
        // its destruction must not delete what is there.
        f->SetDeleteOnClose();
        f->MakeLocalTemp(const_cast<char*>(beside.c_str()));
        // The search for a free name ends with the taken one still set, leaving the refusal to the
        // exclusive create in Open.
        EXPECT_EQ(std::string(f->Path()->Text()), taken);
        Error e;
        f->Open(FOM_WRITE, &e);
        EXPECT_TRUE(e.Test());
        EXPECT_TRUE(f->RetryCreate());
        // Write and Close are called after the failed open, with e already set, to show that they
        // do not reach the other file either.
        f->Write("evil", 4, &e);
        f->Close(&e);
        f.reset();
        EXPECT_TRUE(Exists(taken)) << "someone else's name was removed";
        // "precious" is 8 bytes long. An open through the link that truncated the file, or the
        // 4-byte write after it, would change that size.
        EXPECT_EQ(std::filesystem::file_size(dir / "victim"), 8u);
    }
}

// TEMP is preferred, TMP comes next, and /tmp is used when neither is set.
TEST_F(FileSysDirTest, MakeGlobalTempUsesTempThenTmp)
{
    // The values are copied because setenv and unsetenv may invalidate what getenv returned.
    // Afterwards the old pointers serve just to tell a variable that was unset from one that was
    // empty.
    const char* oldTemp = getenv("TEMP");
    const char* oldTmp = getenv("TMP");
    std::string saveTemp = oldTemp ? oldTemp : "", saveTmp = oldTmp ? oldTmp : "";
    MakeDirs(dir / "temp");
    MakeDirs(dir / "tmp");

    // A null entry means the variable is removed for that row. The first row sets both, which is
    // what proves the preference for TEMP.
    struct Case {
        const char* temp;
        const char* tmp;
        std::string want;
    } cases[] = {
        { "temp", "tmp", dir / "temp/tmp." },
        { nullptr, "tmp", dir / "tmp/tmp." },
        { nullptr, nullptr, "/tmp/tmp." },
    };
    for (const Case& c : cases) {
        if (c.temp)
            setenv("TEMP", (dir / c.temp).c_str(), 1);
        else
            unsetenv("TEMP");
        if (c.tmp)
            setenv("TMP", (dir / c.tmp).c_str(), 1);
        else
            unsetenv("TMP");
        FileSysUPtr f = Binary();
        f->MakeGlobalTemp();
        std::string p = f->Path()->Text();
        EXPECT_EQ(p.rfind(c.want, 0), 0u) << p;
        // As with MakeLocalTemp, a name is chosen and no file is made yet.
        EXPECT_FALSE(Exists(p));
    }

    if (oldTemp)
        setenv("TEMP", saveTemp.c_str(), 1);
    else
        unsetenv("TEMP");
    if (oldTmp)
        setenv("TMP", saveTmp.c_str(), 1);
    else
        unsetenv("TMP");
}

// An object from CreateGlobalTempUPtr has its path from the start and needs no SetDeleteOnClose
// call. The inner block ends its life, and p is copied out so the path can be tested afterwards.
TEST_F(FileSysDirTest, GlobalTempObjectRemovesItsFile)
{
    setenv("TEMP", dir.path.c_str(), 1);
    std::string p;
    {
        FileSysUPtr f = FileSys::CreateGlobalTempUPtr(FST_BINARY);
        p = f->Path()->Text();
        Error e;
        f->Open(FOM_WRITE, &e);
        f->Write("abc", 3, &e);
        f->Close(&e);
        EXPECT_FALSE(e.Test());
        // Closing alone must leave the file in place, so that it can be opened again while the
        // object lives.
        EXPECT_TRUE(Exists(p));
    }
    unsetenv("TEMP");
    EXPECT_EQ(p.rfind(dir.path + "/tmp.", 0), 0u) << p;
    EXPECT_FALSE(Exists(p));
}

} // namespace
