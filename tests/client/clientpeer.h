// The stand-in server (tests/peers/z9peer.py) for the client engine's
// tests: started on 127.0.0.1 with a port the kernel chose, serving one
// connection with a JSON script, and its log read back once it has ended.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Runs one scripted peer process per object and turns its log of JSON lines into lists a test can
// compare. Start writes the script into a temporary directory, spawns the process and learns the
// port from the first line it prints; Port then gives the address to connect to. Finish lets the
// process exit by itself before reading the log, so it is called once the client is done. The two
// free functions filter the log that Finish returned.
extern char** environ;

namespace clienttest {

using json = nlohmann::ordered_json;

class Peer {
public:
    Peer()
    {
        char tmpl[] = "/tmp/clientpeer.XXXXXX";
        const char* d = mkdtemp(tmpl);
        dir = d ? d : "/tmp";
    }
    ~Peer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out)
            fclose(out);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool Start(const json& script)
    {
        std::string scriptPath = dir + "/script.json";
        std::ofstream(scriptPath) << script.dump();
        std::vector<std::string> args = { "/usr/bin/python3",
            std::string(Z9_SOURCE_DIR) + "/tests/peers/z9peer.py", "--mode", "tcp", "--script",
            scriptPath, "--log", dir + "/peer.log", "--timeout", "20", "--connections", "1" };
        int fds[2];
        if (pipe(fds))
            return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The child's standard output becomes the pipe's write end, which is how its port line
        // reaches the parent.
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        // With this copy left open, fgets below would never see end of file if the child died
        // before printing.
        close(fds[1]);
        if (rc) {
            // Keeps Finish and the destructor from waiting for a process that was never started.
            pid = -1;
            close(fds[0]);
            return false;
        }
        out = fdopen(fds[0], "r");
        char line[64];
        // Blocks until the child prints a line. "port 40123" gives 40123; end of file, other text
        // or port 0 makes Start fail.
        return fgets(line, sizeof line, out) && sscanf(line, "port %d", &port) == 1 && port > 0;
    }

    std::string Port() const { return "127.0.0.1:" + std::to_string(port); }

    std::vector<json> Finish()
    {
        if (pid > 0) {
            waitpid(pid, nullptr, 0);
            // The child is reaped, so the destructor must not signal a pid the kernel may have
            // reused.
            pid = -1;
        }
        std::vector<json> log;
        std::ifstream f(dir + "/peer.log");
        for (std::string line; std::getline(f, line);)
            log.push_back(json::parse(line));
        return log;
    }

private:
    std::string dir;
    pid_t pid = -1;
    FILE* out = nullptr;
    int port = 0;
};

// The log's mismatches, each as its detail: none means every expected
// answer came as scripted.
inline std::vector<std::string> Mismatches(const std::vector<json>& log)
{
    std::vector<std::string> got;
    for (const json& e : log)
        if (e["event"] == "mismatch")
            got.push_back(e["want"].get<std::string>() + ": " + e["got"].get<std::string>() + " " +
                e["detail"].get<std::string>());
    return got;
}

// The functions the client sent, outside the RPC layer's own.
inline std::vector<std::string> Received(const std::vector<json>& log)
{
    std::vector<std::string> got;
    for (const json& e : log)
        if (e["event"] == "recv") {
            std::string f = e["func"];
            // rfind at position 0 matches a prefix only: "user-sync" is dropped, "dm-user-x" is
            // kept.
            if (f != "protocol" && f != "release2" && f.rfind("user-", 0) != 0)
                got.push_back(f);
        }
    return got;
}

} // namespace clienttest
