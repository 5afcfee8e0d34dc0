/*
 * Adds TLS to the TCP endpoint: the base class opens and accepts the sockets, and each one is
 * wrapped in a NetSslTransport. Listen loads one set of server credentials, which Accept lends to
 * its transports and the getters report from, so Listen must succeed first and the endpoint must
 * outlive those transports.
 */
#include "net/netsslendpoint.h"

#include <errno.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "msgs/msgrpc.h"
#include "net/netsslcredentials.h"
#include "net/netssltransport.h"
#include "net/netutils.h"
#include "support/error.h"
#include "support/keepalive.h"
#include "support/z9debug.h"

NetSslEndPoint::~NetSslEndPoint() { delete serverCredentials; }

void NetSslEndPoint::GetExpiration(StrBuf& buf)
{
    buf.Clear();
    if (serverCredentials)
        serverCredentials->GetExpiration(buf);
}

void NetSslEndPoint::GetMyFingerprint(StrBuf& value)
{
    value.Clear();
    if (serverCredentials)
        value.Set(serverCredentials->GetFingerprint());
}

void NetSslEndPoint::NotifyRestarting()
{
    if (serverCredentials) {
        serverCredentials->SetOwnKey(true);
        serverCredentials->SetOwnCert(true);
    }
    // The flag set here makes the next SslServerInit drop its context and read the credentials
    // again.
    NetSslTransport::NotifyRestarting();
}

void NetSslEndPoint::SetNagle(int fd, int mode) { NetUtils::SetNagle(fd, mode == 2 ? 0 : mode); }

void NetSslEndPoint::SetNagle(int fd) { SetNagle(fd, Z9Tunable::Get(Z9TUNE_NET_NAGLE)); }

void NetSslEndPoint::MoreSocketSetup(int fd, AddrType type, Error* e)
{
    NetTcpEndPoint::MoreSocketSetup(fd, type, e);
    SetNagle(fd);
}

void NetSslEndPoint::ListenCheck(Error* e) { e->Set(MsgRpc::SslInvalid) << ppaddr.GetPortString(); }

void NetSslEndPoint::Listen(Error* e)
{
    if (!serverCredentials) {
        serverCredentials = new NetSslCredentials();
        serverCredentials->ReadCredentials(e);
        if (e->Test()) {
            // Back to null after a failed read, so that a later Listen reads the files again.
            delete serverCredentials;
            serverCredentials = nullptr;
            return;
        }
        // A chain out of order is only logged: its error stays in this local object and listening
        // goes on.
        Error order;
        if (serverCredentials->CheckCertChainOrder(
                serverCredentials->GetCertificate(), true, &order))
            z9debug.printf("NetSslEndPoint::Listen() - invalid certificate chain\n");
    }
    NetTcpEndPoint::Listen(e);
}

NetTransport* NetSslEndPoint::Connect(Error* e)
{
    int fd = BindOrConnect(AT_CONNECT, e);
    if (fd < 0)
        return nullptr;
    if (z9debug.Level(DT_NET) >= 1)
        z9debug.printf("%sNetSslEndPoint connect to %s\n", Prefix(), ppaddr.HostPort().Text());
    // Otherwise writing to a socket whose peer has gone would end the process with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    NetSslTransport* t = new NetSslTransport(fd, false);
    t->SetPortParser(ppaddr);
    PassBounds(t);
    // The transport is returned even if this sets e, so the caller must test e, not just the
    // pointer.
    t->SslClientInit(e);
    return t;
}

NetTransport* NetSslEndPoint::Accept(KeepAlive* keep, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    sockaddr_storage peer;
    bool failed;
    int fd = AcceptSocket(keep, peer, e, failed);
    if (failed) {
        // Saved first, since the calls below may change errno.
        int err = errno;
        StrBuf text;
        Error::StrError(text);
        e->Net("accept", "socket");
        if (err != EBADF) {
            StrBuf arg(ppaddr.GetPortString());
            arg << " : " << text;
            e->Set(MsgRpc::SslAccept) << arg;
        }
    }
    if (fd < 0)
        return nullptr;
    SetupSocket(fd, peer.ss_family, AT_LISTEN, e);
    NetSslTransport* t = new NetSslTransport(fd, true, serverCredentials);
    t->SetPortParser(ppaddr);
    StrBuf host;
    GetListenAddress(2, host);
    t->SslServerInit(&host, e);
    return t;
}
