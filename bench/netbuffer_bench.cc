// NetBuffer over loopback TCP, plain and raw deflate, beside a plain socket
// read (and write) loop, with zlib where compressed, in the same run: the
// ratio column is our time over the plain loop's.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "bench/benchratio.h"
#include "bench/rawsocket.h"

#include "net/netbuffer.h"
#include "net/nettcptransport.h"
#include "support/error.h"
#include "tests/net/netdata.h"

namespace {

using benchraw::Loopback;
using benchraw::RawReader;
using benchraw::RawWriter;
using nettest::Deflate;

// Text that compresses about as well as protocol traffic does.
std::string Text(size_t n) { return nettest::Text(n, true); }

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

// Args: chunk size, compressed.
void BM_Receive(benchmark::State& st)
{
    const size_t chunk = static_cast<size_t>(st.range(0));
    const bool packed = st.range(1) != 0;
    std::string plain = Text(kBlock);
    std::string fed = packed ? Deflate(plain) : plain;

    Loopback raw;
    Feeder rawFeed(raw.theirs, fed);
    RawReader reader(raw.ours, packed);

    Loopback lb;
    Feeder feed(lb.theirs, fed);
    NetBuffer nb(new NetTcpTransport(lb.ours, false));
    lb.ours = -1;
    Error e;
    if (packed)
        nb.RecvCompression(&e);

    std::string buf(chunk, '\0');
    const int reps = static_cast<int>((8u << 20) / chunk);
    benchratio::Compare(
        st,
        [&] {
            return nb.Receive(buf.data(), static_cast<int>(chunk), &e) == static_cast<int>(chunk);
        },
        [&] { return reader.Read(buf.data(), chunk); }, reps);
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * reps * chunk));
}

// Args: message size, compressed. Each message is flushed, as the RPC
// layer flushes before it waits for an answer.
void BM_Send(benchmark::State& st)
{
    const size_t chunk = static_cast<size_t>(st.range(0));
    const bool packed = st.range(1) != 0;
    std::string data = Text(chunk);

    Loopback raw;
    Drain rawDrain(raw.theirs);
    RawWriter writer(raw.ours, packed);

    Loopback lb;
    Drain drain(lb.theirs);
    NetBuffer nb(new NetTcpTransport(lb.ours, false));
    lb.ours = -1;
    Error e;
    if (packed)
        nb.SendCompression(&e);

    const int reps = static_cast<int>((8u << 20) / chunk);
    benchratio::Compare(
        st,
        [&] {
            nb.Send(data.data(), static_cast<int>(chunk), &e);
            nb.Flush(&e, &e);
            return !e.Test();
        },
        [&] { return writer.Write(data); }, reps);
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * reps * chunk));
}

BENCHMARK(BM_Receive)
    ->Args({ 4096, 0 })
    ->Args({ 65536, 0 })
    ->Args({ 1 << 20, 0 })
    ->Args({ 65536, 1 })
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK(BM_Send)
    ->Args({ 4096, 0 })
    ->Args({ 65536, 0 })
    ->Args({ 1 << 20, 0 })
    ->Args({ 65536, 1 })
    ->UseManualTime()
    ->Iterations(10);

} // namespace
