/*
 * Sends and receives named messages over one connection and runs the handler found for each
 * received name. Variables set on the object go into the outgoing buffer, while reads come from
 * the received one. Counters track what was sent without confirmation: flush1 requests carry the
 * amounts out, flush2 replies bring them back to be subtracted, and Dispatch uses the counters to
 * choose between asking for a flush, reading and returning. Send errors gather in se and receive
 * errors in re, and either one stops further sending. Connect has to come first, since nothing is
 * sent or received without a transport.
 */
#include "rpc/rpc.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#include "msgs/msgrpc.h"
#include "msgs/z9tag.h"
#include "net/netendpoint.h"
#include "rpc/rpcbuffer.h"
#include "rpc/rpcdispatch.h"
#include "rpc/rpcservice.h"
#include "rpc/rpctransport.h"
#include "support/strbufdict.h"
#include "support/tracker.h"
#include "support/z9debug.h"
#include "support/z9tunable.h"
#include "sys/errorlog.h"
#include "sys/signaler.h"
#include "sys/timer.h"

const char* const RpcTypeNames[] = {
    "",
    "rmt: ",
    "px: ",
    "",
    "bgd: ",
    "pxc: ",
    "rpl: ",
    "bs: ",
    "bc: ",
    "rauth: ",
    "sbx: ",
    "x3: ",
    "ukn: ",
    "dmrpc: ",
};

// Bytes one flow-control request adds to the forward count.
static const int flushRequestSize = 60;

// ---- the built-in functions ----

static void RpcServerCompress1(Rpc* rpc, Error* e)
{
    // The partner compresses what follows its compress1, so receiving switches first. compress2
    // itself still goes out uncompressed and tells the partner to inflate from there on, so
    // sending switches after it.
    rpc->GotRecvCompressed(e);
    if (e->Test())
        return;
    rpc->InvokeOne(Z9Tag::p_compress2);
    rpc->GotSendCompressed(e);
}

static void RpcServerCompress2(Rpc* rpc, Error* e) { rpc->GotRecvCompressed(e); }

static void RpcServerEcho(Rpc* rpc, Error*)
{
    StrPtr* arg = rpc->GetVar(Z9Tag::v_arg);
    if (arg)
        fwrite(arg->Text(), 1, arg->Length(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

static void RpcServerFlush1(Rpc* rpc, Error*)
{
    // Returns the request's variables unchanged, so the fseq and rseq the sender put in come back
    // for its GotFlushed to subtract.
    rpc->CopyVars();
    rpc->Invoke(Z9Tag::p_flush2);
}

static void RpcServerFlush2(Rpc* rpc, Error*) { rpc->GotFlushed(); }

static void RpcServerProtocol(Rpc* rpc, Error*)
{
    // server2 wins over server; with neither, protocolServer keeps its value.
    StrPtr* level = rpc->GetVar(Z9Tag::v_server2);
    if (!level)
        level = rpc->GetVar(Z9Tag::v_server);
    if (level)
        rpc->protocolServer = level->Atoi();
}

static void RpcServerRelease(Rpc* rpc, Error*) { rpc->endDispatch = 1; }

// The null pair ends the table. Both release names share a handler that just sets endDispatch,
// which stops the running Dispatch loops.
const RpcDispatch rpcServices[] = {
    { Z9Tag::p_compress1, RpcServerCompress1 },
    { Z9Tag::p_compress2, RpcServerCompress2 },
    { Z9Tag::p_echo, RpcServerEcho },
    { Z9Tag::p_flush1, RpcServerFlush1 },
    { Z9Tag::p_flush2, RpcServerFlush2 },
    { Z9Tag::p_protocol, RpcServerProtocol },
    { Z9Tag::p_release, RpcServerRelease },
    { Z9Tag::p_release2, RpcServerRelease },
    { nullptr, nullptr },
};

// ---- construction ----

Rpc::Rpc(RpcService* s)
    : service(s), sendBuffer(std::make_unique<RpcSendBuffer>()),
      mainRecvBuffer(std::make_unique<RpcRecvBuffer>()), recvBuffer(mainRecvBuffer.get()),
      protoDynamic(std::make_unique<StrBufDict>()), timer(std::make_unique<Timer>())
{
    rpc_lo_mark = Z9Tunable::Get(Z9TUNE_RPC_LOWMARK);
    rpc_hi_mark_fwd = Z9Tunable::Get(Z9TUNE_RPC_HIMARK);
    rpc_hi_mark_rev = rpc_hi_mark_fwd;
}

Rpc::~Rpc() { Disconnect(); }

// ---- StrDict ----

StrPtr* Rpc::VGetVar(const StrPtr& var) { return recvBuffer->GetVar(var); }

// Setting writes the outgoing message while VGetVar reads the received one, so a value set here
// cannot be read back.
void Rpc::VSetVar(const StrPtr& var, const StrPtr& val) { sendBuffer->SetVar(var, val); }

void Rpc::VRemoveVar(const StrPtr& var) { recvBuffer->RemoveVar(var); }

int Rpc::VGetVarX(int i, StrRef& var, StrRef& val) { return recvBuffer->GetVar(i, var, val); }

void Rpc::VClear() { sendBuffer->Clear(); }

void Rpc::VReset() { sendBuffer->Reset(); }

int Rpc::VGetCount() { return recvBuffer->GetVarCount(); }

StrBuf* Rpc::MakeVar(const char* var) { return sendBuffer->MakeVar(var); }

void Rpc::DropVar() { sendBuffer->DropVar(); }

int Rpc::GetArgc() { return recvBuffer->GetArgc(); }

StrRef* Rpc::GetArgv() { return static_cast<StrRef*>(recvBuffer->GetArgv(0)); }

StrPtr* Rpc::GetArgi(int i) { return recvBuffer->GetArgv(i); }

StrPtr* Rpc::GetArgi(int i, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    StrPtr* a = recvBuffer->GetArgv(i);
    if (!a)
        e->Set(MsgRpc::NoPoss);
    return a;
}

void Rpc::CopyVars() { sendBuffer->CopyVars(recvBuffer); }

// ---- connection ----

void Rpc::InterruptCleanup(void* p)
{
    // Connect registers this for interrupts. It shuts the transport down but leaves the object for
    // Disconnect to free, since the interrupted code may still be using it.
    Rpc* rpc = static_cast<Rpc*>(p);
    rpc->FlushTransport();
    rpc->ShutdownTransport();
}

void Rpc::Connect(Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (transport) {
        e->Set(MsgRpc::Reconn);
        return;
    }

    // State of an earlier connection is dropped: unsent variables, flow counters, errors, and
    // protocolSent, so that the new partner gets its own protocol message.
    sendBuffer->Clear();
    dispatchDepth = 0;
    endDispatch = 0;
    duplexFsend = duplexFrecv = duplexRsend = duplexRrecv = 0;
    protocolSent = 0;
    re.Clear();
    se.Clear();

    NetEndPoint* ep = service->endPoint;
    NetTransport* t = nullptr;
    if (!ep) {
        e->Set(MsgRpc::Unconn);
    } else {
        if (keep)
            ep->SetBreak(keep);
        switch (service->openFlag) {
        case RPC_LISTEN:
            t = ep->Accept(keep, e);
            break;
        case RPC_CONNECT:
            t = ep->Connect(e);
            break;
        default:
            e->Set(MsgRpc::Unconn);
            break;
        }
    }

    if (e->Test()) {
        delete t;
        // The failure goes into both re and se, so later sends are dropped by InvokeOne and
        // dispatch loops stop at once.
        re = *e;
        se = *e;
        return;
    }
    if (!t) {
        e->Set(MsgRpc::Unconn);
        re = *e;
        se = *e;
        return;
    }

    transport = std::make_unique<RpcTransport>(t);
    if (keep)
        transport->SetBreak(keep);
    transport->SetBufferSizes(rpc_hi_mark_fwd, rpc_hi_mark_rev);

    if (service->openFlag == RPC_CONNECT) {
        signaler.OnIntr(InterruptCleanup, this);
        cleanupRegistered = true;
    }
}

void Rpc::DoHandshake(Error* e)
{
    if (transport)
        transport->DoHandshake(e);
}

void Rpc::Disconnect()
{
    // The interrupt cleanup is removed first, since it uses the transport that is freed below. A
    // repeated call does nothing, so the destructor can follow an explicit Disconnect.
    if (cleanupRegistered) {
        signaler.DeleteOnIntr(this);
        cleanupRegistered = false;
    }
    if (!transport)
        return;
    transport->Flush(&se, &se);
    transport->Close();
    transport.reset();
}

void Rpc::FlushTransport()
{
    if (transport)
        transport->Flush(&se, &se);
}

void Rpc::ShutdownTransport()
{
    if (transport)
        transport->Shutdown(&se, &se);
}

// ---- protocol variables ----

void Rpc::SetProtocolDynamic(const char* name, const StrRef& value)
{
    // One value per name, kept at the place of its first setting.
    StrRef n(name);
    if (!protoDynamic->GetVar(n)) {
        protoDynamic->SetVar(n, value);
        return;
    }
    // Rebuilding keeps the order: with a=1 and b=2, setting a to 3 gives a=3, b=2. The copy is
    // complete before the Clear, which drops the entries it was read from.
    StrBufDict rebuilt;
    StrRef var, val;
    for (int i = 0; protoDynamic->GetVar(i, var, val); ++i)
        rebuilt.SetVar(var, var == name ? value : StrRef(val));
    protoDynamic->Clear();
    for (int i = 0; rebuilt.GetVar(i, var, val); ++i)
        protoDynamic->SetVar(var, val);
}

void Rpc::ClearProtocolDynamic(const char* name)
{
    StrBufDict kept;
    StrRef var, val;
    for (int i = 0; protoDynamic->GetVar(i, var, val); ++i)
        if (var != name)
            kept.SetVar(var, val);
    protoDynamic->Clear();
    for (int i = 0; kept.GetVar(i, var, val); ++i)
        protoDynamic->SetVar(var, val);
}

// ---- sending ----

void Rpc::Delay(const char* what)
{
    // The callers start the timer before this nap, so it counts as send or receive time.
    int ms = Z9Tunable::Get(Z9TUNE_RPC_DELAY);
    if (!ms)
        return;
    z9debug.printf("Delaying RPC %s by %dms configured with 'rpc.delay'\n", what, ms);
    Timer::Nap(static_cast<unsigned long>(ms));
}

void Rpc::SendFrame(RpcSendBuffer* message)
{
    message->EndVar();
    transport->Send(message->GetBuffer(), &re, &se);
}

int Rpc::InvokeOne(const char* func)
{
    // After an error in either direction the message is discarded, so its variables do not end up
    // in a later one, and the byte count returned is 0.
    if (se.Test() || re.Test() || !transport) {
        sendBuffer->Clear();
        return 0;
    }

    int level = z9debug.Level(DT_RPC);

    // The first call on a connection is preceded by a protocol message, unless that call is the
    // protocol message itself. It is built in a buffer of its own because sendBuffer already holds
    // the caller's variables. Its time is counted, but not its bytes.
    if (!protocolSent && strcmp(func, Z9Tag::p_protocol)) {
        RpcSendBuffer proto;
        proto.Append(service->protoSendBuffer);
        StrRef var, val;
        for (int i = 0; protoDynamic->GetVar(i, var, val); ++i)
            proto.SetVar(var, val);
        proto.SetVar(Z9Tag::v_sndbuf, StrNum(transport->GetSendBuffering()));
        proto.SetVar(Z9Tag::v_rcvbuf, StrNum(transport->GetRecvBuffering()));
        if (Z9Tunable::Get(Z9TUNE_NET_AUTOTUNE))
            proto.SetVar(Z9Tag::v_autoTune, StrRef("1"));
        proto.SetVar(Z9Tag::v_func, StrRef(Z9Tag::p_protocol));

        if (level > 1)
            z9debug.printf("%sRpc invoking protocol\n", Prefix());
        timer->Start();
        Delay("send");
        SendFrame(&proto);
        sendTime += timer->Time();
    }
    protocolSent = 1;

    sendBuffer->SetVar(Z9Tag::v_func, StrRef(func));
    if (level > 1)
        z9debug.printf("%sRpc invoking %s\n", Prefix(), func);

    timer->Start();
    Delay("send");
    SendFrame(sendBuffer.get());

    if (se.CheckId(MsgRpc::TooBig)) {
        // Tell the peer instead of leaving it waiting for a message that
        // can never be framed.
        AssertLog.Report(&se);
        // The error is copied before se is cleared, since Marshall1 writes it as variables into
        // the emptied sendBuffer. With se clear, the replacement is counted below like a normal
        // message.
        Error tooBig(se);
        sendBuffer->Clear();
        se.Clear();
        tooBig.Marshall1(*this);
        sendBuffer->SetVar(Z9Tag::v_func, StrRef(Z9Tag::c_Message));
        SendFrame(sendBuffer.get());
    }

    sendTime += timer->Time();
    // The unsent message stays in sendBuffer, but the next InvokeOne clears it because se is set.
    if (se.Test())
        return 0;

    int n = static_cast<int>(sendBuffer->Length() + RpcFrame::HeaderLength);
    sendBuffer->Clear();
    ++sendCount;
    sendBytes += n;
    return n;
}

void Rpc::Invoke(const char* func)
{
    // While reverse calls are unconfirmed, a plain Invoke is counted too and may dispatch replies.
    if (duplexRrecv)
        InvokeDuplex(func);
    else
        InvokeOne(func);
}

void Rpc::InvokeDuplex(const char* func) { InvokeDuplexPlus(func, 0); }

void Rpc::InvokeDuplexRev(const char* func)
{
    // Reverse traffic is counted in calls, one each, not in bytes like the forward counters. While
    // duplexRrecv is not 0, Dispatch uses the reverse high mark.
    ++duplexRrecv;
    ++duplexRsend;
    InvokeDuplex(func);
}

void Rpc::InvokeDuplexPlus(const char* func, int extra)
{
    // A 500-byte message with extra 100 adds 600 to both counters. duplexFrecv is what the partner
    // has yet to confirm, duplexFsend what no flush request has covered yet.
    int n = InvokeOne(func) + extra;
    duplexFrecv += n;
    duplexFsend += n;
    Dispatch(DfDuplex, service->dispatcher);
}

void Rpc::InvokeOver(const char* func)
{
    int n = InvokeOne(func);
    duplexFrecv += n;
    duplexFsend += n;
    // DfOver reads nothing unless sending has failed: the pass sends a flush request for the bytes
    // just counted and returns without waiting for the reply.
    Dispatch(DfOver, service->dispatcher);
}

void Rpc::FlushDuplex()
{
    if (duplexFrecv <= 0)
        return;
    // The added 1 makes duplexFsend positive, so Dispatch sends one more request even when earlier
    // ones covered everything. With duplexFsend 0 and duplexFrecv 560, they become 1 and 561. The
    // request adds 60 and carries 61, which leaves 621 to confirm; the replies for 560 and 61
    // bring duplexFrecv to 0, and that ends the loop.
    ++duplexFsend;
    ++duplexFrecv;
    Dispatch(DfFlush, service->dispatcher);
}

void Rpc::FlowControlRequest(DispatchFlag flag, int himark)
{
    if (z9debug.Level(DT_RPC) > 4)
        z9debug.printf("%sRpc flush %d bytes\n", Prefix(), duplexFsend);
    SetVar(Z9Tag::v_himark, himark);
    if (flag == DfFlush)
        SetVar(Z9Tag::v_flushHard, StrRef::Null());
    // A fixed 60 is charged for the request itself. After a 500-byte call both counters become
    // 560, fseq carries 560, and the flush2 reply takes the same 560 off duplexFrecv.
    duplexFrecv += flushRequestSize;
    duplexFsend += flushRequestSize;
    SetVar(Z9Tag::v_fseq, duplexFsend);
    if (duplexRsend)
        SetVar(Z9Tag::v_rseq, duplexRsend);
    // Cleared before the send, so the Dispatch loop moves on even when InvokeOne drops the
    // request.
    duplexFsend = 0;
    duplexRsend = 0;
    // InvokeOne is used because Invoke could start another Dispatch from inside the loop that
    // called this.
    InvokeOne(Z9Tag::p_flush1);
}

void Rpc::GotFlushed()
{
    StrPtr* fseq = GetVar(Z9Tag::v_fseq);
    StrPtr* rseq = GetVar(Z9Tag::v_rseq);
    if (fseq)
        duplexFrecv -= fseq->Atoi();
    if (rseq)
        duplexRrecv -= rseq->Atoi();
}

// ---- receiving ----

bool Rpc::RecvBuffered() { return transport && transport->Unread(); }

bool Rpc::Active()
{
    if (endDispatch)
        return false;
    // After a receive error, messages already buffered still count as work to do.
    if (!re.Test())
        return true;
    return RecvBuffered();
}

bool Rpc::DispatchReady()
{
    if (endDispatch || !transport)
        return false;
    if (RecvBuffered())
        return true;
    return transport->DuplexReady() != 0;
}

int Rpc::PriorityDispatch(int p)
{
    int old = priorityDispatch;
    priorityDispatch = p;
    return old;
}

bool Rpc::DuplexDispatchReady(int hiMark)
{
    // At or below the mark nothing is read and sending goes on. Above it, replies are read if
    // input is waiting; with priorityDispatch set they are read regardless, and the read may
    // block.
    if (duplexFrecv <= hiMark)
        return false;
    return priorityDispatch || RecvBuffered() || (transport && transport->DuplexReady());
}

void Rpc::DispatchOne(RpcDispatcher* dispatcher, bool passError)
{
    timer->Start();
    Delay("receive");

    recvBuffer->Clear();
    // A missing transport gives 0 and ends as Closed in re, like a connection the partner has
    // closed.
    int got = transport ? transport->Receive(recvBuffer->GetBuffer(), &re, &se) : 0;
    recvTime += timer->Time();

    if (got < 1) {
        if (!re.Test())
            re.Set(MsgRpc::Closed);
        // Whatever is still buffered follows a frame that never arrived
        // whole (or input that would not inflate): it is not dispatched.
        if (transport)
            transport->Reject();
        return;
    }

    ++recvCount;
    recvBytes += recvBuffer->Length();

    Error e;
    recvBuffer->Parse(&e);
    StrPtr* func = e.Test() ? nullptr : recvBuffer->GetDict()->GetVar(Z9Tag::v_func, &e);
    if (e.Test()) {
        // An undecodable message: the partner is not speaking this
        // protocol, so nothing more of the stream is trusted.
        re = e;
        transport->Reject();
        return;
    }

    ue.Clear();
    DispatchAndRunCallback(dispatcher, *func, passError);
}

void Rpc::DispatchAndRunCallback(const StrPtr& func, bool passError)
{
    DispatchAndRunCallback(service->dispatcher, func, passError);
}

void Rpc::DispatchAndRunCallback(RpcDispatcher* dispatcher, const StrPtr& func, bool passError)
{
    if (z9debug.Level(DT_RPC) > 1)
        z9debug.printf("%sRpc dispatch %s\n", Prefix(), func.Text());

    // An unknown name falls back to the funcHandler row, so UnReg is raised when the table has
    // neither.
    const RpcDispatch* row = dispatcher->Find(func);
    if (!row)
        row = dispatcher->Find(Z9Tag::p_funcHandler);

    if (row) {
        // The handler may run a nested loop that replaces the received
        // message: decide on the name before it runs.
        bool ack = func == Z9Tag::c_Ack;
        row->function(this, &ue);
        // le keeps the handler's own error, before the Operat text is added, for a DfContain loop
        // to test.
        le = ue;
        // A masked command ends at an acknowledgement only when the user
        // asked to stop while it was masked.
        if (signaler.IsMasked() && signaler.IsMaskedIntr() && ack) {
            endDispatch = 1;
            return;
        }
        if (ue.GetSeverity() <= E_INFO)
            return;
        if (ue.IsFatal())
            ue.Set(MsgRpc::Operat) << row->opName;
    } else {
        ue.Set(MsgRpc::UnReg) << func;
        le = ue;
    }

    // A DfContain loop stops on the error in le and leaves it to its caller, so the error handler
    // is skipped.
    if (passError)
        return;

    const RpcDispatch* handler = dispatcher->Find(Z9Tag::p_errorHandler);
    if (handler)
        handler->function(this, &ue);
    else
        AssertLog.Report(&ue, ErrorLog::REPORT_TAGGED | ErrorLog::REPORT_HOOKED);
}

void Rpc::TraceDispatch(const char* mark, DispatchFlag flag)
{
    z9debug.printf("%s%s Dispatch(%d%s) %d/%d %d/%d %d\n", Prefix(), mark, dispatchDepth,
        flag == DfContain ? "+" : "", duplexFsend, duplexFrecv, duplexRsend, duplexRrecv,
        static_cast<int>(flag));
}

void Rpc::Dispatch() { Dispatch(DfComplete, service->dispatcher); }

void Rpc::Dispatch(DispatchFlag flag, RpcDispatcher* dispatcher)
{
    // Two counted levels can run: an outer loop and one started from its handlers. A deeper call
    // returns at once and leaves its bytes in the counters for a loop further out to flush.
    if (dispatchDepth > 1)
        return;
    if (flag != DfContain)
        ++dispatchDepth;

    // Say the marks are 700 and 2000: a DfDuplex pass asks for a flush once duplexFsend exceeds
    // 700 and considers reading once duplexFrecv exceeds 2000. Other flags have a low mark of 0,
    // so a single uncovered byte triggers the request.
    int hiMark = duplexRrecv ? rpc_hi_mark_rev : rpc_hi_mark_fwd;
    int loMark = flag == DfDuplex ? rpc_lo_mark : 0;
    if (flag == DfFlush)
        hiMark = 0;
    int flushMark = loMark ? hiMark : 0;

    bool trace = z9debug.Level(DT_RPC) > 4;
    if (trace)
        TraceDispatch(">>>", flag);

    RpcRecvBuffer* parked = recvBuffer;
    std::unique_ptr<RpcRecvBuffer> own;

    for (;;) {
        if (endDispatch)
            break;
        if (re.Test() && !RecvBuffered())
            break;
        // The request goes out before reading, since waiting for a confirmation that was not asked
        // for could block.
        if (duplexFsend > loMark && !se.Test()) {
            FlowControlRequest(flag, flushMark);
            continue;
        }

        bool read = false;
        switch (flag) {
        case DfComplete:
            read = true;
            break;
        case DfDuplex:
            read = DuplexDispatchReady(hiMark);
            break;
        case DfFlush:
            read = duplexFrecv != 0;
            break;
        case DfContain:
            read = le.GetSeverity() <= E_INFO;
            break;
        case DfOver:
            read = false;
            break;
        }
        // After a send error the loop reads on whatever the flag, until receiving fails too or the
        // dispatch is ended, so messages the partner has already sent are still handled.
        if (!read && !se.Test())
            break;
        if (!transport)
            break;

        // The buffer is swapped once per call, and not before a message is to be read. The handler
        // that called this may still be using its own message, which waits in parked and is put
        // back below. After Dispatch, GetVar therefore reads that message again, not the last one
        // received here.
        if (!own) {
            own = spareCount ? std::move(spareBuffers[--spareCount])
                             : std::make_unique<RpcRecvBuffer>();
            recvBuffer = own.get();
        }
        DispatchOne(dispatcher, flag == DfContain);
        if (Z9Tunable::Get(Z9TUNE_NET_AUTOTUNE) && transport)
            transport->ResizeBuffer();
    }

    recvBuffer = parked;
    if (own && spareCount < static_cast<int>(std::size(spareBuffers))) {
        own->Clear();
        spareBuffers[spareCount++] = std::move(own);
    }

    if (trace)
        TraceDispatch("<<<", flag);

    if (flag != DfContain)
        --dispatchDepth;
    // endDispatch stays set until the outermost level ends, so a release handled in a nested loop
    // stops the outer one as well.
    if (dispatchDepth)
        return;
    endDispatch = 0;
}

// ---- marks and compression ----

void Rpc::SetHiMark(int sndbuf, int rcvbuf)
{
    if (!transport || Z9Tunable::IsSet(Z9TUNE_RPC_HIMARK))
        return;
    int floor = Z9Tunable::Get(Z9TUNE_RPC_HIMARK);
    int ownSnd = transport->GetSendBuffering();
    int ownRcv = transport->GetRecvBuffering();
    // With an own receive buffer of 65536 and a low mark of 700, the forward mark becomes 64836.
    // The reverse mark uses the partner's receive buffer. A small buffer cannot push either mark
    // below the tunable's value.
    rpc_hi_mark_fwd = ownRcv - rpc_lo_mark;
    rpc_hi_mark_rev = rcvbuf - rpc_lo_mark;
    if (rpc_hi_mark_fwd < floor)
        rpc_hi_mark_fwd = floor;
    if (rpc_hi_mark_rev < floor)
        rpc_hi_mark_rev = floor;
    transport->SetBufferSizes(rpc_hi_mark_fwd, rpc_hi_mark_rev);
    if (z9debug.Level(DT_RPC) >= 1)
        z9debug.printf("%sRpc himark: snd+rcv server %d+%d client %d+%d = %d/%d\n", Prefix(),
            ownSnd, ownRcv, sndbuf, rcvbuf, rpc_hi_mark_fwd, rpc_hi_mark_rev);
}

void Rpc::StartCompression(Error* e)
{
    // compress1 has to leave uncompressed, because it is what makes the partner start inflating.
    // Receiving switches later, when the partner's compress2 arrives.
    Invoke(Z9Tag::p_compress1);
    GotSendCompressed(e);
}

void Rpc::GotSendCompressed(Error* e)
{
    if (transport)
        transport->SendCompression(e);
}

void Rpc::GotRecvCompressed(Error* e)
{
    if (transport)
        transport->RecvCompression(e);
}

// ---- the outgoing message ----

void Rpc::SaveSendBuffer()
{
    sendBuffer->EndVar();
    if (!savedSendBuffer)
        savedSendBuffer = std::make_unique<RpcSendBuffer>();
    savedSendBuffer->Clear();
    savedSendBuffer->Append(sendBuffer.get());
}

void Rpc::RestoreSendBuffer()
{
    if (!savedSendBuffer)
        return;
    // Replaces whatever was set since the save. The saved copy is kept, so the same message can be
    // restored again.
    sendBuffer->Clear();
    sendBuffer->Append(savedSendBuffer.get());
}

void Rpc::Loopback(Error* e)
{
    // Turns the outgoing message into the received one without the network, replacing what
    // recvBuffer held. A parse error goes to e, and the outgoing buffer is emptied either way.
    sendBuffer->EndVar();
    recvBuffer->Clear();
    recvBuffer->GetBuffer()->Set(sendBuffer->GetBuffer());
    recvBuffer->Parse(e);
    sendBuffer->Clear();
}

// ---- forwarded to the transport ----

StrPtr* Rpc::GetAddress(int flags) { return transport ? transport->GetAddress(flags) : nullptr; }

StrPtr* Rpc::GetPeerAddress(int flags)
{
    return transport ? transport->GetPeerAddress(flags) : nullptr;
}

int Rpc::GetInfo(StrBuf* out) { return transport ? transport->GetInfo(out) : 0; }

void Rpc::TransportSetupSocket()
{
    if (transport)
        transport->SetupSocket();
}

void Rpc::GetPeerFingerprint(StrBuf& value)
{
    if (transport)
        transport->GetPeerFingerprint(value);
    else
        value.Clear();
}

NetSslCredentials* Rpc::GetPeerCredentials()
{
    return transport ? transport->GetPeerCredentials() : nullptr;
}

void Rpc::GetEncryptionType(StrBuf& value)
{
    if (transport)
        transport->GetEncryptionType(value);
    else
        value.Clear();
}

bool Rpc::HasAddress() { return transport && transport->HasAddress(); }

int Rpc::GetPortNum() { return transport ? transport->GetPortNum() : -1; }

bool Rpc::IsSockIPv6() { return transport && transport->IsSockIPv6(); }

void Rpc::SetMaxWait(int ms)
{
    if (transport)
        transport->SetMaxWait(ms);
}

void Rpc::ClientMismatch(Error* e)
{
    if (transport)
        transport->ClientMismatch(e);
}

int Rpc::GetRecvBuffering() { return transport ? transport->GetRecvBuffering() : 0; }

int Rpc::GetSendBuffering() { return transport ? transport->GetSendBuffering() : 0; }

void Rpc::SetBreak(KeepAlive* k)
{
    // Remembered even without a transport, as Connect hands keep to the endpoint and to the new
    // transport.
    keep = k;
    if (transport)
        transport->SetBreak(k);
}

KeepAlive* Rpc::GetKeepAlive() { return transport.get(); }

// ---- performance tracking ----

static const long long megabyte = 1048576;

void Rpc::TrackStart()
{
    sendCount = sendBytes = recvCount = recvBytes = 0;
    sendTime = recvTime = 0;
    sendDirectTotal = recvDirectTotal = 0;
    sendDirectBytes = recvDirectBytes = 0;
}

bool Rpc::TrackableCounts(
    int level, long long msgs, long long mbytes, long long directMb, bool errors)
{
    // Direct bytes are tested against the megabyte limit separately: 6 mb of messages and 6 mb of
    // direct transfer do not count as 12.
    Tracker t(level);
    return (errors && t.Over(TT_RPC_ERRORS, 1)) || t.Over(TT_RPC_MSGS, msgs) ||
        t.Over(TT_RPC_MBYTES, mbytes) || t.Over(TT_RPC_MBYTES, directMb);
}

bool Rpc::Trackable(int level)
{
    // Both directions are summed before the division, which rounds down: 600000 + 600000 bytes
    // give 1 mb, while 1000000 bytes alone give 0.
    return TrackableCounts(level, recvCount + sendCount, (recvBytes + sendBytes) / megabyte,
        (sendDirectBytes + recvDirectBytes) / megabyte, se.Test() || re.Test());
}

void Rpc::ForceGetTrack(RpcTrack* t)
{
    t->sendCount = sendCount;
    t->sendBytes = sendBytes;
    t->recvCount = recvCount;
    t->recvBytes = recvBytes;
    t->rpc_hi_mark_fwd = rpc_hi_mark_fwd;
    t->rpc_hi_mark_rev = rpc_hi_mark_rev;
    t->sendTime = sendTime;
    t->recvTime = recvTime;
    t->sendDirectTotal = sendDirectTotal;
    t->recvDirectTotal = recvDirectTotal;
    t->sendDirectBytes = sendDirectBytes;
    t->recvDirectBytes = recvDirectBytes;
    // Unconfirmed counts are passed on after an error; without one they are 0 in the track.
    bool errors = se.Test() || re.Test();
    if (se.Test())
        t->sendError = se;
    if (re.Test())
        t->recvError = re;
    t->duplexFrecv = errors ? duplexFrecv : 0;
    t->duplexRrecv = errors ? duplexRrecv : 0;
}

int Rpc::GetTrack(int level, RpcTrack* t)
{
    if (!Trackable(level))
        return 0;
    ForceGetTrack(t);
    return 1;
}

void Rpc::AddTrack(RpcTrack* t)
{
    t->sendCount += sendCount;
    t->sendBytes += sendBytes;
    t->recvCount += recvCount;
    t->recvBytes += recvBytes;
    if (rpc_hi_mark_fwd > t->rpc_hi_mark_fwd)
        t->rpc_hi_mark_fwd += rpc_hi_mark_fwd;
    if (rpc_hi_mark_rev > t->rpc_hi_mark_rev)
        t->rpc_hi_mark_rev += rpc_hi_mark_rev;
    t->sendTime += sendTime;
    t->recvTime += recvTime;
    t->sendDirectTotal += sendDirectTotal;
    t->recvDirectTotal += recvDirectTotal;
    t->sendDirectBytes += sendDirectBytes;
    t->recvDirectBytes += recvDirectBytes;
    // Errors are merged rather than assigned, so t can gather failures from several connections.
    if (se.Test())
        t->sendError.Merge(se);
    if (re.Test())
        t->recvError.Merge(re);
}

static void FormatTrack(const char* first, const RpcTrack& t, StrBuf& out)
{
    // Message figures go received first, as "in+out" says, while times and file totals go sent
    // first. Megabytes are rounded down, so small amounts print as 0mb.
    out << first << "msgs/size in+out " << StrNum(t.recvCount) << "+" << StrNum(t.sendCount) << "/"
        << StrNum(t.recvBytes / megabyte) << "mb+" << StrNum(t.sendBytes / megabyte) << "mb "
        << "himarks " << t.rpc_hi_mark_fwd << "/" << t.rpc_hi_mark_rev << " snd/rcv "
        << StrMs(t.sendTime) << "s/" << StrMs(t.recvTime) << "s\n";
    out << "--- filetotals (svr) send/recv files+bytes " << t.sendDirectTotal << "+"
        << StrNum(t.sendDirectBytes / megabyte) << "mb/" << t.recvDirectTotal << "+"
        << StrNum(t.recvDirectBytes / megabyte) << "mb\n";
    if (t.sendError.Test() || t.recvError.Test()) {
        out << "--- rpc ";
        if (t.sendError.Test())
            out << "send ";
        if (t.recvError.Test())
            out << "receive ";
        out << "errors, duplexing F/R " << t.duplexFrecv << "/" << t.duplexRrecv << "\n";
    }
}

int Rpc::TrackReport(int level, StrBuf& out)
{
    if (!Trackable(level))
        return 0;
    RpcTrack t;
    ForceGetTrack(&t);
    // The report shows the live counters, errors or not.
    t.duplexFrecv = duplexFrecv;
    t.duplexRrecv = duplexRrecv;
    FormatTrack("--- rpc ", t, out);
    return 1;
}

int Rpc::TrackReport(int level, const char* prefix, RpcTrack* t, StrBuf& out)
{
    // Works from the figures collected in t, not from this connection's live counters.
    bool errors = t->sendError.Test() || t->recvError.Test();
    if (!TrackableCounts(level, t->recvCount + t->sendCount,
            (t->recvBytes + t->sendBytes) / megabyte,
            (t->sendDirectBytes + t->recvDirectBytes) / megabyte, errors))
        return 0;
    StrBuf first;
    first << "--- rpc (" << prefix << ") ";
    FormatTrack(first.Text(), *t, out);
    return 1;
}
