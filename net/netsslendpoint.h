// The TLS endpoint: connects exactly like the TCP endpoint and wraps the
// socket in a TLS transport; on the listening side it holds the server's
// credentials.
#pragma once

#include "net/nettcpendpoint.h"

class NetSslCredentials;

class NetSslEndPoint : public NetTcpEndPoint {
public:
    explicit NetSslEndPoint(Error* e) : NetTcpEndPoint(e) { }
    ~NetSslEndPoint() override;

    void GetExpiration(StrBuf& buf) override;
    void NotifyRestarting() override;
    void MoreSocketSetup(int fd, AddrType type, Error* e) override;
    void Listen(Error* e) override;
    void ListenCheck(Error* e) override;
    NetTransport* Connect(Error* e) override;
    NetTransport* Accept(KeepAlive* keep, Error* e) override;
    void GetMyFingerprint(StrBuf& value) override;
    int IsSSL() override { return 1; }
    void SetNagle(int fd, int mode) override;
    void SetNagle(int fd) override;
    void SetNagle() override { SetNagle(s); }

private:
    NetSslCredentials* serverCredentials = nullptr;
};
