// The file handlers' helpers on their own: type codes, size comparison,
// digest names, directory counts, the removal bound and progress reports.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/clientfile.h"
#include "client/clientsvc.h"
#include "client/lookuptype.h"
#include "i18n/charcvt.h"
#include "support/error.h"
#include "sys/enviro.h"

namespace {

namespace fs = std::filesystem;

// An empty error gives an empty string, and several messages are joined by a newline with none at
// the end; the expected texts in the table rely on both.
std::string Fmt(const Error& e)
{
    StrBuf b;
    e.Fmt(b);
    return std::string(b.Text(), b.Length());
}

TEST(LookupType, CodesAndTheirFaults)
{
    // The first character picks the type, the second the line ending and the third the uncompress
    // flag; a fourth is a fault. So "1234" gives binary, then CR for 2, then a bad flag 3 that
    // still sets FST_C_GUNZIP, then a complaint about the whole code for 4. A fault is reported,
    // yet a usable type is returned: "05" stays text.
    struct Case {
        const char* code;
        int want;
        const char* error;
    } cases[] = {
        { "", FST_TEXT, "" },
        { "0", FST_TEXT, "" },
        { "1", FST_BINARY, "" },
        { "6", FST_SYMLINK | FST_M_EXEC, "" },
        { "8", FST_UNICODE, "" },
        { "k", FST_UTF8, "" },
        { "Q", FST_XUTF16, "" },
        { "R", FST_BINARY, "" },
        { "01", FST_TEXT | FST_L_LF, "" },
        { "03", FST_TEXT | FST_L_CRLF, "" },
        { "93", FST_RTEXT, "" },
        { "101", FST_GUNZIP, "" },
        { "R01", FST_GUNZIP, "" },
        { "05", FST_TEXT, "Bad line ending flag (5) in filetype code: 05" },
        { "012", FST_TEXT | FST_C_GUNZIP | FST_L_LF,
            "Bad uncompress flag (2) in filetype code: 012" },
        { "binaryx", FST_BINARY, "Bad filetype code: binaryx" },
        { "binary", FST_BINARY, "Bad filetype code: binary" },
        { "02", FST_TEXT | FST_L_CR, "" },
        { "04", FST_TEXT | FST_L_LFCRLF, "" },
        { "91", FST_RTEXT, "" },
        { "z", FST_BINARY, "" },
        { "011", FST_TEXT | FST_C_GUNZIP | FST_L_LF, "" },
        { "0100", FST_TEXT | FST_L_LF, "Bad filetype code: 0100" },
        { "1234", FST_BINARY | FST_C_GUNZIP | FST_L_CR,
            "Bad uncompress flag (3) in filetype code: 1234\nBad filetype code: 1234" },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        Error e;
        // LookupType takes a pointer to the code, so the StrRef needs a name of its own here.
        StrRef code(k.code);
        EXPECT_EQ(LookupType(&code, &e), k.want);
        EXPECT_EQ(Fmt(e), k.error);
    }
    Error e;
    // A missing code means text, just as an empty one does, and is not an error.
    EXPECT_EQ(LookupType(nullptr, &e), FST_TEXT);
    EXPECT_FALSE(e.Test());
}

TEST(ClientSvc, SizeMatchesDepot)
{
    // The converter belongs to the test, which deletes it after the loop.
    CharSetCvt* cvt = CharSetCvt::FindCvt(CharSetApi::UTF_8, CharSetApi::ISO8859_1);
    ASSERT_NE(cvt, nullptr);
    // Sizes can be compared only where the content is written as it is stored. CRLF endings add a
    // byte to each line, and a converter may change the length of text, but binary content does
    // not pass through it, so that case still matches.
    struct Case {
        int type;
        bool withCvt;
        bool want;
    } cases[] = {
        { FST_TEXT, false, true },
        { FST_TEXT | FST_L_LF, false, true },
        { FST_TEXT | FST_L_CRLF, false, false },
        { FST_TEXT, true, false },
        { FST_BINARY, true, true },
        { FST_APPLEFILE, false, false },
        { FST_RESOURCE, false, false },
        { FST_UNICODE, false, false },
        { FST_UTF16, false, false },
        { FST_UTF8, false, false },
        { FST_SYMLINK, false, true },
    };
    for (const Case& k : cases)
        EXPECT_EQ(
            ClientSvc::SizeMatchesDepot(FileSysType(k.type), k.withCvt ? cvt : nullptr), k.want)
            << std::hex << k.type;
    delete cvt;
}

TEST(ClientSvc, DigestTypes)
{
    // Names must be known ones: "sha1" is refused although both Git digests are SHA-1.
    struct Case {
        const char* name;
        FileDigestType want;
    } cases[] = { { "md5", FS_DIGEST_MD5 }, { "GitText", FS_DIGEST_GIT_TEXT_SHA1 },
        { "GitBinary", FS_DIGEST_GIT_BINARY_SHA1 }, { "sha256", FS_DIGEST_SHA256 },
        { "sha1", FS_DIGEST_UNKNOWN } };
    for (const Case& k : cases) {
        StrRef n(k.name);
        EXPECT_EQ(clientFileDigestType(&n), k.want) << k.name;
    }
    EXPECT_EQ(clientFileDigestType(nullptr), FS_DIGEST_UNKNOWN);
}

// The tests share one small tree: w/d with two files, and the empty directories v and t. TEMP
// points to t, and Z9CLIENTPATH is removed so that only the bounds a test sets itself apply.
class Tree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/clientsvc.XXXXXX";
        base = mkdtemp(tmpl);
        fs::create_directories(base + "/w/d");
        fs::create_directories(base + "/v");
        fs::create_directories(base + "/t");
        std::ofstream(base + "/w/d/one") << "1";
        std::ofstream(base + "/w/d/two") << "2";
        setenv("TEMP", (base + "/t").c_str(), 1);
        unsetenv("Z9CLIENTPATH");
    }
    void TearDown() override { fs::remove_all(base); }
    std::string base;
};

TEST_F(Tree, DirectoryEntryCount)
{
    // Only direct entries count: w holds just d and gives 1, not 3. A plain file and a missing
    // path both give 0 without an error.
    struct Case {
        std::string path;
        int want;
    } cases[] = { { base + "/w/d", 2 }, { base + "/w", 1 }, { base + "/w/d/one", 0 },
        { base + "/missing", 0 } };
    for (Case& k : cases) {
        Error e;
        StrBuf p;
        p.Set(k.path.c_str());
        EXPECT_EQ(clientDirectoryEntryCount(&p, &e), k.want) << k.path;
        EXPECT_FALSE(e.Test());
    }
}

TEST_F(Tree, PruneRootIsTheDeepestBoundHoldingTheFile)
{
    std::string w = base + "/w", v = base + "/v", t = base + "/t";
    // The bounds are the entries of the client path, the client root and, once a client path is
    // set, the temporary directory. For w/a/b/f with path w and root w/a the deeper w/a wins, and
    // swapping the two changes nothing. A root that does not hold the file is still returned, as
    // with v, and if no bound holds the file, the result is the file's own path.
    struct Case {
        std::string clientPath, file, clientRoot, want;
    } cases[] = {
        { "", w + "/a/f", "", "" },
        { "", w + "/a/f", w + "/a", w + "/a" },
        { v + ";" + w, w + "/a/b/f", "", w },
        { w, w + "/a/b/f", w + "/a", w + "/a" },
        { w + "/a", w + "/a/b/f", w, w + "/a" },
        { w, w + "/a/f", v, v },
        { w, t + "/a/f", "", t },
        { w, v + "/a/f", "", v + "/a/f" },
    };
    for (Case& k : cases) {
        SCOPED_TRACE(k.clientPath + " " + k.file + " " + k.clientRoot);
        // Each case gets a new client, so the client path of an earlier one cannot remain in its
        // settings.
        Client c;
        if (!k.clientPath.empty())
            c.GetEnviro()->Update("Z9CLIENTPATH", k.clientPath.c_str());
        StrBuf root;
        StrBuf cr;
        cr.Set(k.clientRoot.c_str());
        // No client root is passed as null, not as an empty string.
        ClientSvc::PruneRoot(
            &c, StrRef(k.file.c_str()), k.clientRoot.empty() ? nullptr : &cr, root);
        EXPECT_EQ(std::string(root.Text()), k.want);
    }
}

TEST_F(Tree, CheckPathWithSeveralBounds)
{
    Client c;
    std::string w = base + "/w", v = base + "/v";
    // The empty entry between the two bounds must not act as a bound that admits everything, which
    // the refusal of base/x shows.
    c.GetEnviro()->Update("Z9CLIENTPATH", (v + ";;" + w).c_str());
    // t/x is allowed through TEMP although the client path does not list it. wx begins with the
    // same letters as w but lies outside it, so the match has to stop at a directory boundary.
    struct Case {
        std::string path;
        bool ok;
    } cases[] = { { w + "/x", true }, { v + "/x", true }, { base + "/t/x", true },
        { base + "/x", false }, { base + "/wx", false } };
    for (Case& k : cases) {
        Error e;
        EXPECT_EQ(ClientSvc::CheckPath(&c, StrRef(k.path.c_str()), &e), k.ok ? 1 : 0) << k.path;
        // The error must be set exactly when the path is refused.
        EXPECT_EQ(e.Test(), !k.ok);
    }
}

// Writes each call as a line of text, so a test can compare both the calls and their order. The
// log is held by reference because the report deletes the recorder, and the lines must remain
// readable after that.
class Recorder : public ClientProgress {
public:
    explicit Recorder(std::vector<std::string>& log) : log(log) { }
    // This line proves that the report deletes the object it was given, and that it does so after
    // Done.
    ~Recorder() override { log.push_back("deleted"); }
    void Description(const StrPtr* d, int units) override
    {
        log.push_back("desc " + std::string(d->Text()) + " " + std::to_string(units));
    }
    void Total(long t) override { log.push_back("total " + std::to_string(t)); }
    int Update(long p) override
    {
        log.push_back("update " + std::to_string(p));
        return 0;
    }
    void Done(int fail) override { log.push_back("done " + std::to_string(fail)); }
    std::vector<std::string>& log;
};

TEST(ClientProgressReport, ForwardsChangesAndFinishesOnce)
{
    std::vector<std::string> log;
    {
        // The inner block makes the report's destructor run before the log is compared. The
        // description is passed on together with its units, as one line. Position 4 yields a
        // single update despite the DoReport after it, and the increment of 6 is forwarded as the
        // new position, 10.
        ClientProgressReport r(new Recorder(log));
        r.Description(StrRef("f"));
        r.Units(PRU_KBYTES);
        r.Total(10);
        r.Position(4, 0);
        r.DoReport(0);
        // The second argument, 2, ends the progress as failed, giving "done 1"; the destructor
        // must not add another.
        r.Increment(6, 2);
    }
    EXPECT_EQ(log,
        (std::vector<std::string> {
            "desc f 3", "total 10", "update 4", "update 10", "done 1", "deleted" }));

    log.clear();
    {
        ClientProgressReport r(new Recorder(log));
        // Nothing ends this progress, so the destructor reports it as failed before deleting the
        // recorder.
        r.Total(5);
    }
    EXPECT_EQ(log, (std::vector<std::string> { "total 5", "done 1", "deleted" }));

    log.clear();
    {
        ClientProgressReport r(new Recorder(log));
        // A second argument of 1 ends it successfully, giving "done 0", and again the destructor
        // adds only the deletion.
        r.Position(1, 1);
    }
    EXPECT_EQ(log, (std::vector<std::string> { "update 1", "done 0", "deleted" }));
}

} // namespace
