// The "rsh" and "jsh" transports: the protocol over a child's standard
// input and output (one socket pair, or two pipes), and the serving side's
// own standard input and output.
#pragma once

#include "net/netendpoint.h"
#include "net/nettransport.h"
#include "support/strbuf.h"

class Error;
class KeepAlive;
class NetTcpSelector;
class RunCommand;

class NetStdioEndPoint : public NetEndPoint {
public:
    NetStdioEndPoint(bool separateFDs, Error* e);
    ~NetStdioEndPoint() override;

    NetStdioEndPoint(const NetStdioEndPoint&) = delete;
    NetStdioEndPoint& operator=(const NetStdioEndPoint&) = delete;

    StrPtr* GetListenAddress(int flags) override;
    StrPtr* GetHost() override { return nullptr; }
    void Listen(Error* e) override;
    void ListenCheck(Error*) override { }
    void Unlisten() override { }
    // Starts the command named by the port string.
    NetTransport* Connect(Error* e) override;
    NetTransport* Accept(KeepAlive* keep, Error* e) override;
    int IsSingle() override { return 1; }

    RunCommand* GetChild() const { return rc; }

private:
    int s = -1;
    bool soloFD;
    StrBuf addr;
    RunCommand* rc = nullptr;
};

class NetStdioTransport : public NetTransport {
public:
    // Reads r and writes t (t may equal r).
    NetStdioTransport(int r, int t, bool isAccepted);
    ~NetStdioTransport() override;

    NetStdioTransport(const NetStdioTransport&) = delete;
    NetStdioTransport& operator=(const NetStdioTransport&) = delete;

    int IsAlive() override;

    void SetMaxWait(int ms) override { maxWait = ms; }
    bool HasAddress() override { return false; }
    StrPtr* GetAddress(int flags) override;
    StrPtr* GetPeerAddress(int flags) override;
    bool IsAccepted() override { return isAccepted; }
    // Every byte is written, short writes being resumed.
    void Send(const char* buf, int len, Error* e) override;
    int Receive(char* buf, int len, Error* e) override;
    void Close() override;
    void SetBreak(KeepAlive* b) override { breakCallback = b; }
    int GetSendBuffering() override { return 2048; }
    int GetRecvBuffering() override { return 2048; }
    // Writes and reads in one wait, so that two sides that both send more
    // than a pipe holds never block each other.
    int SendOrReceive(NetIoPtrs& io, Error* se, Error* re) override;

    int GetMaxWait();

private:
    bool isAccepted;
    int r;
    int t;
    KeepAlive* breakCallback = nullptr;
    StrBuf addr;
    NetTcpSelector* selector;
    // Milliseconds; -1 until taken from net.maxwait, 0 for no limit.
    int maxWait = -1;
};
