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

#include "client/clientapi.h"
#include "client/clientuser.h"
#include "rpc/rpc.h"
#include "rpc/rpcdispatch.h"
#include "rpc/rpcservice.h"
#include "support/error.h"
#include "support/strbufdict.h"

namespace {

void serverDiscover(Rpc* r, Error*) { r->Invoke("release"); }

void serverNoop(Rpc* r, Error*)
{
    r->SetVar("code0", 0x10002000);
    r->SetVar("fmt0", StrRef("ok"));
    r->Invoke("client-Message");
    r->Invoke("release");
}

void serverTagged(Rpc* r, Error*)
{
    StrPtr* countVar = r->GetVar("count");
    int count = countVar ? countVar->Atoi() : 0;
    for (int i = 0; i < count; ++i) {
        r->SetVar("depotFile", StrRef("//depot/main/src/module/file.cc"));
        r->SetVar("headRev", i);
        r->SetVar("headType", StrRef("text"));
        r->SetVar("headAction", StrRef("edit"));
        r->Invoke("client-FstatInfo");
    }
    r->Invoke("release");
}

const RpcDispatch serverTable[] = {
    { "user-discover", serverDiscover },
    { "user-noop", serverNoop },
    { "user-tagged", serverTagged },
    { nullptr, nullptr },
};

class Server : public Rpc {
public:
    using Rpc::Rpc;
    RpcType GetRpcType() override { return RPC_REMOTE; }
};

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
    svc.Dispatcher(serverTable);
    svc.SetEndpoint("127.0.0.1:0", &e);
    svc.Listen(&e);
    if (e.Test())
        return 2;
    StrBuf addr;
    svc.GetListenAddress(2, addr);
    std::string listen(addr.Text(), addr.Length());
    std::string port = "127.0.0.1:" + listen.substr(listen.rfind(':') + 1);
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
