// Buffered text files: line-end translation, also where a CR LF pair or a
// line straddles a refill or a flush, and reading lines.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/digester.h"
#include "support/error.h"
#include "support/z9tunable.h"
#include "sys/fileiobuffer.h"
#include "sys/filesys.h"
#include "tests/sys/tempdir.h"

using namespace tempdir;

namespace {

// Makes line ends visible in failure messages. Both sides of a comparison go through it, so it
// does not change which strings are equal.
std::string Show(const std::string& s)
{
    std::string out;
    for (char c : s)
        out += c == '\r' ? "<CR>" : c == '\n' ? "<LF>" : std::string(1, c);
    return out;
}

// Indexed by LineType in TextType, so the order must follow the values of that enum; lineTypes
// below lists the same forms in the same order.
const int lineBits[] = { FST_L_LF, FST_L_CR, FST_L_CRLF, FST_L_LFCRLF };
const LineType lineTypes[] = { LineTypeRaw, LineTypeCr, LineTypeCrLf, LineTypeLfcrlf };

FileSysType TextType(LineType lt) { return static_cast<FileSysType>(FST_TEXT | lineBits[lt]); }

// With a delegate the bytes go to d instead of the disk, and the path is just a name. The tests
// keep d on the stack, so it must be declared before the file that uses it.
FileSysUPtr Text(LineType lt, const std::string& path, FileSysBuffer* d = nullptr)
{
    FileSysUPtr f(FileSys::Create(TextType(lt), d));
    f->Set(StrRef(path.c_str()));
    return f;
}

// What the file must hold after writing in: the library's LF in the
// file's form.
std::string RefWrite(const std::string& in, LineType lt)
{
    // A CR already in the text is left alone, so "a\r\n" in the CR LF form becomes "a\r\r\n". The
    // raw and the LF-or-CRLF forms write the text as it is.
    std::string out;
    for (char c : in) {
        if (c == '\n' && lt == LineTypeCr)
            out += '\r';
        else if (c == '\n' && lt == LineTypeCrLf)
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

// What reading a file that holds in must give.
std::string RefRead(const std::string& in, LineType lt)
{
    // In the CR form each CR becomes an LF and an LF stays one, so a CR LF gives two. The other
    // two forms join the pair and differ only on a lone CR: CR LF keeps it, LF-or-CRLF turns it
    // into an LF. In "\r\r\n" only the second CR has a partner.
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c != '\r' || lt == LineTypeRaw) {
            out += c;
        } else if (lt == LineTypeCr) {
            out += '\n';
        } else if (i + 1 < in.size() && in[i + 1] == '\n') {
            out += '\n';
            ++i;
        } else {
            out += lt == LineTypeLfcrlf ? '\n' : '\r';
        }
    }
    return out;
}

// The lines ReadLine must give (each with its answer), for lines shorter
// than the buffer.
std::vector<std::pair<int, std::string>> RefLines(const std::string& in, LineType lt)
{
    // The answer is 1 for a line whose end was found, -1 for text that stops without one, and 0 at
    // the end of the file. A lone CR ends a line in the CR form alone: "a\rb\n" as LF-or-CRLF is
    // one line here, although Read would turn that CR into an LF.
    std::vector<std::pair<int, std::string>> out;
    std::string line;
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        bool end = false;
        if (lt == LineTypeCr) {
            end = c == '\r' || c == '\n';
        } else if (c == '\n') {
            end = true;
            // Only one CR belongs to the line end; others before it stay part of the line.
            if (lt != LineTypeRaw && !line.empty() && line.back() == '\r')
                line.pop_back();
        }
        if (end) {
            out.emplace_back(1, line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        out.emplace_back(-1, line);
    out.emplace_back(0, "");
    return out;
}

// An in-memory file behind a delegate, so that the sweeps below need no
// disk.
class MemFile : public FileSysBuffer {
public:
    // Does nothing because the tests own the object and look at data after the file has been
    // closed.
    void Release() override { }
    void Open(StrPtr*, FileOpenMode m, Error*) override
    {
        pos = 0;
        // Every mode but reading starts from an empty file, as a truncating open would.
        if (m != FOM_READ)
            data.clear();
    }
    void Write(const char* buf, int len, Error*) override { data.append(buf, len); }
    int Read(char* buf, int len, Error*) override
    {
        // Gives what is left if that is less than asked for, and 0 at the end. With 5 bytes held
        // and pos at 3, a request for 4 returns 2.
        int n =
            static_cast<int>(data.size() - pos) < len ? static_cast<int>(data.size() - pos) : len;
        memcpy(buf, data.data() + pos, n);
        pos += n;
        return n;
    }
    void Close(Error*) override { }
    void SizeHint(offL_t) override { }

    std::string data;
    size_t pos = 0;
};

// Every string of up to n bytes over a, CR and LF.
std::vector<std::string> Fixtures(int n)
{
    // level holds the strings of the current length, and each round adds one of the three
    // characters to every one of them. The empty string is included, so n = 6 gives 1 + 3 + 9 +
    // ... + 729 = 1093 strings and n = 7 gives 3280.
    std::vector<std::string> all = { "" };
    std::vector<std::string> level = { "" };
    for (int i = 0; i < n; ++i) {
        std::vector<std::string> next;
        for (auto& s : level)
            for (char c : { 'a', '\r', '\n' })
                next.push_back(s + c);
        all.insert(all.end(), next.begin(), next.end());
        level.swap(next);
    }
    return all;
}

} // namespace

TEST(FileIOBuffer, WriteTranslation)
{
    TempDir dir;
    struct {
        LineType lt;
        std::string in;
        std::string want;
    } cases[] = {
        { LineTypeCrLf, "a\nb\n", "a\r\nb\r\n" },
        { LineTypeCr, "a\nb\n", "a\rb\r" },
        { LineTypeLfcrlf, "a\nb\n", "a\nb\n" },
        { LineTypeRaw, "a\nb\n", "a\nb\n" },
        { LineTypeCrLf, "a\r\nb", "a\r\r\nb" },
        { LineTypeCr, "\n\n", "\r\r" },
        { LineTypeCrLf, "", "" },
    };
    for (auto& c : cases) {
        // All cases write the same path, so each also shows that the open drops the previous
        // content; the empty case must leave an empty file.
        FileSysUPtr f = Text(c.lt, dir / "w");
        f->perms = FPM_RW;
        Error e;
        f->Open(FOM_WRITE, &e);
        f->Write(c.in.data(), static_cast<int>(c.in.size()), &e);
        f->Close(&e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        EXPECT_EQ(Show(c.want), Show(Slurp(dir / "w"))) << c.lt;
    }
}

TEST(FileIOBuffer, ReadTranslation)
{
    TempDir dir;
    struct {
        std::string disk;
        LineType lt;
        std::string want;
    } cases[] = {
        { "a\r\nb\r\n", LineTypeCrLf, "a\nb\n" },
        { "a\rb\r", LineTypeCr, "a\nb\n" },
        { "a\nb\n", LineTypeLfcrlf, "a\nb\n" },
        { "a\r\nb\r\n", LineTypeLfcrlf, "a\nb\n" },
        { "a\rb", LineTypeCrLf, "a\rb" },
        { "a\rb", LineTypeLfcrlf, "a\nb" },
        { "a\rb", LineTypeCr, "a\nb" },
        { "a\rb", LineTypeRaw, "a\rb" },
        { "end\r", LineTypeCrLf, "end\r" },
        { "end\r", LineTypeLfcrlf, "end\n" },
        { "\r\r\n", LineTypeCrLf, "\r\n" },
        { "a\r\nb", LineTypeCr, "a\n\nb" },
    };
    for (auto& c : cases) {
        Spew(dir / "r", c.disk);
        FileSysUPtr f = Text(c.lt, dir / "r");
        Error e;
        f->Open(FOM_READ, &e);
        char buf[64];
        // The buffer is larger than any case, so one Read returns everything, and the next must
        // return 0. A CR held back at the end of the file would show up there.
        int n = f->Read(buf, sizeof(buf), &e);
        EXPECT_EQ(0, f->Read(buf + n, 1, &e));
        f->Close(&e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        EXPECT_EQ(Show(c.want), Show(std::string(buf, n))) << Show(c.disk) << " as " << c.lt;
    }
}

// At the smallest buffer the tunable allows, the pair of a CR LF that
// straddles two refills is still joined, and a write whose CR fills the
// buffer puts the LF first in the next one.
TEST(FileIOBuffer, PairsStraddleTheTunableBufferSize)
{
    TunableGuard small("filesys.bufsize", "4096");
    // The positions below are chosen around 4096, so the test would prove nothing if the tunable
    // did not take effect.
    ASSERT_EQ(4096, FileSys::BufferSize());
    TempDir dir;

    struct {
        size_t crAt;
    } positions[] = { { 4094 }, { 4095 }, { 4096 }, { 8191 } };
    // At 4094 the pair ends the first buffer, at 4095 it is split between the first and the
    // second, at 4096 it opens the second, and at 8191 it is split at the next boundary.
    for (auto& p : positions) {
        std::string disk(p.crAt, 'x');
        disk += "\r\nyy\r\n";
        disk += std::string(5000, 'z');
        // With nothing left to refill from, a CR here must be settled as a lone one instead of
        // waiting for an LF.
        disk += "\r"; // the last byte of the file
        for (LineType lt : lineTypes) {
            Spew(dir / "r", disk);
            FileSysUPtr f = Text(lt, dir / "r");
            ASSERT_EQ(4096u, static_cast<FileIOBuffer*>(f.get())->iobuf.Length());
            Error e;
            std::string got;
            f->Open(FOM_READ, &e);
            // 4096 is not a multiple of 1000, so the reads also cross the ends of the buffer at
            // changing places.
            char buf[1000];
            int n;
            while ((n = f->Read(buf, sizeof(buf), &e)) > 0)
                got.append(buf, n);
            f->Close(&e);
            ASSERT_FALSE(e.Test()) << Fmt(e);
            EXPECT_EQ(RefRead(disk, lt), got) << "CR at " << p.crAt << " type " << lt;
        }

        // With the LF at 4095 in the CR LF form, 4095 x's and the CR fill the buffer exactly, and
        // the LF has to wait for the flush.
        std::string text(p.crAt, 'x');
        text += "\nyy\n";
        for (LineType lt : lineTypes) {
            FileSysUPtr f = Text(lt, dir / "w");
            f->perms = FPM_RW;
            Error e;
            f->Open(FOM_WRITE, &e);
            f->Write(text.data(), static_cast<int>(text.size()), &e);
            f->Close(&e);
            ASSERT_FALSE(e.Test()) << Fmt(e);
            EXPECT_EQ(RefWrite(text, lt), Slurp(dir / "w")) << "LF at " << p.crAt << " type " << lt;
        }
    }
}

// Every short mix of bytes, CRs and LFs, through every buffer size up to
// a few bytes and several read sizes, so that each pair falls on every
// boundary.
TEST(FileIOBuffer, ReadSweepAcrossBoundaries)
{
    for (const std::string& disk : Fixtures(6)) {
        for (LineType lt : lineTypes) {
            std::string want = RefRead(disk, lt);
            // With a buffer of one byte a CR and its LF are never in memory together, so joining
            // them depends on what is remembered across the refill. The larger sizes move the
            // boundary through the string.
            for (int bufsize = 1; bufsize <= 4; ++bufsize) {
                // The caller's buffer can end inside a pair too: with a chunk of 1 the joined LF
                // has to come out as one byte, and the second half must not appear in the next
                // call.
                for (int chunk : { 1, 2, 3, 64 }) {
                    MemFile mem;
                    mem.data = disk;
                    FileSysUPtr f = Text(lt, "mem", &mem);
                    // Set before the open, because a file that is already open ignores a new
                    // buffer size.
                    f->SetBufferSize(bufsize);
                    Error e;
                    f->Open(FOM_READ, &e);
                    std::string got;
                    std::vector<char> buf(chunk);
                    int n;
                    while ((n = f->Read(buf.data(), chunk, &e)) > 0)
                        got.append(buf.data(), n);
                    f->Close(&e);
                    ASSERT_FALSE(e.Test());
                    ASSERT_EQ(Show(want), Show(got)) << Show(disk) << " type " << lt << " bufsize "
                                                     << bufsize << " chunk " << chunk;
                }
            }
        }
    }
}

TEST(FileIOBuffer, WriteSweepAcrossBoundaries)
{
    for (const std::string& text : Fixtures(6)) {
        for (LineType lt : lineTypes) {
            std::string want = RefWrite(text, lt);
            // With a buffer of one byte even a single translated LF needs two buffers.
            for (int bufsize = 1; bufsize <= 4; ++bufsize) {
                for (int chunk : { 1, 2, 64 }) {
                    MemFile mem;
                    FileSysUPtr f = Text(lt, "mem", &mem);
                    f->SetBufferSize(bufsize);
                    Error e;
                    f->Open(FOM_WRITE, &e);
                    // Splits the text into separate Write calls, so that an LF also starts or ends
                    // a call. For the empty text no Write is made at all, and open and close alone
                    // must give an empty file.
                    for (size_t i = 0; i < text.size(); i += chunk)
                        f->Write(text.data() + i,
                            static_cast<int>(std::min<size_t>(chunk, text.size() - i)), &e);
                    f->Close(&e);
                    ASSERT_FALSE(e.Test());
                    // Compared after the close, since until then the last bytes may still be in
                    // the buffer.
                    ASSERT_EQ(Show(want), Show(mem.data))
                        << Show(text) << " type " << lt << " bufsize " << bufsize << " chunk "
                        << chunk;
                }
            }
        }
    }
}

TEST(FileIOBuffer, ReadLine)
{
    TempDir dir;
    struct {
        std::string disk;
        LineType lt;
        // The list runs through the final 0, so each case also checks how the file ends. "y\r" in
        // the CR LF form keeps its CR, because no LF follows to make it a line end.
        std::vector<std::pair<int, std::string>> want;
    } cases[] = {
        { "x\r\ny", LineTypeCrLf, { { 1, "x" }, { -1, "y" }, { 0, "" } } },
        { "x\r\ny", LineTypeRaw, { { 1, "x\r" }, { -1, "y" }, { 0, "" } } },
        { "a\r\nb", LineTypeCr, { { 1, "a" }, { 1, "" }, { -1, "b" }, { 0, "" } } },
        { "a\rb\n", LineTypeLfcrlf, { { 1, "a\rb" }, { 0, "" } } },
        { "\n\n", LineTypeCrLf, { { 1, "" }, { 1, "" }, { 0, "" } } },
        { "", LineTypeRaw, { { 0, "" } } },
        { "y\r", LineTypeCrLf, { { -1, "y\r" }, { 0, "" } } },
    };
    for (auto& c : cases) {
        Spew(dir / "l", c.disk);
        FileSysUPtr f = Text(c.lt, dir / "l");
        Error e;
        f->Open(FOM_READ, &e);
        for (auto& w : c.want) {
            StrBuf line;
            EXPECT_EQ(w.first, f->ReadLine(&line, &e)) << Show(c.disk);
            EXPECT_EQ(Show(w.second), Show(line.Text())) << Show(c.disk);
        }
        f->Close(&e);
        EXPECT_FALSE(e.Test()) << Fmt(e);
    }
}

TEST(FileIOBuffer, ReadLineSweepAcrossBoundaries)
{
    // Lines of at most 3 bytes (4 with a CR still waiting for its LF):
    // shorter than every buffer below, so only the refills fall inside.
    for (const std::string& disk : Fixtures(7)) {
        for (LineType lt : lineTypes) {
            auto want = RefLines(disk, lt);
            bool shortLines = true;
            for (auto& w : want)
                shortLines = shortLines && w.second.size() <= 3;
            // Leaves out strings such as "aaaa", whose line could reach the buffer size and come
            // in pieces, which RefLines does not model. LongLinesComeInPieces covers those.
            if (!shortLines)
                continue;
            for (int bufsize = 5; bufsize <= 7; ++bufsize) {
                MemFile mem;
                mem.data = disk;
                FileSysUPtr f = Text(lt, "mem", &mem);
                f->SetBufferSize(bufsize);
                Error e;
                f->Open(FOM_READ, &e);
                for (auto& w : want) {
                    StrBuf line;
                    int r = f->ReadLine(&line, &e);
                    ASSERT_EQ(w.first, r) << Show(disk) << " type " << lt << " bufsize " << bufsize;
                    ASSERT_EQ(Show(w.second), Show(line.Text())) << Show(disk) << " type " << lt;
                }
            }
        }
    }
}

TEST(FileIOBuffer, LongLinesComeInPieces)
{
    MemFile mem;
    mem.data = std::string(10, 'L') + "\nok\n";
    // Ten bytes of line do not fit a buffer of 4, so ReadLine has to hand them out in parts.
    FileSysUPtr f = Text(LineTypeRaw, "mem", &mem);
    f->SetBufferSize(4);
    Error e;
    f->Open(FOM_READ, &e);
    std::string joined;
    StrBuf line;
    int r;
    int pieces = 0;
    // An answer of -1 means that the line goes on or that the file ended without a line end; only
    // the next call tells which. A piece holds at least one buffer and less than two, here 4 to 7
    // bytes.
    while ((r = f->ReadLine(&line, &e)) == -1) {
        EXPECT_GE(line.Length(), 4u);
        EXPECT_LT(line.Length(), 8u);
        joined += line.Text();
        ++pieces;
    }
    // The call that finds the line end answers 1 and may carry the rest of the text, so it is
    // joined as well. Split as 4 + 4 + 2, the line would take two pieces and this last part.
    EXPECT_EQ(1, r);
    joined += line.Text();
    EXPECT_EQ(std::string(10, 'L'), joined);
    EXPECT_GE(pieces, 1);
    // The pieces must not disturb what follows: the next line comes whole and without any leftover
    // of the long one.
    EXPECT_EQ(1, f->ReadLine(&line, &e));
    EXPECT_STREQ("ok", line.Text());
    EXPECT_EQ(0, f->ReadLine(&line, &e));
}

TEST(FileIOBuffer, TellAndSeek)
{
    TempDir dir;
    std::string p = dir / "s";
    FileSysUPtr f = Text(LineTypeRaw, p);
    f->perms = FPM_RW;
    f->SetBufferSize(4);
    Error e;
    f->Open(FOM_WRITE, &e);
    f->Write("abc", 3, &e);
    // Three bytes fit the buffer of 4, so Tell has to count bytes that have not been written out
    // yet.
    EXPECT_EQ(3, f->Tell());
    // The buffered bytes belong at offset 0 and must be written before the position moves; then X
    // replaces just the b.
    f->Seek(1, &e);
    f->Write("X", 1, &e);
    f->Close(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ("aXc", Slurp(p));

    Spew(p, "0123456789");
    f->Open(FOM_READ, &e);
    char buf[2];
    f->Read(buf, 2, &e);
    // The position of the reader counts, not how far the buffer was filled from the file.
    EXPECT_EQ(2, f->Tell());
    // What was read ahead is no longer valid after the seek; served from the old buffer, the next
    // read would give "23".
    f->Seek(7, &e);
    f->Read(buf, 2, &e);
    EXPECT_EQ("78", std::string(buf, 2));
    f->Close(&e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

// Whatever the mode, what was written before a seek reaches the file.
TEST(FileIOBuffer, SeekNeverDropsBufferedBytes)
{
    TempDir dir;
    for (FileOpenMode m : { FOM_WRITE, FOM_RW, FOM_UWRITE }) {
        // A file for each mode, so that no mode finds bytes an earlier one left.
        std::string p = dir / ("m" + std::to_string(m));
        FileSysUPtr f = Text(LineTypeRaw, p);
        f->perms = FPM_RW;
        Error e;
        f->Open(m, &e);
        f->Write("hello", 5, &e);
        // The five bytes are far fewer than the buffer holds, so they are still waiting here. If
        // the seek dropped them, the file would end up as "J" alone.
        f->Seek(0, &e);
        f->Write("J", 1, &e);
        f->Close(&e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        EXPECT_EQ("Jello", Slurp(p)) << m;
    }
}

TEST(FileIOBuffer, FlushFailureIsReportedAtClose)
{
    // A device on which every write fails for lack of space, while opening it works; where it is
    // absent the test is skipped.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    FileSysUPtr f = Text(LineTypeCrLf, "/dev/full");
    Error e;
    f->Open(FOM_UWRITE, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    f->Write("line\n", 5, &e);
    // The text only reaches the buffer, so there is nothing to report yet. Callers learn of a full
    // disk from the close and have to check its error.
    EXPECT_FALSE(e.Test());
    f->Close(&e);
    EXPECT_NE(std::string::npos, Fmt(e).find("write: /dev/full")) << Fmt(e);
    // The descriptor is given up even though the flush failed, so a failed close does not leak it.
    EXPECT_EQ(-1, f->GetFd());
}

TEST(FileIOBuffer, DigestFollowsTheBytesOnDisk)
{
    TempDir dir;
    FileSysUPtr f = Text(LineTypeCrLf, dir / "d");
    f->perms = FPM_RW;
    MD5 md5;
    // Set before the open, so that the digest takes in the file from its first byte.
    f->SetDigest(&md5);
    EXPECT_EQ(&md5, f->GetDigest());
    Error e;
    f->Open(FOM_WRITE, &e);
    f->Write("a\nb\n", 4, &e);
    f->Close(&e);
    MD5 want;
    // The digest is taken after translation: it covers the six bytes on disk, not the four that
    // were passed to Write.
    want.Update(StrRef("a\r\nb\r\n"));
    StrBuf got, exp;
    md5.Final(got);
    want.Final(exp);
    EXPECT_STREQ(exp.Text(), got.Text());
}

TEST(FileIOBuffer, BufferSizeChangesOnlyWhileClosed)
{
    TempDir dir;
    Spew(dir / "f", "data");
    FileSysUPtr f = Text(LineTypeRaw, dir / "f");
    auto* b = static_cast<FileIOBuffer*>(f.get());
    f->SetBufferSize(16);
    EXPECT_EQ(16u, b->iobuf.Length());
    Error e;
    f->Open(FOM_READ, &e);
    // Ignored without an error, since replacing the buffer of an open file could lose what it
    // holds.
    f->SetBufferSize(32);
    EXPECT_EQ(16u, b->iobuf.Length());
    f->Close(&e);
    f->SetBufferSize(32);
    EXPECT_EQ(32u, b->iobuf.Length());

    // Sizes the buffer's int arithmetic cannot hold are refused: 2^32
    // would wrap to an empty buffer, 2^31 to a negative size.
    for (size_t absurd : { size_t(1) << 32, size_t(1) << 31, size_t(0) }) {
        f->SetBufferSize(absurd);
        EXPECT_EQ(32u, b->iobuf.Length()) << absurd;
    }
    char buf[8];
    f->Open(FOM_READ, &e);
    // The refused sizes must leave a buffer that still works, so the file is read once more.
    EXPECT_EQ(4, f->Read(buf, sizeof buf, &e));
    f->Close(&e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

TEST(FileIOBuffer, ReopenStartsWithAnEmptyBuffer)
{
    TempDir dir;
    Spew(dir / "f", "abcdef");
    FileSysUPtr f = Text(LineTypeRaw, dir / "f");
    Error e;
    char buf[3];
    for (int round = 0; round < 2; ++round) {
        f->Open(FOM_READ, &e);
        // Half of the six bytes stay unread when the file is closed. If they survived in the
        // buffer, the second round would start with "def".
        ASSERT_EQ(3, f->Read(buf, 3, &e));
        EXPECT_EQ("abc", std::string(buf, 3));
        f->Close(&e);
    }
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

TEST(FileIOBuffer, UnicodeWithoutConverterIsPlainText)
{
    TempDir dir;
    // The line-end bits still apply to this type, so the LF is written as CR LF while the two
    // UTF-8 bytes before it pass unchanged.
    FileSysUPtr f(FileSys::Create(static_cast<FileSysType>(FST_UNICODE | FST_L_CRLF)));
    f->Set(StrRef((dir / "u").c_str()));
    f->perms = FPM_RW;
    Error e;
    f->Open(FOM_WRITE, &e);
    f->Write("\xc3\xa9\n", 3, &e);
    f->Close(&e);
    EXPECT_EQ("\xc3\xa9\r\n", Slurp(dir / "u"));
}
