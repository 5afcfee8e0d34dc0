/*
 * Picks and builds the endpoint kind for a port string and holds defaults shared by the kinds.
 * Create parses the string once and leaves the result in ppaddr for the endpoint to connect or
 * listen by; PassBounds later carries the endpoint's break callback and wait limit over to a
 * transport.
 */
#include "net/netendpoint.h"

#include "msgs/msgrpc.h"
#include "net/netsslendpoint.h"
#include "net/netstd.h"
#include "net/nettcpendpoint.h"
#include "net/nettransport.h"
#include "support/error.h"

NetEndPoint* NetEndPoint::Create(const char* port, Error* e)
{
    NetPortParser pp(port);
    NetEndPoint* ep;
    if (pp.MustRSH() || pp.MustJSH())
        ep = new NetStdioEndPoint(pp.MustJSH(), e);
    else if (pp.MustSSL())
        ep = new NetSslEndPoint(e);
    else
        ep = new NetTcpEndPoint(e);
    if (!ep)
        return nullptr;
    ep->ppaddr = pp;
    return ep;
}

NetEndPoint::~NetEndPoint() = default;

void NetEndPoint::GetListenAddress(int flags, StrBuf& buf)
{
    StrPtr* a = GetListenAddress(flags);
    if (a)
        buf.Set(a);
    else
        buf.Clear();
}

StrBuf NetEndPoint::GetPrintableHost()
{
    StrPtr* h = GetHost();
    return h ? StrBuf(*h) : StrBuf();
}

void NetEndPoint::PassBounds(NetTransport* t) const
{
    if (!t)
        return;
    if (breakCallback)
        t->SetBreak(breakCallback);
    // Zero goes through, since it means no limit; -1 leaves the transport's own setting alone.
    if (maxWait >= 0)
        t->SetMaxWait(maxWait);
}
