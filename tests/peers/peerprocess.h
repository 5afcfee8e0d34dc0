// The stand-in server (z9peer.py) as a child process of a test: started in
// a listening mode with the given arguments, its chosen port read from the
// first line it prints, stopped with SIGTERM when the object goes unless
// it was waited for.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

class PeerProcess {
public:
    PeerProcess() = default;
    ~PeerProcess()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // `args` follow the peer's path on its command line.
    bool Start(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = { "/usr/bin/python3",
            std::string(Z9_SOURCE_DIR) + "/tests/peers/z9peer.py" };
        all.insert(all.end(), args.begin(), args.end());
        int fds[2];
        if (pipe(fds))
            return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ))
            pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        FILE* out = fdopen(fds[0], "r");
        char line[64];
        if (out && fgets(line, sizeof line, out))
            sscanf(line, "port %d", &port);
        if (out)
            fclose(out);
        return pid > 0 && port > 0;
    }

    // Until the peer exits (it does once its connections have ended).
    void Wait()
    {
        if (pid > 0)
            waitpid(pid, nullptr, 0);
        pid = -1;
    }

    int Port() const { return port; }

private:
    pid_t pid = -1;
    int port = 0;
};
