// Bytes through the TLS transport beside a bare SSL_write/SSL_read loop
// with the same protocol and cipher, in the same run, to a loopback server
// on its own thread; and the transport's handshake beside bare handshakes
// (a new connection each, no resumption). Prints the ratios.
//
//   sslthroughput [MiB] [rounds] [handshakes]    defaults 256 3 50
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "net/netendpoint.h"
#include "net/netssltransport.h"
#include "net/nettransport.h"
#include "support/error.h"
#include "support/z9tunable.h"
#include "tests/net/sslcerts.h"

namespace {

using Clock = std::chrono::steady_clock;

// Size of each write on both sides. It divides a MiB evenly (16 writes each), so the send loops,
// which step by whole chunks, send exactly the byte count at which the server answers.
const size_t chunk = 64 * 1024;

double Seconds(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A self-signed P-256 certificate and its key, made in memory.
struct Identity {
    // MakeCert returns the certificate and stores the key through the pointer; this object owns
    // both and frees them in its destructor.
    Identity() { cert = ssltest::MakeCert(-60, 86400, "bench", &key); }
    ~Identity()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    EVP_PKEY* key;
    X509* cert;
};

// Accepts connections one after another until stopped. With a sink size,
// reads that many bytes and answers "K"; otherwise reads until the client
// goes.
class Server {
public:
    // Everything Run uses is set up before the thread starts. The kernel queues connections from
    // listen() on, so a client may dial the port as soon as the constructor returns.
    Server(const Identity& id, long long sink) : sink(sink)
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in a;
        // Zeroing leaves sin_port at 0, so bind() takes any free port and getsockname() reads back
        // which one it was.
        memset(&a, 0, sizeof(a));
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        bind(fd, reinterpret_cast<sockaddr*>(&a), len);
        listen(fd, 64);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        ctx = SSL_CTX_new(TLS_server_method());
        // The context takes its own references to the certificate and key, so Identity still has
        // to free the ones it holds.
        SSL_CTX_use_certificate(ctx, id.cert);
        SSL_CTX_use_PrivateKey(ctx, id.key);
        // With no session cache and no TLS 1.3 tickets, the server keeps and sends nothing for
        // resumption.
        SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
        SSL_CTX_set_num_tickets(ctx, 0);
        thread = std::thread([this] { Run(); });
    }
    ~Server()
    {
        // Run looks at the flag only between connections, so the join waits up to one poll timeout
        // when idle, and until the client goes when one is connected. The context and the socket
        // are released only after the thread that uses them has ended.
        stop = true;
        thread.join();
        SSL_CTX_free(ctx);
        close(fd);
    }

    int port = 0;

private:
    void Run()
    {
        std::vector<char> buf(1 << 16);
        while (!stop) {
            pollfd p = { fd, POLLIN, 0 };
            // The 100 ms limit brings the loop back to the stop flag even when nobody connects.
            if (poll(&p, 1, 100) != 1)
                continue;
            int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            // One connection is served at a time; the next client waits in the listen queue until
            // this one has gone.
            SSL* ssl = SSL_new(ctx);
            SSL_set_fd(ssl, c);
            if (SSL_accept(ssl) == 1) {
                long long got = 0;
                for (;;) {
                    int n = SSL_read(ssl, buf.data(), static_cast<int>(buf.size()));
                    if (n <= 0)
                        break;
                    got += n;
                    // Only a server with a sink answers. The count then starts again from zero, so
                    // another batch on the same connection would get its own answer.
                    if (sink > 0 && got >= sink) {
                        SSL_write(ssl, "K", 1);
                        got = 0;
                    }
                }
            }
            // A client that goes abruptly can leave entries in this thread's OpenSSL error queue;
            // they are dropped so that they do not carry over to the next connection.
            ERR_clear_error();
            SSL_free(ssl);
            // SSL_set_fd does not hand the socket over to the SSL object, so it is closed here.
            close(c);
        }
    }

    long long sink;
    int fd;
    SSL_CTX* ctx;
    // Atomic because the destructor sets it on one thread while Run reads it on another.
    std::atomic<bool> stop { false };
    std::thread thread;
};

// The library's side: endpoint, transport, handshake.
std::unique_ptr<NetTransport> Open(int port, Error* e)
{
    // The handshake is done here rather than left to the first send, so a timer started after Open
    // leaves it out. The result may be non-null with the error set, so callers must test both.
    std::string p = "ssl:127.0.0.1:" + std::to_string(port);
    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(p.c_str(), e));
    if (!ep)
        return nullptr;
    std::unique_ptr<NetTransport> t(ep->Connect(e));
    if (t && !e->Test())
        t->DoHandshake(e);
    return t;
}

// Returns the seconds taken, or -1 on failure, which no real time can equal. The negotiated
// protocol and cipher go out as "protocol suite", parted by one space, for main to split.
double ViaTransport(int port, long long bytes, const std::string& data, std::string* cipher)
{
    Error e;
    std::unique_ptr<NetTransport> t = Open(port, &e);
    if (!t || e.Test())
        return -1;
    StrBuf proto, name;
    static_cast<NetSslTransport*>(t.get())->GetProtocolAndCipher(proto, name);
    *cipher = std::string(proto.Text()) + " " + name.Text();
    // The clock starts after the handshake and stops when the server's "K" arrives, so the time
    // covers the server reading all the data and not just the filling of socket buffers.
    auto t0 = Clock::now();
    for (long long sent = 0; sent < bytes && !e.Test(); sent += chunk)
        t->Send(data.data(), static_cast<int>(chunk), &e);
    char k = 0;
    int n = t->Receive(&k, 1, &e);
    double s = Seconds(t0);
    t->Close();
    return n == 1 && k == 'K' && !e.Test() ? s : -1;
}

// The same minimum and maximum leave just one protocol version to negotiate, the one the transport
// got.
SSL_CTX* BareContext(const std::string& suite, int version)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(ctx, version);
    SSL_CTX_set_max_proto_version(ctx, version);
    // OpenSSL keeps TLS 1.3 suites in a list of their own; set_cipher_list governs TLS 1.2 and
    // below only.
    if (version == TLS1_3_VERSION)
        SSL_CTX_set_ciphersuites(ctx, suite.c_str());
    else
        SSL_CTX_set_cipher_list(ctx, suite.c_str());
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    return ctx;
}

int Dial(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) < 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    // With Nagle's algorithm off, small writes such as handshake messages are not held back
    // waiting for an acknowledgement.
    setsockopt(fd, IPPROTO_TCP, 1 /* TCP_NODELAY */, &one, sizeof(one));
    return fd;
}

// The counterpart of ViaTransport, timed over the same span. The result stays -1 unless every step
// succeeds, so all failures after the dial go through the same clean-up.
double Bare(SSL_CTX* ctx, int port, long long bytes, const std::string& data)
{
    int fd = Dial(port);
    if (fd < 0)
        return -1;
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    double s = -1;
    if (SSL_connect(ssl) == 1) {
        auto t0 = Clock::now();
        bool ok = true;
        // On a blocking socket without partial writes enabled, SSL_write returns the full length
        // or an error, so a different count ends the run.
        for (long long sent = 0; sent < bytes && ok; sent += chunk)
            ok = SSL_write(ssl, data.data(), static_cast<int>(chunk)) == static_cast<int>(chunk);
        char k = 0;
        if (ok && SSL_read(ssl, &k, 1) == 1 && k == 'K')
            s = Seconds(t0);
    }
    SSL_free(ssl);
    close(fd);
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    long long mib = argc > 1 ? atoll(argv[1]) : 256;
    int rounds = argc > 2 ? atoi(argv[2]) : 3;
    int handshakes = argc > 3 ? atoi(argv[3]) : 50;
    // atoll and atoi give 0 for text that is no number, which is refused for the first two. Zero
    // handshakes is allowed and skips the second part.
    if (mib <= 0 || rounds <= 0 || handshakes < 0) {
        fprintf(stderr, "usage: sslthroughput [MiB] [rounds] [handshakes]\n");
        return 2;
    }
    // Writing to a connection the peer has closed would otherwise kill the process; ignored, it
    // comes back as a write error.
    signal(SIGPIPE, SIG_IGN);
    Z9Tunable::Set("net.maxclosewait=0");
    long long bytes = mib * 1024 * 1024;
    std::string data(chunk, '\0');
    // The product alone repeats every 256 bytes; the shifted index changes the pattern every 128
    // bytes.
    for (size_t i = 0; i < chunk; ++i)
        data[i] = static_cast<char>((i * 131) ^ (i >> 7));

    Identity id;
    Server sink(id, bytes);
    double bestT = 1e30, bestB = 1e30;
    std::string cipher;
    SSL_CTX* bare = nullptr;
    for (int r = 0; r < rounds; ++r) {
        double t = ViaTransport(sink.port, bytes, data, &cipher);
        if (t < 0) {
            fprintf(stderr, "transport run failed\n");
            return 1;
        }
        // The bare context can be made only after the first transport run, when the negotiated
        // suite is known. For "TLSv1.3 TLS_AES_128_GCM_SHA256" the prefix test picks TLS 1.3 and
        // the part after the space is the suite. Later rounds reuse the context.
        if (!bare) {
            bool v13 = cipher.rfind("TLSv1.3", 0) == 0;
            bare = BareContext(
                cipher.substr(cipher.find(' ') + 1), v13 ? TLS1_3_VERSION : TLS1_2_VERSION);
        }
        double b = Bare(bare, sink.port, bytes, data);
        if (b < 0) {
            fprintf(stderr, "bare run failed\n");
            return 1;
        }
        // The best round is kept because other load on the machine mostly adds time.
        bestT = t < bestT ? t : bestT;
        bestB = b < bestB ? b : bestB;
    }
    double mbT = mib / bestT, mbB = mib / bestB;
    printf("cipher: %s, %lld MiB in %zu-byte writes, best of %d\n", cipher.c_str(), mib, chunk,
        rounds);
    printf("TLS transport   %9.1f MiB/s\n", mbT);
    printf("bare SSL loop   %9.1f MiB/s\n", mbB);
    printf("ratio transport/bare %.3f (goal >= 0.85)\n", mbT / mbB);

    if (handshakes > 0) {
        // With a sink of 0 this server sends no answer and only reads until the client closes.
        Server quiet(id, 0);
        auto t0 = Clock::now();
        for (int i = 0; i < handshakes; ++i) {
            Error e;
            // The transport is destroyed at the end of each pass, so its connecting and tear-down
            // are timed too, as Dial, SSL_free and close are in the bare loop.
            std::unique_ptr<NetTransport> t = Open(quiet.port, &e);
            if (!t || e.Test()) {
                fprintf(stderr, "transport handshake failed\n");
                return 1;
            }
        }
        double hsT = Seconds(t0) * 1000 / handshakes;
        t0 = Clock::now();
        for (int i = 0; i < handshakes; ++i) {
            int fd = Dial(quiet.port);
            SSL* ssl = SSL_new(bare);
            SSL_set_fd(ssl, fd);
            bool ok = SSL_connect(ssl) == 1;
            SSL_free(ssl);
            close(fd);
            if (!ok) {
                fprintf(stderr, "bare handshake failed\n");
                return 1;
            }
        }
        double hsB = Seconds(t0) * 1000 / handshakes;
        // Times are divided the other way round from the throughput figures, so that above 1 again
        // means the transport is faster: 2 ms bare over 1 ms transport gives 2.0.
        printf("handshake: transport %.3f ms, bare %.3f ms, ratio bare/transport %.3f (%d each)\n",
            hsT, hsB, hsB / hsT, handshakes);
    }
    SSL_CTX_free(bare);
    return 0;
}
