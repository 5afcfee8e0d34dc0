/*
 * Checks the digest classes in two ways: against the digests that command-line tools print for the
 * same bytes, and against fixed strings or other runs of the same classes. For the tool
 * comparison, a generated string is hashed in memory and also written to a temporary file, whose
 * path goes into a shell command. The commands md5sum, sha1sum, sha256sum, b3sum and openssl must
 * be installed, because a missing one yields an empty word and the comparison fails. The remaining
 * tests cover hex case, copying, lookup by name and digest values as text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "msgs/msgsupp.h"
#include "support/digester.h"
#include "support/error.h"

namespace {

// Inputs whose sizes sit around the block sizes of the algorithms (64 and
// 128 bytes for the SHA family, 64-byte blocks and 1024-byte chunks for
// BLAKE3).
std::vector<std::string> Inputs()
{
    std::vector<std::string> v = { "", "abc", std::string(1000000, 'a') };
    // Padding explains the values next to the block sizes. MD5, SHA-1 and SHA-256 append at least
    // 9 bytes, so 55 bytes still fill one 64-byte block while 56 need a second. SHA-512 appends at
    // least 17, which puts the same step between 111 and 112.
    for (int n : { 55, 56, 63, 64, 65, 111, 112, 127, 128, 129, 1023, 1024, 1025, 2049, 65536 }) {
        std::string s;
        // The bytes run from 'A' to 'u' and repeat after 53 positions. As 53 shares no factor with
        // 64, neighbouring blocks differ, and a block that is skipped or hashed twice changes the
        // digest.
        for (int i = 0; i < n; ++i)
            s += static_cast<char>('A' + (i * 7) % 53);
        v.push_back(s);
    }
    return v;
}

// The first word a command prints for the file it is given.
std::string FirstWord(const std::string& cmd)
{
    // Only the first line of output is read. A command that cannot start or prints nothing gives
    // an empty string, which no hex digest equals, so the caller's check fails instead of passing
    // unnoticed.
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return "";
    char buf[512] = {};
    std::string out = fgets(buf, sizeof(buf), p) ? buf : "";
    pclose(p);
    // With no space or newline in the line, find_first_of returns npos and substr keeps the whole
    // text.
    size_t end = out.find_first_of(" \n");
    return out.substr(0, end);
}

std::string ToLower(std::string s)
{
    // The cast to unsigned char is required because tolower is undefined for negative values other
    // than EOF, which a signed char can hold.
    for (char& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Holds the given bytes in a uniquely named file for the life of the object. The destructor
// removes the file, so commands that read the path must finish before the object goes out of
// scope.
class TempFile {
public:
    explicit TempFile(const std::string& data)
    {
        char tmpl[] = "/tmp/z9digestXXXXXX";
        int fd = mkstemp(tmpl);
        // The path can be copied only after mkstemp, which replaces the six X characters in the
        // array with the name it chose.
        path = tmpl;
        if (fd >= 0) {
            size_t done = 0;
            // write may accept fewer bytes than asked, so the loop resumes at the first unwritten
            // one. On an error it stops, and the shorter file then shows up as a digest mismatch.
            while (done < data.size()) {
                ssize_t n = write(fd, data.data() + done, data.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            close(fd);
        }
    }
    ~TempFile() { unlink(path.c_str()); }
    std::string path;
};

// One buffer receives the digests in turn, so the comparisons also rely on Final replacing old
// text rather than appending. MD5 and BLAKE3 results are lowered first because their classes write
// uppercase hex, unlike the tools.
TEST(Digests, AgreeWithTheSystemTools)
{
    for (const std::string& in : Inputs()) {
        SCOPED_TRACE(in.size());
        TempFile f(in);
        StrRef data(in.data(), static_cast<unsigned>(in.size()));

        MD5 md5;
        md5.Update(data);
        StrBuf hex;
        md5.Final(hex);
        EXPECT_EQ(ToLower(hex.Text()), FirstWord("md5sum " + f.path));
        EXPECT_EQ(md5.Count(), in.size());

        Sha1Digester sha1;
        sha1.Update(data);
        sha1.Final(hex);
        EXPECT_EQ(std::string(hex.Text()), FirstWord("sha1sum " + f.path));

        Sha256Digester sha256;
        sha256.Update(data);
        sha256.Final(hex);
        EXPECT_EQ(std::string(hex.Text()), FirstWord("sha256sum " + f.path));

        BLAKE3 b3;
        b3.Update(data);
        b3.Final(hex);
        EXPECT_EQ(ToLower(hex.Text()), FirstWord("b3sum --no-names " + f.path));

        struct Generic {
            Digester::DigestAlg alg;
            const char* tool;
        };
        // The -r option makes openssl print the digest ahead of the file name, which is the layout
        // FirstWord depends on.
        const Generic generic[] = {
            { Digester::SHA384, "openssl dgst -sha384 -r " },
            { Digester::SHA512_256, "openssl dgst -sha512-256 -r " },
            { Digester::SHA3_256, "openssl dgst -sha3-256 -r " },
            { Digester::BLAKE3, "b3sum --no-names " },
        };
        // A million bytes arrive as 128 pieces of 7777 and a last one of 4544. Since 7777 is 121
        // blocks of 64 plus 33 bytes, pieces end inside a block and the digester must carry the
        // rest over. The empty input never enters the loop, so it checks finishing without an
        // update.
        for (const Generic& g : generic) {
            std::unique_ptr<Digester> d(Digester::Create(g.alg, 0, nullptr));
            ASSERT_NE(d, nullptr);
            // Fed in uneven pieces so the incremental path is what is checked.
            for (size_t at = 0; at < in.size(); at += 7777)
                d->Update(
                    in.data() + at, static_cast<unsigned>(std::min<size_t>(7777, in.size() - at)));
            d->FinalLower(hex);
            EXPECT_EQ(std::string(hex.Text()), FirstWord(g.tool + f.path)) << Digester::Name(g.alg);
        }
    }
}

// Hashes no data at all and pins the letter case of Final for each class: uppercase for MD5 and
// BLAKE3, lowercase for SHA-1. Callers that compare text depend on this difference.
TEST(Digests, HexCase)
{
    MD5 md5;
    StrBuf hex;
    md5.Final(hex);
    EXPECT_STREQ(hex.Text(), "D41D8CD98F00B204E9800998ECF8427E");
    Sha1Digester sha1;
    sha1.Final(hex);
    EXPECT_STREQ(hex.Text(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    BLAKE3 b3;
    b3.Final(hex);
    EXPECT_STREQ(hex.Text(), "AF1349B9F5F9A1A6A0404DEA36DCC9499BCB25C9ADC112B7CC9A93CAE41F3262");
    unsigned char raw[32];
    BLAKE3::Digest("", 0, raw);
    EXPECT_EQ(raw[0], 0xAF);
    EXPECT_EQ(raw[31], 0x62);
}

TEST(Digests, Blake3TakesTheWholeOfALongView)
{
    // 2 GiB of zero pages: a length that no longer fits an int.
    const size_t n = size_t { 1 } << 31;
    // Reading untouched anonymous memory does not need 2 GiB of RAM, and MAP_NORESERVE asks the
    // system not to set swap aside for it.
    void* m = mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(m, MAP_FAILED);
    const char* p = static_cast<const char*>(m);

    BLAKE3 whole;
    whole.Update(StrRef(p, static_cast<unsigned>(n)));
    StrBuf got;
    whole.Final(got);

    // The expected value comes from two updates of 1073741824 bytes, each of which fits an int,
    // while the full length is one more than the largest int.
    BLAKE3 halves;
    halves.Update(p, static_cast<int>(n / 2));
    halves.Update(p + n / 2, static_cast<int>(n / 2));
    StrBuf want;
    halves.Final(want);
    munmap(m, n);
    EXPECT_STREQ(got.Text(), want.Text());
}

TEST(Digests, CopiedMd5ContinuesIndependently)
{
    MD5 a;
    a.Update(StrRef("ab"));
    // The copy is taken after "ab" is already hashed, so it must carry the partial block and the
    // count. Its count ends at 2 + 1 = 3.
    MD5 b(a);
    a.Update(StrRef("c"));
    b.Update(StrRef("x"));
    StrBuf ha, hb, want;
    a.Final(ha);
    b.Final(hb);
    MD5 abc;
    abc.Update(StrRef("abc"));
    abc.Final(want);
    EXPECT_STREQ(ha.Text(), want.Text());
    EXPECT_STRNE(hb.Text(), want.Text());
    EXPECT_EQ(b.Count(), 3u);
}

TEST(Digester, CreateAndSimple)
{
    // The two marker values and a number outside the enumeration produce no object, so callers
    // must test the pointer before use.
    EXPECT_EQ(Digester::Create(Digester::NODIGEST, 0, nullptr), nullptr);
    EXPECT_EQ(Digester::Create(Digester::ENDDIGEST, 0, nullptr), nullptr);
    EXPECT_EQ(Digester::Create(static_cast<Digester::DigestAlg>(-1), 0, nullptr), nullptr);

    struct Case {
        Digester::DigestAlg alg;
        int length;
    };
    const Case cases[] = {
        { Digester::MD5DIG, 16 },
        { Digester::SHA1, 20 },
        { Digester::SHA256, 32 },
        { Digester::SHA224, 28 },
        { Digester::SHA512, 64 },
        { Digester::SHA512_224, 28 },
        { Digester::SHA3_512, 64 },
        { Digester::BLAKE3, 32 },
    };
    for (const Case& c : cases) {
        std::unique_ptr<Digester> d(Digester::Create(c.alg, 0, nullptr));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Length(), c.length);
        // The 64-byte buffers fit the longest digest listed, while 8 bytes are too few for the
        // shortest, 16. Simple reports that by returning 0, and otherwise returns the digest
        // length.
        unsigned char first[64], second[64], small[8];
        EXPECT_EQ(d->Simple("abc", 3, small, sizeof(small)), 0);
        EXPECT_EQ(d->Simple("abc", 3, first, sizeof(first)), c.length);
        EXPECT_EQ(d->Simple("abc", 3, second, sizeof(second)), c.length);
        EXPECT_EQ(
            memcmp(first, second, static_cast<size_t>(c.length)), 0); // restarted between calls

        StrBuf result;
        d->Simple(StrRef("abc"), result);
        EXPECT_EQ(result.Length(), static_cast<unsigned>(c.length));
        EXPECT_EQ(memcmp(result.Text(), first, static_cast<size_t>(c.length)), 0);
        StrBuf inPlace("abc");
        d->Simple(inPlace, inPlace); // the data is the result's own text
        EXPECT_EQ(inPlace.Length(), static_cast<unsigned>(c.length));
        EXPECT_EQ(memcmp(inPlace.Text(), first, static_cast<size_t>(c.length)), 0);

        // Init starts a new message on a used object; the result must equal that of Simple, which
        // shows no earlier data remains.
        d->Init(nullptr);
        d->Update("abc", 3);
        StrBuf bin;
        d->FinalBinary(bin);
        EXPECT_EQ(memcmp(bin.Text(), first, static_cast<size_t>(c.length)), 0);
        d->Init(nullptr);
        StrBuf upper;
        d->Update("abc", 3);
        d->Final(upper);
        EXPECT_EQ(upper.Length(), 2u * static_cast<unsigned>(c.length));
    }
}

TEST(Digester, Lookup)
{
    struct Case {
        const char* name;
        int req;
        Digester::DigestAlg want;
        const ErrorId* msg;
    };
    // Names match regardless of case, and an empty name selects the default silently. An unknown
    // name also gives the default, but with a message. A weak algorithm is still returned: sha1
    // passes requirement 2, and at 4 it comes back as SHA1 with a warning message, not as the MD5
    // default.
    const Case cases[] = {
        { "SHA256", 0, Digester::SHA256, nullptr },
        { "Blake3", 0, Digester::BLAKE3, nullptr },
        { "", 0, Digester::MD5DIG, nullptr },
        { "none", 0, Digester::MD5DIG, &MsgSupp::DigestAlgNotFound },
        { "crc32", 0, Digester::MD5DIG, &MsgSupp::DigestAlgNotFound },
        { "md5", 2, Digester::MD5DIG, &MsgSupp::DigestAlgWeak },
        { "sha1", 2, Digester::SHA1, nullptr },
        { "sha1", 4, Digester::SHA1, &MsgSupp::DigestAlgWeak },
    };
    for (const Case& c : cases) {
        Error e;
        EXPECT_EQ(Digester::Lookup(StrRef(c.name), Digester::MD5DIG, c.req, &e), c.want) << c.name;
        if (c.msg) {
            EXPECT_TRUE(e.CheckId(*c.msg)) << c.name;
            // The message is recorded at a severity that Test does not count as failure, so a
            // caller that checks only Test carries on with the returned algorithm.
            EXPECT_FALSE(e.Test());
        } else {
            EXPECT_EQ(e.GetSeverity(), E_EMPTY) << c.name;
        }
    }
    Error e;
    Digester::Lookup(StrRef("crc32"), Digester::SHA256, 0, &e);
    StrBuf text;
    e.Fmt(text);
    EXPECT_STREQ(text.Text(), "Digest algorithm crc32 not found. Using sha256");
}

TEST(DigestValues, FromStringFmtIsSet)
{
    Sha1 v;
    EXPECT_FALSE(v.IsSet());
    StrRef good("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    EXPECT_TRUE(v.FromString(&good));
    EXPECT_TRUE(v.IsSet());
    StrBuf text;
    v.Fmt(text);
    EXPECT_STREQ(text.Text(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");

    // Wrong length or non-hex text is refused and leaves the value alone.
    const char* bad[] = { "", "da39", "da39a3ee5e6b4b0d3255bfef95601890afd8070900",
        "zz39a3ee5e6b4b0d3255bfef95601890afd80709",
        "da39a3ee5e6b4b0d3255bfef95601890afd80709da39a3ee5e6b4b0d3255bfef956018" };
    for (const char* b : bad) {
        StrRef s(b);
        EXPECT_FALSE(v.FromString(&s)) << b;
        v.Fmt(text);
        EXPECT_STREQ(text.Text(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    }

    // Here Final fills a binary value instead of text. Formatting that value and parsing it back
    // must restore the same 32 bytes.
    Sha256 z;
    EXPECT_FALSE(z.IsSet());
    Sha256Digester d;
    d.Update(StrRef("abc"));
    d.Final(z);
    z.Fmt(text);
    EXPECT_STREQ(text.Text(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    Sha256 back;
    EXPECT_TRUE(back.FromString(&text));
    EXPECT_EQ(memcmp(back.data, z.data, 32), 0);
}

} // namespace
