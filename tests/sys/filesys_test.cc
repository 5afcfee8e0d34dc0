/*
 * Checks the file objects that FileSys::Create hands out: which class a type value yields, how
 * paths and temporary names are handled, and what a failed open, a delegate or an interrupt does
 * to them. The usual path is to create an object from a type, Set a path inside a TempDir, then
 * Open, Write and Close with one Error passed along, and last to look at the disk through Slurp or
 * Exists. The delegate tests put a Recorder in place of the disk and compare what reached it. The
 * interrupt tests run their body in a child process and judge it from the parent by the files left
 * behind. Tunables, TEMP and the global character set belong to the whole process, so the tests
 * that change them put them back.
 */
#include "sys/filesys.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "i18n/charset.h"
#include "i18n/globalcharset.h"
#include "msgs/msgos.h"
#include "support/digester.h"
#include "support/error.h"
#include "support/z9tunable.h"
#include "sys/fileioappend.h"
#include "sys/fileiobinary.h"
#include "sys/fileiobuffer.h"
#include "sys/fileiocompress.h"
#include "sys/fileiodir.h"
#include "sys/fileioempty.h"
#include "sys/fileiosymlink.h"
#include "sys/fileiounicode.h"
#include "sys/hostenv.h"
#include "sys/pid.h"
#include "sys/signaler.h"
#include "tests/sys/tempdir.h"

using namespace tempdir;

namespace {

// Joining enumerators with | gives an int, which C++ does not convert back to an enum by itself,
// so the table rows pass through this cast.
FileSysType T(int t) { return static_cast<FileSysType>(t); }

enum Cls { None, Buffer, Append, Binary, Compress, Dir, Symlink, Resource, Empty };

// Compares exact dynamic types, so an object of a class derived from a listed one does not count
// as that class. None therefore has two meanings: no object at all, or an object of a class not
// listed here.
Cls ClassOf(FileSys* f)
{
    // This has to come before the typeid below, because typeid on a dereferenced null pointer
    // throws std::bad_typeid.
    if (!f)
        return None;
    const std::type_info& t = typeid(*f);
    if (t == typeid(FileIOAppend))
        return Append;
    if (t == typeid(FileIOBuffer))
        return Buffer;
    if (t == typeid(FileIOCompress))
        return Compress;
    if (t == typeid(FileIOBinary))
        return Binary;
    if (t == typeid(FileIODir))
        return Dir;
    if (t == typeid(FileIOSymlink))
        return Symlink;
    if (t == typeid(FileIOResource))
        return Resource;
    if (t == typeid(FileIOEmpty))
        return Empty;
    return None;
}

} // namespace

// The modifier bits (exclusive, sync, exec, line ending) must not change the chosen class, with
// one exception in the table: FST_M_APPEND turns FST_BINARY from Binary into None.
TEST(FileSysCreate, ClassByType)
{
    struct {
        int type;
        Cls want;
    } cases[] = {
        { FST_TEXT, Buffer },
        { FST_XTEXT, Buffer },
        { FST_RTEXT, Buffer },
        { FST_RXTEXT, Buffer },
        { FST_RCS, Buffer },
        { FST_TEXT | FST_M_EXCL | FST_M_SYNC, Buffer },
        { FST_BINARY, Binary },
        { FST_XBINARY, Binary },
        { FST_BINARY | FST_M_EXCL, Binary },
        { FST_BINARY | FST_L_CRLF, Binary },
        { FST_CBINARY, Compress },
        { FST_DIRECTORY, Dir },
        { FST_SYMLINK, Symlink },
        { FST_SYMLINK | FST_M_EXEC, Symlink },
        { FST_RESOURCE, Resource },
        { FST_EMPTY, Empty },
        { FST_ATEXT, Append },
        { FST_ATEXT | FST_L_CRLF, Append },
        // No class: detection answers, appended binaries and Unicode, and
        // unassigned kinds.
        { FST_SPECIAL, None },
        { FST_MISSING, None },
        { FST_CANTTELL, None },
        { FST_BINARY | FST_M_APPEND, None },
        { FST_UNICODE | FST_M_APPEND, None },
        { 3, None },
        { 4, None },
        { 13, None },
        { 0, None },
    };
    for (auto& c : cases) {
        FileSysUPtr f(FileSys::Create(T(c.type)));
        EXPECT_EQ(c.want, ClassOf(f.get())) << std::hex << c.type;
        // Rows that yield an object also pin its starting state: the type keeps its modifier bits,
        // there is no delegate, and the object is read-only, not temporary and without a path.
        if (f) {
            EXPECT_EQ(c.type, f->type) << std::hex << c.type;
            EXPECT_EQ(nullptr, f->delegate);
            EXPECT_EQ(FOM_READ, f->mode);
            EXPECT_EQ(FPM_RO, f->perms);
            EXPECT_EQ(0, f->isTemp);
            EXPECT_EQ(0u, f->path.Length());
        }
    }
}

// Compares type_info directly because the Unicode classes have no Cls value; ClassOf would report
// them as None, the same as a failed creation.
TEST(FileSysCreate, GzipAndUnicodeKinds)
{
    struct {
        int type;
        // A reference, since std::type_info cannot be copied. The objects that typeid refers to
        // live until the program ends.
        const std::type_info& want;
    } cases[] = {
        { FST_GZIP, typeid(FileIOCompress) },
        { FST_GUNZIP, typeid(FileIOCompress) },
        { FST_GZIP | FST_M_EXEC, typeid(FileIOCompress) },
        { FST_GZIPTEXT, typeid(FileIOBuffer) },
        { FST_TEXT | FST_C_GUNZIP, typeid(FileIOBuffer) },
        { FST_UNICODE, typeid(FileIOUnicode) },
        { FST_XUNICODE, typeid(FileIOUnicode) },
        { FST_UNICODE | FST_C_GZIP, typeid(FileIOUnicode) },
        { FST_UTF16, typeid(FileIOUTF16) },
        { FST_XUTF16, typeid(FileIOUTF16) },
        { FST_UTF8, typeid(FileIOUTF8) },
        { FST_XUTF8 | FST_L_CRLF, typeid(FileIOUTF8) },
    };
    for (auto& c : cases) {
        FileSysUPtr f(FileSys::Create(T(c.type)));
        ASSERT_NE(nullptr, f) << std::hex << c.type;
        EXPECT_TRUE(typeid(*f) == c.want) << std::hex << c.type;
        EXPECT_EQ(c.type, f->type);
    }
    // An append log cannot be one gzip stream.
    EXPECT_EQ(nullptr, FileSys::CreateUPtr(T(FST_ATEXT | FST_C_GZIP)));
}

// The last two rows use plain numbers for the line-end bits and expect LineTypeRaw, so such a
// value falls back to raw instead of failing the creation.
TEST(FileSysCreate, LineTypeFromLineEndBits)
{
    struct {
        int bits;
        LineType want;
    } cases[] = {
        { FST_L_LOCAL, LineTypeRaw },
        { FST_L_LF, LineTypeRaw },
        { FST_L_CR, LineTypeCr },
        { FST_L_CRLF, LineTypeCrLf },
        { FST_L_LFCRLF, LineTypeLfcrlf },
        { 0x5000, LineTypeRaw },
        { 0xF000, LineTypeRaw },
    };
    for (int kind : { FST_TEXT, FST_ATEXT, FST_UNICODE }) {
        for (auto& c : cases) {
            FileSysUPtr f(FileSys::Create(T(kind | c.bits)));
            // The cast succeeds only if the object is a FileIOBuffer or derives from it, so this
            // also pins that the append and Unicode classes share the buffered base, with its
            // lineType and its iobuf.
            auto* b = dynamic_cast<FileIOBuffer*>(f.get());
            ASSERT_NE(nullptr, b);
            EXPECT_EQ(c.want, b->lineType) << std::hex << (kind | c.bits);
            EXPECT_EQ(FileSys::BufferSize(), static_cast<int>(b->iobuf.Length()));
        }
    }
}

TEST(FileSysCreate, CompressedBinaryAsIsPassesDataThrough)
{
    TempDir dir;
    // The explicit length is needed because the third byte is NUL: built from the pointer alone,
    // the string would stop after 2 bytes instead of holding all 13. The CR LF pair and the 0xff
    // byte would show any line-end or character translation.
    std::string data("\x1f\x8b\x00\r\n\xff binary", 13);
    FileSysUPtr f(FileSys::Create(FST_CBINARY));
    f->Set(StrRef((dir / "c").c_str()));
    Error e;
    f->Open(FOM_WRITE, &e);
    f->Write(data.data(), static_cast<int>(data.size()), &e);
    f->Close(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(data, Slurp(dir / "c"));

    // The same object is opened again without another Set, so the path has to survive Close.
    f->Open(FOM_READ, &e);
    char buf[64];
    int n = f->Read(buf, sizeof(buf), &e);
    f->Close(&e);
    // A negative count would turn into a huge size_t and make the string constructor throw;
    // mapping it to 0 gives an ordinary mismatch instead.
    EXPECT_EQ(data, std::string(buf, n > 0 ? n : 0));
}

// BufferSize must follow the tunable at each call: 65536, then 8192 inside the guard's scope, then
// 65536 again once the guard is gone. A value cached on first use would fail the second check.
TEST(FileSysCreate, BufferSizeFollowsTheTunable)
{
    EXPECT_EQ(65536, FileSys::BufferSize());
    {
        TunableGuard t("filesys.bufsize", "8192");
        EXPECT_EQ(8192, FileSys::BufferSize());
        FileSysUPtr f(FileSys::Create(FST_TEXT));
        EXPECT_EQ(8192u, static_cast<FileIOBuffer*>(f.get())->iobuf.Length());
    }
    EXPECT_EQ(65536, FileSys::BufferSize());
}

// The match is exact and case-sensitive. Only "rw" grants writing; "RW", the longer "rwx", the
// empty string and null all end up read-only, so an unknown word never widens access.
TEST(FileSysStatic, Perm)
{
    struct {
        const char* s;
        FilePerm want;
    } cases[] = {
        { "rw", FPM_RW },
        { "ro", FPM_RO },
        { "RW", FPM_RO },
        { "rwx", FPM_RO },
        { "", FPM_RO },
        { "r", FPM_RO },
        { nullptr, FPM_RO },
    };
    for (auto& c : cases)
        EXPECT_EQ(c.want, FileSys::Perm(c.s)) << (c.s ? c.s : "(null)");
}

TEST(FileSysStatic, IsRelative)
{
    EXPECT_FALSE(FileSys::IsRelative(StrRef("/a")));
    EXPECT_FALSE(FileSys::IsRelative(StrRef("/")));
    EXPECT_TRUE(FileSys::IsRelative(StrRef("a/b")));
    EXPECT_TRUE(FileSys::IsRelative(StrRef("./a")));

    // An empty path counts as relative with or without an Error. Passing one only adds the report,
    // so a caller that cares has to test the Error as well as the result.
    EXPECT_TRUE(FileSys::IsRelative(StrRef("")));
    Error e;
    EXPECT_TRUE(FileSys::IsRelative(StrRef(""), &e));
    EXPECT_TRUE(e.CheckId(MsgOs::PathTooShortToClassify));
    EXPECT_EQ("Path '' (length 0) is too short to classify as a relative path.", Fmt(e));

    Error ok;
    EXPECT_FALSE(FileSys::IsRelative(StrRef("/x"), &ok));
    EXPECT_FALSE(ok.Test());
    EXPECT_EQ(0, ok.GetErrorCount());
}

TEST(FileSysStatic, FileExistsAndNeedMkDir)
{
    TempDir dir;
    Spew(dir / "f", "x");
    EXPECT_EQ(1, FileSys::FileExists((dir / "f").c_str()));
    EXPECT_EQ(1, FileSys::FileExists(dir.path.c_str()));
    EXPECT_EQ(0, FileSys::FileExists((dir / "nope").c_str()));
    EXPECT_EQ(0, FileSys::FileExists(nullptr));

    FileSysUPtr f(FileSys::Create(FST_BINARY));
    f->Set(StrRef((dir / "f").c_str()));
    // The answer concerns the directories above the path, not the file itself: dir exists, so
    // nothing is needed, while a/b is absent in the second case.
    EXPECT_EQ(0, f->NeedMkDir());
    f->Set(StrRef((dir / "a/b/f").c_str()));
    EXPECT_EQ(1, f->NeedMkDir());
}

// The roots form a list separated by semicolons. An empty string means no restriction, whereas
// ";;;" is a list of empty entries and matches nothing. Once roots are given, a path with a ".."
// component fails even against "/", yet "..x" and "x.." are ordinary names. A match has to end at
// a component boundary, so "/wsx/a" is not under "/ws". Relative paths and relative roots are both
// taken from the current directory.
TEST(FileSysStatic, IsUnderPath)
{
    // The current directory as the library sees it.
    StrBuf cwd;
    // The rows with relative paths or roots are built from this value, so without it the table
    // would be meaningless and the test stops here.
    ASSERT_TRUE(HostEnv::GetCwd(cwd));
    std::string here(cwd.Text());

    struct {
        std::string path;
        std::string roots;
        int want;
    } cases[] = {
        { "/ws/a", "", 1 },
        { "/ws/../etc", "", 1 },
        { "/ws/a", "/ws", 1 },
        { "/ws/a", "/other;/ws", 1 },
        { "/ws/a", "/other;;/x", 0 },
        { "/ws/a", ";;;", 0 },
        { "/ws/a/../../etc", "/ws", 0 },
        { "/ws/..", "/", 0 },
        { "../x", "/", 0 },
        { "/ws/..x/f", "/ws", 1 },
        { "/ws/x../f", "/ws", 1 },
        { "/wsx/a", "/ws", 0 },
        { "rel/file", here, 1 },
        { "rel/file", ".", 1 },
        { "/ws/a", ".", here == "/" ? 1 : 0 },
        { here + "/sub/f", "./sub", 1 },
        { here + "/other/f", "./sub", 0 },
    };
    for (auto& c : cases) {
        FileSysUPtr f(FileSys::Create(FST_TEXT));
        f->Set(StrRef(c.path.c_str()));
        EXPECT_EQ(c.want, f->IsUnderPath(StrRef(c.roots.c_str()))) << c.path << " in " << c.roots;
    }
}

// A true result means the given path cannot be written and newFile holds a substitute name; false
// means the path can be used as it is.
TEST(FileSysStatic, MakePathWriteable)
{
    TempDir dir;
    StrBuf newFile;

    // A writable place: the probe file is removed again.
    std::string ok = dir / "f";
    EXPECT_FALSE(FileSys::MakePathWriteable(StrRef(ok.c_str()), newFile, nullptr));
    EXPECT_FALSE(Exists(ok));

    // An existing file stays, content and all.
    Spew(ok, "keep");
    EXPECT_FALSE(FileSys::MakePathWriteable(StrRef(ok.c_str()), newFile, nullptr));
    EXPECT_EQ("keep", Slurp(ok));

    // A directory that is missing: the answer is the last component.
    std::string bad = dir / "missing/leaf";
    EXPECT_TRUE(FileSys::MakePathWriteable(StrRef(bad.c_str()), newFile, nullptr));
    EXPECT_STREQ("leaf", newFile.Text());

    // Emptied first so that the length check below shows that a false result puts nothing in
    // newFile, rather than finding the "leaf" left by the call before.
    newFile.Clear();
    EXPECT_FALSE(FileSys::MakePathWriteable(StrRef("leaf"), newFile, nullptr));
    EXPECT_EQ(0u, newFile.Length());
}

TEST(FileSysPath, SetInvalidatesTheStatCache)
{
    TempDir dir;
    Spew(dir / "f", "12345");
    FileSysUPtr f(FileSys::Create(FST_BINARY));
    f->allowStatCache = 1;
    f->Set(StrRef((dir / "f").c_str()));
    EXPECT_TRUE(f->Stat() & FSF_EXISTS);
    EXPECT_EQ(1, f->statCacheValid);
    EXPECT_EQ(5, f->cachedSize);

    // The file now has 9 bytes, but the cached result still answers 5. Setting the path again,
    // even to the same value, drops the cache, and only then does GetSize return 9.
    Spew(dir / "f", "123456789");
    EXPECT_EQ(5, f->GetSize());
    f->Set(*f->Path());
    EXPECT_EQ(0, f->statCacheValid);
    EXPECT_EQ(9, f->GetSize());
}

TEST(FileSysTemp, NamesHaveTheFormAndDiffer)
{
    char a[50], b[50];
    FileSys::TempName(a);
    FileSys::TempName(b);
    EXPECT_STRNE(a, b);
    // The process and thread ids keep names from different processes and threads apart; the
    // counter after them separates names made by one thread.
    std::string prefix =
        "tmp." + std::to_string(Pid::GetID()) + "." + std::to_string(Pid::GetThreadID64()) + ".";
    for (const char* n : { a, b }) {
        ASSERT_EQ(0, strncmp(n, prefix.c_str(), prefix.size())) << n;
        const char* counter = n + prefix.size();
        EXPECT_GT(strlen(counter), 0u) << n;
        // strspn returns the length of the leading run of digits, so equality means the whole
        // suffix is numeric. An empty suffix would pass as 0 == 0, which is why the length is
        // checked first.
        EXPECT_EQ(strlen(counter), strspn(counter, "0123456789")) << n;
    }
}

// MakeLocalTemp only chooses a name in the directory of the given file. Nothing exists on disk
// until Open, and the tests below use that gap to plant something under the name.
TEST(FileSysTemp, MakeLocalTempIsBesideTheFile)
{
    TempDir dir;
    std::string beside = dir / "file";
    FileSysUPtr f(FileSys::Create(FST_BINARY));
    f->MakeLocalTemp(const_cast<char*>(beside.c_str()));
    std::string p = f->Path()->Text();
    EXPECT_EQ(0u, p.find(dir.path + "/tmp.")) << p;
    EXPECT_FALSE(Exists(p));
}

TEST(FileSysTemp, GlobalTempGoesWithItsObject)
{
    TempDir dir;
    const char* old = getenv("TEMP");
    // Copied because the string returned by getenv may change or become invalid after setenv. From
    // here on old is only tested for null, which tells an unset variable from an empty one.
    std::string saved = old ? old : "";
    setenv("TEMP", dir.path.c_str(), 1);

    std::string p;
    {
        FileSysUPtr f = FileSys::CreateGlobalTempUPtr(FST_TEXT);
        ASSERT_TRUE(f);
        EXPECT_EQ(1, f->isTemp);
        p = f->Path()->Text();
        EXPECT_EQ(0u, p.find(dir.path + "/tmp.")) << p;
        Error e;
        f->Open(FOM_WRITE, &e);
        f->Write("x\n", 2, &e);
        f->Close(&e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        EXPECT_TRUE(Exists(p));
    }
    // Close left the file in place; leaving the scope destroyed the object, and that removed the
    // file.
    EXPECT_FALSE(Exists(p));

    if (old)
        setenv("TEMP", saved.c_str(), 1);
    else
        unsetenv("TEMP");
}

// Someone who guesses the next temporary name and plants a link or a file
// there gains nothing: the object takes another name and neither the link's
// target nor the planted file is touched.
TEST(FileSysTemp, CreateIsExclusiveAndNeverFollowsALink)
{
    TempDir dir;
    std::string victim = dir / "victim";
    Spew(victim, "precious");

    for (int kind : { FST_BINARY, FST_TEXT }) {
        for (bool link : { true, false }) {
            FileSysUPtr f(FileSys::Create(T(kind)));
            // Despite its name, this does not remove the file at Close: the content is read back
            // after Close further down, and the file goes only when the object is reset.
            f->SetDeleteOnClose();
            std::string beside = dir / "target";
            f->MakeLocalTemp(const_cast<char*>(beside.c_str()));
            // The planted link or file takes this name after it was chosen and before Open, so
            // Open meets a name already in use.
            std::string planted = f->Path()->Text();
            if (link)
                ASSERT_EQ(0, symlink(victim.c_str(), planted.c_str()));
            else
                Spew(planted, "theirs");

            Error e;
            f->Open(FOM_WRITE, &e);
            ASSERT_FALSE(e.Test()) << Fmt(e);
            f->Write("mine\n", 5, &e);
            f->Close(&e);
            ASSERT_FALSE(e.Test()) << Fmt(e);

            // The path is read again because Open may have replaced it; the name fetched earlier
            // now belongs to the planted entry.
            std::string used = f->Path()->Text();
            EXPECT_NE(planted, used);
            EXPECT_EQ("mine\n", Slurp(used));
            EXPECT_EQ("precious", Slurp(victim));
            if (!link) {
                EXPECT_EQ("theirs", Slurp(planted));
            }
            f.reset();
            EXPECT_FALSE(Exists(used));
            EXPECT_TRUE(Exists(planted));
            unlink(planted.c_str());
        }
    }
}

TEST(FileSysTemp, ExhaustedNamesFailWithoutHarm)
{
    TempDir dir;
    // With a limit of 1 there is no second name to fall back on, so the planted file makes Open
    // fail instead of moving on as in the previous test.
    TunableGuard t("filesys.maketmp", "1");
    FileSysUPtr f(FileSys::Create(FST_BINARY));
    f->SetDeleteOnClose();
    std::string beside = dir / "x";
    f->MakeLocalTemp(const_cast<char*>(beside.c_str()));
    std::string planted = f->Path()->Text();
    Spew(planted, "theirs");

    Error e;
    f->Open(FOM_WRITE, &e);
    EXPECT_TRUE(e.Test());
    EXPECT_TRUE(e.CheckId(MsgOs::Sys));
    EXPECT_NE(std::string::npos, Fmt(e).find("open for write")) << Fmt(e);
    EXPECT_TRUE(f->RetryCreate());
    // The failed create has to clear the temporary mark; if it stayed set, the reset below could
    // delete a file that belongs to someone else.
    EXPECT_EQ(0, f->isTemp);
    f.reset();
    EXPECT_EQ("theirs", Slurp(planted));
}

// The object is marked for deletion and has a name but is never opened. Its destructor may remove
// only what the object itself created, so a file that appeared under that name must survive.
TEST(FileSysTemp, CleanupLeavesANameItNeverCreated)
{
    TempDir dir;
    std::string beside = dir / "x";
    std::string p;
    {
        FileSysUPtr f(FileSys::Create(FST_BINARY));
        f->SetDeleteOnClose();
        f->MakeLocalTemp(const_cast<char*>(beside.c_str()));
        p = f->Path()->Text();
        Spew(p, "someone else's");
    }
    EXPECT_EQ("someone else's", Slurp(p));
}

// A directory serves as the path because opening one for writing fails even for root, which a file
// without write permission would not ensure.
TEST(FileSysState, FailedOpenIsNeverWrittenAndCloseReportsIt)
{
    TempDir dir;
    std::string d = dir / "adir";
    ASSERT_EQ(0, mkdir(d.c_str(), 0755));

    for (int kind : { FST_BINARY, FST_TEXT, FST_ATEXT }) {
        FileSysUPtr f(FileSys::Create(T(kind)));
        f->Set(StrRef(d.c_str()));
        // Read-only differs from the directory's 0755, so a Close that applied the permissions in
        // spite of the failed open would show up in the mode check below.
        f->perms = FPM_RO;
        Error e;
        f->Open(FOM_WRITE, &e);
        ASSERT_TRUE(e.Test());

        Error w;
        f->Write("data", 4, &w);
        EXPECT_TRUE(w.Test()) << kind;
        EXPECT_NE(std::string::npos, Fmt(w).find("write")) << Fmt(w);

        // A close with a clean error object hears of the failed open, and
        // the path (someone else's directory here) keeps its mode.
        Error c;
        f->Close(&c);
        EXPECT_TRUE(c.Test()) << kind;
        EXPECT_NE(std::string::npos, Fmt(c).find("open for write")) << Fmt(c);
        struct stat sb;
        ASSERT_EQ(0, stat(d.c_str(), &sb));
        EXPECT_EQ(0755u, sb.st_mode & 0777) << kind;

        // With the open's own error, close adds nothing.
        f->Open(FOM_WRITE, &e);
        // Counted after Open, so the comparison isolates what Close adds: an Error that already
        // carries the failure must not receive it twice.
        int count = e.GetErrorCount();
        f->Close(&e);
        EXPECT_EQ(count, e.GetErrorCount());
    }
}

TEST(FileSysState, ClosedObjectIsNeverWritten)
{
    TempDir dir;
    for (int kind : { FST_BINARY, FST_TEXT, FST_ATEXT, FST_SYMLINK }) {
        std::string p = dir / ("f" + std::to_string(kind));
        FileSysUPtr f(FileSys::Create(T(kind)));
        f->Set(StrRef(p.c_str()));
        f->perms = FPM_RW;
        Error e;

        // Never opened.
        f->Write("x", 1, &e);
        EXPECT_TRUE(e.Test()) << kind;
        EXPECT_FALSE(Exists(p)) << kind;

        // For the symlink kind only the write on a never opened object is checked; the text round
        // trip below is left to the other three kinds.
        if (kind == FST_SYMLINK)
            continue;
        e.Clear();
        f->Open(FOM_WRITE, &e);
        f->Write("one\n", 4, &e);
        f->Close(&e);
        ASSERT_FALSE(e.Test()) << Fmt(e);

        f->Write("two\n", 4, &e);
        EXPECT_TRUE(e.Test()) << kind;
        // The refused write was reported in e at once. Unlike a failed open it is not held back
        // for Close, so a fresh Error stays clear and the file keeps its first content.
        Error c;
        f->Close(&c);
        EXPECT_FALSE(c.Test()) << Fmt(c);
        EXPECT_EQ("one\n", Slurp(p)) << kind;
    }
}

namespace {

// A delegate that records what reaches it.
class Recorder : public FileSysBuffer {
public:
    // Counts instead of freeing: the tests keep the Recorder on the stack and read its fields
    // after the owning object is gone.
    void Release() override { ++released; }
    void Open(StrPtr* p, FileOpenMode m, Error*) override
    {
        opened.push_back(std::string(p->Text()) + ":" + std::to_string(m));
    }
    void Write(const char* buf, int len, Error*) override { writes.emplace_back(buf, len); }
    // Hands out input from the front and consumes it. The copy is limited to len, but the returned
    // count is raised by overclaim: with 10 bytes left, len 4 and overclaim 1000, it copies 4 and
    // returns 1004. At the end of the input it still returns 0, so a reader can stop.
    int Read(char* buf, int len, Error*) override
    {
        int n = static_cast<int>(input.size()) < len ? static_cast<int>(input.size()) : len;
        memcpy(buf, input.data(), n);
        input.erase(0, n);
        return n > 0 ? n + overclaim : n;
    }
    void Close(Error*) override { ++closed; }
    void Seek(offL_t o, Error*) override { seeks.push_back(o); }
    void SizeHint(offL_t) override { }

    int released = 0;
    int closed = 0;
    std::vector<std::string> opened;
    std::vector<std::string> writes;
    std::vector<offL_t> seeks;
    std::string input;
    int overclaim = 0;
};

} // namespace

TEST(FileSysDelegate, DescriptorClassesPassTheirIoOn)
{
    Recorder r;
    r.input = "from the delegate";
    {
        FileSysUPtr f(FileSys::Create(FST_BINARY, &r));
        EXPECT_EQ(&r, f->delegate);
        EXPECT_EQ(0, f->DoIndirectWrites());
        // The directory does not exist, so Open succeeds only because the call goes to the
        // delegate and not to the disk.
        f->Set(StrRef("/nowhere/at/all"));
        MD5 md5;
        f->SetDigest(&md5);

        Error e;
        f->Open(FOM_WRITE, &e);
        f->Write("abc", 3, &e);
        f->Seek(7, &e);
        EXPECT_EQ(7, f->Tell());
        char buf[64];
        int n = f->Read(buf, sizeof(buf), &e);
        f->Close(&e);
        EXPECT_FALSE(e.Test()) << Fmt(e);

        // Recorder joins path and mode into one string, so the 1 after the colon is the numeric
        // value of FOM_WRITE.
        EXPECT_EQ(std::vector<std::string> { "/nowhere/at/all:1" }, r.opened);
        EXPECT_EQ(std::vector<std::string> { "abc" }, r.writes);
        EXPECT_EQ(std::vector<offL_t> { 7 }, r.seeks);
        EXPECT_EQ("from the delegate", std::string(buf, n));
        EXPECT_EQ(1, r.closed);
        EXPECT_EQ(0, r.released);

        // The digest follows what was written, not what the delegate read.
        MD5 want;
        want.Update(StrRef("abc"));
        StrBuf a, b;
        md5.Final(a);
        want.Final(b);
        EXPECT_STREQ(b.Text(), a.Text());
    }
    // The delegate is released once, by the destructor. Close alone left the count at 0, so the
    // object can be opened again with the same delegate.
    EXPECT_EQ(1, r.released);

    FileSysUPtr plain(FileSys::Create(FST_BINARY));
    EXPECT_EQ(1, plain->DoIndirectWrites());
}

// A delegate that claims more than it was asked for is held to the count
// asked: the buffered classes would read past their buffer otherwise.
TEST(FileSysDelegate, CountsBeyondTheRequestAreCut)
{
    for (int type : { FST_BINARY, FST_TEXT }) {
        Recorder r;
        r.input = "0123456789";
        r.overclaim = 1000;
        FileSysUPtr f(FileSys::Create(T(type), &r));
        // With a buffer of 4, the text class cannot serve the 6 bytes from one fill. A count of
        // 1004 taken at face value would make it run past the buffer instead of fetching the rest.
        f->SetBufferSize(4);
        f->Set(StrRef("d"));
        Error e;
        f->Open(FOM_READ, &e);
        char buf[6];
        EXPECT_EQ(6, f->Read(buf, sizeof buf, &e)) << type;
        EXPECT_EQ("012345", std::string(buf, sizeof buf)) << type;
        f->Close(&e);
        EXPECT_FALSE(e.Test()) << Fmt(e);
    }
}

TEST(FileSysDelegate, TextIsTranslatedOnTheWayToTheDelegate)
{
    Recorder r;
    FileSysUPtr f(FileSys::Create(T(FST_TEXT | FST_L_CRLF), &r));
    f->SetBufferSize(4);
    f->Set(StrRef("t"));
    Error e;
    f->Open(FOM_WRITE, &e);
    f->Write("abc\nd\n", 6, &e);
    f->Close(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    // The CR filled the first buffer; its LF starts the next.
    std::vector<std::string> want = { "abc\r", "\nd\r\n" };
    // The 6 bytes become 8 once both newlines gain a CR, which is exactly two buffers of 4. Close
    // must not add a third, empty write.
    EXPECT_EQ(want, r.writes);
    EXPECT_EQ(1, r.closed);
}

namespace {

std::string TempFileIn(const TempDir& dir, const char* name) { return dir / name; }

} // namespace

// The pointers are never deleted and neither file is closed, so only the interrupt handling can
// have removed temp. The parent does the checking, since the child shares the disk with it but not
// its memory.
TEST(FileSysInterrupt, TemporaryFilesGoWhenInterrupted)
{
    TempDir dir;
    std::string temp = TempFileIn(dir, "temp");
    std::string kept = TempFileIn(dir, "kept");
    ASSERT_EXIT(
        {
            FileSys* t = FileSys::Create(FST_TEXT);
            t->Set(StrRef(temp.c_str()));
            t->SetDeleteOnClose();
            Error e;
            t->Open(FOM_WRITE, &e);
            t->Write("partial", 7, &e);
            FileSys* k = FileSys::Create(FST_TEXT);
            k->Set(StrRef(kept.c_str()));
            k->Open(FOM_WRITE, &e);
            k->Write("whole", 5, &e);
            signaler.Intr();
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_FALSE(Exists(temp));
    EXPECT_TRUE(Exists(kept));
}

TEST(FileSysInterrupt, WithoutTheFlagNothingIsRegistered)
{
    TempDir dir;
    std::string temp = TempFileIn(dir, "temp");
    ASSERT_EXIT(
        {
            Z9FileSysCreateOnIntr = false;
            FileSys* t = FileSys::Create(FST_BINARY);
            t->Set(StrRef(temp.c_str()));
            t->SetDeleteOnClose();
            Error e;
            t->Open(FOM_WRITE, &e);
            signaler.Intr();
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_TRUE(Exists(temp));
}

// An object registered while the flag was set leaves the handler's list
// when it goes, even after the flag was cleared: the handler must never
// reach a deleted object.
TEST(FileSysInterrupt, RegistrationOutlivesAFlagChange)
{
    TempDir dir;
    std::string gone = TempFileIn(dir, "gone");
    std::string later = TempFileIn(dir, "later");
    ASSERT_EXIT(
        {
            Error e;
            FileSys* t = FileSys::Create(FST_BINARY);
            t->Set(StrRef(gone.c_str()));
            t->SetDeleteOnClose();
            Z9FileSysCreateOnIntr = false;
            delete t;
            // What now sits where the deleted object was must not be
            // cleaned up by the interrupt.
            FileIOBinary* u = new FileIOBinary;
            u->Set(StrRef(later.c_str()));
            u->Open(FOM_WRITE, &e);
            u->Write("x", 1, &e);
            u->isTemp = 1;
            signaler.Intr();
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_TRUE(Exists(later));
}

// The bytes C3 80 fold to C3 A0 only under UTF-8; under NOCONV they stay and just the ASCII
// letters change. The literals are split because a hex escape takes every hex digit that follows,
// so "\x80B" would not be the byte 80 and a B.
TEST(FileSysPath, LowerCasePath)
{
    struct {
        int cs;
        const char* in;
        const char* want;
    } cases[] = {
        { CharSetApi::NOCONV, "/A/Bc.TXT", "/a/bc.txt" },
        { CharSetApi::UTF_8,
            "/\xc3\x80"
            "B",
            "/\xc3\xa0"
            "b" },
        { CharSetApi::NOCONV,
            "/\xc3\x80"
            "B",
            "/\xc3\x80"
            "b" },
        // Not UTF-8: folded as ASCII only.
        { CharSetApi::UTF_8,
            "/X\xff"
            "Y",
            "/x\xff"
            "y" },
    };
    for (auto& c : cases) {
        FileSysUPtr f(FileSys::Create(FST_TEXT));
        f->charSet = c.cs;
        f->Set(StrRef(c.in));
        f->LowerCasePath();
        EXPECT_STREQ(c.want, f->Path()->Text()) << c.in;
    }
}

TEST(FileSysPath, CharacterSetsStartFromTheProcess)
{
    int saved = GlobalCharSet::Get();
    GlobalCharSet::Set(CharSetApi::SHIFTJIS);
    FileSysUPtr f(FileSys::Create(FST_TEXT));
    // Restored before the checks, so they pass only if the object took its own copy of both
    // character sets when it was created.
    GlobalCharSet::Set(saved);
    EXPECT_EQ(CharSetApi::SHIFTJIS, f->charSet);
    EXPECT_EQ(CharSetApi::SHIFTJIS, f->content_charSet);
}

// The last component is treated as a file name and is not created. The directory a exists
// beforehand, so the chain has to accept levels already there, and a path without a directory part
// is a quiet no-op.
TEST(FileSysDirs, MkDirMakesTheChainAboveThePath)
{
    TempDir dir;
    mkdir((dir / "a").c_str(), 0755);
    FileSysUPtr f(FileSys::Create(FST_TEXT));
    Error e;
    f->MkDir(StrRef((dir / "a/b/c/f").c_str()), &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    struct stat sb;
    EXPECT_EQ(0, stat((dir / "a/b/c").c_str(), &sb));
    EXPECT_TRUE(S_ISDIR(sb.st_mode));
    EXPECT_FALSE(Exists(dir / "a/b/c/f"));

    // A plain file in the way is left for the open to find.
    Spew(dir / "plain", "x");
    f->MkDir(StrRef((dir / "plain/f").c_str()), &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    f->MkDir(StrRef("nodir"), &e);
    EXPECT_FALSE(e.Test());
}

// RmDir takes the path of a file and starts with the directory holding it. Here c and then b are
// removed, and the climb ends at a because of keep; stopping there is not an error.
TEST(FileSysDirs, RmDirWalksUpWhileEmpty)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "a/b/c");
    Spew(dir / "a/keep", "k");
    FileSysUPtr f(FileSys::Create(FST_TEXT));
    Error e;
    f->RmDir(StrRef((dir / "a/b/c/f").c_str()), &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_FALSE(Exists(dir / "a/b"));
    EXPECT_TRUE(Exists(dir / "a/keep"));

    // Only the desktop metadata file: it goes with the directory.
    std::filesystem::create_directories(dir / "m/n");
    Spew(dir / "m/n/.DS_Store", "");
    Spew(dir / "m/other", "");
    f->RmDir(StrRef((dir / "m/n/f").c_str()), &e);
    EXPECT_FALSE(Exists(dir / "m/n"));
    EXPECT_TRUE(Exists(dir / "m"));
    Spew(dir / "m/.DS_Store", "");
    // This time the climb starts at m, which holds other besides the metadata file. The directory
    // has to stay, and so must .DS_Store: it may go only when nothing else is left.
    f->RmDir(StrRef((dir / "m/n").c_str()), &e);
    EXPECT_TRUE(Exists(dir / "m/.DS_Store"));

    // The preserved root stays.
    std::filesystem::create_directories(dir / "r/s");
    // Once s is gone, r is empty and the climb would take it too; preserveRoot is what ends it
    // there.
    f->preserveRoot.Set((dir / "r").c_str());
    f->RmDir(StrRef((dir / "r/s/f").c_str()), &e);
    EXPECT_FALSE(Exists(dir / "r/s"));
    EXPECT_TRUE(Exists(dir / "r"));
    EXPECT_FALSE(e.Test()) << Fmt(e);

    // Purging a directory that is not there counts as already done, so no error is set.
    Error p;
    f->PurgeDir((dir / "missing").c_str(), &p);
    EXPECT_FALSE(p.Test());
}
