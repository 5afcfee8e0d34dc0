// Helpers shared by the network tests: the byte-level Python peer, raw
// loopback sockets, and break callbacks that count their polls.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/netendpoint.h"
#include "net/nettransport.h"
#include "support/error.h"
#include "support/keepalive.h"
#include "support/strbuf.h"

extern char** environ;

namespace nettest {

inline std::string Fmt(const Error& e)
{
    StrBuf b;
    e.Fmt(b);
    return b.Text();
}

inline std::string PeerScript() { return std::string(Z9_SOURCE_DIR) + "/tests/net/echo_peer.py"; }

// The port string's command that runs the peer over standard streams.
inline std::string StdioCommand(
    const std::string& mode, const std::string& behaviour, const std::string& arg = "")
{
    std::string c = "/usr/bin/python3 " + PeerScript() + " --mode " + mode + " " + behaviour;
    if (!arg.empty())
        c += " " + arg;
    return c;
}

inline std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i % 251) & 0xff);
    return s;
}

// The Python peer in TCP mode: started on 127.0.0.1 with a port the kernel
// chose, which it announces on its first line.
class TcpPeer {
public:
    TcpPeer(const std::string& behaviour, const std::string& arg = "")
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) < 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::string script = PeerScript();
        std::vector<const char*> argv = { "/usr/bin/python3", script.c_str(), "--mode", "tcp",
            behaviour.c_str() };
        if (!arg.empty())
            argv.push_back(arg.c_str());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], &fa, nullptr, const_cast<char**>(argv.data()), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        if (line.rfind("port ", 0) == 0)
            port = atoi(line.c_str() + 5);
    }
    ~TcpPeer()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    // The exit code; -1 when it has not ended within the given time.
    int Wait(int seconds = 60)
    {
        for (int i = 0; i < seconds * 100 && pid > 0; ++i) {
            int st;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            struct timespec step = { 0, 10 * 1000 * 1000 };
            nanosleep(&step, nullptr);
        }
        return -1;
    }

    std::string Port(const std::string& prefix = "127.0.0.1:") const
    {
        return prefix + std::to_string(port);
    }

    pid_t pid = -1;
    int port = 0;
};

// A listening socket on 127.0.0.1 (or ::1) with a port the kernel chose.
class RawListener {
public:
    explicit RawListener(int backlog = 8, bool ipv6 = false)
    {
        fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage ss;
        memset(&ss, 0, sizeof(ss));
        socklen_t len;
        if (ipv6) {
            sockaddr_in6* a = reinterpret_cast<sockaddr_in6*>(&ss);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            len = sizeof(*a);
        } else {
            sockaddr_in* a = reinterpret_cast<sockaddr_in*>(&ss);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof(*a);
        }
        if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) < 0 || listen(fd, backlog) < 0) {
            close(fd);
            fd = -1;
            return;
        }
        len = sizeof(ss);
        getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
        port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                          : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    }
    ~RawListener()
    {
        if (fd >= 0)
            close(fd);
    }
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    // The next connection, waiting at most 10 s; -1 when none came.
    int Accept()
    {
        pollfd p = { fd, POLLIN, 0 };
        if (poll(&p, 1, 10000) != 1)
            return -1;
        return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }

    std::string Port(const std::string& prefix = "127.0.0.1:") const
    {
        return prefix + std::to_string(port);
    }

    int fd = -1;
    int port = 0;
};

// A connection from NetTcpEndPoint to a raw loopback listener; "%d" in the
// port string stands for the listener's port.
struct TcpPair {
    explicit TcpPair(const std::string& portFmt = "", bool ipv6 = false) : listener(8, ipv6)
    {
        std::string port = portFmt.empty() ? listener.Port() : portFmt;
        size_t at = port.find("%d");
        if (at != std::string::npos)
            port.replace(at, 2, std::to_string(listener.port));
        ep.reset(NetEndPoint::Create(port.c_str(), &e));
        if (!ep)
            return;
        t.reset(ep->Connect(&e));
        if (t)
            peer = listener.Accept();
    }
    ~TcpPair()
    {
        // The peer goes first: a transport whose last act was a read
        // waits for the peer's close.
        ClosePeer();
        t.reset();
    }
    TcpPair(const TcpPair&) = delete;
    TcpPair& operator=(const TcpPair&) = delete;

    void ClosePeer()
    {
        if (peer >= 0)
            close(peer);
        peer = -1;
    }

    RawListener listener;
    Error e;
    std::unique_ptr<NetEndPoint> ep;
    std::unique_ptr<NetTransport> t;
    int peer = -1;
};

inline void WriteAll(int fd, const std::string& data)
{
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = write(fd, data.data() + off, data.size() - off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        off += static_cast<size_t>(n);
    }
}

// Reads exactly n bytes unless the stream ends or 10 s pass without data.
inline std::string ReadN(int fd, size_t n)
{
    std::string s;
    char buf[65536];
    while (s.size() < n) {
        pollfd p = { fd, POLLIN, 0 };
        if (poll(&p, 1, 10000) != 1)
            break;
        size_t want = n - s.size() < sizeof(buf) ? n - s.size() : sizeof(buf);
        ssize_t r = read(fd, buf, want);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        s.append(buf, static_cast<size_t>(r));
    }
    return s;
}

// Waits (at most 10 s) until the peer's end of stream has reached fd.
inline bool WaitPeerClosed(int fd)
{
    pollfd p = { fd, POLLRDHUP, 0 };
    return poll(&p, 1, 10000) == 1 && (p.revents & (POLLRDHUP | POLLHUP));
}

// Alive for the first `alive` questions, then not; counts the polls.
class CountingBreak : public KeepAlive {
public:
    CountingBreak(int alive, int pollMs) : alive(alive), pollMs(pollMs) { }
    int IsAlive() override { return ++asked <= alive; }
    int PollMs() override { return pollMs; }

    std::atomic<int> asked { 0 };
    int alive;
    int pollMs;
};

inline long long MsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - t0)
        .count();
}

} // namespace nettest
