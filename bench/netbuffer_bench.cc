// Bytes per second through NetBuffer over loopback TCP, plain and raw
// deflate, beside a plain socket read (and write) loop in the same run.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "net/netbuffer.h"
#include "net/nettcptransport.h"
#include "support/error.h"
#include "tests/net/netdata.h"

namespace {

using nettest::Deflate;

// Text that compresses about as well as protocol traffic does.
std::string Text(size_t n) { return nettest::Text(n, true); }

// A connected pair of loopback TCP sockets.
struct Loopback {
    Loopback()
    {
        int l = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a;
        memset(&a, 0, sizeof(a));
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        bind(l, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(l, 1);
        getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
        ours = socket(AF_INET, SOCK_STREAM, 0);
        connect(ours, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        theirs = accept(l, nullptr, nullptr);
        close(l);
    }
    ~Loopback()
    {
        if (ours >= 0)
            close(ours);
        close(theirs);
    }
    int ours;
    int theirs;
};

// Writes one block again and again until stopped.
class Feeder {
public:
    Feeder(int fd, std::string block) : fd(fd), block(std::move(block))
    {
        worker = std::thread([this] {
            while (!stop) {
                size_t off = 0;
                while (off < this->block.size()) {
                    ssize_t n = send(
                        this->fd, this->block.data() + off, this->block.size() - off, MSG_NOSIGNAL);
                    if (n <= 0)
                        return;
                    off += static_cast<size_t>(n);
                }
            }
        });
    }
    ~Feeder()
    {
        stop = true;
        shutdown(fd, SHUT_RDWR);
        worker.join();
    }

private:
    int fd;
    std::string block;
    std::atomic<bool> stop { false };
    std::thread worker;
};

// Reads and throws away until the stream ends.
class Drain {
public:
    explicit Drain(int fd) : fd(fd)
    {
        worker = std::thread([this] {
            static char sink[1 << 16];
            while (read(this->fd, sink, sizeof(sink)) > 0) { }
        });
    }
    ~Drain()
    {
        shutdown(fd, SHUT_RDWR);
        worker.join();
    }

private:
    int fd;
    std::thread worker;
};

const size_t kBlock = 1 << 20;

void BM_PlainSocketRead(benchmark::State& st)
{
    size_t chunk = static_cast<size_t>(st.range(0));
    Loopback lb;
    Feeder feed(lb.theirs, Text(kBlock));
    std::string buf(chunk, '\0');
    for (auto _ : st) {
        size_t got = 0;
        while (got < chunk) {
            ssize_t n = read(lb.ours, buf.data() + got, chunk - got);
            if (n <= 0) {
                st.SkipWithError("read failed");
                return;
            }
            got += static_cast<size_t>(n);
        }
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * chunk));
}

void BM_NetBufferReceive(benchmark::State& st)
{
    size_t chunk = static_cast<size_t>(st.range(0));
    bool compressed = st.range(1) != 0;
    Loopback lb;
    std::string plain = Text(kBlock);
    Feeder feed(lb.theirs, compressed ? Deflate(plain) : plain);
    NetBuffer nb(new NetTcpTransport(lb.ours, false));
    lb.ours = -1;
    Error e;
    if (compressed)
        nb.RecvCompression(&e);
    std::string buf(chunk, '\0');
    for (auto _ : st) {
        if (nb.Receive(buf.data(), static_cast<int>(chunk), &e) != static_cast<int>(chunk)) {
            st.SkipWithError("receive failed");
            return;
        }
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * chunk));
}

void BM_PlainSocketWrite(benchmark::State& st)
{
    size_t chunk = static_cast<size_t>(st.range(0));
    Loopback lb;
    Drain drain(lb.theirs);
    std::string data = Text(chunk);
    for (auto _ : st) {
        size_t off = 0;
        while (off < chunk) {
            ssize_t n = write(lb.ours, data.data() + off, chunk - off);
            if (n <= 0) {
                st.SkipWithError("write failed");
                return;
            }
            off += static_cast<size_t>(n);
        }
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * chunk));
}

void BM_NetBufferSend(benchmark::State& st)
{
    size_t chunk = static_cast<size_t>(st.range(0));
    bool compressed = st.range(1) != 0;
    Loopback lb;
    Drain drain(lb.theirs);
    NetBuffer nb(new NetTcpTransport(lb.ours, false));
    lb.ours = -1;
    Error e;
    if (compressed)
        nb.SendCompression(&e);
    std::string data = Text(chunk);
    for (auto _ : st) {
        // One message, flushed as the RPC layer flushes each one.
        nb.Send(data.data(), static_cast<int>(chunk), &e);
        nb.Flush(&e, &e);
        if (e.Test()) {
            st.SkipWithError("send failed");
            return;
        }
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * chunk));
}

// The compression library alone, message by message with a full flush
// each: what the compressed runs above cannot beat.
void BM_DeflateOnly(benchmark::State& st)
{
    size_t chunk = static_cast<size_t>(st.range(0));
    std::string data = Text(chunk);
    std::string out(chunk + chunk / 10 + 64, '\0');
    z_stream z;
    memset(&z, 0, sizeof(z));
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    for (auto _ : st) {
        z.next_in = reinterpret_cast<Bytef*>(data.data());
        z.avail_in = static_cast<uInt>(chunk);
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FULL_FLUSH);
        benchmark::DoNotOptimize(z.avail_out);
    }
    deflateEnd(&z);
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * chunk));
}

void BM_InflateOnly(benchmark::State& st)
{
    size_t chunk = static_cast<size_t>(st.range(0));
    std::string packed = Deflate(Text(kBlock));
    std::string out(chunk, '\0');
    z_stream z;
    memset(&z, 0, sizeof(z));
    inflateInit2(&z, -15);
    z.avail_in = 0;
    for (auto _ : st) {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(chunk);
        while (z.avail_out) {
            if (!z.avail_in) {
                z.next_in = reinterpret_cast<Bytef*>(packed.data());
                z.avail_in = static_cast<uInt>(packed.size());
            }
            inflate(&z, Z_NO_FLUSH);
        }
    }
    inflateEnd(&z);
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * chunk));
}

BENCHMARK(BM_PlainSocketRead)->Arg(4096)->Arg(65536)->UseRealTime();
BENCHMARK(BM_NetBufferReceive)
    ->Args({ 4096, 0 })
    ->Args({ 65536, 0 })
    ->Args({ 4096, 1 })
    ->Args({ 65536, 1 })
    ->UseRealTime();
BENCHMARK(BM_InflateOnly)->Arg(4096)->Arg(65536);
BENCHMARK(BM_PlainSocketWrite)->Arg(4096)->Arg(65536)->UseRealTime();
BENCHMARK(BM_NetBufferSend)
    ->Args({ 4096, 0 })
    ->Args({ 65536, 0 })
    ->Args({ 4096, 1 })
    ->Args({ 65536, 1 })
    ->UseRealTime();
BENCHMARK(BM_DeflateOnly)->Arg(4096)->Arg(65536);

} // namespace
