// Apple files as a data file and an AppleDouble file, and the AppleSingle
// and AppleDouble streams they are written and read as.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "support/error.h"
#include "sys/applefork.h"
#include "sys/fileioapple.h"
#include "tests/sys/tempdir.h"

using namespace tempdir;

namespace {

struct Entry {
    uint32_t id;
    std::string data;
};

// Most significant byte first; the cast keeps the low 8 bits of each shift, so 50 becomes 00 00 00
// 32 in hex.
std::string Be32(uint32_t v)
{
    std::string s;
    for (int sh = 24; sh >= 0; sh -= 8)
        s += static_cast<char>(v >> sh);
    return s;
}

// A version 2 stream with the entries' data after the descriptors, in
// order (offsets as they should be unless given).
std::string Stream(uint32_t magic, const std::vector<Entry>& entries,
    const std::vector<uint32_t>& offsets = {}, uint32_t version = 0x00020000)
{
    // The fixed header is 26 bytes: magic, version, 16 filler bytes and a two-byte entry count.
    // Each descriptor after it takes 12 bytes for id, offset and length.
    std::string s = Be32(magic) + Be32(version) + std::string(16, '\0');
    s += static_cast<char>(entries.size() >> 8);
    s += static_cast<char>(entries.size());
    // Where the first entry's data starts. Two entries give 26 + 24 = 50, and a first entry of 32
    // bytes puts the second one at 82.
    uint32_t at = static_cast<uint32_t>(26 + 12 * entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        // A given offset replaces only the number in the descriptor. The data stays where it is
        // and `at` still advances by the real lengths, so entries without a given offset keep
        // correct ones.
        s += Be32(entries[i].id) + Be32(i < offsets.size() ? offsets[i] : at) +
            Be32(static_cast<uint32_t>(entries[i].data.size()));
        at += static_cast<uint32_t>(entries[i].data.size());
    }
    for (const Entry& e : entries)
        s += e.data;
    return s;
}

const uint32_t SINGLE = 0x00051600, DOUBLE = 0x00051607;

// The lengths of these three matter to the cases below: 32, 19 and 14 bytes.
const std::string finder(32, 'F');
const std::string resource = "resource fork bytes";
const std::string dataFork = "the data fork\n";

// Its descriptors end at 62, and the entries start at 62, 94 and 113 in a stream of 127 bytes. The
// cut positions in the error tests count on this layout.
std::string Single() { return Stream(SINGLE, { { 9, finder }, { 2, resource }, { 1, dataFork } }); }

// Writes stream to an Apple file at path in pieces of `piece` bytes; the
// error of the writes and the close.
Error WriteApple(const std::string& path, const std::string& stream, size_t piece)
{
    FileSysUPtr f = Make(FST_APPLEFILE, path);
    Error e;
    f->Open(FOM_WRITE, &e);
    for (size_t i = 0; i < stream.size() && !e.Test(); i += piece)
        f->Write(stream.data() + i, static_cast<int>(std::min(piece, stream.size() - i)), &e);
    // Closed after a write error as well. A stream that is merely too short shows no error while
    // it is written, so the close is where it can be found. The piece size must be above zero or
    // the loop would not advance.
    f->Close(&e);
    return e;
}

// The default of 7 bytes is smaller than the header and a descriptor, so reads stop and resume
// inside them. An error ends the loop like the end of the file does, so callers look at e
// afterwards.
std::string ReadAll(FileSys* f, Error* e, int piece = 7)
{
    std::string out;
    std::vector<char> buf(static_cast<size_t>(piece));
    for (;;) {
        int n = f->Read(buf.data(), piece, e);
        if (e->Test() || n <= 0)
            break;
        out.append(buf.data(), static_cast<size_t>(n));
    }
    return out;
}

TEST(FileIOApple, CreateMakesThePairForEveryAppleType)
{
    for (int t : { FST_APPLETEXT, FST_APPLEFILE, FST_XAPPLEFILE }) {
        FileSysUPtr f(FileSys::Create(static_cast<FileSysType>(t)));
        auto* a = dynamic_cast<FileIOApple*>(f.get());
        ASSERT_NE(a, nullptr) << std::hex << t;
        EXPECT_EQ(f->type, t);
        a->Set(StrRef("a/b/f"));
        EXPECT_STREQ(a->Path()->Text(), "a/b/f");
        // The AppleDouble file lies in the same directory, with a % before the last path component
        // only.
        EXPECT_STREQ(a->HeaderPath().Text(), "a/b/%f");
        a->Set(StrRef("f"));
        EXPECT_STREQ(a->HeaderPath().Text(), "%f");
    }
}

TEST(FileIOApple, WriteSplitsIntoDataFileAndAppleDouble)
{
    TempDir dir;
    // One byte at a time splits every field of the stream, 5 bytes splits some of them, and 4096
    // passes all 127 bytes in one call.
    for (size_t piece : { size_t(1), size_t(5), size_t(4096) }) {
        SCOPED_TRACE(piece);
        Error e = WriteApple(dir / "f", Single(), piece);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        EXPECT_EQ(Slurp(dir / "f"), dataFork);
        // Magic, two descriptors at offsets 50 and 82, their data.
        std::string want = Stream(DOUBLE, { { 9, finder }, { 2, resource } });
        // The descriptors start at 26 and 38, and the offset field is 4 bytes into each. This
        // checks the Stream helper itself, so that the comparison below does not rest on a mistake
        // made there.
        EXPECT_EQ(want.substr(26 + 4, 4), Be32(50));
        EXPECT_EQ(want.substr(38 + 4, 4), Be32(82));
        EXPECT_EQ(Slurp(dir / "%f"), want);
    }
}

TEST(FileIOApple, ReadCombinesThePairIntoAppleSingle)
{
    TempDir dir;
    ASSERT_FALSE(WriteApple(dir / "f", Single(), 3).Test());
    FileSysUPtr f = Make(FST_APPLEFILE, dir / "f");
    Error e;
    f->Open(FOM_READ, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    std::string got = ReadAll(f.get(), &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    // Byte for byte what was written: the entries of the AppleDouble file in their order, then the
    // data file as the last entry, under the AppleSingle magic.
    EXPECT_EQ(got, Single());
    char c;
    // Reading past the end keeps returning 0 and is no error.
    EXPECT_EQ(f->Read(&c, 1, &e), 0);
    f->Close(&e);
    EXPECT_FALSE(e.Test());
}

// An AppleDouble file that holds the data fork itself is read as it is.
TEST(FileIOApple, ReadKeepsADataForkOfTheAppleDoubleFile)
{
    TempDir dir;
    // No data file is made here, so the open must not require one when entry 1 is already inside.
    Spew(dir / "%f", Stream(DOUBLE, { { 1, "inside" }, { 2, resource } }));
    FileSysUPtr f = Make(FST_APPLEFILE, dir / "f");
    Error e;
    f->Open(FOM_READ, &e);
    EXPECT_EQ(ReadAll(f.get(), &e, 4096), Stream(SINGLE, { { 1, "inside" }, { 2, resource } }));
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

TEST(FileIOApple, BadStreamsAreErrorsAndLeaveNoAppleDouble)
{
    std::string single = Single();
    std::string longCount = single;
    // Bytes 24 and 25 hold the entry count, high byte first; 1001 is stored as 03 E9 in hex and
    // must be refused from the header alone.
    longCount[24] = static_cast<char>(1001 >> 8);
    longCount[25] = static_cast<char>(1001 & 0xFF);
    // Each cut ends the 127-byte stream at a different stage: 20 is inside the header, 40 inside
    // the descriptors, 26 + 36 + 32 = 94 exactly after the first entry, and 124 inside the last
    // one. For the two bad offset lists the right values would be 50 and 82.
    struct Case {
        const char* what;
        std::string stream;
        const char* msg;
    } cases[] = {
        { "version", Stream(SINGLE, { { 1, "x" } }, {}, 0x00010000),
            "Bad AppleSingle/Double header." },
        { "magic", Stream(0x00051601, { { 1, "x" } }), "Bad AppleSingle/Double header." },
        { "count", longCount, "Bad AppleSingle/Double header." },
        { "trailing bytes", single + "zz", "AppleSingle/Double corrupted." },
        { "cut in an entry", single.substr(0, single.size() - 3),
            "Premature end of AppleSingle/Double data." },
        { "cut in the header", single.substr(0, 20), "Premature end of AppleSingle/Double data." },
        { "cut in the descriptors", single.substr(0, 40),
            "Premature end of AppleSingle/Double data." },
        { "cut between entries", single.substr(0, 26 + 36 + 32),
            "Premature end of AppleSingle/Double data." },
        { "offset past the end", Stream(SINGLE, { { 9, finder }, { 1, "x" } }, { 50, 5000 }),
            "AppleSingle/Double corrupted." },
        { "offsets out of order", Stream(SINGLE, { { 9, finder }, { 1, "x" } }, { 51, 50 }),
            "AppleSingle/Double corrupted." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Error e = WriteApple(dir / "f", c.stream, 9);
        EXPECT_TRUE(e.Test());
        EXPECT_NE(Fmt(e).find(c.msg), std::string::npos) << Fmt(e);
        // A failed write must not leave a half-made AppleDouble file behind.
        EXPECT_FALSE(Exists(dir / "%f"));
    }
}

TEST(FileIOApple, BadAppleDoubleFilesAreErrorsWhenRead)
{
    // The stream with one resource entry has its data at 38 and is 57 bytes long. Cut to 50 it
    // keeps 12 of the 19 bytes its descriptor promises, and an offset of 900 lies outside it
    // altogether.
    struct Case {
        const char* what;
        std::string appleDouble; // empty: no file
        bool dataFile;
        const char* msg;
    } cases[] = {
        { "no AppleDouble file", "", true, "Unable to read AppleDouble Header." },
        { "no data file", Stream(DOUBLE, { { 2, resource } }), false,
            "Unable to read AppleDouble Data." },
        { "length past the end", Stream(DOUBLE, { { 2, resource } }).substr(0, 50), true,
            "Premature end of AppleSingle/Double data." },
        { "offset past the end", Stream(DOUBLE, { { 2, resource } }, { 900 }), true,
            "AppleSingle/Double corrupted." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (!c.appleDouble.empty())
            Spew(dir / "%f", c.appleDouble);
        if (c.dataFile)
            Spew(dir / "f", dataFork);
        FileSysUPtr f = Make(FST_APPLEFILE, dir / "f");
        Error e;
        f->Open(FOM_READ, &e);
        // No Read is made: the pair is checked while it is being opened.
        EXPECT_TRUE(e.Test());
        EXPECT_NE(Fmt(e).find(c.msg), std::string::npos) << Fmt(e);
    }
}

// Names that begin with a dot are skipped, which leaves out the directory's own two entries and
// hidden files as well. A directory that cannot be opened counts as empty.
int FilesIn(const std::string& path)
{
    int n = 0;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* ent = readdir(d))
            n += ent->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// Large non-data entries go through a temporary file, gone with the object.
TEST(FileIOApple, LargeEntriesSpillToATemporaryFile)
{
    TempDir dir, tmp;
    const char* old = getenv("TEMP");
    // Copied because the pointer from getenv may not outlive the setenv below.
    std::string saved = old ? old : "";
    // Points temporary files at a directory of their own, so that they can be counted.
    setenv("TEMP", tmp.path.c_str(), 1);
    std::string big = Noise(150000, 7);
    std::string single = Stream(SINGLE, { { 2, big }, { 9, finder }, { 1, dataFork } });
    {
        Error e = WriteApple(dir / "f", single, 65536);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        EXPECT_EQ(FilesIn(tmp.path), 0);
        EXPECT_EQ(Slurp(dir / "%f"), Stream(DOUBLE, { { 2, big }, { 9, finder } }));

        FileSysUPtr f = Make(FST_APPLEFILE, dir / "f");
        f->Open(FOM_READ, &e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        // The file exists while f is open for reading; leaving the scope destroys f, and the count
        // after it must be 0 again.
        EXPECT_EQ(FilesIn(tmp.path), 1);
        EXPECT_EQ(ReadAll(f.get(), &e, 10000),
            Stream(SINGLE, { { 2, big }, { 9, finder }, { 1, dataFork } }));
        EXPECT_FALSE(e.Test()) << Fmt(e);
    }
    EXPECT_EQ(FilesIn(tmp.path), 0);
    if (old)
        setenv("TEMP", saved.c_str(), 1);
    else
        unsetenv("TEMP");
}

TEST(FileIOApple, PathOperationsActOnBothFiles)
{
    TempDir dir;
    ASSERT_FALSE(WriteApple(dir / "f", Single(), 64).Test());
    FileSysUPtr f = Make(FST_APPLEFILE, dir / "f");
    EXPECT_TRUE(f->Stat() & FSF_EXISTS);

    Error e;
    f->Chmod(FPM_RWO, &e);
    EXPECT_EQ(ModeOf(dir / "f"), 0600);
    EXPECT_EQ(ModeOf(dir / "%f"), 0600);
    EXPECT_TRUE(f->HasOnlyPerm(FPM_RWO));
    // Only the AppleDouble file changes here, so HasOnlyPerm must look at both files to notice.
    chmod((dir / "%f").c_str(), 0400);
    EXPECT_FALSE(f->HasOnlyPerm(FPM_RWO));
    f->Chmod(FPM_RWO, &e);

    // Onto another Apple file, and onto a plain one: both files move.
    FileSysUPtr g = Make(FST_APPLEFILE, dir / "g");
    f->Rename(g.get(), &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_FALSE(Exists(dir / "f"));
    EXPECT_FALSE(Exists(dir / "%f"));
    EXPECT_EQ(Slurp(dir / "g"), dataFork);
    EXPECT_TRUE(Exists(dir / "%g"));
    // The target is a plain type that knows nothing of a second file, so the name %h has to come
    // from the source's side of the rename.
    FileSysUPtr h = Make(FST_BINARY, dir / "h");
    g->Rename(h.get(), &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(Slurp(dir / "h"), dataFork);
    EXPECT_TRUE(Exists(dir / "%h"));

    // A new Apple object is needed because h names the data file alone.
    FileSysUPtr k = Make(FST_APPLEFILE, dir / "h");
    k->Unlink(&e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_FALSE(Exists(dir / "h"));
    EXPECT_FALSE(Exists(dir / "%h"));
    EXPECT_FALSE(k->Stat() & FSF_EXISTS);
}

// A splitter with no handler for an entry fails fatally; a sixth handler
// is not taken.
TEST(AppleForkSplit, HandlersAndTheirLimit)
{
    // Claims exactly one entry id and counts how often it is opened, which shows whether the
    // splitter ever asked it.
    struct Counting : AppleFork {
        uint32_t want;
        int opened = 0;
        explicit Counting(uint32_t w) : want(w) { }
        int WillHandle(EntryId id) override { return id == want; }
        void WriteOpen(EntryId, Error*) override { ++opened; }
        void Write(const char*, int, Error*) override { }
        void WriteClose(Error*) override { }
    };
    std::vector<Counting> hs;
    // The vector is filled before any address is taken, since growing it could move the elements
    // that the splitter points to. hs[4] wants id 5 and hs[5] wants id 6.
    for (uint32_t i = 1; i <= 6; ++i)
        hs.emplace_back(i);
    AppleForkSplit split;
    for (Counting& h : hs)
        split.AddHandler(&h);
    // Entry 5 goes to the last handler accepted. Entry 6 has one only in the handler that was
    // turned away, so it must end in the fatal error.
    std::string s = Stream(SINGLE, { { 5, "five" }, { 6, "six" } });
    Error e;
    split.Write(s.data(), static_cast<int>(s.size()), &e);
    EXPECT_EQ(hs[4].opened, 1);
    EXPECT_EQ(hs[5].opened, 0);
    EXPECT_TRUE(e.IsFatal());
    EXPECT_NE(Fmt(e).find("Missing AppleSingle/Double handler."), std::string::npos);
}

} // namespace
