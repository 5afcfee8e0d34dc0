// One TLS identity: a private key, a certificate with its chain and
// fingerprint, and for a certificate received from a server the
// verification result at each depth of its chain. Read from or generated
// into the credentials directory, which must be private to the user.
#pragma once

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "net/intarray.h"
#include "support/strbuf.h"
#include "support/vararray.h"

class Error;

class NetSslCredentials {
public:
    // test: a fixed directory and common name instead of the settings.
    explicit NetSslCredentials(bool test = false);
    ~NetSslCredentials();

    NetSslCredentials(const NetSslCredentials&) = delete;
    NetSslCredentials& operator=(const NetSslCredentials&) = delete;

    void GenerateCredentials(Error* e);
    void ReadCredentials(Error* e);
    // The certificate (not owned) stays valid while the connection and
    // the store that supplied it live.
    void SetCertificate(X509* cert, STACK_OF(X509) * peerChain, X509_STORE* store, Error* e);

    bool IsSelfSigned();
    void ValidateChain(bool criticalOnly, Error* e);
    void ValidateSubject(const StrPtr* name, const StrPtr* ip, Error* e);
    bool CheckCertChainOrder(X509* cert, bool alwaysShow, Error* e);

    const StrPtr* GetFingerprint() const { return &fingerprint; }
    X509* GetCertificate() const { return certificate; }
    EVP_PKEY* GetPrivateKey() const { return privateKey; }
    X509* GetChain(int i) const { return static_cast<X509*>(chain.Get(i)); }
    int GetChainCount() const { return chain.Count(); }
    // The recorded verification result at a depth, -1 for none.
    int GetVerify(int depth) const { return verify.Get(depth); }

    void GetExpiration(StrBuf& buf);
    void GetCertificatePem(StrBuf& out, Error* e);
    void GetPrivateKeyPem(StrBuf& out, Error* e);
    void HaveCredentials(Error* e);
    void GetModTimes(long long* keyTime, long long* certTime, Error* e);

    void ReleaseCredentials(bool freeCert = true, bool freeKey = true);
    void ClearChain(bool freeCerts);
    void SetOwnCert(bool own) { ownCert = own; }
    void SetOwnKey(bool own) { ownKey = own; }
    void SetSslDir(const StrPtr* dir) { sslDir.Set(dir); }
    const StrPtr* GetSslDir() const { return &sslDir; }
    void SetCertC(const StrBuf& v) { certC = v; }
    void SetCertCN(const StrBuf& v) { certCN = v; }
    void SetCertST(const StrBuf& v) { certST = v; }
    void SetCertL(const StrBuf& v) { certL = v; }
    void SetCertO(const StrBuf& v) { certO = v; }

    void GetCredentialFilepaths(StrBuf* keyPath, StrBuf* certPath) const;
    static void ValidateCertDateRange(X509* cert, Error* e);
    static int verify_callback(int ok, X509_STORE_CTX* ctx);
    static int GetSSLVerifyCbIdx();
    // Whether a verification error code may be passed over when only
    // critical errors count. Codes meaning that the chain does not reach
    // a trusted authority are never among them.
    static bool IsNonCriticalVerifyError(int code);

private:
    void ValidateSslDir(Error* e);
    void ValidateCredentialFiles(Error* e);
    void ParseConfig(Error* e);
    void MakeSslCredentials(Error* e);
    void WriteCredentials(Error* e);
    void GetFingerprintFromCert(Error* e);
    void RecordVerify(int depth, int code, X509* cert);

    EVP_PKEY* privateKey = nullptr;
    X509* certificate = nullptr;
    VarArray chain;
    IntArray verify;
    StrBuf fingerprint;
    StrBuf certC, certCN, certST, certL, certO;
    int certEX = 730;
    int certSV = 0;
    int certUNITS = 86400;
    bool ownKey = true;
    bool ownCert = true;
    // The chain holds references taken during verification.
    bool chainRefs = false;
    StrBuf sslDir;
};
