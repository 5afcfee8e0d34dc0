// A listening server on 127.0.0.1 serving one connection on its own
// thread with the given dispatch table, for the engine benchmarks.
#pragma once

#include <string>
#include <thread>

#include "rpc/rpc.h"
#include "rpc/rpcdispatch.h"
#include "rpc/rpcservice.h"
#include "support/error.h"
#include "support/strbuf.h"

class LoopbackServer {
public:
    class Server : public Rpc {
    public:
        using Rpc::Rpc;
        RpcType GetRpcType() override { return RPC_REMOTE; }
    };

    explicit LoopbackServer(const RpcDispatch* table)
    {
        svc.Dispatcher(table);
        svc.SetEndpoint("127.0.0.1:0", &e);
        svc.Listen(&e);
        StrBuf addr;
        svc.GetListenAddress(2, addr);
        std::string a(addr.Text(), addr.Length());
        port = "127.0.0.1:" + a.substr(a.rfind(':') + 1);
        serving = std::thread([this] {
            Error se;
            server.Connect(&se);
            if (!se.Test())
                server.Dispatch();
            server.Disconnect();
        });
    }
    ~LoopbackServer()
    {
        serving.join();
        svc.Unlisten();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    RpcService svc;
    Server server { &svc };
    Error e;
    std::string port;
    std::thread serving;
};
