// The stand-in server (tests/peers/z9peer.py) as a child process: started
// with the given options, its port read from its first line, stopped with
// SIGTERM when the object goes.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace peerprocess {

// Starts the stand-in server with the given options, its standard output on
// a pipe, and reads the "port N" line it prints first. Returns its pid, or
// -1 when it could not start; port stays 0 when no port line came.
inline pid_t Start(const std::vector<std::string>& options, int& port)
{
    std::vector<std::string> args = { "/usr/bin/python3",
        std::string(Z9_SOURCE_DIR) + "/tests/peers/z9peer.py" };
    args.insert(args.end(), options.begin(), options.end());
    int fds[2];
    if (pipe(fds))
        return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ))
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    FILE* out = fdopen(fds[0], "r");
    char line[64];
    if (out && fgets(line, sizeof line, out) && sscanf(line, "port %d", &port) != 1)
        port = 0;
    if (out)
        fclose(out);
    else
        close(fds[0]);
    return pid;
}

// Ends a peer started by Start and reaps it.
inline void Stop(pid_t& pid)
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        // A peer that missed the signal is not left to hold the test up.
        for (int i = 0; i < 1000 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
            usleep(10000);
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    pid = -1;
}

} // namespace peerprocess

namespace ssltest {

class PeerProcess {
public:
    // TLS with cert.pem and cert.key of certDir, or clear text when cert
    // is empty.
    PeerProcess(const std::vector<std::string>& options, const std::string& certDir,
        const std::string& cert)
    {
        std::vector<std::string> args = options;
        if (cert.empty())
            args.insert(args.end(), { "--mode", "tcp" });
        else
            args.insert(args.end(),
                { "--mode", "ssl", "--cert", certDir + "/" + cert + ".pem", "--key",
                    certDir + "/" + cert + ".key" });
        pid = peerprocess::Start(args, port);
    }
    ~PeerProcess() { peerprocess::Stop(pid); }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    int pid = -1;
    int port = 0;
};

} // namespace ssltest
