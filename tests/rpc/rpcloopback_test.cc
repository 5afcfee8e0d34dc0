// Both ends in this process: a serving connection (listen, accept,
// pipelined invocations, compression started by the server) against a
// client connection with only the RPC layer's own functions.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "rpc/rpc.h"
#include "rpc/rpcdispatch.h"
#include "rpc/rpcservice.h"
#include "support/error.h"
#include "support/z9tunable.h"

namespace {

std::string Fmt(const Error& e)
{
    StrBuf b;
    e.Fmt(b);
    return std::string(b.Text(), b.Length());
}

class Server : public Rpc {
public:
    using Rpc::Rpc;
    RpcType GetRpcType() override { return RPC_REMOTE; }
    int maxOutstanding = 0;
    bool compress = false;
};

// "user-get": count values of size bytes each, pipelined.
void userGet(Rpc* r, Error* e)
{
    Server* s = static_cast<Server*>(r);
    int count = s->GetVar("count")->Atoi();
    int size = s->GetVar("size")->Atoi();
    if (s->compress)
        s->StartCompression(e);
    std::string value(static_cast<size_t>(size), 'v');
    for (int i = 0; i < count; ++i) {
        if (!value.empty())
            value[static_cast<size_t>(i) % value.size()] = static_cast<char>('a' + i % 26);
        s->SetVar("seq", i);
        s->MakeVar("data")->Append(value.data(), static_cast<unsigned>(value.size()));
        s->InvokeDuplex("client-Data");
        if (s->duplexFrecv > s->maxOutstanding)
            s->maxOutstanding = s->duplexFrecv;
    }
    s->FlushDuplex();
    s->Release();
}

// The server learns the client's buffers from its "protocol" message.
void serverProtocol(Rpc* r, Error*)
{
    StrPtr* snd = r->GetVar("sndbuf");
    StrPtr* rcv = r->GetVar("rcvbuf");
    if (snd && rcv)
        r->SetHiMark(snd->Atoi(), rcv->Atoi());
}

// Value i of a pattern run: bytes that differ from value to value and along
// each value, so a lost, repeated or misplaced piece shows.
std::string Pattern(int i, int size)
{
    std::string v(static_cast<size_t>(size), '\0');
    unsigned x = 2654435761u * static_cast<unsigned>(i + 1);
    for (char& c : v) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return v;
}

// "user-pattern": count pattern values of size bytes, pipelined.
void userPattern(Rpc* r, Error*)
{
    Server* s = static_cast<Server*>(r);
    int count = s->GetVar("count")->Atoi();
    int size = s->GetVar("size")->Atoi();
    for (int i = 0; i < count; ++i) {
        std::string value = Pattern(i, size);
        s->SetVar("seq", i);
        s->MakeVar("data")->Append(value.data(), static_cast<unsigned>(value.size()));
        s->InvokeDuplex("client-Pattern");
        if (s->duplexFrecv > s->maxOutstanding)
            s->maxOutstanding = s->duplexFrecv;
    }
    s->FlushDuplex();
    s->Release();
}

const RpcDispatch serverTable[] = {
    { "user-get", userGet },
    { "user-pattern", userPattern },
    { "protocol", serverProtocol },
    { nullptr, nullptr },
};

class Client : public Rpc {
public:
    using Rpc::Rpc;
    RpcType GetRpcType() override { return RPC_CLIENT; }
    int values = 0;
    long long bytes = 0;
    bool inOrder = true;
};

void clientData(Rpc* r, Error*)
{
    Client* c = static_cast<Client*>(r);
    if (c->GetVar("seq")->Atoi() != c->values)
        c->inOrder = false;
    c->bytes += c->GetVar("data")->Length();
    ++c->values;
}

// Every value must arrive whole, with its own bytes, in sending order.
void clientPattern(Rpc* r, Error*)
{
    Client* c = static_cast<Client*>(r);
    StrPtr* data = c->GetVar("data");
    if (c->GetVar("seq")->Atoi() != c->values ||
        Pattern(c->values, static_cast<int>(data->Length())) !=
            std::string(data->Text(), data->Length()))
        c->inOrder = false;
    c->bytes += data->Length();
    ++c->values;
}

const RpcDispatch clientTable[] = {
    { "client-Data", clientData },
    { "client-Pattern", clientPattern },
    { nullptr, nullptr },
};

struct Case {
    int count;
    int size;
    bool compress;
};

// A serving connection listening on 127.0.0.1 port 0, serving one client
// connection in its own thread until the client hangs up.
class Session {
public:
    explicit Session(bool compress) : server(&serverSvc), client(&clientSvc)
    {
        serverSvc.Dispatcher(serverTable);
        serverSvc.SetEndpoint("127.0.0.1:0", &e);
        serverSvc.Listen(&e);
        if (e.Test())
            return;
        StrBuf addr;
        serverSvc.GetListenAddress(2, addr);
        std::string listen(addr.Text(), addr.Length());
        std::string port = "127.0.0.1:" + listen.substr(listen.rfind(':') + 1);
        server.compress = compress;
        serving = std::thread([this] {
            Error se;
            server.Connect(&se);
            if (se.Test())
                return;
            server.Dispatch();
            server.Disconnect();
        });
        clientSvc.Dispatcher(clientTable);
        clientSvc.SetEndpoint(port.c_str(), &e);
        client.Connect(&e);
    }
    ~Session()
    {
        End();
        serverSvc.Unlisten();
    }
    // count values of size bytes from the server's function func.
    void Request(const char* func, int count, int size)
    {
        client.SetVar("count", count);
        client.SetVar("size", size);
        client.Invoke(func);
        client.Dispatch();
    }
    void End()
    {
        client.Disconnect();
        if (serving.joinable())
            serving.join();
    }

    Error e;
    RpcService serverSvc;
    RpcService clientSvc;
    Server server;
    Client client;

private:
    std::thread serving;
};

class Loopback : public ::testing::TestWithParam<Case> {
protected:
    // Closing after a read waits this long for the other side's close.
    void SetUp() override { Z9Tunable::Set("net.maxclosewait=20"); }
    void TearDown() override { Z9Tunable::Unset("net.maxclosewait"); }
};

TEST_P(Loopback, ServerPipelinesValuesWithinTheMarks)
{
    const Case c = GetParam();
    Session s(c.compress);
    ASSERT_FALSE(s.e.Test()) << Fmt(s.e);
    s.Request("user-get", c.count, c.size);
    EXPECT_FALSE(s.client.re.Test()) << Fmt(s.client.re);
    EXPECT_EQ(s.client.values, c.count);
    EXPECT_EQ(s.client.bytes, static_cast<long long>(c.count) * c.size);
    EXPECT_TRUE(s.client.inOrder);
    s.End();

    EXPECT_EQ(Fmt(s.server.re), "Partner exited unexpectedly.");
    EXPECT_EQ(s.server.duplexFrecv, 0);
    // The server waited for acknowledgements whenever it was over its mark.
    EXPECT_LE(s.server.maxOutstanding, s.server.GetHiMarkFwd());
    EXPECT_GE(s.server.GetHiMarkFwd(), 2000);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Loopback,
    ::testing::Values(Case { 200, 1000, false }, Case { 200, 1000, true },
        Case { 20, 300000, false }, Case { 20, 300000, true }, Case { 3, 0, false }));

// Large values over TCP with every tunable at its default (Nagle's
// algorithm on, no quick acknowledgements): all of them arrive, intact and
// in order, and every flow-control request is answered.
TEST(LoopbackDefaults, SixtyFourValuesOfOneMebibyte)
{
    const int count = 64;
    const int size = 1 << 20;
    Session s(false);
    ASSERT_FALSE(s.e.Test()) << Fmt(s.e);
    s.Request("user-pattern", count, size);
    EXPECT_FALSE(s.client.re.Test()) << Fmt(s.client.re);
    EXPECT_EQ(s.client.values, count);
    EXPECT_EQ(s.client.bytes, static_cast<long long>(count) * size);
    EXPECT_TRUE(s.client.inOrder);
    s.End();

    // One message a value, a flow-control request after each and one
    // more for the final flush, then the release.
    EXPECT_EQ(s.client.GetRecvCount(), 2 * count + 2);
    EXPECT_EQ(Fmt(s.server.re), "Partner exited unexpectedly.");
    EXPECT_EQ(s.server.duplexFrecv, 0);
    EXPECT_LE(s.server.maxOutstanding, s.server.GetHiMarkFwd());
}

} // namespace
