/*
 * Writes and reads gzip data through the file types that compress or expand on the way to disk,
 * and checks the results against zlib and the gzip command. ReadAll and WriteAll carry most tests:
 * each makes a new object, opens it, moves the data in pieces of a chosen size and closes it,
 * leaving any failure in the caller's Error. RawDeflate and Trailer build gzip files by hand, so
 * the reader can be tested without the writer. Small buffers and odd piece sizes make headers,
 * data and trailers fall across buffer ends.
 */
#include "sys/gzip.h"

#include <stdio.h>
#include <zlib.h>

#include <string>

#include <gtest/gtest.h>

#include "msgs/msgsupp.h"
#include "support/digester.h"
#include "support/error.h"
#include "sys/fileiobuffer.h"
#include "sys/fileiocompress.h"
#include "tests/sys/tempdir.h"

using namespace tempdir;

namespace {

// Text-like data that compresses, with runs of noise that do not.
std::string Mixed(size_t n)
{
    std::string s;
    std::string noise = Noise(n / 4 + 1, 7);
    for (size_t i = 0; s.size() < n; ++i) {
        s += "line " + std::to_string(i) + " of the text\n";
        // The start wraps at 300 short of the end of the noise, so a full run is always available.
        // This needs n of at least 1200, since the noise holds n / 4 + 1 bytes and has to be
        // longer than 300.
        if (i % 50 == 0)
            s += noise.substr((i * 131) % (noise.size() - 300), 300);
    }
    // Lines and runs are added whole and overshoot n, so the excess is cut off here.
    s.resize(n);
    return s;
}

// Runs the command through the shell and returns what it prints. Callers put paths in single
// quotes, as a name may contain a space.
std::string RunTool(const std::string& cmd)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // The output is read to its end before pclose waits for the command; otherwise a command with
    // more to print could be cut off. A non-zero exit status fails the test even if the output
    // looks right.
    int rc = pclose(p);
    EXPECT_EQ(0, rc) << cmd;
    return out;
}

unsigned long LE32(const std::string& s, size_t at)
{
    unsigned long v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

// The negative window size asks zlib for bare deflate data without its own header and checksum,
// because the tests add the gzip header and trailer themselves.
std::string RawDeflate(const std::string& data)
{
    z_stream z {};
    EXPECT_EQ(Z_OK, deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY));
    // Room for the worst case lets a single deflate call finish the stream, which the check for
    // Z_STREAM_END relies on.
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A gzip trailer is the CRC of the uncompressed data and then its length, each as four bytes with
// the lowest first. A length of 300, hex 12c, is stored as 2c 01 00 00.
std::string Trailer(const std::string& data)
{
    unsigned long crc =
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    std::string t;
    for (unsigned long v : { crc, static_cast<unsigned long>(data.size()) })
        for (int i = 0; i < 4; ++i)
            t += static_cast<char>(v >> (8 * i));
    return t;
}

// Reads the whole file through a new object of the type, in reads of
// piece bytes; the error of the last step is left in e.
std::string ReadAll(int type, const std::string& path, Error& e, int piece = 65536)
{
    FileSysUPtr f = Make(type, path);
    f->Open(FOM_READ, &e);
    std::string out;
    std::string buf(piece, '\0');
    // A failed open leaves e set, so the loop is skipped and nothing is read. A result of zero or
    // less ends it as well, which covers the normal end of the file.
    while (!e.Test()) {
        int n = f->Read(&buf[0], piece, &e);
        if (n <= 0)
            break;
        out.append(buf.data(), n);
    }
    // Close runs after a failure too, and gets the same Error so that a problem found at the end
    // of the stream is not lost.
    f->Close(&e);
    return out;
}

void WriteAll(
    int type, const std::string& path, const std::string& data, Error& e, size_t piece = 65536)
{
    FileSysUPtr f = Make(type, path);
    f->perms = FPM_RW;
    f->Open(FOM_WRITE, &e);
    // The last piece is cut to what remains: 300000 bytes in pieces of 65536 make four full writes
    // and one of 37856. Empty data leads to no Write at all, just Open and Close.
    for (size_t at = 0; at < data.size() && !e.Test(); at += piece)
        f->Write(data.data() + at, static_cast<int>(std::min(piece, data.size() - at)), &e);
    f->Close(&e);
}

class GzipFile : public ::testing::Test {
protected:
    void TearDown() override { Z9Tunable::UnsetAll(); }
    TempDir dir;
};

} // namespace

TEST_F(GzipFile, WrittenFileIsGzipReadByTheToolAndByUs)
{
    // Several buffers of data, handed over in pieces that straddle them.
    SetBufSize("4096");
    std::string data = Mixed(300000);
    std::string path = dir / "g.gz";
    // A piece of 4095 is one byte short of the buffer size, so the boundary falls at a different
    // place in each write. Single bytes are tried on 20000 bytes of data to keep the number of
    // calls down.
    for (size_t piece : { size_t(1), size_t(4095), size_t(65536) }) {
        SCOPED_TRACE(piece);
        Error e;
        WriteAll(FST_GZIP, path, piece == 1 ? data.substr(0, 20000) : data, e, piece);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        std::string want = piece == 1 ? data.substr(0, 20000) : data;
        std::string disk = Slurp(path);
        // Ten bytes of header and eight of trailer are the least a gzip file can have without its
        // data. Stopping here also protects the substr calls below from a short file.
        ASSERT_GE(disk.size(), 18u);
        EXPECT_EQ(
            std::string(reinterpret_cast<const char*>(Gzip::gz_magic), 10), disk.substr(0, 10));
        EXPECT_EQ(Trailer(want), disk.substr(disk.size() - 8));
        // An independent reader has to accept the file too; otherwise matching mistakes in our
        // writer and reader could cancel out.
        EXPECT_EQ(want, RunTool("gzip -dc < '" + path + "'"));
        for (int readPiece : { 1, 777, 65536 }) {
            if (readPiece == 1 && want.size() > 20000)
                continue;
            Error re;
            EXPECT_EQ(want, ReadAll(FST_GZIP, path, re, readPiece)) << readPiece;
            EXPECT_FALSE(re.Test()) << Fmt(re);
        }
    }
}

TEST_F(GzipFile, ToolMadeFilesRead)
{
    std::string data = Mixed(200000);
    std::string plain = dir / "plain name.txt";
    Spew(plain, data);
    // -N stores the name (FNAME); levels 1 and 9 make different streams.
    for (const char* level : { "-1", "-6", "-9" }) {
        std::string gz = dir / "t.gz";
        // The file is named on the command line and not fed through standard input, so that gzip
        // has a name to store in the header.
        RunTool(std::string("gzip -N -c ") + level + " '" + plain + "' > '" + gz + "'");
        Error e;
        EXPECT_EQ(data, ReadAll(FST_GZIP, gz, e)) << level;
        EXPECT_FALSE(e.Test()) << Fmt(e);
    }
}

// The flag byte 1e is 2 + 4 + 8 + 16, one bit for each optional field. The fields must follow in
// the fixed order of the format: extra field, name, comment, header CRC.
TEST_F(GzipFile, OptionalHeaderFieldsAreSkipped)
{
    SetBufSize("4096");
    std::string data = Mixed(50000);
    // FHCRC, FEXTRA, FNAME and FCOMMENT, the extra field longer than a
    // buffer so skipping it spans refills.
    std::string h("\x1f\x8b\x08\x1e\0\0\0\0\0\x03", 10);
    std::string extra(5000, 'x');
    // The extra field starts with its length in two bytes, lowest first: 5000 is hex 1388 and
    // gives 88 13.
    h += static_cast<char>(extra.size() & 0xff);
    h += static_cast<char>(extra.size() >> 8);
    h += extra;
    h += std::string("name.txt") + '\0';
    // Name and comment have no length and end at a zero byte. At 6000 bytes the comment is longer
    // than a buffer too, so the search for its end has to go on after a refill.
    h += std::string(6000, 'c') + '\0';
    // These two bytes are not computed from the header; the reader is expected to pass over them.
    h += std::string("\x12\x34", 2);
    std::string path = dir / "h.gz";
    Spew(path, h + RawDeflate(data) + Trailer(data));
    Error e;
    EXPECT_EQ(data, ReadAll(FST_GZIP, path, e, 1000));
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

TEST_F(GzipFile, EmptyFileIsHeaderEmptyStreamAndZeroTrailer)
{
    std::string path = dir / "e.gz";
    Error e;
    WriteAll(FST_GZIP, path, "", e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    std::string disk = Slurp(path);
    // The bytes 03 00 are a complete deflate stream with no data: one final block that ends at
    // once. The CRC of nothing and the length are both 0, hence eight zero bytes, 20 in all.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Gzip::gz_magic), 10) +
            std::string("\x03\x00", 2) + std::string(8, '\0'),
        disk);
    EXPECT_EQ("", RunTool("gzip -dc < '" + path + "'"));
    EXPECT_EQ("", ReadAll(FST_GZIP, path, e));
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

TEST_F(GzipFile, DamagedFilesAreErrors)
{
    std::string data = Mixed(100000);
    // Each damaged file is a copy of this one with a single change, so the good file read at the
    // end shows that the failures come from the damage.
    std::string good = std::string(reinterpret_cast<const char*>(Gzip::gz_magic), 10) +
        RawDeflate(data) + Trailer(data);
    std::string badCrc = good;
    // The trailer is the last eight bytes, so this is the first byte of the CRC.
    badCrc[good.size() - 8] ^= 1;
    std::string badLen = good;
    // The last byte is the highest of the length, so the trailer now claims 268435456 bytes too
    // many while the CRC still matches.
    badLen[good.size() - 1] ^= 0x10;
    std::string badData = good;
    badData[good.size() / 2] ^= 0x55;
    std::string notGzip = good;
    // The third header byte is the compression method, and deflate is 8.
    notGzip[2] = 7;
    struct {
        const char* name;
        std::string bytes;
        const ErrorId* id; // null: any failure
    } cases[] = {
        { "crc", badCrc, nullptr },
        { "length", badLen, nullptr },
        { "no trailer", good.substr(0, good.size() - 8), nullptr },
        { "half a trailer", good.substr(0, good.size() - 3), nullptr },
        { "cut in the stream", good.substr(0, good.size() / 2), nullptr },
        { "cut in the header", good.substr(0, 6), nullptr },
        { "method", notGzip, &MsgSupp::MagicHeader },
        { "plain text", "just some text that is not gzip", &MsgSupp::MagicHeader },
        { "damaged data", badData, nullptr },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir / "d.gz";
        Spew(path, c.bytes);
        Error e;
        // The returned data is ignored: bytes ahead of the damage may be handed out before the
        // error appears, as a wrong trailer shows itself just at the end.
        ReadAll(FST_GZIP, path, e);
        EXPECT_TRUE(e.Test());
        if (c.id)
            EXPECT_TRUE(e.CheckId(*c.id)) << Fmt(e);
    }
    // The good file itself reads cleanly.
    std::string path = dir / "ok.gz";
    Spew(path, good);
    Error e;
    EXPECT_EQ(data, ReadAll(FST_GZIP, path, e));
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

// Positions count uncompressed bytes. The seek to 100 and the read of 200 bytes lead to 300; the
// seek back to 50 is then ignored without an error, so the next read continues at 300. Going on to
// 250000 means expanding the data in between.
TEST_F(GzipFile, SeekMovesForwardOnly)
{
    std::string data = Mixed(300000);
    std::string path = dir / "s.gz";
    Error e;
    WriteAll(FST_GZIP, path, data, e);
    FileSysUPtr f = Make(FST_GZIP, path);
    f->Open(FOM_READ, &e);
    f->Seek(100, &e);
    EXPECT_EQ(100, f->Tell());
    char buf[200];
    ASSERT_EQ(200, f->Read(buf, 200, &e));
    EXPECT_EQ(data.substr(100, 200), std::string(buf, 200));
    f->Seek(50, &e);
    EXPECT_EQ(300, f->Tell());
    ASSERT_EQ(10, f->Read(buf, 10, &e));
    EXPECT_EQ(data.substr(300, 10), std::string(buf, 10));
    f->Seek(250000, &e);
    ASSERT_EQ(10, f->Read(buf, 10, &e));
    EXPECT_EQ(data.substr(250000, 10), std::string(buf, 10));
    f->Close(&e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

// Reading through FST_GUNZIP works in the compressing direction: the disk holds plain data and the
// caller receives a gzip stream, header included.
TEST_F(GzipFile, GunzipReadsPlainFileAsGzipStream)
{
    SetBufSize("4096");
    std::string data = Mixed(100000);
    std::string path = dir / "plain";
    Spew(path, data);
    Error e;
    std::string gz = ReadAll(FST_GUNZIP, path, e, 1500);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Gzip::gz_magic), 10), gz.substr(0, 10));
    std::string copy = dir / "copy.gz";
    Spew(copy, gz);
    EXPECT_EQ(data, RunTool("gzip -dc < '" + copy + "'"));
}

// The counterpart of the read: the caller hands over a gzip stream and the disk receives the
// expanded data. The largest piece exceeds the whole stream, so that round makes a single Write.
TEST_F(GzipFile, GunzipWriteStoresPlainData)
{
    SetBufSize("4096");
    std::string data = Mixed(100000);
    std::string gz = std::string(reinterpret_cast<const char*>(Gzip::gz_magic), 10) +
        RawDeflate(data) + Trailer(data);
    std::string path = dir / "out";
    for (size_t piece : { size_t(1), size_t(3000), size_t(1) << 20 }) {
        Error e;
        WriteAll(FST_GUNZIP, path, gz, e, piece);
        EXPECT_FALSE(e.Test()) << piece << Fmt(e);
        EXPECT_EQ(data, Slurp(path)) << piece;
    }
    // Cut short or damaged, the arriving data is refused.
    for (const std::string& bad : { gz.substr(0, gz.size() - 4), gz.substr(0, 5000) }) {
        Error e;
        // The first stream lacks the length in its trailer and the second ends inside the
        // compressed data. Missing bytes can be noticed only when no more arrive, so the error
        // from Close counts as well.
        WriteAll(FST_GUNZIP, path, bad, e);
        EXPECT_TRUE(e.Test()) << bad.size();
    }
}

// The arriving data passes through two steps, expansion and then the change of line ends. The
// digest belongs between them.
TEST_F(GzipFile, GunzipTextTranslatesLineEndsAndDigestsTheText)
{
    SetBufSize("4096");
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "row " + std::to_string(i) + "\n";
    std::string gz = std::string(reinterpret_cast<const char*>(Gzip::gz_magic), 10) +
        RawDeflate(text) + Trailer(text);
    std::string path = dir / "t";
    FileSysUPtr f = Make(FST_TEXT | FST_C_GUNZIP | FST_L_CRLF, path);
    MD5 md5;
    // Attached before the first Write, so that the digest covers the text from its first byte.
    f->SetDigest(&md5);
    f->perms = FPM_RW;
    Error e;
    f->Open(FOM_WRITE, &e);
    for (size_t at = 0; at < gz.size(); at += 999)
        f->Write(gz.data() + at, static_cast<int>(std::min<size_t>(999, gz.size() - at)), &e);
    f->Close(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);

    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(crlf, Slurp(path));
    StrBuf got, want;
    md5.Final(got);
    MD5 ref;
    // The reference is computed over the text with plain newlines. A digest of the stored form
    // with CR LF, or of the gzip bytes, would not match.
    ref.Update(StrRef(text.data(), static_cast<unsigned>(text.size())));
    ref.Final(want);
    EXPECT_STREQ(want.Text(), got.Text());
}

// Line ends are changed before compression, so the tool prints CR LF after expanding the file.
// Reading with the same type undoes both steps and gives back plain newlines.
TEST_F(GzipFile, GzipTextIsStoredCompressed)
{
    SetBufSize("4096");
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "row " + std::to_string(i) + "\n";
    std::string path = dir / "t.gz";
    Error e;
    WriteAll(FST_GZIPTEXT | FST_L_CRLF, path, text, e, 1000);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(crlf, RunTool("gzip -dc < '" + path + "'"));
    EXPECT_EQ(text, ReadAll(FST_GZIPTEXT | FST_L_CRLF, path, e, 333));
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

TEST_F(GzipFile, RealSize)
{
    std::string data = Mixed(200000);
    std::string plain = dir / "p";
    Spew(plain, data);
    std::string gz = dir / "p.gz";
    RunTool("gzip -c '" + plain + "' > '" + gz + "'");

    // The size is asked of an object that is never opened. The cast result is used at once, so the
    // types passed here have to be ones made as FileIOCompress.
    auto sizeOf = [](int type, const std::string& path) {
        FileSysUPtr f = Make(type, path);
        return dynamic_cast<FileIOCompress*>(f.get())->GetRealSize();
    };
    EXPECT_EQ(static_cast<offL_t>(data.size()), sizeOf(FST_GZIP, gz));
    Error e;
    std::string stream = ReadAll(FST_GUNZIP, plain, e);
    // For a plain file that is compressed on reading, the size is that of the gzip stream a reader
    // would get, here compared with one really read.
    EXPECT_EQ(static_cast<offL_t>(stream.size()), sizeOf(FST_GUNZIP, plain));
    EXPECT_EQ(static_cast<offL_t>(data.size()), sizeOf(FST_CBINARY, plain));
    // A missing file is reported as -1, which keeps it apart from an empty one.
    EXPECT_EQ(-1, sizeOf(FST_GZIP, dir / "missing"));
}

// The trailer has to be written on Close in each mode that can write, including the one for
// reading and writing. The mode number in the name gives each round its own new file.
TEST_F(GzipFile, EveryWriteModeEndsTheStream)
{
    std::string data = Mixed(70000);
    for (FileOpenMode m : { FOM_WRITE, FOM_UWRITE, FOM_RW }) {
        std::string path = dir / ("m" + std::to_string(m) + ".gz");
        FileSysUPtr f = Make(FST_GZIP, path);
        f->perms = FPM_RW;
        Error e;
        f->Open(m, &e);
        f->Write(data.data(), static_cast<int>(data.size()), &e);
        f->Close(&e);
        ASSERT_FALSE(e.Test()) << m << Fmt(e);
        EXPECT_EQ(data, RunTool("gzip -dc < '" + path + "'")) << m;
    }
}

// Neither object is closed by the test, so their destructors have to finish the work: one removes
// its file, the other completes it.
TEST_F(GzipFile, DeletedWithoutClose)
{
    std::string data = Mixed(50000);
    // A temporary file goes with its object.
    std::string temp = dir / "temp.gz";
    {
        FileSysUPtr f = Make(FST_GZIP, temp);
        f->SetDeleteOnClose();
        Error e;
        f->Open(FOM_WRITE, &e);
        f->Write(data.data(), static_cast<int>(data.size()), &e);
        EXPECT_TRUE(Exists(temp));
    }
    EXPECT_FALSE(Exists(temp));
    // Any other is closed as a whole gzip file.
    std::string kept = dir / "kept.gz";
    {
        FileSysUPtr f = Make(FST_GZIP, kept);
        f->perms = FPM_RW;
        Error e;
        f->Open(FOM_WRITE, &e);
        f->Write(data.data(), static_cast<int>(data.size()), &e);
    }
    // The tool reports failure for a stream without its end or trailer, and RunTool checks the
    // exit status, so this shows that destruction wrote the rest of the file.
    EXPECT_EQ(data, RunTool("gzip -dc < '" + kept + "'"));
}
