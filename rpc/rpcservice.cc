/*
 * Holds what connections are made from: one endpoint built from a port string, the dispatch tables
 * and the buffer of protocol variables. SetEndpoint must have produced an endpoint before the
 * endpoint calls have any effect; until then the queries answer zero, null or an empty buffer,
 * while Listen and ListenCheck report an error. The object owns all three parts and deletes them
 * in its destructor. GetHost and MakeAddrListenable work on temporary endpoints and leave the
 * service's own alone.
 */
#include "rpc/rpcservice.h"

#include <cstring>
#include <memory>

#include "msgs/msgrpc.h"
#include "net/netendpoint.h"
#include "net/netportparser.h"
#include "rpc/rpcbuffer.h"
#include "rpc/rpcdispatch.h"
#include "support/error.h"

RpcService::RpcService() : dispatcher(new RpcDispatcher), protoSendBuffer(new RpcSendBuffer)
{
    dispatcher->Add(rpcServices);
}

RpcService::~RpcService()
{
    delete endPoint;
    delete dispatcher;
    delete protoSendBuffer;
}

void RpcService::GetMyFingerprint(StrBuf& value)
{
    if (endPoint)
        endPoint->GetMyFingerprint(value);
    else
        value.Clear();
}

StrPtr* RpcService::GetListenAddress(int flags)
{
    return endPoint ? endPoint->GetListenAddress(flags) : nullptr;
}

StrPtr* RpcService::GetListenAddress(int flags, StrBuf& buf)
{
    if (!endPoint) {
        buf.Clear();
        return nullptr;
    }
    endPoint->GetListenAddress(flags, buf);
    return &buf;
}

// The old endpoint is deleted first, so pointers obtained from GetEndPoint earlier are dead after
// this call. The port text is kept even when creation fails, and Listen names it in its error.
void RpcService::SetEndpoint(const char* port, Error* e)
{
    delete endPoint;
    endPoint = NetEndPoint::Create(port, e);
    endPointAddr.Set(port);
}

void RpcService::Dispatcher(const RpcDispatch* table) { dispatcher->Add(table); }

int RpcService::AddAltDispatcher() { return dispatcher->AddAltDispatcher(); }

void RpcService::SetProtocol(const char* name, const StrRef& value)
{
    protoSendBuffer->SetVar(name, value);
}

// Splits at the first equals sign, so a=b=c sets a to b=c.
void RpcService::SetProtocolV(const char* text)
{
    const char* eq = strchr(text, '=');
    if (!eq) {
        SetProtocol(text, StrRef::Null());
        return;
    }
    StrBuf name;
    name.Set(text, static_cast<unsigned>(eq - text));
    protoSendBuffer->SetVar(name, StrRef(eq + 1));
}

int RpcService::IsSSL() { return endPoint ? endPoint->IsSSL() : 0; }

int RpcService::IsSingle() { return endPoint ? endPoint->IsSingle() : 0; }

void RpcService::GetExpiration(StrBuf& buf)
{
    if (endPoint)
        endPoint->GetExpiration(buf);
    else
        buf.Clear();
}

void RpcService::NotifyRestarting()
{
    if (endPoint)
        endPoint->NotifyRestarting();
}

// The host is cleared up front and stays empty on failure. A null e is allowed here, and the error
// is then dropped.
void RpcService::GetHost(StrPtr* port, StrBuf& host, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    host.Clear();
    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(port->Text(), e));
    if (e->Test() || !ep)
        return;
    host = ep->GetPrintableHost();
}

StrBuf RpcService::GetMyQualifiedZ9Port(StrBuf& serverSpecAddr, Error& e)
{
    if (!endPoint) {
        e.Set(MsgRpc::BadZ9Port) << "no endpoint";
        return StrBuf();
    }
    return endPoint->GetPortParser().GetQualifiedZ9Port(serverSpecAddr, e);
}

void RpcService::Listen(Error* e)
{
    Error local;
    if (!e)
        e = &local;
    openFlag = RPC_LISTEN;
    if (endPoint)
        endPoint->Listen(e);
    else
        e->Set(MsgRpc::Unconn);
    // The general listen message is added after the specific one, for a missing endpoint too, and
    // the open flag falls back so that the service does not appear to be listening.
    if (e->Test()) {
        e->Set(MsgRpc::Listen) << endPointAddr;
        openFlag = RPC_NOOPEN;
    }
}

void RpcService::ListenCheck(Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (endPoint)
        endPoint->ListenCheck(e);
    else
        e->Set(MsgRpc::Unconn);
}

void RpcService::Unlisten()
{
    if (endPoint)
        endPoint->Unlisten();
}

// Returns true only when oldAddr names a host that cannot be listened on, and newAddr then holds
// the replacement. Otherwise newAddr is left as it was; e is set if the temporary endpoint could
// not be made. Transport tcp, host box and port 1666 give tcp:1666.
bool RpcService::MakeAddrListenable(const StrPtr& oldAddr, StrBuf& newAddr, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    NetPortParser pp(StrRef(oldAddr.Text(), oldAddr.Length()));
    if (!pp.Host().Length())
        return false;

    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create(oldAddr.Text(), e));
    if (e->Test() || !ep)
        return false;
    // A failed check is the expected case here, so it goes to a separate Error and not to the
    // caller.
    Error check;
    ep->ListenCheck(&check);
    if (!check.Test())
        return false;
    // Every address of this machine: the port string without its host.
    newAddr.Clear();
    if (pp.Transport().Length())
        newAddr << pp.Transport() << ":";
    newAddr << pp.Port();
    return true;
}
