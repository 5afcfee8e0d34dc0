// A large download through the client engine (open, writes, close with
// the MD5 check and commit) from a loopback server on its own thread,
// beside the RPC layer's receive of the same bytes as plain values and
// md5sum of the downloaded file, all in the same run. Prints MB/s and the
// ratios.
//
//   downloadthroughput [MiB] [rounds]    defaults 64 3
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/benchfiles.h"
#include "bench/loopbackserver.h"
#include "client/client.h"
#include "client/clientuser.h"
#include "rpc/rpc.h"
#include "rpc/rpcdispatch.h"
#include "rpc/rpcservice.h"
#include "support/error.h"
#include "support/z9tunable.h"

namespace {

using Clock = std::chrono::steady_clock;

// Both senders cut the content into pieces of this size, so the default 64 MiB travels as 1,024
// messages and the two transfers differ in what the client does with the data, not in how it is
// split.
const int pieceSize = 64 * 1024;
// main fills these three before the first server starts. The server threads only read them
// afterwards, so they need no lock.
std::string content;
std::string digest;
std::string target;

using Server = LoopbackServer::Server;

void SendPieces(Rpc* r, const char* func, bool withHandle)
{
    // The cast holds because serverTable is served only by LoopbackServer, whose connection object
    // is of this type.
    Server* s = static_cast<Server*>(r);
    for (size_t off = 0; off < content.size(); off += pieceSize) {
        // The last piece may be shorter: 100,000 bytes go out as 65,536 and then 34,464.
        size_t n = std::min(content.size() - off, static_cast<size_t>(pieceSize));
        if (withHandle)
            s->SetVar("handle", "sync");
        s->MakeVar("data")->Append(content.data() + off, static_cast<unsigned>(n));
        s->InvokeDuplex(func);
    }
}

// The download as a sync sends it.
void userSync(Rpc* r, Error*)
{
    Server* s = static_cast<Server*>(r);
    s->SetVar("path", target.c_str());
    s->SetVar("handle", "sync");
    s->SetVar("type", "1");
    s->SetVar("perms", "rw");
    s->SetVar("digest", digest.c_str());
    // Open, writes and close name the same handle, "sync", which ties the pieces to the file
    // opened here, so their order matters.
    s->InvokeDuplex("client-OpenFile");
    SendPieces(r, "client-WriteFile", true);
    s->SetVar("handle", "sync");
    s->SetVar("commit", "");
    s->InvokeDuplex("client-CloseFile");
    s->FlushDuplex();
    s->Release();
}

// The same bytes as bare values.
void userGet(Rpc* r, Error*)
{
    SendPieces(r, "client-Data", false);
    static_cast<Server*>(r)->FlushDuplex();
    r->Release();
}

const RpcDispatch serverTable[] = {
    { "user-sync", userSync },
    { "user-get", userGet },
    { "protocol", LoopbackProtocol },
    { nullptr, nullptr },
};

// Bytes counted by clientData. Values clears it before each transfer and compares it with the
// content's size afterwards.
long long received;
void clientData(Rpc* r, Error*) { received += r->GetVar("data")->Length(); }
const RpcDispatch receiverTable[] = {
    { "client-Data", clientData },
    { nullptr, nullptr },
};

class Receiver : public Rpc {
public:
    using Rpc::Rpc;
    RpcType GetRpcType() override { return RPC_CLIENT; }
};

struct Loopback : LoopbackServer {
    Loopback() : LoopbackServer(serverTable) { }
};

double Seconds(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double Download()
{
    // Declared first and so destroyed last: the server's destructor joins its thread, which ends
    // only when the connection does, so the client has to be gone by then.
    Loopback peer;
    Client c;
    c.SetPort(peer.port.c_str());
    c.SetCharset("none");
    ClientUser ui;
    Error e;
    c.Init(&e);
    // Connecting is done before the clock starts and Final runs after it stops, so only the
    // command itself is timed.
    auto t0 = Clock::now();
    c.Run("sync", &ui);
    double s = Seconds(t0);
    c.Final(&e);
    // The size is checked as well as the errors, so a transfer that ended early cannot pass as a
    // fast one.
    if (e.Test() || c.GetErrors() || std::filesystem::file_size(target) != content.size()) {
        fprintf(stderr, "the download failed\n");
        exit(1);
    }
    return s;
}

double Values()
{
    Loopback peer;
    RpcService svc;
    svc.Dispatcher(receiverTable);
    Receiver r(&svc);
    Error e;
    svc.SetEndpoint(peer.port.c_str(), &e);
    r.Connect(&e);
    received = 0;
    auto t0 = Clock::now();
    r.Invoke("user-get");
    r.Dispatch();
    double s = Seconds(t0);
    r.Disconnect();
    if (e.Test() || r.re.Test() || received != static_cast<long long>(content.size())) {
        fprintf(stderr, "the values did not arrive\n");
        exit(1);
    }
    return s;
}

double Md5sum()
{
    // Reads the file that Download left at target, so a download must come first. The time
    // includes starting the shell and md5sum.
    std::string cmd = "md5sum '" + target + "' >/dev/null";
    auto t0 = Clock::now();
    if (system(cmd.c_str()) != 0) {
        fprintf(stderr, "md5sum failed\n");
        exit(1);
    }
    return Seconds(t0);
}

} // namespace

int main(int argc, char** argv)
{
    long mib = argc > 1 ? atol(argv[1]) : 64;
    int rounds = argc > 2 ? atoi(argv[2]) : 3;
    Z9Tunable::Set("net.maxclosewait=20");

    content = benchfiles::PseudoRandom(static_cast<size_t>(mib) << 20);
    // Hashed once up front, so the server spends no time on the digest during a timed download.
    digest = benchfiles::Md5Hex(content);

    char tmpl[] = "/tmp/z9dlbenchXXXXXX";
    std::string dir = mkdtemp(tmpl);
    // Only the temporary directory exists at this point; its ws subdirectory is not created here.
    target = dir + "/ws/file";

    double dl = 1e9, val = 1e9, sum = 1e9;
    // The three measurements take turns within a round, so a slow spell of the machine is less
    // likely to fall on just one of them. The shortest time of each is kept.
    for (int i = 0; i < rounds; ++i) {
        dl = std::min(dl, Download());
        val = std::min(val, Values());
        sum = std::min(sum, Md5sum());
    }
    std::filesystem::remove_all(dir);

    double mb = static_cast<double>(content.size()) / 1e6;
    printf("%ld MiB, best of %d\n", mib, rounds);
    printf("download (open, writes, close with MD5): %8.1f MB/s\n", mb / dl);
    printf("RPC large-value receive:                 %8.1f MB/s\n", mb / val);
    printf("md5sum of the file:                      %8.1f MB/s\n", mb / sum);
    // The same bytes are moved, so the ratio of speeds is the inverse ratio of times: a download
    // of 0.2 s beside a receive of 0.1 s prints 0.50.
    printf("download / RPC receive: %.2f\n", val / dl);
    printf("download / md5sum:      %.2f\n", sum / dl);
    return 0;
}
