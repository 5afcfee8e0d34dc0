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

// The serving end of a benchmark connection.
class LoopbackRpc : public Rpc {
public:
    using Rpc::Rpc;
    RpcType GetRpcType() override { return RPC_REMOTE; }
};

// Listens with the table on a port of the kernel's choice; the client's port
// string, or empty with the error set.
inline std::string ListenLoopback(RpcService& svc, const RpcDispatch* table, Error* e)
{
    svc.Dispatcher(table);
    svc.SetEndpoint("127.0.0.1:0", e);
    svc.Listen(e);
    if (e->Test())
        return {};
    StrBuf addr;
    svc.GetListenAddress(2, addr);
    std::string listen(addr.Text(), addr.Length());
    return "127.0.0.1:" + listen.substr(listen.rfind(':') + 1);
}

// The serving end's answer to the client's "protocol" message: the client's
// socket buffer sizes become the flow-control marks.
inline void LoopbackProtocol(Rpc* r, Error*)
{
    StrPtr* snd = r->GetVar("sndbuf");
    StrPtr* rcv = r->GetVar("rcvbuf");
    if (snd && rcv)
        r->SetHiMark(snd->Atoi(), rcv->Atoi());
}

class LoopbackServer {
public:
    using Server = LoopbackRpc;

    explicit LoopbackServer(const RpcDispatch* table)
    {
        port = ListenLoopback(svc, table, &e);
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
