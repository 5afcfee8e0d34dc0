/*
 * Checks how file data is cut into chunks and how the resulting chunk map is built, stored,
 * validated, compared and reported. Test data goes through the builder to a serialized map, which
 * is loaded back as an object whose chunks, diffs and error texts are examined. A plain second
 * computation of the cuts and a small map encoder supply the expected side. A serialized map is a
 * version byte, 36 bytes per chunk (little-endian 4-byte size, 32-byte BLAKE3 digest) and a
 * closing BLAKE3 digest of all that precedes it. The last test covers the transfer counters and
 * their report.
 */
#include "support/chunkmap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "msgs/msgdm2.h"
#include "support/chunkgear.h"
#include "support/digester.h"
#include "support/error.h"
#include "support/strops.h"
#include "support/z9tunable.h"
#include "sys/filesys.h"
#include "tests/sys/tempdir.h"

using namespace tempdir;

namespace {

// The length goes in explicitly because serialized maps hold NUL bytes: the version byte 0 at the
// front would already end a C string.
StrRef Ref(const std::string& s) { return StrRef(s.data(), static_cast<unsigned>(s.size())); }

// The boundary rule written out plainly, as a second reading of it: hash
// values, their bit counts and the tie-break, one position at a time.
std::vector<size_t> ReferenceCuts(const std::string& data)
{
    const size_t min = 128000, max = 1024000;
    const unsigned long long T = 144114062184745ULL;
    std::vector<size_t> sizes;
    size_t at = 0;
    while (at < data.size()) {
        size_t n = data.size() - at;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data()) + at;
        size_t cut;
        // A remainder of up to 128000 bytes is taken whole, without a search, so the last chunk
        // may be shorter than the minimum.
        if (n <= min) {
            cut = n;
        } else {
            // The search covers sizes from min to a. Since n > min here, a > min too, and the loop
            // below runs at least once, which fills best and bestBits before the final comparison.
            size_t a = std::min(n, max);
            unsigned long long h = ~0ULL;
            // Sixty-four doublings push the starting ones out of the 64-bit value, so from here on
            // h depends on nothing but the 64 bytes before the current position.
            for (size_t i = min - 64; i < min; ++i)
                h = 2 * h + ChunkGear[p[i]];
            // Gives the place of the highest set bit, not the number of ones: 4 (binary 100) gives
            // 3, and 0 gives 0. A lower count thus means a roughly smaller hash.
            auto bits = [](unsigned long long v) {
                int b = 0;
                while (v) {
                    ++b;
                    v >>= 1;
                }
                return b;
            };
            // Zero stands for "no cut found", which cannot be mistaken for a result because a cut
            // found by the search is at least min.
            cut = 0;
            size_t best = 0;
            int bestBits = -1;
            for (size_t i = min; i < a && !cut; ++i) {
                // h covers the bytes before position i, so a match cuts in front of byte i and
                // gives a chunk of i bytes. The minimum of 128000 is itself a possible result.
                if (h <= T) {
                    cut = i;
                    break;
                }
                // Remembers the position with the lowest bit count in case no hash passes T. The
                // <= lets a later position win a tie, so a long run of one byte, where h stays the
                // same, is carried on to the limit.
                if (bestBits < 0 || bits(h) <= bestBits) {
                    best = i;
                    bestBits = bits(h);
                }
                h = 2 * h + ChunkGear[p[i]];
            }
            // The loop stops short of position a, which gets its turn here and also wins ties. It
            // needs no test against T: T has 48 bits and the hashes passed over were above it, so
            // bestBits is at least 48 and a hash at or below T wins anyway.
            if (!cut)
                cut = bits(h) <= bestBits ? a : best;
        }
        sizes.push_back(cut);
        at += cut;
    }
    return sizes;
}

// The piece size must be above zero, or the loop would not advance. Empty data makes no Update
// call at all, so Finish alone has to yield the map of an empty file.
std::string MapOf(const std::string& data, size_t piece = 65536)
{
    ChunkMapBuilder b;
    for (size_t at = 0; at < data.size(); at += piece)
        b.Update(data.data() + at, static_cast<int>(std::min(piece, data.size() - at)));
    Error e;
    b.Finish(&e);
    EXPECT_FALSE(e.Test());
    return std::string(b.Map().Text(), b.Map().Length());
}

std::vector<ChunkMap::Chunk> Chunks(ChunkMap& m)
{
    std::vector<ChunkMap::Chunk> out;
    // Rewinding before and after the walk makes it start at the first chunk whatever was read
    // earlier, and leaves the map ready for another walk.
    m.ResetIterator();
    ChunkMap::Chunk c;
    while (m.GetNextChunk(c))
        out.push_back(c);
    m.ResetIterator();
    return out;
}

// A map of the given chunk sizes with made-up digests and a correct
// verify hash.
std::string MakeMap(const std::vector<uint32_t>& sizes, unsigned char version = 0)
{
    std::string m(1, static_cast<char>(version));
    for (size_t k = 0; k < sizes.size(); ++k) {
        // Least significant byte first: 200000 is 0x00030D40 and is written as 40 0D 03 00.
        for (int i = 0; i < 4; ++i)
            m += static_cast<char>(sizes[k] >> (8 * i));
        // The digest repeats the chunk's number counted from 1, so the chunks of one map differ
        // from each other. The largest map made here has 100 chunks.
        m += std::string(32, static_cast<char>(k + 1));
    }
    unsigned char d[32];
    // Taken over the version byte and the records before the digest itself is appended.
    BLAKE3::Digest(m.data(), static_cast<int>(m.size()), d);
    return m + std::string(reinterpret_cast<char*>(d), 32);
}

class ChunkMapTest : public ::testing::Test {
protected:
    // Tunables are set through static calls and would carry over into the next test. Clearing them
    // here also works when an ASSERT ends a test early.
    void TearDown() override { Z9Tunable::UnsetAll(); }
    TempDir dir;
};

} // namespace

// Windows of zeros all hash alike, so the tie rule carries the first cut to the limit of 1024000.
// The one byte left is under the minimum and becomes a chunk of its own.
TEST_F(ChunkMapTest, ZerosGiveAFullChunkAndTheRest)
{
    std::string map = MapOf(std::string(1024001, '\0'));
    StrRef r = Ref(map);
    Error e;
    ChunkMap m(&r, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    auto chunks = Chunks(m);
    ASSERT_EQ(2u, chunks.size());
    EXPECT_EQ(1024000u, chunks[0].size);
    EXPECT_EQ(1u, chunks[1].size);
    EXPECT_EQ(1024000u, chunks[1].offset);
    unsigned char d[32];
    BLAKE3::Digest("\0", 1, d);
    StrBuf hex;
    StrOps::OtoX(d, 32, hex);
    EXPECT_STREQ(hex.Text(), chunks[1].hash.Text());
    EXPECT_EQ(1024001u, m.GetFileSize());
    m.Validate(1024001, &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

// The sizes stand at both ends of the range that is not searched. One chunk gives a map of 1 + 36
// + 32 = 69 bytes, no chunk one of 1 + 32 = 33 bytes.
TEST_F(ChunkMapTest, SmallAndEmptyFiles)
{
    for (size_t n : { size_t(0), size_t(1), size_t(127999), size_t(128000) }) {
        std::string data = Noise(n, 5);
        std::string map = MapOf(data);
        EXPECT_EQ(33u + (n ? 36u : 0u), map.size()) << n;
        StrRef r = Ref(map);
        Error e;
        ChunkMap m(&r, &e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        EXPECT_EQ(n ? 1u : 0u, m.ChunkCount());
        EXPECT_EQ(n, m.GetFileSize());
        m.Validate(n, &e);
        EXPECT_FALSE(e.Test()) << Fmt(e);
    }
}

// The map must not depend on how the bytes are spread over Update calls, so the builder has to
// carry its hash and digest state from call to call. Pieces of 1 put a call boundary at each
// position, while larger pieces let one call run across several cuts.
TEST_F(ChunkMapTest, CutsFollowTheRuleWhateverTheFeeding)
{
    std::string data = Noise(6000000, 11) + std::string(1500000, 'x') + Noise(700000, 12);
    std::vector<size_t> want = ReferenceCuts(data);
    std::string map = MapOf(data);
    EXPECT_EQ(map, MapOf(data, 1)) << "one byte at a time";
    EXPECT_EQ(map, MapOf(data, 1000003));
    EXPECT_EQ(map, MapOf(data, data.size()));

    StrRef r = Ref(map);
    Error e;
    ChunkMap m(&r, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    auto chunks = Chunks(m);
    ASSERT_EQ(want.size(), chunks.size());
    size_t off = 0;
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(want[k], chunks[k].size) << k;
        EXPECT_EQ(off, chunks[k].offset);
        unsigned char d[32];
        BLAKE3::Digest(data.data() + off, static_cast<int>(want[k]), d);
        StrBuf hex;
        StrOps::OtoX(d, 32, hex);
        EXPECT_STREQ(hex.Text(), chunks[k].hash.Text()) << k;
        off += want[k];
    }
    // Random data cuts by the threshold, the run of one byte by the limit.
    EXPECT_TRUE(std::any_of(want.begin(), want.end(), [](size_t s) { return s == 1024000; }));
    EXPECT_TRUE(
        std::any_of(want.begin(), want.end(), [](size_t s) { return s > 128000 && s < 1024000; }));
    m.Validate(data.size(), &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

// Cuts depend on nearby bytes, so behind the insertion both files fall back into step and share
// chunks whose offsets differ by 1000. Diff must treat those as equal and return what the new map
// has and the old one lacks.
TEST_F(ChunkMapTest, InsertionChangesOnlyTheChunksAroundIt)
{
    std::string before = Noise(20000000, 21);
    std::string after = before.substr(0, 10000000) + Noise(1000, 22) + before.substr(10000000);
    std::string mb = MapOf(before), ma = MapOf(after);
    StrRef mbr = Ref(mb), mar = Ref(ma);
    Error e;
    ChunkMap oldMap(&mbr, &e), newMap(&mar, &e);
    ASSERT_FALSE(e.Test());
    std::unique_ptr<ChunkVArray> missing(newMap.Diff(oldMap, &e));
    ASSERT_FALSE(e.Test());
    EXPECT_GE(missing->Count(), 1);
    EXPECT_LE(missing->Count(), 2);
    for (int i = 0; i < missing->Count(); ++i) {
        ChunkMap::Chunk* c = missing->GetChunk(i);
        // Offsets refer to the new file, where the inserted bytes fill 10000000 to 10000999. A
        // reported chunk has to overlap or touch that range.
        EXPECT_LE(c->offset, 10001000u);
        EXPECT_GE(c->offset + c->size, 10000000u);
    }
    // With more than 40 chunks, two missing ones are under 5 percent, far from the default
    // threshold of 90.
    EXPECT_GT(newMap.ChunkCount(), 40u);
    // Few chunks to send: delta transfer is worth it.
    EXPECT_TRUE(newMap.BelowThreshold(missing->Count(), nullptr, true));
}

TEST_F(ChunkMapTest, CreateFromFilesWithDigest)
{
    std::string data = Noise(3000000, 31);
    std::string path = dir / "f";
    Spew(path, data);
    FileSysUPtr f(FileSys::Create(FST_BINARY));
    f->Set(StrRef(path.c_str()));
    Error e;
    f->Open(FOM_READ, &e);
    char skip[100];
    // Moves the file position off zero, so the checks below can tell that Create maps the file
    // from its very start and then puts the position back to 100.
    f->Read(skip, sizeof skip, &e);
    MD5 md5;
    ChunkMap m;
    m.Create(f.get(), &e, &md5);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(100, f->Tell());
    EXPECT_EQ(MapOf(data), std::string(m.GetBuf()->Text(), m.GetBuf()->Length()));
    // Create feeds the file's bytes into md5 but leaves Final to the caller.
    StrBuf got, want;
    md5.Final(got);
    MD5 ref;
    ref.Update(Ref(data));
    ref.Final(want);
    EXPECT_STREQ(want.Text(), got.Text());
    f->Close(&e);

    ChunkMap byName;
    StrRef p(path.c_str());
    byName.Create(&p, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(m.ChunkCount(), byName.ChunkCount());
    // The verify hash covers version and records, so equal hashes stand for equal maps. It is
    // returned as hex: 32 bytes make 64 characters.
    StrBuf h1, h2;
    m.GetVerifyHash(h1);
    byName.GetVerifyHash(h2);
    EXPECT_STREQ(h1.Text(), h2.Text());
    EXPECT_EQ(64u, h1.Length());

    std::string missingPath = dir / "missing";
    StrRef missing(missingPath.c_str());
    ChunkMap none;
    // The ASSERT above has shown e to be clear, so an error found now comes from this call.
    none.Create(&missing, &e);
    EXPECT_TRUE(e.Test());
}

TEST_F(ChunkMapTest, WrittenAndReadBack)
{
    std::string map = MapOf(Noise(2500000, 41));
    StrRef r = Ref(map);
    Error e;
    ChunkMap m(&r, &e);
    std::string path = dir / "map";
    StrRef p(path.c_str());
    m.Write(&p, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(map, Slurp(path));
    // 0222 are the write bits of owner, group and others. Because none is set, the second Write
    // has to replace the file rather than open it for writing.
    EXPECT_EQ(0, ModeOf(path) & 0222);
    // Written again over the read-only map.
    m.Write(&p, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);

    ChunkMap back;
    back.Read(&p, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(m.ChunkCount(), back.ChunkCount());
    std::unique_ptr<ChunkVArray> d(back.Diff(m, &e));
    EXPECT_EQ(0, d->Count());
    // No temporary file is left beside it.
    int entries = 0;
    // Runs after two writes and counts hidden names too, so a leftover of either would show.
    for (auto& it : std::filesystem::directory_iterator(dir.path)) {
        (void)it;
        ++entries;
    }
    EXPECT_EQ(1, entries);
}

TEST_F(ChunkMapTest, FailedWritesAreReported)
{
    std::string map = MapOf("some bytes");
    StrRef r = Ref(map);
    Error e;
    ChunkMap m(&r, &e);

    // The rename cannot replace a directory that holds something.
    std::string blocked = dir / "blocked";
    mkdir(blocked.c_str(), 0755);
    Spew(blocked + "/a", "a");
    Spew(blocked + "/b", "b");
    StrRef bp(blocked.c_str());
    m.Write(&bp, &e);
    EXPECT_TRUE(e.Test());

    // A separate Error is needed: e is already set and could not show whether this call failed.
    Error e2;
    std::string nowherePath = dir / "no/such/dir/map";
    StrRef nowhere(nowherePath.c_str());
    m.Write(&nowhere, &e2);
    EXPECT_TRUE(e2.Test());
}

// Each damaged map must be refused both from memory and from disk, and the message must name the
// source: 'CopyBuf', or 'disk' with the path.
TEST_F(ChunkMapTest, MalformedMapsRefused)
{
    std::string good = MapOf(Noise(500000, 51));
    std::string lastByte = good;
    lastByte.back() ^= 1;
    // Byte 10 lies in the first record's digest, which spans bytes 5 to 36. The change is noticed
    // through the closing digest.
    std::string record = good;
    record[10] ^= 1;
    // The closing digest no longer fits this map either, yet the version is what must be reported,
    // so the version check has to come first.
    std::string v1 = good;
    v1[0] = 1;
    // Record space must be a multiple of 36: 34 bytes leave 34 - 33 = 1, and one byte added to a
    // good map also leaves 1 over. 32 bytes are one short of the smallest map.
    struct {
        std::string bytes;
        const char* text;
    } cases[] = {
        { lastByte, "digest mismatch!" },
        { record, "digest mismatch!" },
        { good.substr(0, 34), "bad chunk space" },
        { good + "x", "bad chunk space" },
        { good.substr(0, 32), "minimum size" },
        { "", "minimum size" },
        { v1, "unsupported version!" },
    };
    for (auto& c : cases) {
        StrRef r = Ref(c.bytes);
        Error e;
        ChunkMap m(&r, &e);
        EXPECT_TRUE(e.CheckId(MsgDm2::ChunkMapFormat)) << c.text;
        EXPECT_NE(std::string::npos, Fmt(e).find(c.text)) << Fmt(e);
        EXPECT_NE(std::string::npos, Fmt(e).find("'CopyBuf'")) << Fmt(e);
        // A refused map leaves the object without chunks instead of half loaded.
        EXPECT_EQ(0u, m.ChunkCount());

        std::string path = dir / "bad";
        unlink(path.c_str());
        Spew(path, c.bytes);
        StrRef p(path.c_str());
        Error re;
        ChunkMap fromDisk;
        fromDisk.Read(&p, &re);
        EXPECT_NE(std::string::npos, Fmt(re).find("'disk', '" + path + "', '" + c.text)) << Fmt(re);
    }
}

// The maps load without error because their closing digest fits, so the objection must come from
// Validate. A size under 128000 is accepted in last place only, which is why 17 passes at the end
// and 100 fails at the front. Zero fails even at the end, although the total of { 200000, 0 }
// matches.
TEST_F(ChunkMapTest, ValidateChecksSizes)
{
    struct {
        std::vector<uint32_t> sizes;
        size_t expected;
        const char* text; // null: valid
    } cases[] = {
        { {}, 0, nullptr },
        { { 5 }, 5, nullptr },
        { { 1024000, 200000, 17 }, 1224017, nullptr },
        { { 1024001 }, 1024001, "bad chunk size" },
        { { 100, 200000 }, 200100, "bad chunk size" },
        { { 200000, 0 }, 200000, "bad chunk size" },
        { { 200000, 300 }, 200000, "map size does not match expected size" },
    };
    for (auto& c : cases) {
        std::string map = MakeMap(c.sizes);
        StrRef r = Ref(map);
        Error e;
        ChunkMap m(&r, &e);
        ASSERT_FALSE(e.Test());
        m.Validate(c.expected, &e);
        if (!c.text) {
            EXPECT_FALSE(e.Test()) << Fmt(e);
        } else {
            EXPECT_TRUE(e.CheckId(MsgDm2::ChunkMapFormat));
            EXPECT_NE(std::string::npos, Fmt(e).find(c.text)) << Fmt(e);
        }
    }
}

TEST_F(ChunkMapTest, ThresholdTest)
{
    // With 100 chunks the number of missing chunks equals the percentage, and the limit is
    // inclusive: 90 passes, 91 does not.
    std::vector<uint32_t> hundred(100, 200000);
    std::string map = MakeMap(hundred);
    StrRef r = Ref(map);
    Error e;
    ChunkMap m(&r, &e);
    StrBuf msg;
    EXPECT_TRUE(m.BelowThreshold(90, &msg, true));
    EXPECT_FALSE(m.BelowThreshold(91, &msg, true));
    EXPECT_STREQ("net.delta.transfer.threshold set/actual 90/91", msg.Text());
    // Replicas have their own percentage.
    Z9Tunable::Set("net.delta.rpl.threshold=50");
    EXPECT_FALSE(m.BelowThreshold(91, nullptr, true));
    EXPECT_TRUE(m.BelowThreshold(50, nullptr, false));
    EXPECT_FALSE(m.BelowThreshold(51, nullptr, false));
    // Zero switches delta transfer off: even nothing to send is refused, and the message gives the
    // setting without an actual figure.
    Z9Tunable::Set("net.delta.transfer.threshold=0");
    msg.Clear();
    EXPECT_FALSE(m.BelowThreshold(0, &msg, true));
    EXPECT_STREQ("net.delta.transfer.threshold=0", msg.Text());
    // Back to the default of 90, which the last message below relies on.
    Z9Tunable::Unset("net.delta.transfer.threshold");

    // The map of an empty file: nothing to send passes, anything fails.
    std::string emptyMap = MapOf("");
    StrRef er = Ref(emptyMap);
    ChunkMap empty(&er, &e);
    EXPECT_TRUE(empty.BelowThreshold(0, nullptr, true));
    msg.Clear();
    // No percentage can be taken of zero chunks, so three missing ones are reported as 100.
    EXPECT_FALSE(empty.BelowThreshold(3, &msg, true));
    EXPECT_STREQ("net.delta.transfer.threshold set/actual 90/100", msg.Text());
}

TEST_F(ChunkMapTest, TreesDiffsAndBuffers)
{
    // Three equal chunks of zeros and a different last one.
    std::string data = std::string(3 * 1024000, '\0') + "tail";
    std::string map = MapOf(data);
    StrRef r = Ref(map);
    Error e;
    ChunkMap m(&r, &e);
    ASSERT_EQ(4u, m.ChunkCount());
    // Equal chunks share one entry, so four chunks give a tree of two.
    std::unique_ptr<ChunkVTree> tree(m.AsVTree(&e));
    EXPECT_EQ(2, tree->Count());

    ChunkMap empty;
    std::string emptyBytes = MapOf("");
    StrRef er = Ref(emptyBytes);
    empty.SetBuf(&er, &e);
    ASSERT_FALSE(e.Test());
    std::unique_ptr<ChunkVArray> all(m.Diff(empty, &e));
    // Diff also lists repeated content once, with the first place it occurs: offset 0 for the
    // zeros, then the 4-byte tail.
    ASSERT_EQ(2, all->Count());
    EXPECT_EQ(0u, all->GetChunk(0)->offset);
    EXPECT_EQ(4u, all->GetChunk(1)->size);
    std::unique_ptr<ChunkVArray> none(m.Diff(m, &e));
    EXPECT_EQ(0, none->Count());

    // Moving takes the buffer; the source is left empty.
    ChunkMap moved;
    moved = std::move(m);
    EXPECT_EQ(4u, moved.ChunkCount());
    EXPECT_EQ(0u, m.ChunkCount());
    EXPECT_EQ(data.size(), moved.GetFileSize());
    ChunkMap::Chunk c;
    EXPECT_FALSE(m.GetNextChunk(c));
}

TEST_F(ChunkMapTest, JsonDump)
{
    std::string map = MapOf(std::string(1024001, '\0'));
    StrRef r = Ref(map);
    Error e;
    ChunkMap m(&r, &e);
    // The leading x shows that DumpJSON appends to the buffer. It is stepped over before parsing.
    StrBuf out("x");
    m.DumpJSON(out);
    std::string text(out.Text() + 1, out.Length() - 1);
    ASSERT_EQ('\n', text.back());
    auto j = nlohmann::json::parse(text);
    ASSERT_EQ(2u, j["chunks"].size());
    EXPECT_EQ(1024000, j["chunks"][1]["offset"]);
    EXPECT_EQ(1, j["chunks"][1]["size"]);
    StrBuf vh;
    m.GetVerifyHash(vh);
    EXPECT_EQ(vh.Text(), j["verify_hash"].get<std::string>());
    EXPECT_EQ(0, j["version"]);
    // Keys in order, four-space indents.
    EXPECT_EQ(0u, text.find("{\n    \"chunks\": [\n        {\n            \"hash\": \""));
    EXPECT_LT(text.find("\"verify_hash\""), text.find("\"version\""));
    EXPECT_LT(text.find("\"offset\""), text.find("\"size\""));
}

// Two additions of s double its figures. The saved bytes are the file bytes less the chunk and map
// bytes: 10000000 - 2000000 - 600 = 7999400. Times are kept in milliseconds and printed as
// seconds, 3000 as 3.00 and 20 as .020.
TEST(DeltaTransferStats, FiguresAndReport)
{
    StrRef t("1500"), files("3"), fsize("5000000"), maps("3"), msize("300"), chunks("7"),
        csize("1000000");
    // Loading figures from text does not count as a change, unlike the additions below, which set
    // changed.
    DeltaTransferStats s(&t, &files, &fsize, &maps, &msize, &chunks, &csize, DT_COMMAND);
    EXPECT_EQ(5000000, s.fileSize);
    EXPECT_EQ(0, s.changed);
    DeltaTransferStats none(
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, DT_UNSET);
    EXPECT_EQ(0, none.fileCount);

    DeltaTransferStats sum;
    sum.fallbackCount = 1;
    sum.fallbackThresholdCount = 1;
    sum.fallbackElapsedTime = 20;
    sum += s;
    sum += s;
    EXPECT_EQ(DT_COMMAND, sum.type);
    EXPECT_EQ(6, sum.fileCount);
    EXPECT_EQ(3000, sum.elapseTime);
    EXPECT_EQ(1, sum.changed);

    StrBuf out;
    EXPECT_EQ(1, sum.TrackReport(0, "sync", out));
    EXPECT_STREQ("--- deltatransfer (sync) compute-time+bytes-saved 3.00+7999400\n"
                 "---   files+bytes 6+10000000\n"
                 "---   chunkmaps+bytes 6+600\n"
                 "---   chunks+bytes 14+2000000\n"
                 "---   fallbacks+threshold+time 1+1+.020\n",
        out.Text());

    // Level 5 asks for far more than this.
    out.Clear();
    EXPECT_FALSE(sum.Trackable(5));
    EXPECT_EQ(0, sum.TrackReport(5, out));
    EXPECT_EQ(0u, out.Length());

    DeltaTransferTrack track;
    EXPECT_TRUE(sum.GetTrack(0, &track));
    EXPECT_TRUE(track.trackable);
    EXPECT_EQ(14, track.chunkCount);
    EXPECT_FALSE(sum.GetTrack(0, nullptr));

    // The transfer and fallback figures are separate groups: SetTransfers and ClearTransfers leave
    // the fallback count at 4, and Clear resets both.
    DeltaTransferStats set;
    set.fallbackCount = 4;
    set.SetTransfers(s);
    EXPECT_EQ(3, set.fileCount);
    EXPECT_EQ(4, set.fallbackCount);
    set.ClearTransfers();
    EXPECT_EQ(0, set.fileSize);
    EXPECT_EQ(4, set.fallbackCount);
    set.Clear();
    EXPECT_EQ(0, set.fallbackCount);
    EXPECT_EQ(0, set.changed);
}
