// Shared by the client tests: a private HOME with its environment file,
// the stand-in server run as a child, a ClientUser that records what it
// is given, and small file helpers.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/client.h"
#include "client/clientuser.h"
#include "support/error.h"
#include "support/strbuf.h"
#include "support/strdict.h"
#include "tests/net/z9peerprocess.h"

extern char** environ;

namespace clienttest {

using json = nlohmann::ordered_json;

inline std::string Fmt(const Error& e)
{
    StrBuf b;
    e.Fmt(b, EF_NEWLINE);
    return std::string(b.Text(), b.Length());
}

inline std::string Hex(const std::string& s)
{
    static const char d[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& text, int mode = 0644)
{
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

// HOME and Z9ENVIRO in a fresh directory, and the settings that would
// leak in from the machine removed; everything put back afterwards.
class TempHome {
public:
    TempHome()
    {
        char tmpl[] = "/tmp/z9client.XXXXXX";
        const char* p = mkdtemp(tmpl);
        dir = p ? p : "";
        Save("HOME", dir.c_str());
        enviroFile = dir + "/.z9enviro";
        Save("Z9ENVIRO", enviroFile.c_str());
        for (const char* v : { "Z9PORT", "Z9USER", "Z9CLIENT", "Z9HOST", "Z9CHARSET", "Z9CONFIG",
                 "Z9PASSWD", "Z9TICKETS", "Z9TRUST", "Z9IGNORE", "Z9LANGUAGE", "Z9EDITOR", "EDITOR",
                 "Z9DIFF", "DIFF", "Z9PAGER", "PAGER", "Z9MERGE", "MERGE", "Z9DIFFUNICODE",
                 "Z9MERGEUNICODE", "Z9USEBROWSER", "TEMP", "TMP", "Z9INITROOT", "Z9CLIENTPATH",
                 "Z9LOGINSSO", "Z9ZEROSYNC", "Z9ALTSYNC", "Z9ACCESSTOKEN", "PWD" })
            Save(v, nullptr);
    }
    ~TempHome()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second.first)
                setenv(it->first.c_str(), it->second.second.c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    // Sets (or with null removes) a process variable for this test only.
    void Save(const char* name, const char* value)
    {
        if (!saved.count(name)) {
            const char* old = getenv(name);
            saved[name] = { old != nullptr, old ? old : "" };
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    std::string dir;
    std::string enviroFile;

private:
    std::map<std::string, std::pair<bool, std::string>> saved;
};

// The stand-in server in TCP mode for a given number of connections.
class Peer {
public:
    explicit Peer(const json& script, int connections = 1, std::vector<std::string> extra = {})
    {
        char tmpl[] = "/tmp/z9peer.XXXXXX";
        dir = mkdtemp(tmpl);
        logPath = dir + "/peer.log";
        std::string scriptPath = dir + "/script.json";
        std::ofstream(scriptPath) << script.dump();
        std::vector<std::string> args = { "--mode", "tcp", "--script", scriptPath, "--log", logPath,
            "--timeout", "20", "--connections", std::to_string(connections) };
        args.insert(args.end(), extra.begin(), extra.end());
        pid = peerprocess::Start(args, port);
    }
    ~Peer()
    {
        peerprocess::Stop(pid);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    std::string Port() const { return "127.0.0.1:" + std::to_string(port); }

    // The log, once every connection has ended and the peer has exited.
    std::vector<json> Finish()
    {
        if (pid > 0) {
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        std::vector<json> log;
        std::ifstream f(logPath);
        for (std::string line; std::getline(f, line);)
            log.push_back(json::parse(line));
        return log;
    }

    int port = 0;

private:
    std::string dir;
    std::string logPath;
    pid_t pid = -1;
};

inline std::vector<json> Events(const std::vector<json>& log, const char* kind)
{
    std::vector<json> got;
    for (const json& e : log)
        if (e["event"] == kind)
            got.push_back(e);
    return got;
}

inline std::vector<std::string> Funcs(const std::vector<json>& log, const char* kind = "recv")
{
    std::vector<std::string> got;
    for (const json& e : Events(log, kind))
        got.push_back(e["func"]);
    return got;
}

inline std::vector<std::string> Names(const json& message)
{
    std::vector<std::string> got;
    for (auto& [name, value] : message["vars"].items())
        got.push_back(name);
    return got;
}

// The first received message of that function.
inline json Received(const std::vector<json>& log, const std::string& func)
{
    for (const json& e : Events(log, "recv"))
        if (e["func"] == func)
            return e;
    return json();
}

// Texts without their closing newlines.
inline std::vector<std::string> Stripped(const std::vector<std::string>& in)
{
    std::vector<std::string> got;
    for (std::string m : in) {
        while (!m.empty() && m.back() == '\n')
            m.pop_back();
        got.push_back(m);
    }
    return got;
}

// Script steps, with lists of steps spliced in place.
inline json Flatten(const std::vector<json>& steps)
{
    json all = json::array();
    for (const json& s : steps) {
        if (s.is_array())
            for (const json& x : s)
                all.push_back(x);
        else
            all.push_back(s);
    }
    return all;
}

// Plays the steps as the command "user-run" against a fresh peer with
// those protocol variables, through a fresh Client as bob; `prepare` sets
// the client up after Init. The peer's log; the client's error count in
// *errors when asked. Every mismatch the peer saw fails the test.
inline std::vector<json> PlayCommand(const json& protocol, const json& steps, ClientUser* ui,
    const std::string& ticketFile, const std::function<void(Client&)>& prepare = nullptr,
    int* errors = nullptr)
{
    json script = { { "protocol", protocol },
        { "commands", json::array({ { { "name", "user-run" }, { "steps", steps } } }) } };
    Peer peer(script);
    EXPECT_NE(peer.port, 0);
    Client client;
    client.SetPort(peer.Port().c_str());
    client.SetTicketFile(ticketFile.c_str());
    client.SetUser("bob");
    Error e;
    client.Init(&e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    if (prepare)
        prepare(client);
    client.Run("run", ui);
    client.Final(&e);
    if (errors)
        *errors = client.GetErrors();
    std::vector<json> log = peer.Finish();
    for (const json& m : Events(log, "mismatch"))
        ADD_FAILURE() << m.dump();
    return log;
}

// Keeps everything a command hands it, in order.
class RecordingUser : public ClientUser {
public:
    using ClientUser::OutputBinary;
    using ClientUser::OutputError;
    using ClientUser::OutputInfo;
    using ClientUser::OutputText;

    void Message(Error* err) override
    {
        messages.push_back(Fmt(*err));
        severities.push_back(err->GetSeverity());
        ClientUser::Message(err);
    }
    void HandleError(Error* err) override { errors.push_back(Fmt(*err)); }
    void OutputInfo(char level, const char* data) override
    {
        info.push_back(std::string(1, level) + ":" + data);
    }
    void OutputError(const char* data) override { outputErrors.push_back(data); }
    void OutputText(const char* data, int n) override { text.append(data, n); }
    void OutputBinary(const char* data, int n) override { binary.append(data, n); }
    void OutputStat(StrDict* vars) override
    {
        std::map<std::string, std::string> rec;
        StrRef var, val;
        for (int i = 0; vars->GetVar(i, var, val); ++i)
            rec[var.Text()] = std::string(val.Text(), val.Length());
        stats.push_back(rec);
    }
    void Finished() override { ++finished; }

    std::vector<std::string> messages;
    std::vector<int> severities;
    std::vector<std::string> errors;
    std::vector<std::string> info;
    std::vector<std::string> outputErrors;
    std::string text;
    std::string binary;
    std::vector<std::map<std::string, std::string>> stats;
    int finished = 0;
};

} // namespace clienttest
