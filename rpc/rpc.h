// One RPC connection: a StrDict whose sets build the next outgoing message
// and whose gets read the last message received, with the operations that
// connect, invoke functions, run the dispatch loop, keep pipelined
// exchanges within the socket buffers and switch to compression.
#pragma once

#include <memory>

#include "support/error.h"
#include "support/strdict.h"

class KeepAlive;
class NetSslCredentials;
class RpcDispatcher;
class RpcRecvBuffer;
class RpcSendBuffer;
class RpcService;
class RpcTransport;
class StrBufDict;
class Timer;

enum DispatchFlag { DfComplete = 0, DfDuplex = 1, DfFlush = 2, DfOver = 3, DfContain = 4 };

// Connection roles; each indexes its debug-line prefix in RpcTypeNames.
enum RpcType {
    RPC_CLIENT = 0,
    RPC_REMOTE = 1,
    RPC_PX = 2,
    RPC_RH = 3,
    RPC_BACKGROUND = 4,
    RPC_PXCLIENT = 5,
    RPC_RPL = 6,
    RPC_BROKER = 7,
    RPC_BROKER_TO_SERVER = 8,
    RPC_RMTAUTH = 9,
    RPC_SANDBOX = 10,
    RPC_X3 = 11,
    RPC_UNKNOWN = 12,
    RPC_DMRPC = 13
};

extern const char* const RpcTypeNames[];

// A snapshot of a connection's counters for performance tracking.
struct RpcTrack {
    long long sendCount = 0, sendBytes = 0, recvCount = 0, recvBytes = 0;
    int rpc_hi_mark_fwd = 0, rpc_hi_mark_rev = 0;
    int sendTime = 0, recvTime = 0;
    int sendDirectTotal = 0, recvDirectTotal = 0;
    long long sendDirectBytes = 0, recvDirectBytes = 0;
    int duplexFrecv = 0, duplexRrecv = 0;
    Error sendError, recvError;
};

class Rpc : public StrDict {
public:
    explicit Rpc(RpcService* service);
    ~Rpc() override;

    // StrDict: sets build the outgoing message, gets read the received one.
    using StrDict::VSetVar;
    StrPtr* VGetVar(const StrPtr& var) override;
    void VSetVar(const StrPtr& var, const StrPtr& val) override;
    void VRemoveVar(const StrPtr& var) override;
    int VGetVarX(int i, StrRef& var, StrRef& val) override;
    void VClear() override;
    void VReset() override;
    int VGetCount() override;

    virtual void Disconnect();
    virtual StrPtr* GetAddress(int flags);
    virtual StrPtr* GetPeerAddress(int flags);
    virtual void Invoke(const char* func);
    virtual void Dispatch();
    virtual StrBuf* MakeVar(const char* var);
    // Drops the variable MakeVar opened, when nothing is to go in it.
    void DropVar();
    virtual int GetArgc();
    virtual StrRef* GetArgv();
    virtual StrPtr* GetArgi(int i);
    virtual int InvokeOne(const char* func);
    virtual int GetInfo(StrBuf* out);
    virtual RpcType GetRpcType() { return RPC_UNKNOWN; }
    virtual void TransportSetupSocket();

    StrPtr* GetArgi(int i, Error* e);

    void Connect(Error* e);
    void DoHandshake(Error* e);

    void InvokeDuplex(const char* func);
    void InvokeDuplexRev(const char* func);
    void InvokeDuplexPlus(const char* func, int extra);
    void InvokeOver(const char* func);
    void FlushDuplex();
    void Release() { Invoke("release"); }
    void ReleaseFinal() { Invoke("release2"); }

    void Dispatch(DispatchFlag flag, RpcDispatcher* dispatcher);
    void DispatchOne(RpcDispatcher* dispatcher, bool passError);
    void DispatchAndRunCallback(const StrPtr& func, bool passError);
    void DispatchAndRunCallback(RpcDispatcher* dispatcher, const StrPtr& func, bool passError);

    void SetProtocolDynamic(const char* name, const StrRef& value);
    void ClearProtocolDynamic(const char* name);

    void SetHiMark(int sndbuf, int rcvbuf);

    void StartCompression(Error* e);
    void GotSendCompressed(Error* e);
    void GotRecvCompressed(Error* e);
    // The answer to "flush2": what the peer has acknowledged.
    void GotFlushed();

    void CopyVars();
    void SaveSendBuffer();
    void RestoreSendBuffer();
    void Loopback(Error* e);

    // Whether the TLS peer is trusted: its fingerprint in the trust file,
    // or a chain to a trusted authority and a matching subject. Clear for
    // a connection without TLS.
    void CheckKnownHost(Error* e, const StrRef& trustFile);

    void GetPeerFingerprint(StrBuf& value);
    NetSslCredentials* GetPeerCredentials();
    void GetEncryptionType(StrBuf& value);
    bool HasAddress();
    int GetPortNum();
    bool IsSockIPv6();
    void SetMaxWait(int ms);
    void ClientMismatch(Error* e);
    int GetRecvBuffering();
    int GetSendBuffering();

    void SetBreak(KeepAlive* k);
    KeepAlive* GetBreak() { return keep; }
    KeepAlive* GetKeepAlive();

    bool Active();
    bool DispatchReady();
    int PriorityDispatch(int p);

    void FlushTransport();
    void ShutdownTransport();

    // Performance tracking (serving side).
    void TrackStart();
    bool Trackable(int level);
    int GetTrack(int level, RpcTrack* track);
    void ForceGetTrack(RpcTrack* track);
    void AddTrack(RpcTrack* track);
    int TrackReport(int level, StrBuf& out);
    int TrackReport(int level, const char* prefix, RpcTrack* track, StrBuf& out);

    const char* Prefix() { return RpcTypeNames[GetRpcType()]; }
    bool IsConnected() const { return transport != nullptr; }
    RpcTransport* GetTransport() { return transport.get(); }
    RpcService* GetService() { return service; }
    RpcSendBuffer* GetSendBuffer() { return sendBuffer.get(); }

    long long GetSendCount() const { return sendCount; }
    long long GetSendBytes() const { return sendBytes; }
    long long GetRecvCount() const { return recvCount; }
    long long GetRecvBytes() const { return recvBytes; }
    int GetSendTime() const { return sendTime; }
    int GetRecvTime() const { return recvTime; }
    int GetLoMark() const { return rpc_lo_mark; }
    int GetHiMarkFwd() const { return rpc_hi_mark_fwd; }
    int GetHiMarkRev() const { return rpc_hi_mark_rev; }
    int GetDispatchDepth() const { return dispatchDepth; }

    // Read and written by handlers.
    int protocolServer = 0;
    int endDispatch = 0;
    int priorityDispatch = 0;
    int duplexFsend = 0;
    int duplexFrecv = 0;
    int duplexRsend = 0;
    int duplexRrecv = 0;
    Error se;
    Error re;
    Error ue;
    Error le;

    // File totals that the serving side accumulates.
    int sendDirectTotal = 0;
    int recvDirectTotal = 0;
    long long sendDirectBytes = 0;
    long long recvDirectBytes = 0;

protected:
    int dispatchDepth = 0;
    int protocolSent = 0;

private:
    static void InterruptCleanup(void* rpc);
    void SendFrame(RpcSendBuffer* message);
    void FlowControlRequest(DispatchFlag flag, int himark);
    bool DuplexDispatchReady(int hiMark);
    bool RecvBuffered();
    void Delay(const char* what);
    void TraceDispatch(const char* mark, DispatchFlag flag);
    bool TrackableCounts(
        int level, long long msgs, long long mbytes, long long directMb, bool errors);

    RpcService* service;
    std::unique_ptr<RpcTransport> transport;
    std::unique_ptr<RpcSendBuffer> sendBuffer;
    std::unique_ptr<RpcSendBuffer> savedSendBuffer;
    // The buffer of the outermost dispatch loop; recvBuffer is the one of
    // the loop running now.
    std::unique_ptr<RpcRecvBuffer> mainRecvBuffer;
    RpcRecvBuffer* recvBuffer;
    std::unique_ptr<StrBufDict> protoDynamic;
    // Receive buffers of finished dispatch loops, kept for the next ones.
    std::unique_ptr<RpcRecvBuffer> spareBuffers[4];
    int spareCount = 0;
    std::unique_ptr<Timer> timer;
    KeepAlive* keep = nullptr;
    bool cleanupRegistered = false;

    int rpc_lo_mark;
    int rpc_hi_mark_fwd;
    int rpc_hi_mark_rev;

    long long sendCount = 0;
    long long sendBytes = 0;
    long long recvCount = 0;
    long long recvBytes = 0;
    int sendTime = 0;
    int recvTime = 0;
};
