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

// Reads of chunk bytes, each until whole; inflated when packed.
class RawReader {
public:
    RawReader(int fd, bool packed) : fd(fd), packed(packed)
    {
        memset(&z, 0, sizeof(z));
        inflateInit2(&z, -15);
    }
    ~RawReader() { inflateEnd(&z); }
    bool Read(char* buf, size_t chunk)
    {
        if (!packed) {
            size_t got = 0;
            while (got < chunk) {
                ssize_t n = read(fd, buf + got, chunk - got);
                if (n <= 0)
                    return false;
                got += static_cast<size_t>(n);
            }
            return true;
        }
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = static_cast<uInt>(chunk);
        while (z.avail_out) {
            if (!z.avail_in) {
                ssize_t n = read(fd, in, sizeof(in));
                if (n <= 0)
                    return false;
                z.next_in = reinterpret_cast<Bytef*>(in);
                z.avail_in = static_cast<uInt>(n);
            }
            int rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                return false;
        }
        return true;
    }

private:
    int fd;
    bool packed;
    z_stream z;
    char in[1 << 16];
};

// Writes of one message each, deflated with a full flush when packed.
class RawWriter {
public:
    RawWriter(int fd, bool packed) : fd(fd), packed(packed)
    {
        memset(&z, 0, sizeof(z));
        deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    }
    ~RawWriter() { deflateEnd(&z); }
    bool Write(const std::string& data)
    {
        const char* p = data.data();
        size_t n = data.size();
        if (packed) {
            out.resize(deflateBound(&z, data.size()) + 64);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
            z.avail_in = static_cast<uInt>(data.size());
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, Z_FULL_FLUSH);
            p = out.data();
            n = out.size() - z.avail_out;
        }
        while (n) {
            ssize_t w = write(fd, p, n);
            if (w <= 0)
                return false;
            p += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }

private:
    int fd;
    bool packed;
    z_stream z;
    std::string out;
};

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
