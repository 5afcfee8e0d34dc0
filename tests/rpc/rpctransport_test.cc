#include "rpc/rpctransport.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <string>

#include "msgs/msgrpc.h"
#include "rpc/rpcbuffer.h"
#include "support/error.h"
#include "support/z9tunable.h"
#include "tests/net/wirevars.h"

namespace {

using wiretest::Frame;
using wiretest::Var;

// A stream held in memory: reads come from `input` at most `chunk` bytes at
// a time, writes are counted and (up to a limit) kept.
class MemTransport : public NetTransport {
public:
    MemTransport(std::string in, size_t chunk) : input(std::move(in)), chunk(chunk) { }

    int IsAlive() override { return 1; }
    bool HasAddress() override { return false; }
    StrPtr* GetAddress(int) override { return nullptr; }
    StrPtr* GetPeerAddress(int) override { return nullptr; }
    bool IsAccepted() override { return false; }
    void Send(const char* buf, int len, Error*) override
    {
        sent += static_cast<size_t>(len);
        if (output.size() < 4096)
            output.append(buf, std::min<size_t>(static_cast<size_t>(len), 4096));
    }
    int Receive(char* buf, int len, Error*) override
    {
        size_t n = std::min({ static_cast<size_t>(len), chunk, input.size() - pos });
        memcpy(buf, input.data() + pos, n);
        pos += n;
        ++reads;
        return static_cast<int>(n);
    }
    void Close() override { }
    void SetBreak(KeepAlive*) override { }
    int GetSendBuffering() override { return 2048; }
    int GetRecvBuffering() override { return 2048; }

    std::string input;
    size_t pos = 0;
    size_t chunk;
    std::string output;
    size_t sent = 0;
    int reads = 0;
};

std::string Header(unsigned m)
{
    unsigned char h[RpcFrame::HeaderLength];
    RpcFrame::MakeHeader(m, h);
    return std::string(reinterpret_cast<char*>(h), 5);
}

class Tunables : public ::testing::Test {
protected:
    void TearDown() override { Z9Tunable::Unset("net.rcvbufsize"); }
};

TEST_F(Tunables, ReceivesFramesBackToBackInAnyChunking)
{
    std::string a = Var("func", "release");
    std::string b = Var("func", "client-Data") + Var("data", std::string(3000, 'q'));
    for (size_t chunk : { size_t(1), size_t(4), size_t(7), size_t(100000) }) {
        for (const char* piece : { "net.rcvbufsize=1048576", "net.rcvbufsize=5" }) {
            SCOPED_TRACE(std::to_string(chunk) + " " + piece);
            Z9Tunable::Set(piece);
            RpcTransport t(new MemTransport(Frame(a) + Frame(b), chunk));
            Error re, se;
            StrBuf m;
            ASSERT_EQ(t.Receive(&m, &re, &se), 1);
            EXPECT_EQ(std::string(m.Text(), m.Length()), a);
            m.Clear();
            ASSERT_EQ(t.Receive(&m, &re, &se), 1);
            EXPECT_EQ(std::string(m.Text(), m.Length()), b);
            m.Clear();
            EXPECT_EQ(t.Receive(&m, &re, &se), 0); // end of stream
            EXPECT_FALSE(re.Test());
        }
    }
}

TEST_F(Tunables, RefusedFramesEndTheStream)
{
    std::string good = Frame(Var("func", "release"));
    std::string badCheck = good;
    badCheck[0] ^= 0xff;
    struct Case {
        const char* what;
        std::string stream;
        int want;
        const ErrorId* error; // null: none
    };
    const Case cases[] = {
        { "nothing", "", 0, nullptr },
        { "half a header", good.substr(0, 3), 0, nullptr },
        { "bad check byte", badCheck + good, -1, &MsgRpc::NotZ9 },
        { "length 10", Header(10) + std::string(10, '\0') + good, -1, &MsgRpc::NotZ9 },
        { "length 0", Header(0) + good, -1, &MsgRpc::NotZ9 },
        { "length 0x1fffffff", Header(0x1FFFFFFF) + good, -1, &MsgRpc::NotZ9 },
        { "length 0xffffffff", Header(0xFFFFFFFF) + good, -1, &MsgRpc::NotZ9 },
        { "short body", good.substr(0, good.size() - 1), -1, &MsgRpc::Read },
        { "header alone", good.substr(0, 5), -1, &MsgRpc::Read },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemTransport* mem = new MemTransport(c.stream, 1000);
        RpcTransport t(mem);
        Error re, se;
        StrBuf m;
        m.Set("kept");
        ASSERT_EQ(t.Receive(&m, &re, &se), c.want);
        if (!c.error) {
            EXPECT_FALSE(re.Test());
            continue;
        }
        EXPECT_TRUE(re.CheckId(*c.error));
        // Nothing of a refused frame reaches the buffer.
        EXPECT_EQ(std::string(m.Text(), m.Length()), "kept");
        // The rest of the stream, though buffered, is never read.
        EXPECT_TRUE(t.Rejected());
        EXPECT_FALSE(t.Unread());
        int reads = mem->reads;
        Error re2, se2;
        EXPECT_EQ(t.Receive(&m, &re2, &se2), -1);
        EXPECT_TRUE(re2.CheckId(MsgRpc::NotZ9));
        EXPECT_EQ(mem->reads, reads);
    }
}

TEST_F(Tunables, LyingLengthCostsOnlyWhatArrives)
{
    // A header announcing the largest message, then 10 bytes and the end.
    Z9Tunable::Set("net.rcvbufsize=4096");
    RpcTransport t(new MemTransport(Header(RpcFrame::MaxMessage) + std::string(10, 'x'), 1000));
    Error re, se;
    StrBuf m;
    EXPECT_EQ(t.Receive(&m, &re, &se), -1);
    EXPECT_TRUE(re.CheckId(MsgRpc::Read));
    EXPECT_LT(m.BufSize(), 64u * 1024);
}

TEST(RpcTransport, SendsHeaderThenBody)
{
    MemTransport* mem = new MemTransport("", 1);
    RpcTransport t(mem);
    Error re, se;
    std::string body = Var("func", "echo");
    StrRef msg(body.data(), static_cast<unsigned>(body.size()));
    t.Send(&msg, &re, &se);
    t.Flush(&re, &se);
    EXPECT_FALSE(se.Test());
    EXPECT_EQ(mem->output, std::string("\x0E\x0E\x00\x00\x00", 5) + body);
}

TEST(RpcTransport, LargestMessageGoesOutAndOneMoreIsRefused)
{
    // Zero pages stand for the body: nothing is allocated or touched until
    // the stream reads them.
    size_t size = RpcFrame::MaxMessage + 1;
    void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(p, MAP_FAILED);

    MemTransport* mem = new MemTransport("", 1);
    RpcTransport t(mem);
    Error re, se;
    StrRef tooBig(static_cast<const char*>(p), RpcFrame::MaxMessage + 1);
    t.Send(&tooBig, &re, &se);
    t.Flush(&re, &se);
    EXPECT_TRUE(se.CheckId(MsgRpc::TooBig));
    EXPECT_EQ(mem->sent, 0u);

    Error re2, se2;
    StrRef largest(static_cast<const char*>(p), RpcFrame::MaxMessage);
    t.Send(&largest, &re2, &se2);
    t.Flush(&re2, &se2);
    EXPECT_FALSE(se2.Test());
    EXPECT_EQ(mem->sent, size_t(RpcFrame::MaxMessage) + 5);
    EXPECT_EQ(mem->output.substr(0, 5), Header(RpcFrame::MaxMessage));
    munmap(p, size);
}

} // namespace
