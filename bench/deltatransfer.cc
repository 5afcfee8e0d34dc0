// A large file with 1% changed, uploaded and downloaded through the client
// engine by chunks and whole, against a loopback server on its own thread:
// seconds and bytes on the wire side by side, and the whole send's MB/s
// beside the RPC layer's large-value send of the same bytes.
//
//   deltatransfer [MiB] [rounds]    defaults 1024 1
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "bench/loopbackserver.h"
#include "client/client.h"
#include "client/clientuser.h"
#include "rpc/rpc.h"
#include "rpc/rpcdispatch.h"
#include "rpc/rpcservice.h"
#include "support/chunkmap.h"
#include "support/digester.h"
#include "support/error.h"
#include "support/z9tunable.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string oldContent, newContent;
std::string oldMap, newMap; // the server's maps of the two versions
std::string target;
// Counts only values: file data, chunk maps and hash lists, not variable names or message framing.
// Run and Values set it to zero before each transfer, and the handlers add to it.
long long wire = 0; // payload bytes that crossed, either way

using Server = LoopbackServer::Server;

std::string MapOf(const std::string& data)
{
    ChunkMapBuilder b;
    for (size_t off = 0; off < data.size(); off += 1 << 20)
        b.Update(data.data() + off, static_cast<int>(std::min(data.size() - off, size_t(1) << 20)));
    Error e;
    b.Finish(&e);
    return std::string(b.Map().Text(), b.Map().Length());
}

// Starts an upload by telling the client which handlers to call back; the data then arrives in
// dm-Write, or in dm-Chunk and dm-Map. Confirm and decline both lead to dm-Ok, so a declined
// transfer also ends with a release.
void SendFileRequest(Server* s, bool chunked)
{
    s->SetVar("path", target.c_str());
    s->SetVar("handle", "up");
    s->SetVar("open", "dm-Open");
    s->SetVar("write", "dm-Write");
    s->SetVar("confirm", "dm-Ok");
    s->SetVar("decline", "dm-Ok");
    if (chunked) {
        for (const char* v :
            { "depotFile", "depotRev", "depotChange", "lbrChange", "chunkToken", "index" })
            s->SetVar(v, "1");
        s->SetVar("chunkWrite", "dm-Chunk");
        s->SetVar("chunkMapWrite", "dm-Map");
        // The client's file holds the new version. The old version's map tells it what the server
        // already has, and the map's own size counts as traffic.
        s->SetVar("chunkMap", StrRef(oldMap.data(), static_cast<unsigned>(oldMap.size())));
        wire += static_cast<long long>(oldMap.size());
    }
    s->InvokeDuplex("client-SendFile");
}

// First step of both downloads. The digest covers the whole new file even when only chunks follow.
// It is computed inside the timed command, so both ways of downloading carry that cost.
void OpenDownload(Server* s)
{
    MD5 md5;
    md5.Update(StrRef(newContent.data(), static_cast<unsigned>(newContent.size())));
    StrBuf d;
    md5.Final(d);
    s->SetVar("path", target.c_str());
    s->SetVar("handle", "sync");
    s->SetVar("type", "1");
    s->SetVar("perms", "rw");
    s->SetVar("digest", d);
    s->InvokeDuplex("client-OpenFile");
}

// Last step of both downloads: close the file, flush the duplex calls, then release. The release
// ends the command, so nothing may be sent for it afterwards.
void CloseDownload(Server* s)
{
    s->SetVar("handle", "sync");
    s->SetVar("commit", "");
    s->InvokeDuplex("client-CloseFile");
    s->FlushDuplex();
    s->Release();
}

// The upload handlers return without a release, because the command must stay open while the
// client sends; dmOk releases it.
void userUp(Rpc* r, Error*) { SendFileRequest(static_cast<Server*>(r), false); }
void userUpChunks(Rpc* r, Error*) { SendFileRequest(static_cast<Server*>(r), true); }

void userDown(Rpc* r, Error*)
{
    Server* s = static_cast<Server*>(r);
    OpenDownload(s);
    const size_t piece = 64 * 1024;
    // Sends the file in order by pieces of 64 KiB, 16384 of them for 1 GiB. The final piece may be
    // shorter.
    for (size_t off = 0; off < newContent.size(); off += piece) {
        size_t n = std::min(newContent.size() - off, piece);
        s->SetVar("handle", "sync");
        s->MakeVar("data")->Append(newContent.data() + off, static_cast<unsigned>(n));
        s->InvokeDuplex("client-WriteFile");
        wire += static_cast<long long>(n);
    }
    CloseDownload(s);
}

// Sends only the map and returns. The client answers through dm-Hashes, where the rest of the
// download takes place.
void userDownChunks(Rpc* r, Error*)
{
    Server* s = static_cast<Server*>(r);
    s->SetVar("path", target.c_str());
    s->SetVar("index", "1");
    s->SetVar("confirm", "dm-Hashes");
    s->SetVar("chunkMap", StrRef(newMap.data(), static_cast<unsigned>(newMap.size())));
    wire += static_cast<long long>(newMap.size());
    s->InvokeDuplex("client-ChunkMap");
}

// Collects the requested hashes across several dm-Hashes calls as one run of text. Hashes are
// removed as their chunks are sent, since the string is shared by later transfers too.
std::string wanted;
void dmHashes(Rpc* r, Error*)
{
    Server* s = static_cast<Server*>(r);
    StrPtr* status = s->GetVar("status");
    StrPtr* data = s->GetVar("data");
    if (data) {
        wanted.append(data->Text(), data->Length());
        wire += data->Length();
    }
    StrPtr* digest = s->GetVar("digest");
    // A status of "exists" without a digest means the list is incomplete, so the hashes are only
    // stored. A digest or any other status lets the download proceed.
    if (status && *status == "exists" && !digest)
        return; // more batches follow
    OpenDownload(s);
    // The chunks asked for, from the new version's map.
    StrRef m(newMap.data(), static_cast<unsigned>(newMap.size()));
    Error e;
    ChunkMap map(&m, &e);
    ChunkMap::Chunk c;
    while (map.GetNextChunk(c)) {
        // The map lists every chunk of the new version, and those the client did not ask for are
        // passed over.
        if (wanted.find(c.hash.Text()) == std::string::npos)
            continue;
        s->SetVar("handle", "sync");
        s->SetVar("path", target.c_str());
        s->SetVar("hash", c.hash);
        // The offset can index newContent directly because newMap was built from exactly that
        // string.
        s->MakeVar("data")->Append(newContent.data() + c.offset, c.size);
        s->InvokeDuplex("client-WriteFileChunks");
        wire += c.size;
        // Removes one occurrence per chunk sent. If a chunk stands twice in the map but was
        // requested once, the first is sent and the second skipped.
        wanted.erase(wanted.find(c.hash.Text()), c.hash.Length());
    }
    CloseDownload(s);
}

// The received data is counted and dropped, so the upload figures contain no server-side file
// writing.
void dmBytes(Rpc* r, Error*)
{
    if (StrPtr* d = r->GetVar("data"))
        wire += d->Length();
}
void dmOk(Rpc* r, Error*) { r->Release(); }

// The dm- names must match those given to the client in SendFileRequest and userDownChunks. Run's
// commands arrive with "user-" in front, so "up" reaches userUp.
const RpcDispatch serverTable[] = {
    { "user-up", userUp },
    { "user-upchunks", userUpChunks },
    { "user-down", userDown },
    { "user-downchunks", userDownChunks },
    { "dm-Hashes", dmHashes },
    { "dm-Open", dmBytes },
    { "dm-Write", dmBytes },
    { "dm-Map", dmBytes },
    { "dm-Chunk", dmBytes },
    { "dm-Ok", dmOk },
    { "protocol", LoopbackProtocol },
    { nullptr, nullptr },
};

struct Loopback : LoopbackServer {
    Loopback() : LoopbackServer(serverTable) { }
};

class Sender : public Rpc {
public:
    using Rpc::Rpc;
    RpcType GetRpcType() override { return RPC_CLIENT; }
};
const RpcDispatch senderTable[] = { { nullptr, nullptr } };

// The same bytes as bare values, from the client's side.
double Values()
{
    // Declared before the service and the sender, so the server outlives both when the function
    // returns.
    Loopback peer;
    RpcService svc;
    svc.Dispatcher(senderTable);
    Sender r(&svc);
    Error e;
    svc.SetEndpoint(peer.port.c_str(), &e);
    r.Connect(&e);
    wire = 0;
    auto t0 = Clock::now();
    const size_t piece = 64 * 1024;
    for (size_t off = 0; off < newContent.size(); off += piece) {
        size_t n = std::min(newContent.size() - off, piece);
        r.MakeVar("data")->Append(newContent.data() + off, static_cast<unsigned>(n));
        r.Invoke("dm-Write");
    }
    // Sent last, so the server reaches its release only after the values before it. Dispatch waits
    // for that release, which makes the measured time include delivery and not just sending.
    r.Invoke("dm-Ok");
    r.Dispatch();
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    r.Disconnect();
    // Comparing the byte count catches values that went missing without raising an error.
    if (e.Test() || wire != static_cast<long long>(newContent.size())) {
        fprintf(stderr, "the values did not arrive\n");
        exit(1);
    }
    return s;
}

// The temporary stream closes at the end of the statement, so the complete file is in place before
// a command opens it.
void Put(const std::string& content) { std::ofstream(target, std::ios::binary) << content; }

double Run(const char* cmd, const std::string& before, const std::string& after)
{
    // Writing the file and connecting happen before the clock starts, and Final comes after it
    // stops, so only the command itself is timed.
    Put(before);
    Loopback peer;
    Client c;
    c.SetPort(peer.port.c_str());
    c.SetCharset("none");
    ClientUser ui;
    Error e;
    c.Init(&e);
    wire = 0;
    auto t0 = Clock::now();
    c.Run(cmd, &ui);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    c.Final(&e);
    if (e.Test() || c.GetErrors() || std::filesystem::file_size(target) != after.size()) {
        fprintf(stderr, "%s failed\n", cmd);
        exit(1);
    }
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    long mib = argc > 1 ? atol(argv[1]) : 1024;
    int rounds = argc > 2 ? atoi(argv[2]) : 1;
    Z9Tunable::Set("net.maxclosewait=20");

    oldContent.resize(static_cast<size_t>(mib) << 20);
    unsigned x = 12345;
    for (char& ch : oldContent) {
        x = x * 1103515245 + 12345;
        ch = static_cast<char>(x >> 24);
    }
    // 1% changed, in ten stretches spread over the file.
    newContent = oldContent;
    // For 1024 MiB a stretch is 1073741 bytes, and ten of them make about 1%. They start at every
    // tenth of the file. XOR with a nonzero value changes each byte it touches and leaves the size
    // alone.
    size_t stretch = newContent.size() / 1000;
    for (int k = 0; k < 10; ++k)
        for (size_t i = 0; i < stretch; ++i)
            newContent[newContent.size() / 10 * k + i] ^= 0x5a;
    // Both maps are built once, outside the timed runs, so the chunk figures do not include the
    // server's cost of making them.
    oldMap = MapOf(oldContent);
    newMap = MapOf(newContent);

    // mkdtemp writes the final name into its argument, which therefore has to be a writable array.
    char tmpl[] = "/tmp/z9deltabenchXXXXXX";
    std::string dir = mkdtemp(tmpl);
    target = dir + "/file";

    // Uploads start and end with the new version because the client's file is only read. Downloads
    // start from the old version and must end with the new one.
    struct Row {
        const char* name;
        const char* cmd;
        const std::string* before;
        const std::string* after;
        double s = 1e9;
        long long bytes = 0;
    } rows[] = {
        { "upload whole", "up", &newContent, &newContent },
        { "upload by chunks", "upchunks", &newContent, &newContent },
        { "download whole", "down", &oldContent, &newContent },
        { "download by chunks", "downchunks", &oldContent, &newContent },
    };
    // Larger than any real run, so the first measurement replaces it.
    double values = 1e9;
    for (int i = 0; i < rounds; ++i)
        values = std::min(values, Values());
    for (int i = 0; i < rounds; ++i)
        for (Row& r : rows) {
            // The time kept is the best of all rounds, while the bytes are those of the latest.
            // Run rewrites the file first, so a download in a later round starts from the old
            // version again.
            r.s = std::min(r.s, Run(r.cmd, *r.before, *r.after));
            r.bytes = wire;
        }
    std::filesystem::remove_all(dir);

    // Decimal megabytes, unlike the MiB of the argument: 1024 MiB counts as about 1073.7 MB.
    double mb = static_cast<double>(newContent.size()) / 1e6;
    printf("%ld MiB, 1%% changed, best of %d\n", mib, rounds);
    for (const Row& r : rows)
        printf("%-20s %8.2f s %14lld bytes on the wire\n", r.name, r.s, r.bytes);
    printf("whole send:            %8.1f MB/s\n", mb / rows[0].s);
    printf("RPC large-value send:  %8.1f MB/s\n", mb / values);
    // Both speeds cover the same number of bytes, so their ratio reduces to the times swapped: 0.5
    // s for the values and 0.625 s for the upload give 0.80. The first row must remain the whole
    // upload for this and the speed above.
    printf("whole send / RPC send: %.2f\n", values / rows[0].s);
    return 0;
}
