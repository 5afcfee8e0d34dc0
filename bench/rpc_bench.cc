// RPC messages encoded and decoded in process, and values received over TCP
// from a serving connection in this process, each beside a plain loopback
// socket moving the same bytes (and raw deflate, when compressed).
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchratio.h"
#include "bench/rawsocket.h"

#include "rpc/rpc.h"
#include "rpc/rpcbuffer.h"
#include "rpc/rpcdispatch.h"
#include "rpc/rpcservice.h"
#include "support/error.h"
#include "support/z9tunable.h"
#include "tests/net/netdata.h"

namespace {

// A typical server-to-client message: a dozen short variables, two
// positional arguments.
void BuildMessage(RpcSendBuffer& b)
{
    static const char* const names[] = { "clientFile", "depotFile", "rev", "type", "digest",
        "fileSize", "perms", "time", "handle", "confirm", "change", "func" };
    static const char* const values[] = { "/home/user/ws/src/main.cc", "//depot/src/main.cc", "42",
        "text", "0123456789ABCDEF0123456789ABCDEF", "12345", "rw", "1700000000", "sync",
        "dm-OpenFile", "1234", "client-OpenFile" };
    for (int i = 0; i < 12; ++i)
        b.SetVar(names[i], StrRef(values[i]));
    b.SetVar(StrRef(""), StrRef("arg-one"));
    b.SetVar(StrRef(""), StrRef("arg-two"));
}

void BM_EncodeMessage(benchmark::State& state)
{
    RpcSendBuffer b;
    unsigned char hdr[RpcFrame::HeaderLength];
    for (auto _ : state) {
        b.Clear();
        BuildMessage(b);
        RpcFrame::MakeHeader(b.Length(), hdr);
        benchmark::DoNotOptimize(hdr);
        benchmark::DoNotOptimize(b.GetBuffer()->Text());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * (b.Length() + RpcFrame::HeaderLength));
}
BENCHMARK(BM_EncodeMessage);

void BM_DecodeMessage(benchmark::State& state)
{
    RpcSendBuffer b;
    BuildMessage(b);
    RpcRecvBuffer r;
    r.GetBuffer()->Set(b.GetBuffer());
    Error e;
    for (auto _ : state) {
        unsigned char hdr[RpcFrame::HeaderLength];
        RpcFrame::MakeHeader(b.Length(), hdr);
        unsigned m;
        benchmark::DoNotOptimize(RpcFrame::ParseHeader(hdr, &m));
        r.Parse(&e);
        benchmark::DoNotOptimize(r.GetVar("func"));
    }
    if (e.Test() || r.GetVarCount() != 12)
        state.SkipWithError("the message did not decode");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * (b.Length() + RpcFrame::HeaderLength));
}
BENCHMARK(BM_DecodeMessage);

// ---- values from a serving connection over loopback TCP ----

class Sender : public Rpc {
public:
    using Rpc::Rpc;
    RpcType GetRpcType() override { return RPC_REMOTE; }
};

// The bytes of every value: text that compresses about as well as files do.
// Made once for each size, kept for the run.
const std::string& Value(int size)
{
    static std::mutex lock;
    static std::map<int, std::string> made;
    std::lock_guard<std::mutex> hold(lock);
    std::string& v = made[size];
    if (v.size() != static_cast<size_t>(size))
        v = nettest::Text(static_cast<size_t>(size), true);
    return v;
}

// "user-get": count values of size bytes, pipelined under flow control.
void userGet(Rpc* r, Error*)
{
    int count = r->GetVar("count")->Atoi();
    const std::string& value = Value(r->GetVar("size")->Atoi());
    for (int i = 0; i < count; ++i) {
        r->MakeVar("data")->Append(value.data(), static_cast<unsigned>(value.size()));
        static_cast<Sender*>(r)->InvokeDuplex("client-Data");
    }
    static_cast<Sender*>(r)->FlushDuplex();
    r->Release();
}

void senderProtocol(Rpc* r, Error*)
{
    StrPtr* snd = r->GetVar("sndbuf");
    StrPtr* rcv = r->GetVar("rcvbuf");
    if (snd && rcv)
        r->SetHiMark(snd->Atoi(), rcv->Atoi());
}

const RpcDispatch senderTable[] = {
    { "user-get", userGet },
    { "protocol", senderProtocol },
    { nullptr, nullptr },
};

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

// A receiving connection and the serving one it talks to.
class RpcPair {
public:
    explicit RpcPair(bool compress) : sender(&sendSvc), receiver(&recvSvc)
    {
        sendSvc.Dispatcher(senderTable);
        sendSvc.SetEndpoint("127.0.0.1:0", &e);
        sendSvc.Listen(&e);
        if (e.Test())
            return;
        StrBuf addr;
        sendSvc.GetListenAddress(2, addr);
        std::string listen(addr.Text(), addr.Length());
        std::string port = "127.0.0.1:" + listen.substr(listen.rfind(':') + 1);
        serving = std::thread([this] {
            Error se;
            sender.Connect(&se);
            if (!se.Test())
                sender.Dispatch();
            sender.Disconnect();
        });
        recvSvc.Dispatcher(receiverTable);
        recvSvc.SetEndpoint(port.c_str(), &e);
        receiver.Connect(&e);
        if (!e.Test() && compress)
            receiver.StartCompression(&e);
    }
    ~RpcPair()
    {
        receiver.Disconnect();
        if (serving.joinable())
            serving.join();
        sendSvc.Unlisten();
    }
    bool Get(int count, int size)
    {
        received = 0;
        receiver.SetVar("count", count);
        receiver.SetVar("size", size);
        receiver.Invoke("user-get");
        receiver.Dispatch();
        return !receiver.re.Test() && received == static_cast<long long>(count) * size;
    }

    Error e;

private:
    RpcService sendSvc;
    RpcService recvSvc;
    Sender sender;
    Receiver receiver;
    std::thread serving;
};

// The baseline: a plain socket pair. One request asks for count values;
// the writer sends each value whole (deflated with a full flush when
// compressing), the reader reads (and inflates) each into its own memory.
// A negative count asks for that many pieces of size bytes in writes of
// 64 KiB.
class RawPair {
public:
    explicit RawPair(bool compress) : lb(true), reader(lb.ours, compress), compress(compress)
    {
        writer = std::thread([this] { Serve(); });
    }
    ~RawPair()
    {
        shutdown(lb.ours, SHUT_RDWR);
        writer.join();
    }
    bool Get(int count, int size)
    {
        int req[2] = { count, size };
        if (write(lb.ours, req, sizeof(req)) != sizeof(req))
            return false;
        if (count >= 0) {
            value.resize(static_cast<size_t>(size));
            for (int i = 0; i < count; ++i)
                if (!reader.Read(value.data(), value.size()))
                    return false;
            return true;
        }
        size_t total = static_cast<size_t>(-count) * static_cast<size_t>(size);
        value.resize(1 << 16);
        for (size_t n; total; total -= n) {
            n = std::min(total, value.size());
            if (!reader.Read(value.data(), n))
                return false;
        }
        return true;
    }

private:
    void Serve()
    {
        benchraw::RawWriter out(lb.theirs, compress);
        benchraw::RawWriter plain(lb.theirs, false);
        int req[2];
        while (read(lb.theirs, req, sizeof(req)) == sizeof(req)) {
            bool ok = true;
            if (req[0] < 0) {
                size_t left = static_cast<size_t>(-req[0]) * static_cast<size_t>(req[1]);
                const std::string& block = Value(1 << 16);
                for (; ok && left >= block.size(); left -= block.size())
                    ok = plain.Write(block);
                if (ok && left)
                    ok = plain.Write(block.substr(0, left));
            }
            for (int i = 0; ok && i < req[0]; ++i)
                ok = out.Write(Value(req[1]));
            if (!ok)
                break;
        }
    }

    benchraw::Loopback lb;
    benchraw::RawReader reader;
    bool compress;
    std::vector<char> value;
    std::thread writer;
};

// Args: value size, values per request, compressed.
void BM_Values(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    const bool compress = state.range(2) != 0;
    Z9Tunable::Set("net.maxclosewait=20");
    {
        RpcPair rpc(compress);
        auto raw = std::make_unique<RawPair>(compress);
        if (rpc.e.Test()) {
            state.SkipWithError("connect failed");
        } else {
            benchratio::Compare(
                state, [&] { return rpc.Get(count, size); }, [&] { return raw->Get(count, size); });
            state.SetBytesProcessed(state.iterations() * count * static_cast<int64_t>(size));
        }
    }
    Z9Tunable::Unset("net.maxclosewait");
}
BENCHMARK(BM_Values)
    ->Args({ 1 << 20, 64, 0 })
    ->Args({ 64 << 20, 4, 0 })
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
// Many small messages, beside their bytes written in 64 KiB pieces: Args:
// value size, messages per request.
void BM_SmallMessages(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    // A frame's bytes: the header, "data" and "func" with their lengths and
    // NULs, "client-Data".
    const int frame = 5 + 10 + size + 10 + 11;
    Z9Tunable::Set("net.maxclosewait=20");
    {
        RpcPair rpc(false);
        auto raw = std::make_unique<RawPair>(false);
        if (rpc.e.Test()) {
            state.SkipWithError("connect failed");
        } else {
            benchratio::Compare(
                state, [&] { return rpc.Get(count, size); },
                [&] { return raw->Get(-count, frame); });
            state.SetItemsProcessed(state.iterations() * count);
        }
    }
    Z9Tunable::Unset("net.maxclosewait");
}
BENCHMARK(BM_SmallMessages)
    ->Args({ 100, 20000 })
    ->Args({ 1000, 10000 })
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// Deflate costs far more than the transfer: one value, fewer rounds.
BENCHMARK(BM_Values)
    ->Args({ 64 << 20, 1, 1 })
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

} // namespace
