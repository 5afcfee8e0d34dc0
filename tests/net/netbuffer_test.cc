/*
 * Tests NetBuffer, the buffering and compressing layer over a NetTransport, along with endpoint
 * creation and the transport's base exchange. Most tests build a BufPair, whose buffer talks over
 * loopback TCP to a raw socket, so a test can see exactly which bytes are on the wire and when.
 * Others use a compressing echo peer or two buffers joined to each other. Tunables and the debug
 * hook are shared by the whole process: a test sets them before it makes the connection and unsets
 * them again afterwards.
 */
#include "net/netbuffer.h"

#include <linux/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "msgs/msgrpc.h"
#include "msgs/msgsupp.h"
#include "net/netendpoint.h"
#include "net/netstd.h"
#include "net/nettcpendpoint.h"
#include "net/nettransport.h"
#include "support/error.h"
#include "support/z9debug.h"
#include "support/z9tunable.h"
#include "tests/net/netdata.h"
#include "tests/net/netpeer.h"
#include "tests/net/wirevars.h"

namespace {

using namespace nettest;

// Inflates a raw deflate stream that ends on a flush point.
std::string Inflate(const std::string& packed)
{
    z_stream z;
    memset(&z, 0, sizeof(z));
    // The negative window size selects raw deflate, without a zlib header or checksum. The memset
    // before it also leaves the allocator fields null, which makes zlib use its own.
    inflateInit2(&z, -15);
    std::string out;
    char buf[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    // A full output buffer may mean that more output is held back, so the loop goes on even when
    // the input is used up. If a further call can make no progress, inflate returns a negative
    // code and the loop ends with nothing lost.
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof(buf);
        if (inflate(&z, Z_NO_FLUSH) < 0)
            break;
        out.append(buf, sizeof(buf) - z.avail_out);
    } while (z.avail_out == 0 || z.avail_in > 0);
    inflateEnd(&z);
    return out;
}

// A NetBuffer over a TCP connection to a raw loopback peer.
struct BufPair : TcpPair {
    // When the connection failed, buf stays null, which is why each test asserts p.buf first.
    // release gives the transport away, so tests reach it through the buffer and no longer through
    // t.
    BufPair()
    {
        if (!t)
            return;
        t->SetMaxWait(20000);
        buf.reset(new NetBuffer(t.release()));
    }
    ~BufPair()
    {
        // The peer's end closes first, then the buffer goes, both before the TcpPair base is
        // destroyed.
        ClosePeer();
        buf.reset();
    }
    std::unique_ptr<NetBuffer> buf;
};

std::string Recv(NetBuffer* b, size_t n, Error* e)
{
    // All or nothing: any count other than n gives "<failed>", so a short read cannot pass for a
    // shorter message.
    std::string s(n, '\0');
    if (b->Receive(s.data(), static_cast<int>(n), e) != static_cast<int>(n))
        return "<failed>";
    return s;
}

TEST(NetBuffer, SmallSendWaitsForTheNextReceive)
{
    BufPair p;
    ASSERT_TRUE(p.buf) << Fmt(p.e);
    // Ten bytes are too few to be sent at once. The poll with a zero timeout shows that the peer
    // has nothing to read yet.
    p.buf->Send("0123456789", 10, &p.e);
    EXPECT_EQ(p.buf->SendPending(), 10);
    pollfd pf = { p.peer, POLLIN, 0 };
    EXPECT_EQ(poll(&pf, 1, 0), 0) << "nothing is on the wire yet";

    // The receive finds nothing buffered and has to go to the transport, which takes the ten
    // pending bytes out as well. Without that, two sides that each wait for an answer could wait
    // for ever.
    WriteAll(p.peer, "pong");
    EXPECT_EQ(Recv(p.buf.get(), 4, &p.e), "pong") << Fmt(p.e);
    EXPECT_EQ(p.buf->SendPending(), 0);
    EXPECT_EQ(ReadN(p.peer, 10), "0123456789");
}

TEST(NetBuffer, FlushSendsWhatIsPending)
{
    BufPair p;
    ASSERT_TRUE(p.buf) << Fmt(p.e);
    p.buf->Send("abc", 3, &p.e);
    // Joins the three bytes already pending, and one flush sends all six in order.
    p.buf->Send("def", 3, &p.e);
    p.buf->Flush(&p.e, &p.e);
    EXPECT_FALSE(p.e.Test()) << Fmt(p.e);
    EXPECT_EQ(p.buf->SendPending(), 0);
    EXPECT_EQ(ReadN(p.peer, 6), "abcdef");
}

// Bytes written to the socket that the kernel has not sent yet.
unsigned NotSent(int fd)
{
    tcp_info ti;
    memset(&ti, 0, sizeof(ti));
    socklen_t len = sizeof(ti);
    // On failure the largest value is returned, so a caller that expects 0 fails instead of
    // passing by accident.
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &ti, &len) != 0)
        return ~0u;
    return ti.tcpi_notsent_bytes;
}

// Sends made while more is still to come may leave a partial segment in
// the kernel for what follows; after a flush nothing may be left there.
// Without Nagle's algorithm nothing else holds bytes back.
TEST(NetBuffer, NothingWaitsInTheKernelAfterAFlush)
{
    struct Case {
        const char* what;
        std::vector<size_t> writes;
    };
    // The first case is 200 writes of 61 bytes, 12200 in all. The other two put five bytes in
    // front of a body large enough to take another path through Send.
    const Case cases[] = {
        { "small writes past the send limit", std::vector<size_t>(200, 61) },
        { "a header before a large body", { 5, 100000 } },
        { "a header before a large body, then small writes", { 5, 100000, 7, 7 } },
    };
    // Set before the loop so that each connection made in it starts with this setting.
    Z9Tunable::Set("net.nagle=0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BufPair p;
        ASSERT_TRUE(p.buf) << Fmt(p.e);
        std::string sent;
        for (size_t n : c.writes) {
            // Each piece continues one running pattern, so lost or reordered bytes show up in the
            // comparison. For the second case the pieces are bytes 0 to 4 and then 5 to 100004.
            std::string piece = Pattern(n + sent.size()).substr(sent.size());
            p.buf->Send(piece.data(), static_cast<int>(piece.size()), &p.e);
            sent += piece;
        }
        p.buf->Flush(&p.e, &p.e);
        EXPECT_FALSE(p.e.Test()) << Fmt(p.e);
        EXPECT_EQ(p.buf->SendPending(), 0);
        EXPECT_EQ(NotSent(p.buf->GetFd()), 0u);
        // Comparing inside EXPECT_TRUE keeps a failure from printing 100 KB of data.
        EXPECT_TRUE(ReadN(p.peer, sent.size()) == sent);
    }
    Z9Tunable::Unset("net.nagle");
}

TEST(NetBuffer, LargeSendGoesStraightToTheTransport)
{
    Z9Tunable::Set("net.sendlimit=4096");
    for (bool compressed : { false, true }) {
        BufPair p;
        ASSERT_TRUE(p.buf) << Fmt(p.e);
        if (compressed)
            p.buf->SendCompression(&p.e);
        std::string data = Text(100000);
        std::string wire;
        // The peer reads while the buffer sends, so the send cannot stall on full socket buffers.
        // The huge count means reading up to the end of the stream, since the compressed length is
        // not known beforehand.
        std::thread reader([&] { wire = ReadN(p.peer, 1u << 30); });
        p.buf->Send(data.data(), static_cast<int>(data.size()), &p.e);
        EXPECT_FALSE(p.e.Test()) << Fmt(p.e);
        // Plain, only a tail shorter than the limit can be left behind.
        if (!compressed) {
            EXPECT_LT(p.buf->SendPending(), 4096);
        }
        p.buf->Flush(&p.e, &p.e);
        EXPECT_EQ(p.buf->SendPending(), 0);
        // Ends the stream, which lets the reader finish. wire belongs to the reader thread until
        // the join and may be looked at only after it.
        p.buf->Shutdown(&p.e, &p.e);
        reader.join();
        if (compressed) {
            EXPECT_LT(wire.size(), data.size() / 2);
            EXPECT_EQ(Inflate(wire), data);
        } else {
            EXPECT_EQ(wire, data);
        }
    }
    Z9Tunable::Unset("net.sendlimit");
}

TEST(NetBuffer, CompressionBothWaysWithThePeer)
{
    // This peer sends back what it gets, compressed in both directions, so each block must return
    // unchanged through both compressors.
    TcpPeer peer("zecho");
    ASSERT_GT(peer.port, 0);
    Error e;
    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(peer.Port().c_str(), &e));
    NetTransport* t = ep->Connect(&e);
    ASSERT_TRUE(t) << Fmt(e);
    t->SetMaxWait(30000);
    NetBuffer b(t);
    b.SendCompression(&e);
    b.RecvCompression(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_TRUE(b.IsSendCompressing());
    EXPECT_TRUE(b.IsRecvCompressing());

    // The sizes go from one byte to well past the buffers, with 4095 and 4096 on either side of a
    // power of two. The streams stay open across all of them, so later blocks depend on the state
    // left by earlier ones.
    for (size_t n : { 1u, 10u, 4095u, 4096u, 70000u, 1500000u }) {
        std::string data = Text(n);
        b.Send(data.data(), static_cast<int>(data.size()), &e);
        // The receive flushes the compressed output before it waits.
        EXPECT_EQ(Recv(&b, n, &e), data) << n << ": " << Fmt(e);
    }
    b.Shutdown(&e, &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    // After the shutdown the peer has nothing more to send, and the receive reports the end as 0.
    char c;
    EXPECT_EQ(b.Receive(&c, 1, &e), 0);
    EXPECT_EQ(peer.Wait(), 0);
}

TEST(NetBuffer, CompressionBetweenTwoBuffers)
{
    Error e;
    // Port 0 lets the system choose a free port, and the client then reads it back from the
    // listening address.
    std::unique_ptr<NetEndPoint> server(NetEndPoint::Create("127.0.0.1:0", &e));
    server->Listen(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    std::unique_ptr<NetEndPoint> client(
        NetEndPoint::Create(server->GetListenAddress(2)->Text(), &e));
    // Connecting before accepting works on one thread, because the kernel completes the connection
    // while it waits in the listen queue.
    NetTransport* ct = client->Connect(&e);
    ASSERT_TRUE(ct) << Fmt(e);
    NetTransport* st = server->Accept(nullptr, &e);
    ASSERT_TRUE(st) << Fmt(e);
    ct->SetMaxWait(30000);
    st->SetMaxWait(30000);
    NetBuffer cb(ct), sb(st);

    // The server answers every message with its reverse.
    std::thread serve([&] {
        // The thread has its own Error, so the two sides never write to the same one.
        Error se;
        sb.SendCompression(&se);
        sb.RecvCompression(&se);
        for (;;) {
            unsigned char len[4];
            if (sb.Receive(reinterpret_cast<char*>(len), 4, &se) != 4)
                break;
            // The length is four bytes, lowest first: 300001 is 0x000493e1 and travels as e1 93 04
            // 00.
            size_t n = len[0] | len[1] << 8 | len[2] << 16 | static_cast<size_t>(len[3]) << 24;
            std::string m(n, '\0');
            // An empty message has no body, so the receive is skipped and only the zero length is
            // answered.
            if (n && sb.Receive(m.data(), static_cast<int>(n), &se) != static_cast<int>(n))
                break;
            std::string r(m.rbegin(), m.rend());
            sb.Send(reinterpret_cast<char*>(len), 4, &se);
            sb.Send(r.data(), static_cast<int>(n), &se);
            sb.Flush(&se, &se);
        }
    });

    cb.SendCompression(&e);
    cb.RecvCompression(&e);
    for (size_t n : { 0u, 1u, 100u, 5000u, 65536u, 300001u }) {
        std::string m = Text(n);
        unsigned char len[4] = { static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
            static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24) };
        cb.Send(reinterpret_cast<char*>(len), 4, &e);
        cb.Send(m.data(), static_cast<int>(n), &e);
        cb.Flush(&e, &e);
        unsigned char back[4];
        ASSERT_EQ(cb.Receive(reinterpret_cast<char*>(back), 4, &e), 4) << Fmt(e);
        EXPECT_EQ(memcmp(back, len, 4), 0);
        std::string want(m.rbegin(), m.rend());
        if (n) {
            EXPECT_EQ(Recv(&cb, n, &e), want) << n << ": " << Fmt(e);
        }
    }
    // With the stream ended, the server's next read of a length returns something other than 4.
    // That ends its loop, and the join can return.
    cb.Shutdown(&e, &e);
    serve.join();
}

TEST(NetBuffer, BytesBufferedBeforeRecvCompressionAreDecoded)
{
    BufPair p;
    ASSERT_TRUE(p.buf) << Fmt(p.e);
    std::string text = "then the compressed part, which is longer";
    // Both parts are written together, so the first receive can pull compressed bytes into the
    // buffer before decompression is switched on.
    WriteAll(p.peer, "PLAIN" + Deflate(text));
    EXPECT_EQ(Recv(p.buf.get(), 5, &p.e), "PLAIN");
    p.buf->RecvCompression(&p.e);
    // The second call must change nothing: starting the inflater afresh could lose what it has
    // already taken in.
    p.buf->RecvCompression(&p.e);
    EXPECT_FALSE(p.e.Test()) << Fmt(p.e);
    EXPECT_EQ(Recv(p.buf.get(), text.size(), &p.e), text) << Fmt(p.e);
}

TEST(NetBuffer, InflatedOutputHeldBackIsDelivered)
{
    // A tiny input that inflates to a lot, cut before the flush marker:
    // the inflater takes in all the input long before it has handed out
    // all its output, and nothing more arrives.
    std::string plain(200000, 'a');
    std::string packed = Deflate(plain);
    ASSERT_LT(packed.size(), 1000u);
    // The cut may cost some data along with the marker. The expected result is therefore what
    // Inflate gets out of head, and not plain itself.
    std::string head = packed.substr(0, packed.size() - 6);
    std::string decodable = Inflate(head);
    ASSERT_GT(decodable.size(), 190000u);

    // The pieces range from far below the amount inflated at one go to a large part of the whole.
    for (size_t piece : { 7u, 1000u, 65536u }) {
        BufPair p;
        ASSERT_TRUE(p.buf) << Fmt(p.e);
        WriteAll(p.peer, head);
        p.buf->RecvCompression(&p.e);
        p.buf->GetTransport()->SetMaxWait(3000);
        std::string got;
        std::string buf(piece, '\0');
        while (got.size() < decodable.size()) {
            // The last piece is cut to what is left. Asking for more would wait for input that
            // does not come.
            size_t n = std::min(piece, decodable.size() - got.size());
            ASSERT_EQ(p.buf->Receive(buf.data(), static_cast<int>(n), &p.e), static_cast<int>(n))
                << piece << " at " << got.size() << ": " << Fmt(p.e);
            got.append(buf.data(), n);
        }
        EXPECT_EQ(got, decodable);
    }
}

TEST(NetBuffer, CorruptCompressedInputFails)
{
    BufPair p;
    ASSERT_TRUE(p.buf) << Fmt(p.e);
    // In raw deflate the low bits of a first byte of 0xff announce a reserved block type, so the
    // inflater must reject the stream at once.
    WriteAll(p.peer, std::string(16, '\xff'));
    p.buf->RecvCompression(&p.e);
    char buf[10];
    EXPECT_EQ(p.buf->Receive(buf, 10, &p.e), 0);
    EXPECT_TRUE(p.e.CheckIds(MsgSupp::Inflate)) << Fmt(p.e);
    EXPECT_EQ(Fmt(p.e), "Inflate failed!");
}

TEST(NetBuffer, IsAliveKeepsInputAlreadyReceived)
{
    BufPair p;
    ASSERT_TRUE(p.buf) << Fmt(p.e);
    WriteAll(p.peer, "onetwothree");
    p.ClosePeer();
    // Waits until the close has reached this side. After that all eleven bytes are in, and the
    // counts that follow do not depend on timing.
    ASSERT_TRUE(WaitPeerClosed(p.buf->GetFd()));

    EXPECT_EQ(Recv(p.buf.get(), 3, &p.e), "one");
    // Three of the eleven bytes were taken, so eight remain. While they do, the buffer counts as
    // ready without asking the socket.
    EXPECT_EQ(p.buf->RecvBuffered(), 8);
    EXPECT_EQ(p.buf->DuplexReady(), 1);
    EXPECT_EQ(p.buf->IsAlive(), 0) << "the peer has gone";
    // Its last words are still read.
    EXPECT_EQ(p.buf->RecvBuffered(), 8);
    EXPECT_EQ(Recv(p.buf.get(), 3, &p.e), "two");
    EXPECT_EQ(Recv(p.buf.get(), 5, &p.e), "three");
    char c;
    // The stream ended between receives and not in the middle of one, so the result is 0 without
    // an error.
    EXPECT_EQ(p.buf->Receive(&c, 1, &p.e), 0);
    EXPECT_FALSE(p.e.Test()) << Fmt(p.e);
}

TEST(NetBuffer, PeerEndingEarlyFailsTheReceive)
{
    BufPair p;
    ASSERT_TRUE(p.buf) << Fmt(p.e);
    WriteAll(p.peer, "short");
    p.ClosePeer();
    char buf[100];
    // Five of the hundred bytes arrive before the end. The receive returns 0 and not 5, and the
    // five are not left in the buffer either.
    EXPECT_EQ(p.buf->Receive(buf, 100, &p.e), 0);
    EXPECT_EQ(p.buf->RecvBuffered(), 0);
}

TEST(NetBuffer, ReceiveOfAWholeBufferOrMoreGoesStraightToTheCaller)
{
    // The size is read when the buffer is created, so the tunable can be unset as soon as BufPair
    // exists.
    Z9Tunable::Set("net.rcvbufsize=1024");
    BufPair p;
    Z9Tunable::Unset("net.rcvbufsize");
    ASSERT_TRUE(p.buf) << Fmt(p.e);
    EXPECT_EQ(p.buf->RecvBufferSize(), 1024);
    // At 5000 bytes the request is larger than the 1024-byte buffer, and nothing may be left
    // buffered once it is met.
    std::string data = Pattern(5000);
    WriteAll(p.peer, data);
    EXPECT_EQ(Recv(p.buf.get(), 5000, &p.e), data) << Fmt(p.e);
    EXPECT_EQ(p.buf->RecvBuffered(), 0);
}

TEST(NetBuffer, ReceiveBufferGrowsUpToItsLimit)
{
    for (bool autotune : { true, false }) {
        Z9Tunable::Set("net.rcvbufsize=1024");
        Z9Tunable::Set("net.rcvbufmaxsize=3072");
        if (!autotune)
            Z9Tunable::Set("net.autotune=0");
        BufPair p;
        ASSERT_TRUE(p.buf) << Fmt(p.e);
        std::string data = Pattern(5000);
        WriteAll(p.peer, data);
        int fills = 0;
        // Fill returns false once the buffer is full and may not grow. The limit of 100 keeps the
        // loop finite if that never happens.
        while (p.buf->Fill(&p.e, &p.e) && fills < 100)
            ++fills;
        // With autotuning the buffer goes from 1024 to the limit of 3072, which leaves 1928 of the
        // 5000 bytes in the socket. Without it the size stays at 1024. Either way, the receive
        // after this must join both parts in order.
        EXPECT_EQ(p.buf->RecvBufferSize(), autotune ? 3072 : 1024);
        EXPECT_EQ(p.buf->RecvBuffered(), autotune ? 3072 : 1024);
        EXPECT_EQ(Recv(p.buf.get(), 5000, &p.e), data) << Fmt(p.e);
        Z9Tunable::Unset("net.rcvbufsize");
        Z9Tunable::Unset("net.rcvbufmaxsize");
        Z9Tunable::Unset("net.autotune");
    }
}

TEST(NetBuffer, SetBufferSizesOnlyGrows)
{
    BufPair p;
    ASSERT_TRUE(p.buf) << Fmt(p.e);
    int r = p.buf->RecvBufferSize();
    int s = p.buf->SendBufferSize();
    // Sizes below the current ones are ignored.
    p.buf->SetBufferSizes(10, 10);
    EXPECT_EQ(p.buf->RecvBufferSize(), r);
    EXPECT_EQ(p.buf->SendBufferSize(), s);

    WriteAll(p.peer, "keepme!");
    // Leaves "me!" in the receive buffer, and the send below leaves "xy" pending, so the growth
    // has to carry over data on both sides.
    EXPECT_EQ(Recv(p.buf.get(), 4, &p.e), "keep");
    p.buf->Send("xy", 2, &p.e);
    p.buf->SetBufferSizes(r * 2, s * 3);
    EXPECT_EQ(p.buf->RecvBufferSize(), r * 2);
    EXPECT_EQ(p.buf->SendBufferSize(), s * 3);
    EXPECT_EQ(p.buf->SendPending(), 2);
    EXPECT_EQ(Recv(p.buf.get(), 3, &p.e), "me!");
    p.buf->Flush(&p.e, &p.e);
    EXPECT_EQ(ReadN(p.peer, 2), "xy");
}

TEST(NetBuffer, ForwardsToItsTransport)
{
    BufPair p;
    ASSERT_TRUE(p.buf) << Fmt(p.e);
    NetTransport* t = p.buf->GetTransport();
    EXPECT_EQ(p.buf->GetFd(), t->GetFd());
    EXPECT_STREQ(p.buf->GetPeerAddress(2)->Text(), t->GetPeerAddress(2)->Text());
    EXPECT_EQ(p.buf->GetPortNum(), t->GetPortNum());
    EXPECT_TRUE(p.buf->HasAddress());
    EXPECT_FALSE(p.buf->IsAccepted());
    EXPECT_EQ(p.buf->GetSendBuffering(), t->GetSendBuffering());
    EXPECT_EQ(p.buf->IsAlive(), 1);
    // Plain TCP has no encryption to name and no peer credentials, so the buffer reports an empty
    // string and null.
    StrBuf enc;
    p.buf->GetEncryptionType(enc);
    EXPECT_EQ(enc.Length(), 0u);
    EXPECT_EQ(p.buf->GetPeerCredentials(), nullptr);
    CountingBreak k(0, 10);
    p.buf->SetBreak(&k);
    char c;
    // The peer sends nothing, so only the break can end this wait, and its error has to come
    // through the buffer.
    EXPECT_EQ(p.buf->Receive(&c, 1, &p.e), 0);
    EXPECT_TRUE(p.e.CheckIds(MsgRpc::Break)) << Fmt(p.e);
    // Close shuts the descriptor but does not destroy the transport, so t can still be asked for
    // it.
    p.buf->Close();
    EXPECT_EQ(t->GetFd(), -1);
}

struct Collect {
    std::string all;
    // The hook is a plain function pointer, so the object comes in through the context argument.
    // The lines keep their newlines, as the expected texts show.
    static void Hook(void* c, const StrPtr* line) { static_cast<Collect*>(c)->all += line->Text(); }
};

// The debug output at net level 5 while exchange runs over a buffer and
// its loopback peer.
template <typename F> std::string NetTrace(F exchange)
{
    // The scopes are nested on purpose. The connection goes first, while the level is still 5, so
    // lines written during its teardown are collected too; then the hook's config goes, and c
    // outlives them both.
    Collect c;
    {
        Z9DebugConfig cfg;
        cfg.hook = Collect::Hook;
        cfg.context = &c;
        cfg.Install();
        Z9Tunable::Set("net=5");
        {
            BufPair p;
            EXPECT_TRUE(p.buf) << Fmt(p.e);
            if (p.buf)
                exchange(p);
        }
        Z9Tunable::Unset("net");
    }
    return c.all;
}

TEST(NetBuffer, DebugLinesTraceTheStream)
{
    std::string all = NetTrace([](BufPair& p) {
        p.buf->Send("hello", 5, &p.e);
        // The length is given because the data starts with a null byte. Together with "hello" it
        // makes the single send of 7 bytes looked for below, and both bytes appear in the trace as
        // hex.
        p.buf->Send("\x00\xff", 2, &p.e);
        p.buf->Flush(&p.e, &p.e);
        WriteAll(p.peer, "pong");
        EXPECT_EQ(Recv(p.buf.get(), 4, &p.e), "pong");
        WriteAll(p.peer, "more");
        EXPECT_TRUE(p.buf->Fill(&p.e, &p.e)) << Fmt(p.e);
        p.buf->SendCompression(&p.e);
        p.buf->RecvCompression(&p.e);
    });
    // Each text only has to occur somewhere; their order is not checked.
    for (const char* want : { "NetBuffer snd 5: hello\n", "NetBuffer snd 2: <00><ff>\n",
             "NetBuffer flush\n", "<-  NetTcpTransport send 7 bytes\n", "NetBuffer rcv 4: pong\n",
             "NetBuffer send compressing\n", "NetBuffer recv compressing\n", "NetBuffer fill\n",
             "NetUtils::SetupSocketSizes(fd=", "NetUtils::SetNagle(fd=",
             " NetTcpTransport 127.0.0.1:", "NetTcpTransport lastRead=1",
             "tcp info: retransmits " }) {
        EXPECT_NE(all.find(want), std::string::npos) << want << "\n" << all;
    }
}

TEST(NetBuffer, ByteTraceMasksSecretValues)
{
    using wiretest::Var;
    // The same body goes out and comes back, so both the snd and the rcv lines have to mask it,
    // while the data received must stay unmasked.
    const std::string body = Var("func", "user-login") + Var("user", "bob") +
        Var("password", "hunter2") + Var("Z9TICKET", "T0KEN99") + Var("data", "plain");
    std::string all = NetTrace([&](BufPair& p) {
        p.buf->Send(body.data(), static_cast<int>(body.size()), &p.e);
        p.buf->Flush(&p.e, &p.e);
        WriteAll(p.peer, body);
        EXPECT_EQ(Recv(p.buf.get(), body.size(), &p.e), body);
    });
    for (const char* secret : { "hunter2", "T0KEN99" })
        EXPECT_EQ(all.find(secret), std::string::npos) << secret << "\n" << all;
    // In the last text the name is followed by a null, the length 7 of "hunter2" with its low byte
    // first, one star for each character and a closing null. Masking thus keeps the layout and the
    // length and hides only the value.
    for (const char* shown : { "NetBuffer snd ", "NetBuffer rcv ", "user-login", "bob", "plain",
             "password<00><07><00><00><00>*******<00>" })
        EXPECT_NE(all.find(shown), std::string::npos) << shown << "\n" << all;
}

TEST(NetEndPoint, CreatePicksTheKindByPrefix)
{
    // single is 1 for the ports that run a command. Prefixes match in any case, and a port without
    // one counts as TCP.
    struct Case {
        const char* port;
        int single;
        int ssl;
    } cases[] = {
        { "host:1666", 0, 0 },
        { "tcp64:[::1]:1", 0, 0 },
        { "1666", 0, 0 },
        { "rsh:/bin/cat", 1, 0 },
        { "JSH:/bin/cat", 1, 0 },
        { "ssl:host:1666", 0, 1 },
        { "SSL64:h:1", 0, 1 },
        { "ssl4:10.0.0.1:1", 0, 1 },
    };
    for (const Case& c : cases) {
        Error e;
        std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(c.port, &e));
        ASSERT_TRUE(ep) << c.port;
        EXPECT_FALSE(e.Test()) << Fmt(e);
        EXPECT_EQ(ep->IsSingle(), c.single) << c.port;
        EXPECT_EQ(ep->IsSSL(), c.ssl) << c.port;
        // The port text is kept as it was given, capitals included.
        EXPECT_STREQ(ep->GetPortParser().GetPortString().Text(), c.port);
        if (c.single) {
            EXPECT_EQ(ep->GetHost(), nullptr);
            EXPECT_EQ(dynamic_cast<NetStdioEndPoint*>(ep.get()) != nullptr, true);
        } else {
            EXPECT_EQ(dynamic_cast<NetTcpEndPoint*>(ep.get()) != nullptr, true);
        }
    }
}

// A transport with only the base exchange, over a socket pair.
class PlainTransport : public NetTransport {
public:
    // Takes over fd and closes it on destruction; Close does nothing, so the test closes just the
    // other end.
    explicit PlainTransport(int fd) : fd(fd) { }
    ~PlainTransport() override { close(fd); }
    int IsAlive() override { return 1; }
    bool HasAddress() override { return false; }
    StrPtr* GetAddress(int) override { return nullptr; }
    StrPtr* GetPeerAddress(int) override { return nullptr; }
    bool IsAccepted() override { return false; }
    void Send(const char* b, int n, Error* e) override
    {
        // A partial write counts as an error, as there is no loop to send the rest.
        if (write(fd, b, static_cast<size_t>(n)) != n)
            e->Sys("write", "pair");
    }
    int Receive(char* b, int n, Error*) override
    {
        // The result of read is passed on as it is: 0 at the end of the stream and -1 on failure.
        return static_cast<int>(read(fd, b, static_cast<size_t>(n)));
    }
    void Close() override { }
    void SetBreak(KeepAlive*) override { }
    int GetSendBuffering() override { return 1; }
    int GetRecvBuffering() override { return 1; }
    int fd;
};

TEST(NetTransport, BaseExchangeSendsThenReceives)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    PlainTransport t(sv[0]);
    // Input is already waiting before the first exchange, so the test shows that sending comes
    // first and that one call does not do both.
    WriteAll(sv[1], "in");
    char out[] = "out";
    char in[8];
    NetIoPtrs io;
    io.sendPtr = out;
    io.sendEnd = out + 3;
    io.recvPtr = in;
    io.recvEnd = in + sizeof(in);
    Error se, re;
    EXPECT_TRUE(t.SendOrReceive(io, &se, &re));
    EXPECT_EQ(io.sendPtr, io.sendEnd);
    EXPECT_EQ(io.recvPtr, in);
    EXPECT_EQ(ReadN(sv[1], 3), "out");
    // With nothing left to send, this call receives. It takes the two bytes that are there without
    // waiting to fill all eight, and recvPtr moves by two.
    EXPECT_TRUE(t.SendOrReceive(io, &se, &re));
    EXPECT_EQ(std::string(in, static_cast<size_t>(io.recvPtr - in)), "in");
    // No peek on this transport: the handshake check cannot tell.
    EXPECT_EQ(t.CheckForHandshake(sv[0]), PeekTimeout);
    close(sv[1]);
    // The peer is closed and there is nothing to send, so the read finds the end of the stream and
    // the exchange returns false.
    EXPECT_FALSE(t.SendOrReceive(io, &se, &re));
}

} // namespace
