// Shared by the personal-server tests: a scratch area with the stand-in
// local server program first on PATH, and a child process to run a
// creation in, since creation changes the working directory and the
// file-creation mask of the process.
#pragma once

#include <limits.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/strbuf.h"

namespace dvcstest {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

inline std::string S(const StrPtr& p) { return std::string(p.Text(), p.Length()); }

inline std::string Realpath(const std::string& p)
{
    char buf[PATH_MAX];
    return realpath(p.c_str(), buf) ? buf : p;
}

// The home directory (HOME and the environment file), a bin directory
// holding z9d, the directory the creating process starts in, and the
// stand-in's log and script.
class Scratch {
public:
    Scratch()
    {
        char tmpl[] = "/tmp/z9dvcs.XXXXXX";
        const char* p = mkdtemp(tmpl);
        root = Realpath(p ? p : "/tmp");
        home = root + "/home";
        bin = root + "/bin";
        base = root + "/work";
        log = root + "/z9d.log";
        script = root + "/z9d.json";
        for (const std::string& d : { home, bin, base })
            fs::create_directories(d);
        fs::create_symlink(std::string(Z9_SOURCE_DIR) + "/tests/peers/z9d", bin + "/z9d");
    }
    ~Scratch()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    void Script(const json& s) const { std::ofstream(script) << s.dump(); }

    // The stand-in's log lines, of one run kind ("init" or "service").
    std::vector<json> Log(const char* run = nullptr) const
    {
        std::vector<json> got;
        std::ifstream f(log);
        for (std::string line; std::getline(f, line);) {
            json j = json::parse(line);
            if (!run || j["run"] == run)
                got.push_back(j);
        }
        return got;
    }

    std::string root, home, bin, base, log, script;
};

// The service run's received messages of one function.
inline std::vector<json> Received(const Scratch& s, const std::string& func)
{
    std::vector<json> got;
    for (const json& j : s.Log("service"))
        if (j["event"] == "recv" && j["func"] == func)
            got.push_back(j);
    return got;
}

inline std::vector<std::string> Args(const json& rec)
{
    std::vector<std::string> got;
    for (const json& a : rec["args"])
        got.push_back(a.get<std::string>());
    return got;
}

// Runs body in a child process with its own settings (HOME, Z9ENVIRO, no
// Z9 variables from the machine, z9d first on PATH), started in the
// scratch's base directory with PWD equal to it. What body returns comes
// back to the test; a child that fails to report fails the test.
inline json InChild(const Scratch& s, const std::function<json()>& body)
{
    int p[2];
    if (pipe(p) != 0)
        return json();
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        int rc = 0;
        try {
            setenv("HOME", s.home.c_str(), 1);
            setenv("Z9ENVIRO", (s.home + "/.z9enviro").c_str(), 1);
            for (const char* v : { "Z9PORT", "Z9USER", "Z9CLIENT", "Z9HOST", "Z9CHARSET",
                     "Z9CONFIG", "Z9PASSWD", "Z9TICKETS", "Z9TRUST", "Z9IGNORE", "Z9LANGUAGE",
                     "Z9INITROOT", "Z9CLIENTPATH", "Z9LOGINSSO", "Z9EXTENSIONS", "Z9ALTSYNC" })
                unsetenv(v);
            const char* path = getenv("PATH");
            setenv("PATH", (s.bin + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
            setenv("Z9D_LOG", s.log.c_str(), 1);
            if (fs::exists(s.script))
                setenv("Z9D_SCRIPT", s.script.c_str(), 1);
            if (chdir(s.base.c_str()) != 0)
                _exit(4);
            setenv("PWD", s.base.c_str(), 1);
            std::string text = body().dump();
            for (size_t off = 0; off < text.size();) {
                ssize_t w = write(p[1], text.data() + off, text.size() - off);
                if (w <= 0)
                    break;
                off += static_cast<size_t>(w);
            }
        } catch (...) {
            rc = 3;
        }
        close(p[1]);
        _exit(rc);
    }
    close(p[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(p[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    if (text.empty())
        return json::object();
    return json::parse(text);
}

} // namespace dvcstest
