// Delta transfer and sending files against the stand-in server, which cuts
// and hashes chunk maps with its own implementation of the chunking rule.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/clientuser.h"
#include "support/chunkmap.h"
#include "support/error.h"
#include "support/z9tunable.h"
#include "sys/enviro.h"
#include "sys/filesys.h"
#include "tests/client/clienttest.h"

namespace {

using clienttest::json;
namespace fs = std::filesystem;

std::string ReadAll(const std::string& p) { return clienttest::ReadFile(p); }

// Creates the parent directories first, so tests can name nested paths. The mode matters to tests
// that start from a read-only file.
void WriteAll(const std::string& p, const std::string& data, int mode = 0644)
{
    fs::create_directories(fs::path(p).parent_path());
    clienttest::WriteFile(p, data, mode);
}

// The standard fixes the output of mt19937 for a given seed, so equal arguments give equal bytes
// on every run and platform. Tests rely on this to build the same content twice and to tell chunks
// apart by seed.
std::string Random(size_t n, unsigned seed)
{
    std::mt19937 r(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(r() & 0xff);
    return s;
}

// 64 bytes whose rolling hash passes the cut test, so a chunk ending in
// them is cut at exactly the minimum size: files of many chunks stay
// cheap for the peer to cut.
std::string CutWindow()
{
    // The loop gives the 61 bytes 0 to 60, and the three added at the end bring the window to 64.
    // MinChunk subtracts the same 64 from its random part, so the two lengths must change
    // together.
    std::string w;
    for (int i = 0; i < 61; ++i)
        w += static_cast<char>(i);
    return w + "\x8d\xf4\x04";
}

// Chunk k of a file of minimum-size chunks, each distinct.
std::string MinChunk(unsigned k) { return Random(128000 - 64, 1000 + k) + CutWindow(); }

// Because the chunks have a fixed length of 128000, chunk k starts at 128000 * k when counting
// from 0. The offsets in the tests below depend on that.
std::string MinChunks(unsigned n, unsigned from = 0)
{
    std::string s;
    for (unsigned k = from; k < from + n; ++k)
        s += MinChunk(k);
    return s;
}

json Bytes(const std::string& s) { return json { { "hex", clienttest::Hex(s) } }; }
json File(const std::string& p) { return json { { "file", p } }; }
json Md5(const json& v) { return json { { "md5", v } }; }
json ChunkOf(const std::string& p, int k) { return json { { "chunk", File(p) }, { "index", k } }; }

// Returns the entries as text so that comparing with an empty list prints the offending messages
// in the failure output.
std::vector<std::string> Mismatches(const std::vector<json>& log)
{
    std::vector<std::string> got;
    for (const json& e : clienttest::Events(log, "mismatch"))
        got.push_back(e.dump());
    return got;
}

// Every message the client sent under that name, in order.
std::vector<json> AllReceived(const std::vector<json>& log, const std::string& func)
{
    std::vector<json> got;
    for (const json& e : clienttest::Events(log, "recv"))
        if (e["func"] == func)
            got.push_back(e);
    return got;
}

// Tests for presence, whatever the value. The message must have been received: indexing a constant
// null value for "vars" is not allowed by the JSON library.
bool Has(const json& msg, const char* name) { return msg["vars"].contains(name); }

// Sets up a workspace and a temporary directory side by side and runs scripted sync commands in
// them. The expectations inside a script are checked on every play, so a test adds checks only for
// what a script cannot express, such as absent fields or the state of the disk.
class ClientDeltaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name into it.
        char tmpl[] = "/tmp/clientdelta.XXXXXX";
        base = mkdtemp(tmpl);
        W = base + "/w";
        T = base + "/t";
        fs::create_directories(W);
        fs::create_directories(T);
        home.Save("TEMP", T.c_str());
        home.Save("TMP", T.c_str());
    }
    void TearDown() override
    {
        std::error_code ec;
        // Tests leave read-only files behind, so the modes are opened up before the tree is
        // removed. The error code keeps the removal from throwing out of the teardown.
        for (auto& e : fs::recursive_directory_iterator(base, ec))
            chmod(e.path().c_str(), 0755);
        fs::remove_all(base, ec);
        // Tunables last beyond a test, so both are set back here even when a test stopped halfway.
        // The size and threshold tests count on exactly 131072 and 90.
        Z9Tunable::Set("net.delta.transfer.minsize=131072");
        Z9Tunable::Set("net.delta.transfer.threshold=90");
    }

    // Plays each list of steps as one "sync" command on one connection.
    std::vector<json> PlayAll(const std::vector<std::vector<json>>& commands, json protocol,
        const std::function<void(Client&)>& after = {})
    {
        json cmds = json::array();
        for (const auto& steps : commands)
            cmds.push_back({ { "name", "user-sync" }, { "steps", steps } });
        json script = { { "protocol", protocol }, { "commands", cmds } };
        clienttest::Peer peer(script);
        EXPECT_GT(peer.port, 0);
        Client c;
        c.SetPort(peer.Port().c_str());
        c.SetCharset("none");
        c.GetEnviro()->Update("Z9CLIENTPATH", W.c_str());
        Error e;
        c.Init(&e);
        // An EXPECT because the ASSERT macros return without a value and cannot be used in a
        // function that returns the log.
        EXPECT_FALSE(e.Test()) << clienttest::Fmt(e);
        // One run for each scripted command. The number has to match the script, because the
        // server takes up the next command's steps with the next run.
        for (size_t i = 0; i < commands.size(); ++i)
            c.Run("sync", &ui);
        // The connection is closed before the log is collected, so the server has reached the end
        // of its script by then.
        c.Final(&e);
        std::vector<json> log = peer.Finish();
        // The client is local to this function, so this callback is the caller's one chance to
        // read its counters after the run.
        if (after)
            after(c);
        if (getenv("DELTA_DEBUG"))
            for (const json& x : log)
                fprintf(stderr, "%s\n", x.dump().substr(0, 300).c_str());
        // Checked here so that each caller gets the comparison of its Expect steps without asking
        // for it.
        EXPECT_EQ(Mismatches(log), std::vector<std::string> {});
        return log;
    }
    std::vector<json> Play(const std::vector<json>& steps, json protocol = { { "server2", "60" } })
    {
        return PlayAll({ steps }, protocol);
    }

    // Names a different reply for each stage, so the log shows which way the client went: open,
    // write, confirm or decline. Entries in more are added to these and replace one of the same
    // name.
    static json SendFile(const std::string& path, json more = json::object())
    {
        json v = { { "path", path }, { "handle", "up" }, { "open", "dm-Open" },
            { "write", "dm-Write" }, { "confirm", "dm-Ok" }, { "decline", "dm-No" } };
        for (auto& [k, x] : more.items())
            v[k] = x;
        return { { "send", "client-SendFile" }, { "vars", v } };
    }
    // What a delta request carries besides the file. The client must hand back fields such as
    // chunkToken, index and depotFile in its map message, and the tests compare them there.
    static json DeltaVars(json more = json::object())
    {
        json v = { { "depotFile", "//d/f" }, { "depotRev", "3" }, { "depotChange", "7" },
            { "lbrChange", "7" }, { "chunkToken", "tok" }, { "index", "5" } };
        for (auto& [k, x] : more.items())
            v[k] = x;
        return v;
    }
    // Compares the fields listed and lets others pass, as the bare Expect("dm-Map") steps show.
    // That a field is absent therefore has to be checked separately with Has.
    static json Expect(const char* func, json vars = json::object())
    {
        return { { "expect", func }, { "vars", vars } };
    }
    // Closes a script by asking how the work under the handle "sync" went. An earlier failed step
    // under that handle turns the answer into dm-Nak, which is how the tests notice a rebuild that
    // went wrong.
    static std::vector<json> Ack(const char* answer)
    {
        return {
            { { "send", "client-Ack" },
                { "vars",
                    { { "handle", "sync" }, { "confirm", "dm-Ack" }, { "decline", "dm-Nak" } } } },
            { { "expect", answer } }
        };
    }

    clienttest::TempHome home;
    clienttest::RecordingUser ui;
    std::string base, W, T;
};

// ---- sending files ----

TEST_F(ClientDeltaTest, WholeSendOneWritePerBlockAndReplyFieldsByLevel)
{
    const std::string p = W + "/big";
    // Two full blocks and 100 bytes, 131172 in all, so three writes are due and the last is short.
    const std::string content = Random(65536 * 2 + 100, 1);
    WriteAll(p, content);
    struct Case {
        const char* level;
        // Which fields are due at a level. At 16 the time travels with the open message; at 17 and
        // 19 it moves to the reply, where the digest joins it, and at 19 the size as well.
        bool timeOnOpen, digest, fileSize;
    };
    for (const Case& k : { Case { "16", true, false, false }, Case { "17", false, true, false },
             Case { "19", false, true, true } }) {
        SCOPED_TRACE(k.level);
        std::vector<json> steps = { SendFile(p), Expect("dm-Open", { { "fileSize", "131172" } }) };
        // substr clips at the end of the content, so the third expected block is the remaining 100
        // bytes.
        for (int i = 0; i < 3; ++i)
            steps.push_back(Expect("dm-Write",
                { { "handle", "up" }, { "data", Bytes(content.substr(65536 * i, 65536)) } }));
        json ok = json::object();
        if (k.digest)
            ok["digest"] = Md5(Bytes(content));
        if (k.fileSize)
            ok["fileSize"] = "131172";
        steps.push_back(Expect("dm-Ok", ok));
        std::vector<json> log = Play(steps, { { "server2", k.level } });
        json open = clienttest::Received(log, "dm-Open");
        // The script cannot show that a field is missing, so absence is checked on the received
        // messages. The time must be in exactly one of the two.
        EXPECT_EQ(Has(open, "time"), k.timeOnOpen);
        json reply = clienttest::Received(log, "dm-Ok");
        EXPECT_EQ(Has(reply, "digest"), k.digest);
        EXPECT_EQ(Has(reply, "fileSize"), k.fileSize);
        EXPECT_EQ(Has(reply, "time"), !k.timeOnOpen);
        EXPECT_FALSE(Has(reply, "data"));
        EXPECT_EQ(AllReceived(log, "dm-Write").size(), 3u);
    }
}

TEST_F(ClientDeltaTest, UnchangedFilesAnswerSame)
{
    const std::string p = W + "/f";
    WriteAll(p, "same content\n", 0644);
    // By MD5, either digest.
    for (const char* var : { "serverDigest", "pendingDigest" }) {
        std::vector<json> log = Play({ SendFile(p, { { var, Md5(File(p)) } }),
            Expect("dm-Ok", { { "status", "same" }, { "digest", Md5(File(p)) } }) });
        // "same" must be decided before the transfer starts: no open message means that no content
        // was sent either.
        EXPECT_TRUE(AllReceived(log, "dm-Open").empty()) << var;
    }
    // By digest kind.
    Play({ SendFile(p, { { "digestType", "md5" }, { "serverDigest", Md5(File(p)) } }),
        Expect("dm-Ok", { { "status", "same" }, { "sha", Md5(File(p)) } }) });
    // A differing digest sends the file.
    std::vector<json> log = Play({ SendFile(p, { { "serverDigest", Md5(Bytes("other")) } }),
        Expect("dm-Open"), Expect("dm-Write", { { "data", "same content\n" } }),
        Expect("dm-Ok", { { "digest", Md5(File(p)) } }) });
    // Once the file has been sent the reply has no status, which is how it differs from the "same"
    // answers above.
    EXPECT_FALSE(Has(clienttest::Received(log, "dm-Ok"), "status"));

    // Unchanged with revertUnchanged: the depot time and permission return.
    Play({ SendFile(p,
               { { "serverDigest", Md5(File(p)) }, { "revertUnchanged", "" },
                   { "depotTime", "1000000000" }, { "perms", "ro" } }),
        Expect("dm-Ok", { { "status", "same" } }) });
    struct stat sb;
    ASSERT_EQ(stat(p.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mtime, 1000000000);
    // The file started as 0644, so the missing write bits show that "ro" was applied although
    // nothing was transferred.
    EXPECT_EQ(sb.st_mode & 0222, 0u);
}

TEST_F(ClientDeltaTest, SkipDigestCheckAndReopen)
{
    const std::string p = W + "/f";
    // Starts read-only, so an owner write bit found afterwards can only come from the reopen.
    WriteAll(p, "x", 0444);
    // "ABC" is no MD5 of the content. Its return as the digest shows that the client passes the
    // server's value through and does not compute one.
    Play({ SendFile(p, { { "skipDigestCheck", "ABC" }, { "reopen", "" }, { "perms", "ro" } }),
             Expect("dm-Ok", { { "status", "same" }, { "digest", "ABC" } }) },
        { { "server2", "42" } });
    struct stat sb;
    ASSERT_EQ(stat(p.c_str(), &sb), 0);
    EXPECT_NE(sb.st_mode & 0200, 0u);
    // Below 42 the named permission wins over reopen.
    Play({ SendFile(p, { { "skipDigestCheck", "ABC" }, { "reopen", "" }, { "perms", "ro" } }),
             Expect("dm-Ok", { { "status", "same" } }) },
        { { "server2", "41" } });
    // The first play left the file writable, so this proves that "ro" took the bits away again.
    ASSERT_EQ(stat(p.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0222, 0u);
}

TEST_F(ClientDeltaTest, ChunkMapSentFromTheMinimumSize)
{
    // One byte below the limit and exactly on it. Both sizes need two blocks, 65536 + 65535 and
    // 65536 + 65536, so the map message is the one difference between the two scripts.
    for (size_t size : { size_t(131071), size_t(131072) }) {
        SCOPED_TRACE(size);
        const std::string p = W + "/m" + std::to_string(size);
        WriteAll(p, Random(size, 7));
        json vars = DeltaVars({ { "chunkMapWrite", "dm-Map" } });
        std::vector<json> steps = { SendFile(p, vars), Expect("dm-Open") };
        if (size >= 131072)
            steps.push_back(Expect("dm-Map",
                { { "data", { { "chunkmap", File(p) } } }, { "fileSize", std::to_string(size) },
                    { "digest", Md5({ { "chunkmap", File(p) } }) }, { "chunkToken", "tok" },
                    { "depotFile", "//d/f" }, { "index", "5" } }));
        // The request gives no chunkWrite name, so the content still goes as whole blocks after
        // the map.
        steps.push_back(Expect("dm-Write"));
        steps.push_back(Expect("dm-Write"));
        steps.push_back(Expect("dm-Ok", { { "digest", Md5(File(p)) } }));
        std::vector<json> log = Play(steps);
        EXPECT_EQ(AllReceived(log, "dm-Map").size(), size >= 131072 ? 1u : 0u);
    }
}

TEST_F(ClientDeltaTest, ChunkedSendOfWhatTheServerLacks)
{
    const std::string p = W + "/c";
    // Five chunks of 128000 and four bytes more: 640004 in all, cut into chunks 0 to 5.
    WriteAll(p, MinChunks(5) + "tail");
    // The server holds 0, 2 and 4, so 1, 3 and 5 are due, and between them lie gaps the client has
    // to skip.
    json have = json::array({ ChunkOf(p, 0), ChunkOf(p, 2), ChunkOf(p, 4) });
    json vars = DeltaVars({ { "chunkMapWrite", "dm-Map" }, { "chunkWrite", "dm-Chunk" },
        { "chunkMap", { { "chunkmapof", have } } } });
    std::vector<json> steps = { SendFile(p, vars), Expect("dm-Open"),
        Expect("dm-Map", { { "data", { { "chunkmap", File(p) } } } }) };
    // Offsets refer to the whole file and not to the bytes sent: chunk 5 is at 640000 although
    // just two chunks went before it, and its size is 4.
    for (int k : { 1, 3, 5 })
        steps.push_back(Expect("dm-Chunk",
            { { "data", ChunkOf(p, k) }, { "hash", { { "hash", ChunkOf(p, k) } } },
                { "offset", std::to_string(128000 * k) }, { "size", k == 5 ? "4" : "128000" },
                { "hashType", "0" }, { "compression", "0" }, { "chunkToken", "tok" },
                { "handle", "up" }, { "index", "5" } }));
    steps.push_back(Expect("dm-Ok",
        { { "chunking", "" }, { "index", "5" }, { "fileSize", "640004" },
            { "digest", Md5(File(p)) } }));
    std::vector<json> log = Play(steps);
    // Chunks take the place of the block writes, so a single dm-Write would mean content was sent
    // twice.
    EXPECT_TRUE(AllReceived(log, "dm-Write").empty());
}

// A serialized map sent as two "client-WriteVarPartial" pieces under handle.
std::vector<json> MapPieces(const char* handle, const std::string& map)
{
    std::vector<json> steps;
    // Rounded down, so for an odd size the second piece is one byte longer: 141 splits into 70 and
    // 71. The offsets still join without a gap.
    const size_t half = map.size() / 2;
    for (int i = 0; i < 2; ++i) {
        size_t from = i ? half : 0, to = i ? map.size() : half;
        steps.push_back({ { "send", "client-WriteVarPartial" },
            { "vars",
                { { "handle", handle }, { "data", Bytes(map.substr(from, to - from)) },
                    { "offset", std::to_string(from) }, { "size", std::to_string(map.size()) },
                    { "sequence", std::to_string(i) }, { "count", "2" } } } });
    }
    return steps;
}

// The serialized chunk map of a file, as the client computes it.
std::string MapOf(const std::string& path)
{
    // Uses the client's own class, so the result fits tests of transport and parsing. It is no
    // independent proof of the chunking rule; for that the tests use maps the server cuts.
    Error e;
    StrBuf p(path.c_str());
    ChunkMap map;
    map.Create(&p, &e);
    EXPECT_FALSE(e.Test());
    return std::string(map.GetBuf()->Text(), map.GetBuf()->Length());
}

// The server's map of what it has, sent in pieces under a handle.
TEST_F(ClientDeltaTest, ChunkedSendWithTheServersMapUnderAHandle)
{
    const std::string p = W + "/c";
    const std::string content = MinChunks(5) + "tail";
    WriteAll(p, content);
    const std::string held = W + "/held";
    // Chunks 0, 2 and 4 put one after another, from offsets 0, 256000 and 512000. Each ends in the
    // cut window, so this file is cut into the same three chunks and its map lists exactly what
    // the server is meant to hold.
    WriteAll(held,
        content.substr(0, 128000) + content.substr(256000, 128000) +
            content.substr(512000, 128000));
    std::vector<json> steps = MapPieces("sm", MapOf(held));
    json vars = DeltaVars({ { "chunkMapWrite", "dm-Map" }, { "chunkWrite", "dm-Chunk" },
        { "chunkMapHandle", "sm" } });
    // The pieces come before this request, because the handle must be filled when the client looks
    // up the map.
    steps.push_back(SendFile(p, vars));
    steps.push_back(Expect("dm-Open"));
    steps.push_back(Expect("dm-Map"));
    for (int k : { 1, 3, 5 })
        steps.push_back(Expect("dm-Chunk", { { "data", ChunkOf(p, k) } }));
    steps.push_back(Expect("dm-Ok", { { "chunking", "" }, { "digest", Md5(File(p)) } }));
    std::vector<json> log = Play(steps);
    EXPECT_TRUE(AllReceived(log, "dm-Write").empty());
}

// Uses 100 chunks of equal size so that the number lacking is also the percentage. With the
// threshold at 90, lacking 90 is still sent by chunks and 91 sends the whole file.
TEST_F(ClientDeltaTest, ThresholdOverAHundredChunks)
{
    const std::string p = W + "/h";
    WriteAll(p, MinChunks(100));
    for (int lacking : { 90, 91 }) {
        SCOPED_TRACE(lacking);
        json have = json::array();
        // The server holds the end of the file, so the lacking chunks are 0 up to lacking - 1 and
        // their offsets run on without gaps.
        for (int k = lacking; k < 100; ++k)
            have.push_back(ChunkOf(p, k));
        json vars = DeltaVars({ { "chunkMapWrite", "dm-Map" }, { "chunkWrite", "dm-Chunk" },
            { "chunkMap", { { "chunkmapof", have } } } });
        // The map is due in both cases; the threshold decides only about what follows it.
        std::vector<json> steps = { SendFile(p, vars), Expect("dm-Open"), Expect("dm-Map") };
        // By chunks the lacking ones in order; whole, one write per block.
        int blocks = (100 * 128000 + 65535) / 65536;
        for (int k = 0; k < (lacking == 90 ? 90 : blocks); ++k)
            steps.push_back(lacking == 90
                    ? Expect("dm-Chunk", { { "offset", std::to_string(128000 * k) } })
                    : Expect("dm-Write"));
        // The digest is that of the whole file either way, so the choice of transfer must not show
        // in it.
        steps.push_back(Expect("dm-Ok", { { "digest", Md5(File(p)) } }));
        std::vector<json> log = Play(steps);
        EXPECT_EQ(Has(clienttest::Received(log, "dm-Ok"), "chunking"), lacking == 90);
    }
}

// The server hangs up during the send. The client has to notice and give up instead of reading the
// file to its end.
TEST_F(ClientDeltaTest, SendStopsWhenTheConnectionFails)
{
    const std::string p = W + "/big";
    const long long size = 64LL << 20;
    WriteAll(p, Random(static_cast<size_t>(size), 9));
    long long sent = 0;
    bool dropped = false;
    PlayAll(
        { { SendFile(p), { { "fault", "hangup" } } } }, { { "server2", "60" } }, [&](Client& c) {
            // Copied out here because the client no longer exists once PlayAll returns.
            sent = c.sendClientBytes;
            dropped = c.Dropped() != 0;
        });
    // The loop noticed the failed send side and stopped reading the file.
    EXPECT_GT(sent, 0);
    // Fewer bytes sent than the 64 MiB of the file is what shows the early stop.
    EXPECT_LT(sent, size);
    EXPECT_TRUE(dropped);
}

// ---- downloads rebuilt from chunks ----

json ChunkMapReq(const std::string& path, json map)
{
    return {
        { "send", "client-ChunkMap" },
        { "vars",
            { { "path", path }, { "index", "3" }, { "confirm", "dm-Map" }, { "chunkMap", map } } }
    };
}

// Builds the steps that write a new version under the handle "sync". Each pair holds the content
// the hash is taken from and the data really sent, so a test can send bytes that do not fit their
// hash. The digest given at the open covers the complete new content.
std::vector<json> Rebuild(const std::string& path, const std::string& newContent,
    std::vector<std::pair<std::string, std::string>> chunks)
{
    std::vector<json> steps = { { { "send", "client-OpenFile" },
        { "vars",
            { { "path", path }, { "handle", "sync" }, { "digest", Md5(Bytes(newContent)) } } } } };
    // Without received chunks one message still goes out, with neither hash nor data, so that the
    // file is put together from local chunks alone.
    if (chunks.empty())
        steps.push_back({ { "send", "client-WriteFileChunks" },
            { "vars", { { "handle", "sync" }, { "path", path } } } });
    for (auto& [hashOf, data] : chunks)
        steps.push_back({ { "send", "client-WriteFileChunks" },
            { "vars",
                { { "handle", "sync" }, { "path", path }, { "hash", { { "hash", Bytes(hashOf) } } },
                    { "data", Bytes(data) } } } });
    steps.push_back(
        { { "send", "client-CloseFile" }, { "vars", { { "handle", "sync" }, { "commit", "" } } } });
    return steps;
}

std::vector<json> Join(std::vector<std::vector<json>> parts)
{
    std::vector<json> all;
    for (auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Asks for the statistics: the fallback fields in dm-Map and the counters in the acknowledgement.
// Tests that expect either must play with this protocol.
const json statsProtocol = { { "server2", "60" }, { "deltaStats", "" } };

// When no delta is possible the client still answers, with the reason as the status, so the server
// can turn to a full transfer.
TEST_F(ClientDeltaTest, ChunkMapFallbacks)
{
    const std::string p = W + "/f";
    WriteAll(p, "local");
    struct Case {
        const char* tunable;
        std::string path;
        const char* status;
    };
    // The order matters. The second case leaves the threshold at 0 and the third puts it back to
    // 90, while the loop body restores just the minimum size. A case added at the end would need
    // to leave the threshold set as well.
    for (const Case& k : { Case { "net.delta.transfer.minsize=0", p, "Delta Transfer disabled" },
             Case { "net.delta.transfer.threshold=0", p, "Delta Transfer disabled" },
             Case { "net.delta.transfer.threshold=90", W + "/none", "missing" } }) {
        SCOPED_TRACE(k.status);
        Z9Tunable::Set(k.tunable);
        std::vector<json> log = Play({ ChunkMapReq(k.path, { { "chunkmap", Bytes("new") } }),
                                         Expect("dm-Map",
                                             { { "status", k.status }, { "index", "3" },
                                                 { "deltaTransferFallback", "error" },
                                                 { "deltaTransferFallbackTime", nullptr } }) },
            statsProtocol);
        EXPECT_EQ(AllReceived(log, "dm-Map").size(), 1u);
        Z9Tunable::Set("net.delta.transfer.minsize=131072");
    }
    // Without the stats protocol no fallback fields.
    std::vector<json> log = Play({ ChunkMapReq(W + "/none", { { "chunkmap", Bytes("new") } }),
        Expect("dm-Map", { { "status", "missing" } }) });
    EXPECT_FALSE(Has(clienttest::Received(log, "dm-Map"), "deltaTransferFallback"));
}

TEST_F(ClientDeltaTest, ThresholdFallbackOnDownload)
{
    const std::string p = W + "/f";
    const std::string local = Random(100000, 3);
    WriteAll(p, local);
    // Eleven chunks, of which the client has the first; the local file is shorter than the minimum
    // chunk size and so is a single chunk. Ten of eleven is 90.9 percent, which the status prints
    // as 90. Counted in bytes it would be 10000 of 110000, about 9 percent, so the threshold goes
    // by the number of chunks.
    json chunks = json::array({ Bytes(local) });
    for (int k = 0; k < 10; ++k)
        chunks.push_back(Bytes(Random(1000, 50 + k)));
    Play({ ChunkMapReq(p, { { "chunkmapof", chunks } }),
             Expect("dm-Map",
                 { { "status", "net.delta.transfer.threshold set/actual 90/90" },
                     { "deltaTransferFallback", "threshold" },
                     { "deltaTransferFallbackTime", nullptr } }) },
        statsProtocol);
}

TEST_F(ClientDeltaTest, SameMapThenRebuildWithoutChunks)
{
    const std::string p = W + "/f";
    // Several chunks cut by the rule, by the peer and the client alike.
    const std::string content = Random(700000, 4);
    WriteAll(p, content);
    // The server's map is made from the very file the client holds, so the answer is "same" and
    // the rebuild uses no received data.
    std::vector<json> log =
        Play(Join({ { ChunkMapReq(p, { { "chunkmap", File(p) } }),
                        Expect("dm-Map", { { "status", "same" }, { "index", "3" } }) },
                 Rebuild(p, content, {}), Ack("dm-Ack") }),
            statsProtocol);
    EXPECT_EQ(ReadAll(p), content);
    json ack = clienttest::Received(log, "dm-Ack");
    EXPECT_EQ(ack["vars"]["fileCount"], "1");
    EXPECT_EQ(ack["vars"]["fileSize"], "700000");
    // The file size is counted in full while no chunk was transferred; the two counters measure
    // different things.
    EXPECT_EQ(ack["vars"]["chunkCount"], "0");
    EXPECT_TRUE(ui.errors.empty());
}

// A map too large for one message arrives in pieces under a variable handle,
// and the handle is gone once the map is built from it; a name that holds
// no pieces is a missing handle.
TEST_F(ClientDeltaTest, MapInPiecesUnderAHandle)
{
    const std::string p = W + "/f";
    const std::string content = Random(300000, 8);
    WriteAll(p, content);
    // Taken from the file the client will compare with, so "same" shows that both pieces were
    // joined in the right order.
    std::vector<json> pieces = MapPieces("cm", MapOf(p));
    json request = { { "send", "client-ChunkMap" },
        { "vars",
            { { "path", p }, { "index", "3" }, { "confirm", "dm-Map" },
                { "chunkMapHandle", "cm" } } } };
    std::vector<json> log = Play(Join({ pieces,
                                     { request, Expect("dm-Map", { { "status", "same" } }),
                                         // The handle was used up with the map.
                                         request } }),
        statsProtocol);
    // The request was sent twice but answered once, and the error for the second names the handle
    // that is gone.
    EXPECT_EQ(AllReceived(log, "dm-Map").size(), 1u);
    ASSERT_FALSE(ui.errors.empty());
    EXPECT_NE(ui.errors.back().find("cm"), std::string::npos) << ui.errors.back();
}

TEST_F(ClientDeltaTest, RebuildFromLocalAndReceivedChunksIsVerified)
{
    const std::string p = W + "/f";
    const std::string local = Random(100000, 5);
    const std::string x = Random(50000, 6);
    // The new version needs the lacking chunk twice, 200000 bytes in all. The client must ask for
    // its hash once, hence total and count of "1", and then write the one received chunk in both
    // places.
    const std::string n = local + x + x;
    json serverMap = { { "chunkmapof", json::array({ Bytes(local), Bytes(x), Bytes(x) }) } };
    json hashes = { { "hash", Bytes(x) } };
    for (bool good : { true, false }) {
        SCOPED_TRACE(good);
        // The earlier round changed the file, so each round starts from the same local content
        // again.
        WriteAll(p, local);
        ui.errors.clear();
        std::vector<json> first =
            Join({ { ChunkMapReq(p, serverMap),
                       Expect("dm-Map",
                           { { "status", "exists" }, { "total", "1" }, { "count", "1" },
                               { "data", hashes }, { "digest", Md5(hashes) }, { "index", "3" } }) },
                Rebuild(p, n, { { x, good ? x : Random(50000, 7) } }),
                Ack(good ? "dm-Ack" : "dm-Nak") });
        // The next command: counters cleared at release, then one file again.
        std::vector<json> second = Join({ { ChunkMapReq(p, { { "chunkmap", File(p) } }),
                                              Expect("dm-Map", { { "status", "same" } }) },
            Rebuild(p, good ? n : local, {}), Ack("dm-Ack") });
        std::vector<json> log = PlayAll({ first, second }, statsProtocol);
        // After the bad round the local content must be untouched, so a failed check may not
        // replace the file.
        EXPECT_EQ(ReadAll(p), good ? n : local);
        std::vector<json> acks = AllReceived(log, "dm-Ack");
        if (good) {
            ASSERT_EQ(acks.size(), 2u);
            json v = acks[0]["vars"];
            EXPECT_EQ(v["fileCount"], "1");
            EXPECT_EQ(v["fileSize"], "200000");
            EXPECT_EQ(v["chunkCount"], "1");
            // 50000 and not 100000: the chunk was received once though it was written twice.
            EXPECT_EQ(v["chunkSize"], "50000");
            EXPECT_EQ(v["chunkMapCount"], "1");
            EXPECT_EQ(v["chunkMapSize"], "141");
            EXPECT_TRUE(v.contains("elapseTime"));
            EXPECT_TRUE(ui.errors.empty());
        } else {
            // The first command was answered with dm-Nak, so the one acknowledgement here belongs
            // to the second.
            ASSERT_EQ(acks.size(), 1u);
            ASSERT_EQ(ui.errors.size(), 1u);
            EXPECT_NE(ui.errors[0].find("corrupted during transfer"), std::string::npos);
        }
        // A fileCount of "1" after the second command, and not "2", shows that the counters start
        // afresh with each command.
        json last = acks.back()["vars"];
        EXPECT_EQ(last["fileCount"], "1");
        EXPECT_EQ(last["chunkCount"], "0");
        EXPECT_EQ(last["chunkMapCount"], "0");
    }
}

TEST_F(ClientDeltaTest, InvalidServerMapIsAnError)
{
    const std::string p = W + "/f";
    WriteAll(p, "local");
    for (json bad : { Bytes(std::string(1, '\0')), Bytes(std::string(34, '\0')) }) {
        ui.errors.clear();
        std::vector<json> log = Play({ ChunkMapReq(p, bad) });
        // No answer goes out under the confirm name for a map that cannot be parsed; the failure
        // shows in the user's errors.
        EXPECT_TRUE(AllReceived(log, "dm-Map").empty());
        ASSERT_FALSE(ui.errors.empty());
        EXPECT_NE(ui.errors[0].find("Chunk map format error"), std::string::npos) << ui.errors[0];
    }
}

TEST_F(ClientDeltaTest, ChunksIntoADownloadWithoutALocalFileFail)
{
    // The path is not created beforehand. Hash and data agree, so the refusal comes from the
    // missing local file and not from a bad chunk.
    const std::string p = W + "/new";
    Play(Join({ Rebuild(p, "chunk", { { "chunk", "chunk" } }), Ack("dm-Nak") }));
    EXPECT_FALSE(fs::exists(p));
    ASSERT_FALSE(ui.errors.empty());
    EXPECT_NE(ui.errors[0].find("no local file to rebuild"), std::string::npos) << ui.errors[0];
}

TEST_F(ClientDeltaTest, ChunksWithoutAMapFail)
{
    const std::string p = W + "/f";
    WriteAll(p, "local");
    // The script sends no client-ChunkMap before the chunks, so the client does not know where
    // they belong. The local file must stay as it was.
    Play(Join({ Rebuild(p, "chunk", { { "chunk", "chunk" } }), Ack("dm-Nak") }));
    EXPECT_EQ(ReadAll(p), "local");
    ASSERT_FALSE(ui.errors.empty());
    EXPECT_NE(ui.errors[0].find("no chunk map of the new version"), std::string::npos)
        << ui.errors[0];
}

// A delegate file object: every file the user gives goes to memory.
class MemoryDelegate : public FileSysBuffer {
public:
    // Does nothing because DelegateUser holds the delegate as a member, whose lifetime is not for
    // a file object to end.
    void Release() override { }
    void Open(StrPtr*, FileOpenMode, Error*) override { ++opens; }
    // Appends by length, so zero bytes are kept and the pieces of several writes join up.
    void Write(const char* buf, int len, Error*) override { written.append(buf, len); }
    int Read(char*, int, Error*) override { return 0; }
    void Close(Error*) override { }
    void SizeHint(offL_t) override { }
    int opens = 0;
    std::string written;
};

class DelegateUser : public clienttest::RecordingUser {
public:
    // Every file object made here shares the one delegate, so opens and written add up over all of
    // them.
    FileSys* File(FileSysType type) override { return FileSys::Create(type, &delegate); }
    MemoryDelegate delegate;
};

TEST_F(ClientDeltaTest, ChunksIntoADelegateFileObjectFail)
{
    // The file does exist on disk. The error about a missing local file must therefore come from
    // the delegate, behind which the client cannot use it for a rebuild.
    const std::string p = W + "/f";
    const std::string local = Random(1000, 8);
    WriteAll(p, local);
    // Written out by hand because PlayAll runs with the fixture's own user, and this test needs
    // one that supplies delegates.
    json script = {
        { "protocol", { { "server2", "60" } } },
        { "commands",
            { { { "name", "user-sync" },
                { "steps",
                    Join({ Rebuild(p, "chunk", { { "chunk", "chunk" } }), Ack("dm-Nak") }) } } } }
    };
    clienttest::Peer peer(script);
    ASSERT_GT(peer.port, 0);
    // Declared before the client and so destroyed after it, which keeps the delegate alive as long
    // as the client could use it.
    DelegateUser du;
    Client c;
    c.SetPort(peer.Port().c_str());
    c.SetCharset("none");
    c.GetEnviro()->Update("Z9CLIENTPATH", W.c_str());
    Error e;
    c.Init(&e);
    c.Run("sync", &du);
    c.Final(&e);
    EXPECT_EQ(Mismatches(peer.Finish()), std::vector<std::string> {});
    // Proves the delegate was really in use; without it the empty written below would pass even if
    // the client had gone straight to the disk.
    EXPECT_GT(du.delegate.opens, 0);
    EXPECT_EQ(du.delegate.written, "");
    EXPECT_EQ(ReadAll(p), local);
    ASSERT_FALSE(du.errors.empty());
    EXPECT_NE(du.errors[0].find("no local file to rebuild"), std::string::npos) << du.errors[0];
}

} // namespace
