// One TLS connection over the TCP transport's socket: the process-wide
// contexts, the handshake under its own time limit, the encrypted exchange
// as a non-blocking state machine driven by SSL_get_error, and the
// server's certificate recorded for the trust check.
#pragma once

#include <openssl/ssl.h>

#include "net/nettcptransport.h"
#include "support/strbuf.h"

class Error;
class NetSslCredentials;

class NetSslTransport : public NetTcpTransport {
public:
    NetSslTransport(int fd, bool fromClient);
    // creds is not owned; null makes an empty one that is.
    NetSslTransport(int fd, bool fromClient, NetSslCredentials* creds);
    ~NetSslTransport() override;

    void SetupSocket() override;
    void MoreSetupSocket() override;
    void SetNagle(int nagle) override;
    void ClientMismatch(Error* e) override;
    void DoHandshake(Error* e) override;
    void Close() override;
    int SendOrReceive(NetIoPtrs& io, Error* se, Error* re) override;
    void GetEncryptionType(StrBuf& value) override { value = cipherSuite; }
    void GetPeerFingerprint(StrBuf& value) override;
    NetSslCredentials* GetPeerCredentials() override { return credentials; }

    void SslClientInit(Error* e);
    void SslServerInit(const StrPtr* host, Error* e);
    // The negotiated protocol and cipher names, empty before a handshake.
    void GetProtocolAndCipher(StrBuf& protocol, StrBuf& cipher);

    static void GetVersionString(StrBuf& out, unsigned long version);
    static const char* GetSslErrorName(int code);
    static bool CheckCtxErrors(const char* label, Error* e);
    static void NotifyRestarting();
    // A new context configured from the tunables ("Client" or "Server");
    // the caller owns it.
    static SSL_CTX* CreateAndInitializeSslContext(const char* conntypename);
    // Loads one file or hashed directory of authorities; OpenSSL's result.
    static int LoadCACerts(SSL_CTX* ctx, const char* path);
    // The configured location, then the first system location that loads;
    // the system location used, or null.
    static const char* LoadClientCACerts(SSL_CTX* configuredCtx, SSL_CTX* osCtx);
    // The authorities of the system store (when osPem is given) and of
    // ssl.client.ca.path as PEM text.
    static void ExportClientCACertsPem(StrBuf* osPem, StrBuf* configuredPem, Error* e);

private:
    void InitSsl(NetSslCredentials* creds);
    bool SslHandshake(Error* e);
    void HandshakeFailure(int err, int result, unsigned long sslErr, Error* e);
    X509_STORE* VerificationStore(X509* cert, STACK_OF(X509) * chain);
    void FreeSsl();
    // The system-call outcome of a read or write that is not a retry: the
    // exchange's result.
    int IoSyscallDone(bool reading, int result, char*& ptr, Error* e);
    // A failed read or write; report adds the step and the user's message.
    void IoFailed(bool reading, int err, bool report, Error* e);

    BIO* bio = nullptr;
    SSL* ssl = nullptr;
    StrBuf cipherSuite;
    bool clientNotSsl = false;
    bool ownsCreds = false;
    NetSslCredentials* credentials = nullptr;
    StrBuf customCipherList;
    StrBuf customCipherSuites;
};
