// The loopback server of the client benchmarks: "noop" answers one
// informational message, "tagged" answers "count" records.
#pragma once

#include <string>

#include "bench/loopbackserver.h"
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

// A request without "count" is treated as zero and gets only the release. With a count of 3 the
// client receives three client-FstatInfo messages, headRev 0, 1 and 2, and then the release that
// ends the command.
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

// Pairs each incoming command name with its handler: Run("noop") on the client arrives as
// "user-noop". The table is passed on without a length, so the null pair has to stay last.
inline const RpcDispatch table[] = {
    { "user-discover", Discover },
    { "user-noop", Noop },
    { "user-tagged", Tagged },
    { nullptr, nullptr },
};

using Server = LoopbackRpc;

inline std::string Listen(RpcService& svc, Error* e) { return ListenLoopback(svc, table, e); }

} // namespace benchserver
