// A TLS server on 127.0.0.1 (port chosen by the kernel) for one
// connection, on its own thread, written straight on OpenSSL: it echoes
// what it reads, or counts it and answers one byte once a given number of
// bytes has come.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace ssltest {

class TlsServer {
public:
    struct Options {
        std::string cert; // PEM; further certificates after the first go out as the chain
        std::string key;
        long long sink = 0; // > 0: read this many bytes, then answer "K"
        std::string ciphersuites;
        int maxVersion = 0; // e.g. TLS1_2_VERSION
    };

    explicit TlsServer(const Options& o) : opt(o)
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a;
        memset(&a, 0, sizeof(a));
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) < 0 || listen(fd, 4) < 0)
            return;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        ctx = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_chain_file(ctx, opt.cert.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx, opt.key.c_str(), SSL_FILETYPE_PEM) != 1) {
            port = 0;
            return;
        }
        if (!opt.ciphersuites.empty())
            SSL_CTX_set_ciphersuites(ctx, opt.ciphersuites.c_str());
        if (opt.maxVersion)
            SSL_CTX_set_max_proto_version(ctx, opt.maxVersion);
        thread = std::thread([this] { Serve(); });
    }
    ~TlsServer()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        if (ctx)
            SSL_CTX_free(ctx);
        if (fd >= 0)
            close(fd);
    }
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    std::string Port(const std::string& prefix = "ssl:127.0.0.1:") const
    {
        return prefix + std::to_string(port);
    }

    // Waits (at most 10 s) until the server's side of the handshake is
    // over; then sni and version hold what it saw.
    bool Accepted()
    {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [this] { return accepted; });
    }

    int port = 0;
    std::string sni;     // the server name the client sent
    std::string version; // the negotiated protocol
    std::atomic<bool> done { false };
    std::atomic<long long> received { 0 };

private:
    bool WaitFd(int f, short ev)
    {
        while (!stop) {
            pollfd p = { f, ev, 0 };
            int n = poll(&p, 1, 100);
            if (n > 0)
                return true;
            if (n < 0)
                return false;
        }
        return false;
    }

    void Serve()
    {
        if (!WaitFd(fd, POLLIN)) {
            done = true;
            return;
        }
        int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, c);
        if (SSL_accept(ssl) == 1) {
            const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
            sni = name ? name : "";
            version = SSL_get_version(ssl);
            {
                std::lock_guard<std::mutex> lock(m);
                accepted = true;
            }
            cv.notify_all();
            std::string buf(1 << 16, '\0');
            for (;;) {
                int n = SSL_read(ssl, buf.data(), static_cast<int>(buf.size()));
                if (n <= 0)
                    break;
                received += n;
                if (opt.sink > 0) {
                    if (received >= opt.sink) {
                        SSL_write(ssl, "K", 1);
                        received = 0;
                    }
                } else if (SSL_write(ssl, buf.data(), n) != n) {
                    break;
                }
            }
            SSL_shutdown(ssl);
        }
        ERR_clear_error();
        SSL_free(ssl);
        close(c);
        done = true;
    }

    Options opt;
    int fd = -1;
    SSL_CTX* ctx = nullptr;
    std::atomic<bool> stop { false };
    std::mutex m;
    std::condition_variable cv;
    bool accepted = false;
    std::thread thread;
};

} // namespace ssltest
