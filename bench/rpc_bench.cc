// RPC messages encoded and decoded in process, and large values received
// over TCP from a serving connection in this process.
#include <benchmark/benchmark.h>

#include <string>
#include <thread>

#include "rpc/rpc.h"
#include "rpc/rpcbuffer.h"
#include "rpc/rpcdispatch.h"
#include "rpc/rpcservice.h"
#include "support/error.h"
#include "support/z9tunable.h"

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

// ---- large values from a serving connection over loopback TCP ----

class Sender : public Rpc {
public:
    using Rpc::Rpc;
    RpcType GetRpcType() override { return RPC_REMOTE; }
};

// "user-get": count values of size bytes, pipelined under flow control.
void userGet(Rpc* r, Error*)
{
    int count = r->GetVar("count")->Atoi();
    int size = r->GetVar("size")->Atoi();
    std::string value(static_cast<size_t>(size), 'v');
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

void BM_ReceiveLargeValues(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    const bool compress = state.range(2) != 0;
    Z9Tunable::Set("net.maxclosewait=20");

    RpcService sendSvc;
    sendSvc.Dispatcher(senderTable);
    Error e;
    sendSvc.SetEndpoint("127.0.0.1:0", &e);
    sendSvc.Listen(&e);
    if (e.Test()) {
        state.SkipWithError("listen failed");
        return;
    }
    StrBuf addr;
    sendSvc.GetListenAddress(2, addr);
    std::string listen(addr.Text(), addr.Length());
    std::string port = "127.0.0.1:" + listen.substr(listen.rfind(':') + 1);

    Sender sender(&sendSvc);
    std::thread serving([&] {
        Error se;
        sender.Connect(&se);
        if (!se.Test())
            sender.Dispatch();
        sender.Disconnect();
    });

    RpcService recvSvc;
    recvSvc.Dispatcher(receiverTable);
    Receiver receiver(&recvSvc);
    recvSvc.SetEndpoint(port.c_str(), &e);
    receiver.Connect(&e);
    if (!e.Test() && compress)
        receiver.StartCompression(&e);

    received = 0;
    for (auto _ : state) {
        receiver.SetVar("count", count);
        receiver.SetVar("size", size);
        receiver.Invoke("user-get");
        receiver.Dispatch();
        if (receiver.re.Test()) {
            state.SkipWithError("receive failed");
            break;
        }
    }
    receiver.Disconnect();
    serving.join();
    sendSvc.Unlisten();
    Z9Tunable::Unset("net.maxclosewait");
    state.SetBytesProcessed(received);
    state.counters["values"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * count, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReceiveLargeValues)
    ->Args({ 1 << 20, 16, 0 })
    ->Args({ 64 << 10, 64, 0 })
    ->Args({ 1 << 20, 16, 1 })
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
