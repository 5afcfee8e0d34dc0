/*
 * Drives the UTF-8, UTF-16 and caller-converter file types through real files in a temporary
 * directory. Text goes in and comes out as UTF-8 with LF line ends, while Slurp and Spew see the
 * raw bytes on disk, so a test can check either side of the translation on its own. WriteText and
 * ReadText carry most of the traffic; tests that need a digest, a converter or a single Read work
 * on the file object directly. Tunables are shared state, which the fixture resets after each
 * test.
 */
#include "sys/fileiounicode.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "i18n/charcvt.h"
#include "i18n/charset.h"
#include "msgs/msgsupp.h"
#include "support/digester.h"
#include "support/error.h"
#include "tests/sys/tempdir.h"

using namespace tempdir;

namespace {

// Writes text in chunks of piece bytes and stops at the first error, but still closes the file, so
// errors of the close reach e as well. With 10000 bytes and a piece of 4097 the writes are 4097,
// 4097 and 1806 bytes. A piece of zero would loop forever on non-empty text.
void WriteText(
    int type, const std::string& path, const std::string& text, Error& e, size_t piece = 65536)
{
    FileSysUPtr f = Make(type, path);
    f->perms = FPM_RW;
    f->Open(FOM_WRITE, &e);
    for (size_t at = 0; at < text.size() && !e.Test(); at += piece)
        f->Write(text.data() + at, static_cast<int>(std::min(piece, text.size() - at)), &e);
    f->Close(&e);
}

// Returns whatever was read before the end or a failure, since both end the loop with a count of
// zero or less. Callers tell the two apart by e.
std::string ReadText(int type, const std::string& path, Error& e, int piece = 65536)
{
    FileSysUPtr f = Make(type, path);
    f->Open(FOM_READ, &e);
    std::string out, buf(piece, '\0');
    for (;;) {
        int n = f->Read(&buf[0], piece, &e);
        if (n <= 0)
            break;
        out.append(buf.data(), n);
    }
    // The close gets its own Error, which is dropped, so e holds just what Open and Read reported.
    Error ce;
    f->Close(&ce);
    return out;
}

// Puts the low byte of each unit first and adds no mark: U+20AC becomes ac 20.
std::string U16LE(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        out += static_cast<char>(c & 0xff);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// Puts the high byte first: U+20AC becomes 20 ac.
std::string U16BE(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c & 0xff);
    }
    return out;
}

// ASCII lines with two-, three- and four-byte characters scattered so that
// they fall across every buffer boundary sooner or later.
std::string Multilingual(size_t n)
{
    const char* pieces[] = { "plain ascii ", "caf\xc3\xa9 ", "\xe2\x82\xac ", "\xf0\x9f\x98\x80 ",
        "\n", "\xe6\x97\xa5\xe6\x9c\xac " };
    std::string s;
    // Whole pieces are appended, so the result ends on a complete character and may run up to 11
    // bytes past n. The index sequence 0 1 2 4 5 0 2 3 4 repeats after nine pieces, or 52 bytes.
    for (unsigned i = 0; s.size() < n; ++i)
        s += pieces[(i * 7 + i / 3) % 6];
    return s;
}

class UnicodeFile : public ::testing::Test {
protected:
    void TearDown() override { Z9Tunable::UnsetAll(); }
    TempDir dir;
};

} // namespace

TEST_F(UnicodeFile, Utf16WrittenLittleEndianWithMark)
{
    std::string path = dir / "u16";
    Error e;
    WriteText(FST_UTF16 | FST_L_CRLF, path, "a\n", e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    // The explicit length is needed because the text holds NUL bytes; without it the string would
    // end after the 0x61. The eight bytes are the mark, then a, CR and LF at two bytes each.
    EXPECT_EQ(std::string("\xff\xfe\x61\x00\x0d\x00\x0a\x00", 8), Slurp(path));
    EXPECT_EQ("a\n", ReadText(FST_UTF16 | FST_L_CRLF, path, e));
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

// The mark decides the byte order and is not part of the text read. Without one, the bytes are
// taken as little-endian.
TEST_F(UnicodeFile, Utf16ByteOrderFromTheMark)
{
    std::u16string text = u"h\u00e9llo \u20ac\n";
    std::string want = "h\xc3\xa9llo \xe2\x82\xac\n";
    struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        { "big-endian mark", std::string("\xfe\xff", 2) + U16BE(text) },
        { "little-endian mark", std::string("\xff\xfe", 2) + U16LE(text) },
        { "no mark", U16LE(text) },
    };
    for (auto& c : cases) {
        std::string path = dir / "in";
        Spew(path, c.bytes);
        Error e;
        EXPECT_EQ(want, ReadText(FST_UTF16, path, e)) << c.name;
        EXPECT_FALSE(e.Test()) << c.name << Fmt(e);
    }
}

// Of the three settings tried, just "1" writes a mark. Reading gives the bare text under all
// three.
TEST_F(UnicodeFile, Utf8MarkFollowsTheTunable)
{
    std::string text = "caf\xc3\xa9\n";
    struct {
        const char* bom;
        bool mark;
    } cases[] = { { "0", false }, { "1", true }, { "2", false } };
    for (auto& c : cases) {
        TunableGuard g("filesys.utf8bom", c.bom);
        std::string path = dir / "u8";
        Error e;
        WriteText(FST_UTF8, path, text, e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        EXPECT_EQ((c.mark ? std::string("\xef\xbb\xbf") : std::string()) + text, Slurp(path))
            << c.bom;
        // A mark already at the start of the data is not repeated (nor
        // kept without the tunable); reading drops it.
        WriteText(FST_UTF8, path, "\xef\xbb\xbf" + text, e);
        EXPECT_EQ((c.mark ? std::string("\xef\xbb\xbf") : std::string()) + text, Slurp(path))
            << c.bom;
        EXPECT_EQ(text, ReadText(FST_UTF8, path, e)) << c.bom;
        EXPECT_FALSE(e.Test()) << Fmt(e);
    }
}

TEST_F(UnicodeFile, InvalidUtf8ReadNamesTheLine)
{
    std::string path = dir / "bad";
    // The literal is split after \xff because the hex escape would otherwise swallow the following
    // "ee".
    Spew(path,
        "one\ntwo\nthr\xff"
        "ee\n");
    Error e;
    FileSysUPtr f = Make(FST_UTF8, path);
    f->Open(FOM_READ, &e);
    char buf[100];
    // The whole file is 15 bytes and fits the buffer, so this first Read meets the bad byte. It
    // fails outright instead of handing over the two good lines before it.
    EXPECT_EQ(-1, f->Read(buf, sizeof buf, &e));
    EXPECT_TRUE(e.CheckId(MsgSupp::NoTrans)) << Fmt(e);
    EXPECT_NE(std::string::npos, Fmt(e).find("near line 3")) << Fmt(e);
    EXPECT_NE(std::string::npos, Fmt(e).find(path)) << Fmt(e);
    Error ce;
    f->Close(&ce);
}

TEST_F(UnicodeFile, TextEndingInsideACharacter)
{
    std::string path = dir / "cut";
    Error e;
    // The last two bytes begin a three-byte character. The loss is reported as PartialChar while
    // Test() stays false, and the complete characters before it still reach the disk.
    WriteText(FST_UTF16, path, "ab\xe2\x82", e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_TRUE(e.CheckId(MsgSupp::PartialChar)) << Fmt(e);
    EXPECT_EQ(std::string("\xff\xfe"
                          "a\0b\0",
                  6),
        Slurp(path));

    // A file that ends inside a character is a failed translation.
    Spew(path,
        std::string("\xff\xfe"
                    "a\0b",
            5));
    Error re;
    ReadText(FST_UTF16, path, re);
    EXPECT_TRUE(re.CheckId(MsgSupp::NoTrans)) << Fmt(re);
}

TEST_F(UnicodeFile, RoundTripsAcrossBufferBoundaries)
{
    // The output of ASCII doubles in UTF-16, so a full buffer never
    // converts at once; multibyte characters straddle both buffers.
    SetBufSize("4096");
    std::string text = Multilingual(50000);
    for (int type :
        { int(FST_UTF16), FST_UTF16 | FST_L_CRLF, int(FST_UTF8), FST_UTF8 | FST_L_CR }) {
        // One byte splits each multibyte character between writes, 4097 is one more than the
        // buffer, and 65536 hands over the whole text in one call.
        for (size_t piece : { size_t(1), size_t(4097), size_t(65536) }) {
            SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(piece));
            std::string path = dir / "rt";
            Error e;
            // The cut does not split a character: 173 rounds of 52 bytes make 8996, so byte 9000
            // falls inside "plain ascii ".
            std::string t = piece == 1 ? text.substr(0, 9000) : text;
            WriteText(type, path, t, e, piece);
            ASSERT_FALSE(e.Test()) << Fmt(e);
            for (int rp : { 1, 333, 65536 }) {
                // Reading a byte at a time is slow, so it is done for the shortened text alone.
                if (rp == 1 && t.size() > 9000)
                    continue;
                Error re;
                EXPECT_EQ(t, ReadText(type, path, re, rp)) << rp;
                EXPECT_FALSE(re.Test()) << Fmt(re);
            }
        }
    }
    // The UTF-16 file holds exactly one mark and the text's units.
    std::string path = dir / "exact";
    Error e;
    WriteText(FST_UTF16, path, "x\xc3\xa9y\n", e);
    EXPECT_EQ(std::string("\xff\xfex\0\xe9\0y\0\n\0", 10), Slurp(path));
}

TEST_F(UnicodeFile, GzipUtf16IsCompressedUtf16)
{
    std::string text = Multilingual(20000);
    std::string path = dir / "z";
    Error e;
    WriteText(FST_UTF16 | FST_C_GZIP, path, text, e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    // These are the gzip magic bytes; a UTF-16 mark here would mean the data went out
    // uncompressed.
    EXPECT_EQ("\x1f\x8b", Slurp(path).substr(0, 2));
    EXPECT_EQ(text, ReadText(FST_UTF16 | FST_C_GZIP, path, e));
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

TEST_F(UnicodeFile, DigestFollowsTheBytesOnDisk)
{
    std::string path = dir / "d";
    FileSysUPtr f = Make(FST_UTF16, path);
    MD5 md5;
    // Set before Open so that the digest takes in the mark too. The three characters give 2 + 3 *
    // 2 = 8 bytes on disk, and the digest must match those, not the three bytes passed to Write.
    f->SetDigest(&md5);
    f->perms = FPM_RW;
    Error e;
    f->Open(FOM_WRITE, &e);
    f->Write("hi\n", 3, &e);
    f->Close(&e);
    StrBuf got, want;
    md5.Final(got);
    MD5 ref;
    std::string disk = Slurp(path);
    ref.Update(StrRef(disk.data(), static_cast<unsigned>(disk.size())));
    ref.Final(want);
    EXPECT_EQ(8u, disk.size());
    EXPECT_STREQ(want.Text(), got.Text());
}

TEST_F(UnicodeFile, CallerConverterLastsUntilClose)
{
    std::string path = dir / "latin1";
    // The test owns the converter and declares it before the file object, so it outlives the file
    // that uses it.
    std::unique_ptr<CharSetCvt> cvt(CharSetCvt::FindCvt(CharSetApi::UTF_8, CharSetApi::ISO8859_1));
    ASSERT_NE(nullptr, cvt);
    FileSysUPtr f = Make(FST_UNICODE | FST_L_CRLF, path);
    f->perms = FPM_RW;
    f->Translator(cvt.get());
    Error e;
    f->Open(FOM_WRITE, &e);
    f->Write("caf\xc3\xa9\n", 6, &e);
    f->Close(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ("caf\xe9\r\n", Slurp(path));

    // Opened again without setting the converter: plain text.
    f->Open(FOM_WRITE, &e);
    f->Write("caf\xc3\xa9\n", 6, &e);
    f->Close(&e);
    EXPECT_EQ("caf\xc3\xa9\r\n", Slurp(path));

    // A character the file's set lacks stops the write with a warning.
    f->Translator(cvt.get());
    // The converter had to be set again for this open, as the previous Close ended its use. The
    // euro sign has no ISO 8859-1 code and stands on the second line, which the message must name.
    f->Open(FOM_WRITE, &e);
    f->Write("ok\n\xe2\x82\xac\n", 7, &e);
    f->Close(&e);
    EXPECT_TRUE(e.CheckId(MsgSupp::NoTrans)) << Fmt(e);
    EXPECT_NE(std::string::npos, Fmt(e).find("near line 2")) << Fmt(e);
}
