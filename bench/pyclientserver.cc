// The loopback server of the Python client benchmark, and its C++ side.
// It serves connections one after another on a port of its own (printed
// as "port N" first) and reads commands on standard input:
//   noop <n>     n trivial commands through ClientApi; prints the seconds
//   tagged <n>   one command answered with n tagged records; prints the
//                seconds
// It ends when standard input does.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "bench/benchserver.h"
#include "client/clientapi.h"
#include "client/clientuser.h"
#include "rpc/rpc.h"
#include "rpc/rpcdispatch.h"
#include "rpc/rpcservice.h"
#include "support/error.h"
#include "support/strbufdict.h"

namespace {

using benchserver::Server;

// Keeps what a binding would keep: the text of each message and every
// record's variables, copied.
class KeepingUser : public ClientUser {
public:
    void Message(Error* e) override
    {
        StrBuf text;
        e->Fmt(text, EF_PLAIN);
        ++messages;
    }
    void OutputStat(StrDict* vars) override
    {
        StrBufDict copy;
        StrRef var, val;
        for (int i = 0; vars->GetVar(i, var, val); ++i)
            copy.SetVar(var, val);
        ++records;
    }
    long long messages = 0, records = 0;
};

} // namespace

int main()
{
    Error e;
    RpcService svc;
    std::string port = benchserver::Listen(svc, &e);
    if (e.Test())
        return 2;
    std::thread serving([&svc] {
        for (;;) {
            Server server(&svc);
            Error se;
            server.Connect(&se);
            if (se.Test())
                return;
            server.Dispatch();
            server.Disconnect();
        }
    });
    serving.detach();
    std::printf("port %s\n", port.substr(port.rfind(':') + 1).c_str());
    std::fflush(stdout);

    std::string what;
    long n;
    while (std::cin >> what >> n) {
        ClientApi client;
        KeepingUser ui;
        client.SetPort(port.c_str());
        client.SetCharset("none");
        client.Init(&e);
        if (e.Test())
            return 1;
        auto t0 = std::chrono::steady_clock::now();
        if (what == "noop") {
            for (long i = 0; i < n; ++i) {
                client.SetVar("tag", "");
                client.Run("noop", &ui);
            }
        } else {
            client.SetVar("tag", "");
            client.SetVar("count", static_cast<int>(n));
            client.Run("tagged", &ui);
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        client.Final(&e);
        std::printf("%.6f %lld %lld\n", s, ui.messages, ui.records);
        std::fflush(stdout);
    }
    return 0;
}
