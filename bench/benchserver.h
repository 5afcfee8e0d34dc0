// The loopback server of the client benchmarks: "noop" answers one
// informational message, "tagged" answers "count" records.
#pragma once

#include <string>

#include "rpc/rpc.h"
#include "rpc/rpcdispatch.h"
#include "rpc/rpcservice.h"
#include "support/error.h"

namespace benchserver {

inline void Discover(Rpc* r, Error*) { r->Invoke("release"); }

inline void Noop(Rpc* r, Error*)
{
    r->SetVar("code0", 0x10002000);
    r->SetVar("fmt0", StrRef("ok"));
    r->Invoke("client-Message");
    r->Invoke("release");
}

inline void Tagged(Rpc* r, Error*)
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

inline const RpcDispatch table[] = {
    { "user-discover", Discover },
    { "user-noop", Noop },
    { "user-tagged", Tagged },
    { nullptr, nullptr },
};

class Server : public Rpc {
public:
    using Rpc::Rpc;
    RpcType GetRpcType() override { return RPC_REMOTE; }
};

// Listens on a port of the kernel's choice; the client's port string, or
// empty with the error set.
inline std::string Listen(RpcService& svc, Error* e)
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

} // namespace benchserver
