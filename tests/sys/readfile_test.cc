/*
 * Tests ReadFile, which reads a file through a window that is either the mapped file or a buffer
 * refilled as reading goes on. The tests write small files, open them through FileSys objects of
 * several types, and compare the bytes, counts and positions of the copy, compare, search and seek
 * calls. Many of these calls move a shared position, so expected values build on the calls before
 * them. Tunables shrink the buffer to force a crossing between windows.
 */
#include "sys/readfile.h"

#include <string.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "support/error.h"
#include "support/z9tunable.h"
#include "sys/filesys.h"
#include "tests/sys/tempdir.h"

using namespace tempdir;

namespace {

// Everything left, through Memcpy.
std::string Rest(ReadFile& r)
{
    std::string out;
    // A size that does not divide the buffer size makes some copies straddle two windows. Reading
    // runs until Memcpy returns 0, which leaves the position at the end.
    char buf[777];
    offL_t n;
    while ((n = r.Memcpy(buf, sizeof(buf))) > 0)
        out.append(buf, static_cast<size_t>(n));
    return out;
}

} // namespace

TEST(ReadFile, WindowKinds)
{
    TempDir dir;
    Spew(dir / "data", "0123456789");
    Spew(dir / "empty", "");

    // Only the binary types with something in them are mapped. A mapping cannot have length zero,
    // so the empty file goes through the buffer, as do the text types.
    struct {
        int type;
        const char* name;
        int mapped;
    } cases[] = {
        { FST_BINARY, "data", 1 },
        { FST_XBINARY, "data", 1 },
        { FST_TEXT, "data", 0 },
        { FST_XTEXT, "data", 0 },
        { FST_UNICODE, "data", 0 },
        { FST_BINARY, "empty", 0 },
    };
    for (auto& c : cases) {
        FileSysUPtr f = Make(c.type, dir / c.name);
        ReadFile r;
        Error e;
        r.Open(f.get(), &e);
        ASSERT_FALSE(e.Test());
        EXPECT_EQ(c.mapped, r.mapped) << c.type << " " << c.name;
        if (c.mapped) {
            EXPECT_EQ(10, r.mend - r.mptr);
            // The mapping already holds the whole file, so there is nothing more to fetch.
            EXPECT_EQ(0, r.Read());
        }
        EXPECT_EQ(std::string(c.name) == "data" ? "0123456789" : "", Rest(r));
        EXPECT_EQ(0, r.Read());
        r.Close();
        EXPECT_EQ(-1, f->GetFd());
    }

    // Above filesys.maxmap the file is read through the buffer.
    TunableGuard t("filesys.maxmap", "5");
    FileSysUPtr f = Make(FST_BINARY, dir / "data");
    ReadFile r;
    Error e;
    r.Open(f.get(), &e);
    EXPECT_EQ(0, r.mapped);
    EXPECT_EQ("0123456789", Rest(r));
}

// A class that claims more than the window holds is held to the window.
TEST(ReadFile, ReadCountsBeyondTheWindowAreCut)
{
    TempDir dir;
    Spew(dir / "f", "ten bytes!");
    Overclaimer f;
    f.Set(StrRef((dir / "f").c_str()));
    ReadFile r;
    Error e;
    r.Open(&f, &e);
    ASSERT_FALSE(e.Test());
    // The count is cut to mlen, so mend stops at the end of the window and later reads stay inside
    // it.
    EXPECT_EQ(r.mlen, r.Read());
    EXPECT_EQ(r.maddr + r.mlen, r.mend);
    EXPECT_EQ(0, memcmp(r.mptr, "ten bytes!", 10));
}

TEST(ReadFile, OpenFailureIsReported)
{
    FileSysUPtr f = Make(FST_BINARY, "/nonexistent/dir/f");
    ReadFile r;
    Error e;
    r.Open(f.get(), &e);
    EXPECT_TRUE(e.Test());
    // Reading after a failed open answers 0, the same as at the end of a file.
    EXPECT_EQ(0, r.Read());
}

// The CR of a CR LF pair as the last byte of a buffer still pairs with
// the LF at the start of the next.
TEST(ReadFile, TextcpyJoinsPairsAcrossBuffers)
{
    TunableGuard small("filesys.bufsize", "4096");
    TempDir dir;
    // With a buffer of 4096 bytes, the CR falls on the last byte but one, on the last, or on the
    // first of the next buffer. At 4095 the pair is split.
    for (size_t crAt : { 4094u, 4095u, 4096u }) {
        std::string disk(crAt, 'a');
        disk += "\r\nb\rc\r\n";
        Spew(dir / "t", disk);
        std::string want(crAt, 'a');
        // Only the CR of a pair is dropped; the lone one between b and c stays.
        want += "\nb\rc\n";

        for (LineType lt : { LineTypeCrLf, LineTypeLfcrlf }) {
            FileSysUPtr f = Make(FST_TEXT, dir / "t");
            ReadFile r;
            Error e;
            r.Open(f.get(), &e);
            ASSERT_EQ(0, r.mapped);
            std::string got;
            char buf[1000];
            offL_t n;
            while ((n = r.Textcpy(buf, sizeof(buf), 100000, lt)) > 0)
                got.append(buf, static_cast<size_t>(n));
            EXPECT_EQ(want, got) << crAt << " " << lt;
        }
    }

    // LineTypeCr turns every CR into LF, so "\r\n" becomes two LFs. A value outside the known
    // types copies the bytes unchanged, like LineTypeRaw.
    struct {
        LineType lt;
        const char* want;
    } cases[] = {
        { LineTypeRaw, "x\r\ny\rz" },
        { LineTypeCr, "x\n\ny\nz" },
        { LineTypeCrLf, "x\ny\rz" },
        { static_cast<LineType>(9), "x\r\ny\rz" },
    };
    Spew(dir / "s", "x\r\ny\rz");
    for (auto& c : cases) {
        FileSysUPtr f = Make(FST_BINARY, dir / "s");
        ReadFile r;
        Error e;
        r.Open(f.get(), &e);
        char buf[32];
        offL_t n = r.Textcpy(buf, sizeof(buf), sizeof(buf), c.lt);
        EXPECT_EQ(c.want, std::string(buf, static_cast<size_t>(n))) << c.lt;
    }

    // At most the smaller length is copied.
    FileSysUPtr f = Make(FST_BINARY, dir / "s");
    ReadFile r;
    Error e;
    r.Open(f.get(), &e);
    char buf[32];
    EXPECT_EQ(2, r.Textcpy(buf, 2, 10, LineTypeRaw));
    EXPECT_EQ(1, r.Textcpy(buf, 10, 1, LineTypeRaw));
    // The position moved by the 2 bytes and then the 1 byte that were copied.
    EXPECT_EQ(3, r.Tell());
}

TEST(ReadFile, ByteOperations)
{
    TempDir dir;
    Spew(dir / "a", "alpha,beta;gamma");
    Spew(dir / "b", "alpha,BETA;gamma");

    for (int type : { FST_BINARY, FST_TEXT }) {
        FileSysUPtr fa = Make(type, dir / "a");
        FileSysUPtr fb = Make(type, dir / "b");
        ReadFile a, b;
        Error e;
        a.Open(fa.get(), &e);
        b.Open(fb.get(), &e);

        EXPECT_EQ(0, a.Memcmp(&b, 6));
        EXPECT_EQ(6, a.Tell());
        // 'b' is greater than 'B' as a byte, hence a positive result at the very first byte
        // compared.
        EXPECT_GT(a.Memcmp(&b, 4), 0);
        // Both stop at the first byte that differs.
        EXPECT_EQ(6, a.Tell());
        EXPECT_EQ(6, b.Tell());

        char buf[32];
        // The stop character is copied and counted, which leaves the position at 11, the start of
        // "gamma".
        EXPECT_EQ(5, a.Memccpy(buf, ';', 20));
        EXPECT_EQ("beta;", std::string(buf, 5));
        // The answer is the distance to the match, and the position rests on the match itself. A
        // second search from there gives 0.
        EXPECT_EQ(2, a.Memchr('m', 20));
        EXPECT_EQ(13, a.Tell());
        EXPECT_EQ(0, a.Memchr('m', 20));
        // Only the 'm' at 13 is looked at, so the limit of 1 is used up and the position moves on
        // to 14.
        EXPECT_EQ(1, a.Memchr('a', 1));
        // Not there: to the end, answering what was left.
        EXPECT_EQ(2, a.Memchr('#', -1));
        EXPECT_EQ(0, a.Memcpy(buf, 5));
        EXPECT_EQ(16, a.Size());

        b.Seek(11);
        EXPECT_EQ("gamma", Rest(b));
        b.Seek(0);
        EXPECT_EQ("alpha,BETA;gamma", Rest(b));
        b.Seek(3);
        EXPECT_EQ(3, b.Memcpy(buf, 3));
        EXPECT_EQ("ha,", std::string(buf, 3));
        // Seeking past the 16 bytes is allowed; reading from there gives nothing.
        b.Seek(100);
        EXPECT_EQ("", Rest(b));
    }
}

// In a text file past the first window a backward seek rereads from the
// start, and a forward one reads ahead.
TEST(ReadFile, SeekInTranslatedTextAcrossWindows)
{
    TunableGuard small("filesys.bufsize", "4096");
    TempDir dir;
    std::string data;
    for (int i = 0; i < 3000; ++i)
        data += std::to_string(i % 10);
    // Three runs of 3000 digits make 9000 bytes, spread over three windows. The digit at any
    // position is that position modulo 10, so landing a whole window of 4096 off would show as a
    // different digit.
    data += data + data;
    Spew(dir / "t", data);

    FileSysUPtr f = Make(FST_TEXT, dir / "t");
    ReadFile r;
    Error e;
    r.Open(f.get(), &e);
    // The order mixes long jumps back and forth, and it includes the last byte and both sides of
    // the first window's end.
    for (offL_t pos : { 8000, 100, 5000, 8999, 0, 4096, 4095 }) {
        r.Seek(pos);
        EXPECT_EQ(pos, r.Tell());
        char c;
        ASSERT_EQ(1, r.Memcpy(&c, 1)) << pos;
        EXPECT_EQ(data[static_cast<size_t>(pos)], c) << pos;
    }
    r.Seek(20000);
    char c;
    EXPECT_EQ(0, r.Memcpy(&c, 1));
    // A seek beyond the end does not alter the reported size.
    EXPECT_EQ(9000, r.Size());
}
