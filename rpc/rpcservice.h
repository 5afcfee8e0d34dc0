// The factory side of a connection: the endpoint made from the port
// string, the dispatch tables and the protocol variables that open every
// connection.
#pragma once

#include "support/strbuf.h"

class Error;
class NetEndPoint;
class RpcDispatcher;
class RpcSendBuffer;
struct RpcDispatch;

enum RPC_OPEN_TYPE { RPC_NOOPEN = 0, RPC_LISTEN = 1, RPC_CONNECT = 2 };

class RpcService {
public:
    RpcService();
    virtual ~RpcService();
    RpcService(const RpcService&) = delete;
    RpcService& operator=(const RpcService&) = delete;

    virtual void GetMyFingerprint(StrBuf& value);
    virtual StrPtr* GetListenAddress(int flags);
    virtual StrPtr* GetListenAddress(int flags, StrBuf& buf);

    void SetEndpoint(const char* port, Error* e);
    NetEndPoint* GetEndPoint() { return endPoint; }
    const StrBuf& GetEndPointAddr() const { return endPointAddr; }

    // Tables registered later are searched first.
    void Dispatcher(const RpcDispatch* table);
    RpcDispatcher* GetDispatcher() { return dispatcher; }
    int AddAltDispatcher();

    // Appended to the protocol variables: a name set twice is sent twice.
    void SetProtocol(const char* name, const StrRef& value);
    // "name=value", or "name" alone for the empty value.
    void SetProtocolV(const char* text);
    RpcSendBuffer* GetProtocolBuffer() { return protoSendBuffer; }

    int IsSSL();
    int IsSingle();
    void GetExpiration(StrBuf& buf);
    void NotifyRestarting();

    // The printable host of a port string, through a temporary endpoint.
    void GetHost(StrPtr* port, StrBuf& host, Error* e);
    StrBuf GetMyQualifiedZ9Port(StrBuf& serverSpecAddr, Error& e);

    // Serving side.
    void Listen(Error* e);
    void ListenCheck(Error* e);
    void Unlisten();
    static bool MakeAddrListenable(const StrPtr& oldAddr, StrBuf& newAddr, Error* e);

    RPC_OPEN_TYPE GetOpenFlag() const { return openFlag; }

private:
    friend class Rpc;

    RPC_OPEN_TYPE openFlag = RPC_CONNECT;
    RpcDispatcher* dispatcher;
    NetEndPoint* endPoint = nullptr;
    StrBuf endPointAddr;
    RpcSendBuffer* protoSendBuffer;
};
