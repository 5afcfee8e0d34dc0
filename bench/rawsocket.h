// Plain loopback sockets for the baselines of the network benchmarks: a
// connected pair, and reading and writing on it whole (with raw deflate
// when packed).
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <string>

namespace benchraw {

// A connected pair of loopback TCP sockets.
struct Loopback {
    // noDelay: no waits on Nagle's algorithm, for request and answer.
    explicit Loopback(bool noDelay = false)
    {
        int l = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a;
        memset(&a, 0, sizeof(a));
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        // The zeroed port makes the kernel pick a free one, which getsockname then writes into a
        // for connect to use.
        bind(l, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(l, 1);
        getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
        ours = socket(AF_INET, SOCK_STREAM, 0);
        // The kernel completes the connection from the listen queue, so one thread can connect
        // first and accept afterwards.
        connect(ours, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        theirs = accept(l, nullptr, nullptr);
        close(l);
        int one = 1;
        if (noDelay) {
            setsockopt(ours, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            setsockopt(theirs, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        }
    }
    ~Loopback()
    {
        // A caller that gives ours to another owner sets it to -1, as BM_Receive does after
        // building its NetTcpTransport, or the descriptor would be closed twice.
        if (ours >= 0)
            close(ours);
        close(theirs);
    }
    int ours;
    int theirs;
};

// Reads of chunk bytes, each until whole; inflated when packed.
class RawReader {
public:
    RawReader(int fd, bool packed) : fd(fd), packed(packed)
    {
        memset(&z, 0, sizeof(z));
        // Negative window bits mean raw deflate, with no zlib header or checksum; RawWriter has to
        // use the same form.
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
            // Input left over from the last call is used first, since one read may bring the end
            // of this chunk and the start of the next.
            if (!z.avail_in) {
                ssize_t n = read(fd, in, sizeof(in));
                if (n <= 0)
                    return false;
                z.next_in = reinterpret_cast<Bytef*>(in);
                z.avail_in = static_cast<uInt>(n);
            }
            int rc = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR only means that no progress was possible, so the loop goes on; the end
            // of the deflate stream counts as a failure.
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                return false;
        }
        return true;
    }

private:
    int fd;
    bool packed;
    z_stream z;
    // z.next_in may point in here between calls, so a RawReader must not be copied or moved.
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
            // deflate is called once per message, so the whole result and its flush marker need
            // room up front.
            out.resize(deflateBound(&z, data.size()) + 64);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
            z.avail_in = static_cast<uInt>(data.size());
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            // The flush brings the output to a byte boundary, so the reader can inflate this
            // message without waiting for the next one.
            deflate(&z, Z_FULL_FLUSH);
            p = out.data();
            // With 1100 bytes in out and 700 still unused, 400 are sent.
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

} // namespace benchraw
