/*
 * Runs the protocol over plain file descriptors instead of a network connection. On the connecting
 * side the endpoint starts a child process and wraps the descriptors RunChild hands back; on the
 * serving side Listen prepares the process's own standard streams and Accept wraps them. The
 * transport then owns its descriptors until Close. SendOrReceive serves both directions from one
 * select, advancing the caller's buffer pointers as bytes move, and returns 1 for progress and 0
 * for none.
 */
#include "net/netstd.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "msgs/msgrpc.h"
#include "net/netselect.h"
#include "net/nettcpendpoint.h"
#include "net/nettcptransport.h"
#include "net/netutils.h"
#include "net/netwait.h"
#include "support/error.h"
#include "support/keepalive.h"
#include "support/z9debug.h"
#include "sys/runcommand.h"

namespace {

bool IsSocket(int fd)
{
    struct stat sb;
    return fd >= 0 && fstat(fd, &sb) == 0 && S_ISSOCK(sb.st_mode);
}

bool IsRetryError(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

} // namespace

NetStdioEndPoint::NetStdioEndPoint(bool separateFDs, Error* e) : soloFD(!separateFDs)
{
    NetUtils::InitNetwork(e);
}

NetStdioEndPoint::~NetStdioEndPoint()
{
    NetUtils::CleanupNetwork();
    delete rc;
}

StrPtr* NetStdioEndPoint::GetListenAddress(int flags)
{
    NetTcpEndPoint::GetListenAddress(s, flags, addr);
    return &addr;
}

NetTransport* NetStdioEndPoint::Connect(Error* e)
{
    Error local;
    if (!e)
        e = &local;
    const StrBuf& cmd = ppaddr.Host();
    if (z9debug.Level(DT_NET) >= 1)
        z9debug.printf("NetStdioEndPoint: cmd='%s'\n", cmd.Text());

    // The command is split into words and started directly, never through
    // a shell.
    RunArgs args;
    args.AddCmd(cmd.Text());
    // A repeated Connect discards the previous child object first, so a pointer obtained earlier
    // from GetChild is no longer valid.
    delete rc;
    rc = new RunCommand;
    int fds[2] = { -1, -1 };
    int opts = RCO_Z9_RPC | (soloFD ? RCO_SOLO_FD : 0);
    if (rc->RunChild(args, opts, fds, e) < 0 || e->Test())
        return nullptr;
    // A child that ends early must fail our next write, not end us.
    signal(SIGPIPE, SIG_IGN);
    NetStdioTransport* t = new NetStdioTransport(fds[0], fds[1], false);
    PassBounds(t);
    return t;
}

void NetStdioEndPoint::Listen(Error*)
{
    isAccepted = true;
    signal(SIGPIPE, SIG_IGN);
    signal(SIGINT, SIG_IGN);
    // With one descriptor for both directions, nothing else may write to
    // it.
    if (soloFD)
        dup2(2, 1);
}

NetTransport* NetStdioEndPoint::Accept(KeepAlive*, Error*)
{
    return new NetStdioTransport(0, soloFD ? 0 : 1, true);
}

NetStdioTransport::NetStdioTransport(int rfd, int tfd, bool accepted)
    : isAccepted(accepted), r(rfd), t(tfd), selector(new NetTcpSelector(rfd, tfd))
{
}

NetStdioTransport::~NetStdioTransport()
{
    Close();
    delete selector;
}

int NetStdioTransport::GetMaxWait() { return maxWait = NetMaxWaitMs(maxWait); }

int NetStdioTransport::SendOrReceive(NetIoPtrs& io, Error* se, Error* re)
{
    // A direction takes part only while its descriptor is open, its buffer has bytes or room left
    // and its error is clear. An earlier send error therefore does not stop the reading.
    bool doRead = r >= 0 && io.recvPtr < io.recvEnd && !re->Test();
    bool doWrite = t >= 0 && io.sendPtr < io.sendEnd && !se->Test();
    if (!doRead && !doWrite)
        return 0;

    NetWaitBounds bounds(GetMaxWait());
    // A socket pair takes a non-blocking send of everything; a pipe that
    // select() calls writable holds at least PIPE_BUF more bytes.
    bool sock = IsSocket(t);
    bool progress = false;

    for (;;) {
        // After progress, move on while the descriptors stay ready and
        // return when not.
        int wait = progress ? 0 : bounds.Next(doRead ? breakCallback : nullptr);

        int n = selector->Select(doRead, doWrite, wait);
        if (n < 0) {
            (doRead ? re : se)->Sys("select", "socket stdio");
            return progress;
        }
        if (n == 0) {
            if (progress)
                return 1;
            // The limit is reported through re even when only a send was waiting, so callers must
            // look at both errors. Milliseconds become seconds in the message: 30000 gives 30.
            if (bounds.Expired()) {
                re->Set(MsgRpc::MaxWait)
                    << (doRead ? "receive" : "send") << bounds.MaxWait() / 1000;
                return 0;
            }
            if (doRead && breakCallback && !breakCallback->IsAlive()) {
                re->Set(MsgRpc::Break);
                return 0;
            }
            continue;
        }
        // Data is ready, but the callback may still cancel the exchange before anything has moved.
        // After progress it is not asked, so bytes already sent are reported as progress first.
        if (doRead && breakCallback && !progress && !breakCallback->IsAlive()) {
            re->Set(MsgRpc::Break);
            return 0;
        }

        if (doWrite && selector->Writable()) {
            size_t want = static_cast<size_t>(io.sendEnd - io.sendPtr);
            ssize_t w;
            if (sock) {
                w = send(t, io.sendPtr, want, MSG_DONTWAIT | MSG_NOSIGNAL);
            } else {
                // With a PIPE_BUF of 4096, 10000 bytes go out as 4096, 4096 and 1808, with a fresh
                // select before each write. A larger write to a blocking pipe could hang here
                // while the peer waits for us to read.
                if (want > PIPE_BUF)
                    want = PIPE_BUF;
                w = write(t, io.sendPtr, want);
            }
            if (w > 0) {
                if (z9debug.Level(DT_NET) > 3)
                    z9debug.printf("NetStdioTransport send %d bytes\n", static_cast<int>(w));
                io.sendPtr += w;
                progress = true;
                if (io.sendPtr >= io.sendEnd)
                    doWrite = false;
            } else if (w < 0 && !IsRetryError(errno)) {
                // Sys comes first because it needs the errno of the write. Only the sending side
                // is dropped, so a reply the peer has already queued can still be read.
                se->Sys("write", "socket stdio");
                se->Set(MsgRpc::TcpSend);
                doWrite = false;
            }
        }

        if (doRead && selector->Readable()) {
            ssize_t got = read(r, io.recvPtr, static_cast<size_t>(io.recvEnd - io.recvPtr));
            if (got > 0) {
                if (z9debug.Level(DT_NET) >= 4)
                    z9debug.printf("NetStdioTransport recv %d bytes\n", static_cast<int>(got));
                io.recvPtr += got;
                // One successful read ends the call even if bytes remain to be sent; the pointers
                // in io show the caller what is left.
                return 1;
            }
            // End of file sets no error. If this call had already sent something it returns 1, and
            // the next call meets the end of file again.
            if (got == 0)
                return progress;
            if (!IsRetryError(errno)) {
                re->Sys("read", "socket stdio");
                re->Set(MsgRpc::TcpRecv);
                return progress;
            }
        }

        if (!doRead && !doWrite)
            return progress;
    }
}

void NetStdioTransport::Send(const char* buf, int len, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    // NetSendAll can fail without setting an error. A matching errno is supplied then, EBADF for a
    // closed transport and EPIPE otherwise, so a failed send is not silent.
    if (!NetSendAll(this, buf, len, e) && !e->Test()) {
        errno = t < 0 ? EBADF : EPIPE;
        e->Sys("write", "socket stdio");
        e->Set(MsgRpc::TcpSend);
    }
}

int NetStdioTransport::Receive(char* buf, int len, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    int n = NetReceiveOnce(this, buf, len, e);
    // Only a failed read answers -1; a wait ended by the break callback,
    // the wait limit or a failed select answers 0 with the error set.
    return n < 0 && !e->CheckIds(MsgRpc::TcpRecv) ? 0 : n;
}

int NetStdioTransport::IsAlive() { return r >= 0 && selector->PeerAlive(); }

void NetStdioTransport::Close()
{
    if (r >= 0)
        close(r);
    // A shared descriptor is closed once, because its number could already belong to another open
    // file by the second close. Setting both to -1 lets the destructor call Close again after an
    // explicit one.
    if (t >= 0 && t != r)
        close(t);
    r = t = -1;
}

StrPtr* NetStdioTransport::GetAddress(int flags)
{
    NetTcpTransport::GetAddress(r, flags, addr);
    return &addr;
}

StrPtr* NetStdioTransport::GetPeerAddress(int flags)
{
    NetTcpTransport::GetPeerAddress(r, flags, addr);
    return &addr;
}
