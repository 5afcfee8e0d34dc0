// Digests of whole files checked against the system's own tools run on the
// same files: openssl, sha1sum, sha256sum, b3sum and git.
#include "sys/filesysops.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/digester.h"
#include "support/error.h"
#include "support/z9tunable.h"
#include "sys/fileiobinary.h"
#include "sys/filesys.h"
#include "tests/sys/tempdir.h"

using namespace tempdir;

namespace {

// The first word a command prints; the test fails when the command does.
std::string Tool(const std::string& cmd)
{
    // The command goes to a shell as it stands, so paths in it must hold no spaces or shell
    // characters. Its error output is dropped, and a tool that is not installed shows up through
    // the exit status checked below.
    FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
    EXPECT_NE(p, nullptr) << cmd;
    if (!p)
        return "";
    std::string out;
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    int rc = pclose(p);
    // EXPECT, not ASSERT: a function that returns a value cannot use the fatal form, so the caller
    // goes on with whatever was printed.
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << cmd << " failed";
    // The digest tools print the digest, blanks and then the path, so the cut leaves the digest.
    // With no blank in the output, end is npos and the whole text is returned.
    size_t end = out.find_first_of(" \t\r\n");
    return out.substr(0, end);
}

std::string Upper(std::string s)
{
    // The lambda takes unsigned char because toupper is undefined for negative values, which a
    // plain char may hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// Makes a new file object for each call and hands the error on unchecked, so a test can run
// several digests and look at one Error afterwards.
std::string Compute(FileSysType type, const std::string& path, FileDigestType d, Error* e)
{
    FileSysUPtr f = Make(type, path);
    StrBuf out;
    f->ComputeDigest(d, &out, e);
    return out.Text();
}

struct Input {
    const char* name;
    std::string data;
};

std::vector<Input> Inputs()
{
    std::vector<Input> in = {
        { "empty", "" },
        { "abc", "abc" },
        { "million-a", std::string(1000000, 'a') },
    };
    // Both sides of the 4096-byte digest block and the 64 KiB I/O buffer.
    const size_t sizes[] = { 1, 4095, 4096, 4097, 8192, 65535, 65536, 65537, 2 * 65536 + 4097 };
    // The last size, 135169, is two full 64 KiB buffers, then one whole digest block and a single
    // byte over.
    for (size_t n : sizes)
        in.push_back({ "noise", Noise(n, static_cast<unsigned>(n)) });
    return in;
}

class FileDigestTest : public ::testing::Test {
protected:
    // UnsetAll is static, so what it clears outlives the fixture. TearDown also runs after a
    // failed ASSERT, which keeps a buffer size set here from reaching the next test.
    void TearDown() override { Z9Tunable::UnsetAll(); }
    TempDir dir;
};

TEST_F(FileDigestTest, AgreesWithSystemToolsAtEveryBufferSize)
{
    std::vector<Input> inputs = Inputs();
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Input& in = inputs[i];
        std::string path = dir / ("in" + std::to_string(i));
        Spew(path, in.data);

        // With -r openssl prints the digest before the path, as Tool needs. The MD5 is compared in
        // upper case, the SHA digests in lower case.
        const std::string md5 = Upper(Tool("openssl dgst -md5 -r " + path));
        const std::string sha256 = Tool("sha256sum " + path);
        const std::string sha1 = Tool("sha1sum " + path);
        const std::string b3 = Tool("b3sum --no-names " + path);
        // --no-filters hashes the bytes as they are, so line end settings in the local git
        // configuration cannot change the expected value.
        const std::string git = Tool("git hash-object --no-filters " + path);
        // Two independent tools must agree before either is used to judge the class.
        ASSERT_EQ(sha256, Tool("openssl dgst -sha256 -r " + path));

        for (const char* bufsize : { "65536", "4096" }) {
            SetBufSize(bufsize);
            SCOPED_TRACE(std::string(in.name) + " size " + std::to_string(in.data.size()) +
                " bufsize " + bufsize);
            Error e;
            EXPECT_EQ(Compute(FST_BINARY, path, FS_DIGEST_MD5, &e), md5);
            EXPECT_EQ(Compute(FST_BINARY, path, FS_DIGEST_SHA256, &e), sha256);
            // Git hashes a header holding the content's size ahead of the content, so the size has
            // to be known before the first byte is hashed.
            EXPECT_EQ(Compute(FST_BINARY, path, FS_DIGEST_GIT_BINARY_SHA1, &e), git);
            // Untranslated content: the counting pass agrees with the size.
            EXPECT_EQ(Compute(FST_BINARY, path, FS_DIGEST_GIT_TEXT_SHA1, &e), git);
            EXPECT_FALSE(e.Test());

            FileSysUPtr f = Make(FST_BINARY, path);
            StrBuf d;
            EXPECT_EQ(FileSysOps::Digest(f.get(), &d, &e), static_cast<offL_t>(in.data.size()));
            EXPECT_EQ(std::string(d.Text()), md5);
            // With a null buffer Digest still reads the content and returns its length, which must
            // match the count returned along with the MD5.
            EXPECT_EQ(
                FileSysOps::Digest(f.get(), nullptr, &e), static_cast<offL_t>(in.data.size()));

            // What ReadFile returns is the file, byte for byte.
            StrBuf all;
            FileSysOps::ReadFile(f.get(), &all, &e);
            // e is shared with the digest calls above, so an error from one of those stops the
            // test here as well.
            ASSERT_FALSE(e.Test());
            ASSERT_EQ(all.Length(), in.data.size());
            Sha1Digester s1;
            s1.Update(all.Text(), all.Length());
            StrBuf s1hex;
            s1.Final(s1hex);
            EXPECT_EQ(std::string(s1hex.Text()), sha1);
            BLAKE3 b;
            b.Update(all);
            StrBuf bhex;
            b.Final(bhex);
            EXPECT_EQ(Upper(bhex.Text()), Upper(b3)); // the class writes upper case
        }
    }
}

TEST_F(FileDigestTest, EmptyFileGitBlobIsHashOfHeaderAlone)
{
    std::string path = dir / "empty";
    Spew(path, "");
    Sha1Digester sha;
    // "blob 0" is six characters; the length 7 takes in the literal's own terminator, which is the
    // NUL that ends Git's header. An empty file adds nothing after it.
    sha.Update("blob 0", 7); // with the NUL
    StrBuf want;
    sha.Final(want);
    Error e;
    EXPECT_EQ(Compute(FST_BINARY, path, FS_DIGEST_GIT_BINARY_SHA1, &e), std::string(want.Text()));
    EXPECT_EQ(std::string(want.Text()), Tool("git hash-object --no-filters " + path));
    EXPECT_FALSE(e.Test());
}

// A text file with CR LF line ends read through the CR LF line type is
// digested as the translated content: what git stores for it.
TEST_F(FileDigestTest, TextDigestsFollowTranslatedContent)
{
    // Four CR LF pairs make this 5028 bytes against 5024 for the translated form. The run of 5000
    // puts the last pair beyond the first 4096 bytes, and the last line has no line end.
    const std::string crlf = "first line\r\nsecond\r\n\r\n" + std::string(5000, 'x') + "\r\nlast";
    const std::string lf = "first line\nsecond\n\n" + std::string(5000, 'x') + "\nlast";
    std::string crlfPath = dir / "crlf.txt";
    std::string lfPath = dir / "lf.txt";
    Spew(crlfPath, crlf);
    Spew(lfPath, lf);

    const FileSysType crlfText = static_cast<FileSysType>(FST_TEXT | FST_L_CRLF);
    const std::string gitLf = Tool("git hash-object --no-filters " + lfPath);
    const std::string gitRaw = Tool("git hash-object --no-filters " + crlfPath);
    // If both files hashed alike, the comparisons below could not tell translated content from
    // raw.
    ASSERT_NE(gitLf, gitRaw);

    Error e;
    EXPECT_EQ(Compute(crlfText, crlfPath, FS_DIGEST_GIT_TEXT_SHA1, &e), gitLf);
    // With autocrlf on, git itself turns CR LF into LF before hashing, which confirms that the LF
    // file's hash is the right expectation.
    EXPECT_EQ(Tool("git -c core.autocrlf=true hash-object " + crlfPath), gitLf);
    EXPECT_EQ(Compute(crlfText, crlfPath, FS_DIGEST_SHA256, &e), Tool("sha256sum " + lfPath));
    EXPECT_EQ(Compute(crlfText, crlfPath, FS_DIGEST_MD5, &e),
        Upper(Tool("openssl dgst -md5 -r " + lfPath)));

    FileSysUPtr f = Make(crlfText, crlfPath);
    // The count is of translated bytes: 5024, not the 5028 on disk.
    EXPECT_EQ(FileSysOps::Digest(f.get(), nullptr, &e), static_cast<offL_t>(lf.size()));

    // Raw line ends: the bytes on disk, in both Git forms.
    EXPECT_EQ(Compute(FST_TEXT, crlfPath, FS_DIGEST_GIT_TEXT_SHA1, &e), gitRaw);
    EXPECT_EQ(Compute(FST_BINARY, crlfPath, FS_DIGEST_GIT_BINARY_SHA1, &e), gitRaw);
    EXPECT_FALSE(e.Test());
}

TEST_F(FileDigestTest, SymlinkGitDigestIsOfTheTargetWithoutLineEnd)
{
    // The link targets do not exist, which does not matter because the link's text is what gets
    // digested. Length 1 gives just "t".
    for (size_t len : { size_t(1), size_t(300), size_t(1000) }) {
        std::string target = "t" + std::string(len - 1, 'a');
        std::string link = dir / ("link" + std::to_string(len));
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        std::string valuePath = dir / ("value" + std::to_string(len));
        // Written without a line end, though reading a link through its class gives the target
        // plus a newline; a digest that took in that newline would differ.
        Spew(valuePath, target);

        Error e;
        EXPECT_EQ(Compute(FST_SYMLINK, link, FS_DIGEST_GIT_TEXT_SHA1, &e),
            Tool("git hash-object --no-filters " + valuePath))
            << "target length " << len;
        EXPECT_FALSE(e.Test());
    }
}

TEST_F(FileDigestTest, FailuresLeaveTheDigestAlone)
{
    const std::string missing = dir / "missing";
    const FileDigestType kinds[] = { FS_DIGEST_MD5, FS_DIGEST_GIT_TEXT_SHA1,
        FS_DIGEST_GIT_BINARY_SHA1, FS_DIGEST_SHA256 };
    for (FileDigestType k : kinds) {
        FileSysUPtr f = Make(FST_BINARY, missing);
        // The preset text shows whether a failing digest clears or partly fills the caller's
        // buffer.
        StrBuf out("unchanged");
        Error e;
        FileSysOps::ComputeDigest(f.get(), k, &out, &e);
        EXPECT_TRUE(e.Test()) << k;
        EXPECT_STREQ(out.Text(), "unchanged") << k;
    }

    FileSysUPtr f = Make(FST_BINARY, missing);
    StrBuf out("unchanged");
    Error e;
    // Zero is also the count for an empty file, so a caller has to test the error to tell the two
    // apart.
    EXPECT_EQ(FileSysOps::Digest(f.get(), &out, &e), 0);
    EXPECT_TRUE(e.Test());
    EXPECT_STREQ(out.Text(), "unchanged");
}

TEST_F(FileDigestTest, UnknownKindComputesNothing)
{
    std::string path = dir / "f";
    Spew(path, "abc");
    // An unknown kind sets no error either, so the untouched buffer is the sole sign that nothing
    // was computed. 99 matches none of the kinds used in these tests.
    for (int k : { static_cast<int>(FS_DIGEST_UNKNOWN), 99 }) {
        FileSysUPtr f = Make(FST_BINARY, path);
        StrBuf out("unchanged");
        Error e;
        FileSysOps::ComputeDigest(f.get(), static_cast<FileDigestType>(k), &out, &e);
        EXPECT_FALSE(e.Test());
        EXPECT_STREQ(out.Text(), "unchanged");
    }
}

// A file class of someone else's with a digest of its own.
class OwnDigest : public FileIOBinary {
public:
    offL_t Digest(StrBuf* digest, Error*) override
    {
        // No real MD5 looks like this, so finding it in the output proves that this override was
        // called.
        digest->Set("OWN");
        return 3;
    }
};

TEST_F(FileDigestTest, MD5GoesThroughTheClassDigest)
{
    std::string path = dir / "f";
    Spew(path, "abc");
    // Built directly, not through Make, because the test needs this very class; the path then has
    // to be set by hand.
    OwnDigest f;
    f.Set(StrRef(path.c_str()));
    StrBuf out;
    Error e;
    f.ComputeDigest(FS_DIGEST_MD5, &out, &e);
    EXPECT_STREQ(out.Text(), "OWN");
    // The other kinds read the content through the class's Read.
    f.ComputeDigest(FS_DIGEST_SHA256, &out, &e);
    EXPECT_FALSE(e.Test());
    // The well-known SHA-256 of "abc". It replaces the "OWN" left in out by the MD5 call.
    EXPECT_EQ(std::string(out.Text()),
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
