/*
 * Sorts files into types by their leading bytes, their executable bit, the client's character set
 * and what the file system says of them. The fixture writes a file, gives the object a character
 * set and asks CheckType for the answer, with tunables switching single rules on or off. Further
 * tests cover the number of bytes examined and the two helpers that judge raw bytes, one by known
 * signatures and one by entropy. Tunables are shared by the whole process, so they are cleared
 * after each test and between the rows of the content table.
 */
#include <math.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "i18n/charset.h"
#include "support/z9tunable.h"
#include "sys/filesys.h"
#include "tests/sys/tempdir.h"

using namespace tempdir;

namespace {

// Adds a zero high byte after each character, so "hi" becomes 68 00 69 00. This is right just for
// ASCII, and no byte order mark is added.
std::string Utf16Le(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

const std::string bom8 = "\xef\xbb\xbf";
// The literal is split before the last e because a hex escape takes every hex digit that follows:
// written together, \xa9e would be read as one oversized value.
const std::string accented = "caf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
                             "e\n";

class FileType : public ::testing::Test {
protected:
    void TearDown() override { Z9Tunable::UnsetAll(); }

    // The detected type of a file holding data; mode 0 leaves the mode.
    int Detect(const std::string& data, int cs = CharSetApi::NOCONV, int mode = 0644)
    {
        std::string path = dir / "f";
        // Starts from a new file, so neither the content nor the mode of an earlier row carries
        // over.
        unlink(path.c_str());
        Spew(path, data);
        chmod(path.c_str(), mode);
        FileSysUPtr f = Make(FST_BINARY, path);
        // The character set is an input to the detection, so it has to be set before CheckType
        // runs.
        f->content_charSet = cs;
        return f->CheckType(-1);
    }
    TempDir dir;
};

} // namespace

// Many rows come in pairs that differ in one thing, so a wrong result points at one rule. The
// executable bit turns text into FST_XTEXT, yet executable gzip data gives FST_XBINARY because its
// compressed form is not kept apart. A UTF-8 mark followed by invalid UTF-8 falls back to text,
// while a control byte makes the data binary even after the mark.
TEST_F(FileType, ContentTable)
{
    const int NOCONV = CharSetApi::NOCONV, UTF8 = CharSetApi::UTF_8, LATIN1 = CharSetApi::ISO8859_1,
              U16 = CharSetApi::UTF_16_LE;
    // The length is given because the data holds zero bytes, at which a plain C string would end.
    std::string gz("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
    std::string u16 = "\xff\xfe" + Utf16Le("hello world, some text\n");
    struct {
        const char* name;
        std::string data;
        int cs;
        int mode;
        const char* tunables; // name=value, or empty
        int want;
    } cases[] = {
        { "one letter", "a", NOCONV, 0644, "", FST_TEXT },
        { "one letter, executable", "a", NOCONV, 0755, "", FST_XTEXT },
        { "pdf", "%PDF-1.4 all plain text\n", NOCONV, 0644, "", FST_BINARY },
        { "pdf, executable", "%PDF-1.4 text\n", NOCONV, 0755, "", FST_XBINARY },
        { "gzip", gz, NOCONV, 0644, "", FST_CBINARY },
        { "gzip, executable", gz, NOCONV, 0755, "", FST_XBINARY },
        { "zip", std::string("PK\x03\x04\x14\0\0\0", 8), NOCONV, 0644, "", FST_CBINARY },
        { "nul, no charset", std::string("abc\0def", 7), NOCONV, 0644, "", FST_BINARY },
        { "nul, utf-8", std::string("abc\0def", 7), UTF8, 0644, "", FST_BINARY },
        { "nul, latin-1", std::string("abc\0def", 7), LATIN1, 0644, "", FST_BINARY },
        { "escape byte", "abc\x1b[0m\n", NOCONV, 0644, "", FST_BINARY },
        { "tab and crlf", "a\tb\r\nc\r\n", NOCONV, 0644, "", FST_TEXT },
        { "utf-8 mark", bom8 + accented, NOCONV, 0644, "", FST_UTF8 },
        { "utf-8 mark, executable", bom8 + accented, NOCONV, 0755, "", FST_XUTF8 },
        { "utf-8 mark, detect off", bom8 + accented, NOCONV, 0644, "filesys.detectutf8=0",
            FST_TEXT },
        { "utf-8 mark, bad utf-8", bom8 + "caf\xe9\n", NOCONV, 0644, "", FST_TEXT },
        { "utf-8 mark, control", bom8 + "a\x01", NOCONV, 0644, "", FST_BINARY },
        { "accented, utf-8 client", accented, UTF8, 0644, "", FST_UNICODE },
        { "accented, detectutf8 1", accented, UTF8, 0644, "filesys.detectutf8=1", FST_UTF8 },
        { "accented, unicode off", accented, UTF8, 0644, "filesys.detectunicode=0", FST_TEXT },
        { "accented, no charset", accented, NOCONV, 0644, "filesys.detectutf8=1", FST_TEXT },
        { "latin-1 bytes, utf-8 client", "caf\xe9\n", UTF8, 0644, "", FST_TEXT },
        { "latin-1 bytes, latin-1 client", "caf\xe9 cr\xe8me\n", LATIN1, 0644, "", FST_UNICODE },
        { "utf-16 mark", u16, NOCONV, 0644, "", FST_UTF16 },
        { "utf-16 mark, executable", u16, NOCONV, 0755, "", FST_XUTF16 },
        { "utf-16 mark, no white space", "\xff\xfe" + Utf16Le(std::string(100, 'x')), NOCONV, 0644,
            "", FST_BINARY },
        { "utf-16 mark then zeros", std::string("\xff\xfe\0\0abc", 7), NOCONV, 0644, "",
            FST_BINARY },
        { "utf-16 client, no mark", Utf16Le("text in sixteen bits\n"), U16, 0644, "", FST_UNICODE },
        { "utf-16 client, zeros first", std::string("\0\0ab", 4), U16, 0644, "", FST_BINARY },
        { "utf-16 client, plain ascii", "just ascii\n", U16, 0644, "", FST_TEXT },
    };
    for (auto& c : cases) {
        // Rows change different tunables, so the setting of one row must be gone before the next
        // is examined.
        Z9Tunable::UnsetAll();
        if (*c.tunables)
            Z9Tunable::Set(c.tunables);
        EXPECT_EQ(c.want, Detect(c.data, c.cs, c.mode)) << c.name;
    }
}

// CheckType also writes to the object: finding the UTF-16 mark replaces the character set set
// beforehand. The starting value is UTF-8 so that the change is visible.
TEST_F(FileType, Utf16MarkSetsContentCharSet)
{
    std::string path = dir / "u";
    Spew(path, "\xff\xfe" + Utf16Le("some words here\n"));
    FileSysUPtr f = Make(FST_BINARY, path);
    f->content_charSet = CharSetApi::UTF_8;
    EXPECT_EQ(FST_UTF16, f->CheckType(-1));
    EXPECT_EQ(CharSetApi::UTF_16, f->content_charSet);
}

// These types are settled by the kind, size or permissions of the file and not by its content.
TEST_F(FileType, FromTheFileSystem)
{
    std::string empty = dir / "empty";
    Spew(empty, "");
    std::string closed = dir / "closed";
    Spew(closed, "data");
    chmod(closed.c_str(), 0);
    std::string link = dir / "link";
    // The link points at nothing, so a check that followed it would report a missing file instead
    // of a link.
    symlink("nowhere", link.c_str());
    mkdir((dir / "d").c_str(), 0755);
    std::string fifo = dir / "fifo";
    // Opening a FIFO for reading normally waits for a writer, so its type has to be settled before
    // any open or the test would hang.
    mkfifo(fifo.c_str(), 0644);

    struct {
        std::string path;
        int want;
    } cases[] = {
        { empty, FST_EMPTY },
        { dir / "missing", FST_MISSING },
        { link, FST_SYMLINK },
        { dir / "d", FST_DIRECTORY },
        { fifo, FST_SPECIAL },
    };
    for (auto& c : cases) {
        FileSysUPtr f = Make(FST_BINARY, c.path);
        EXPECT_EQ(c.want, f->CheckType(-1)) << c.path;
        EXPECT_EQ(c.want, f->CheckTypeStat(1)) << c.path;
    }
    // The superuser can read a file whatever its mode, so mode 0 makes it unreadable just for
    // other users.
    if (geteuid() != 0) {
        FileSysUPtr f = Make(FST_BINARY, closed);
        EXPECT_EQ(FST_CANTTELL, f->CheckType(-1));
        EXPECT_EQ(FST_CANTTELL, f->CheckTypeStat(1));
        // With argument 0 the unreadable file is not reported as such, and the answer is the
        // binary type the object was made with.
        EXPECT_EQ(FST_BINARY, f->CheckTypeStat(0));
    }
    // No bytes to examine: nothing to tell.
    std::string text = dir / "t";
    Spew(text, "text\n");
    EXPECT_EQ(FST_CANTTELL, Make(FST_BINARY, text)->CheckType(0));
}

// A size of -1 selects the default of 65536 and 100 is taken as it is, but the tunable wins over
// both: set to 10, it turns 100 into 10.
TEST_F(FileType, ScanSize)
{
    EXPECT_EQ(100, FileSys::BinaryScanSize(100));
    EXPECT_EQ(65536, FileSys::BinaryScanSize(-1));
    Z9Tunable::Set("filesys.binaryscan=10");
    EXPECT_EQ(10, FileSys::BinaryScanSize(100));

    // Only the examined bytes count: a NUL beyond them is not seen.
    std::string path = dir / "late";
    // The zero byte is the 51st, beyond limits of 10 and 20 but well inside the default. The same
    // file is therefore text in two checks and binary in the one between.
    Spew(path, std::string(50, 'a') + '\0');
    EXPECT_EQ(FST_TEXT, Make(FST_BINARY, path)->CheckType(-1));
    Z9Tunable::Unset("filesys.binaryscan");
    EXPECT_EQ(FST_BINARY, Make(FST_BINARY, path)->CheckType(-1));
    EXPECT_EQ(FST_TEXT, Make(FST_BINARY, path)->CheckType(20));
}

// The first two lines differ just in length: the gzip signature needs at least five bytes to
// count. The JPEG lines show that the fourth byte matters too, as e1 is accepted and e2 is not.
TEST_F(FileType, LooksCompressed)
{
    EXPECT_FALSE(FileSys::LooksCompressed("\x1f\x8b\x08\x00", 4));
    EXPECT_TRUE(FileSys::LooksCompressed("\x1f\x8b\x08\x00\x00", 5));
    EXPECT_TRUE(FileSys::LooksCompressed("GIF89a", 6));
    EXPECT_TRUE(FileSys::LooksCompressed("\xff\xd8\xff\xe1xx", 6));
    EXPECT_TRUE(FileSys::LooksCompressed("\x1f\x9dxxx", 5));
    EXPECT_FALSE(FileSys::LooksCompressed("\xff\xd8\xff\xe2xx", 6));
    EXPECT_FALSE(FileSys::LooksCompressed("plain text", 10));
}

TEST_F(FileType, LooksHighEntropyAgreesWithShannon)
{
    // Computes the entropy independently, in hundredths of a bit per byte, the unit of the
    // tunable. Two equally frequent letters give 1 bit, so 100, and the most that bytes can reach
    // is 8 bits, so 800.
    auto shannon = [](const std::string& s) {
        double counts[256] = {};
        for (unsigned char c : s)
            counts[c] += 1;
        double h = 0;
        // Byte values that do not occur are skipped, since log2 of zero is infinite and would turn
        // the sum into NaN.
        for (double c : counts)
            if (c > 0)
                h -= c / s.size() * log2(c / s.size());
        return h * 100;
    };
    std::string noise = Noise(65536, 3);
    std::string text;
    while (text.size() < 4096)
        text += "the quick brown fox jumps over the lazy dog\n";
    std::string two;
    for (int i = 0; i < 1024; ++i)
        two += (i & 1) ? 'a' : 'b';

    // The same noise passes at full length, so it is the size of 511 that is refused here. A null
    // pointer gives false whatever length comes with it.
    EXPECT_FALSE(FileSys::LooksHighEntropy(noise.data(), 511));
    EXPECT_FALSE(FileSys::LooksHighEntropy(nullptr, 4096));
    EXPECT_TRUE(FileSys::LooksHighEntropy(noise.data(), static_cast<int>(noise.size())));
    EXPECT_FALSE(FileSys::LooksHighEntropy(text.data(), static_cast<int>(text.size())));
    EXPECT_FALSE(FileSys::LooksHighEntropy(std::string(1000, 'z').data(), 1000));

    // The threshold sits exactly at the computed value: one above fails.
    for (const std::string* s : { &text, &two, &noise }) {
        int h = static_cast<int>(shannon(*s));
        int at = -1;
        // Tries thresholds around the computed value and keeps the highest one that still passes.
        // For the two-letter data h is about 100, so 98 to 102 are tried. If none passes, at stays
        // -1 and the comparison fails.
        for (int t = h - 2; t <= h + 2 && t <= 800; ++t) {
            Z9Tunable::Set(("filesys.compressedentropy=" + std::to_string(t < 0 ? 0 : t)).c_str());
            if (FileSys::LooksHighEntropy(s->data(), static_cast<int>(s->size())))
                at = t;
        }
        // One hundredth of a bit is allowed, since h is cut to a whole number and the two
        // calculations may round differently.
        EXPECT_NEAR(h, at, 1) << s->size();
    }
}
