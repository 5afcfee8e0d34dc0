/*
 * Carries a TCP connection's bytes through OpenSSL. The process shares one client and one server
 * SSL_CTX; SslClientInit or SslServerInit must run before the first SendOrReceive, which does the
 * handshake itself when no SSL object exists. On the connecting side the handshake picks a CA
 * store and hands the server's certificate to the credentials. From then on SendOrReceive moves
 * data in whichever direction is ready, remembering what OpenSSL waits for, and Close ends the TLS
 * session before the socket.
 */
#include "net/netssltransport.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "msgs/msgrpc.h"
#include "net/netselect.h"
#include "net/netsslcredentials.h"
#include "net/netutils.h"
#include "net/netwait.h"
#include "support/error.h"
#include "support/keepalive.h"
#include "support/z9debug.h"
#include "sys/errorlog.h"

namespace {

// Ties a version number as the tunables write it, 12 for TLS 1.2, to the OpenSSL option that turns
// that version off.
struct VersionRow {
    int version;
    unsigned long long option;
    const char* name;
};

const VersionRow versionTable[] = {
    { 10, SSL_OP_NO_TLSv1, "NO_TLSv1.0" },
    { 11, SSL_OP_NO_TLSv1_1, "NO_TLSv1.1" },
    { 12, SSL_OP_NO_TLSv1_2, "NO_TLSv1.2" },
    { 13, SSL_OP_NO_TLSv1_3, "NO_TLSv1.3" },
};

// Indexed by SSL_get_error's result, 0 to 12, so the order must follow OpenSSL's SSL_ERROR_
// constants.
const char* const sslErrorNames[] = { " (None)", " (SSL_Protocol)", " (Want_Read)", " (Want_Write)",
    " (Want_X509_Lookup)", " (Syscall)", " (Zero_Return)", " (Want_Connect)", " (Want_Accept)",
    " (Want_Async)", " (Want_Async_Job)", " (Want_Client_Hello_CB)", " (Want_Retry_Verify)" };

const char clientCipherList[] = "ECDHE-RSA-AES128-GCM-SHA256:HIGH:AES256-SHA:CAMELLIA256-SHA";

const char* const systemCaLocations[] = { "/etc/pki/tls/certs/ca-bundle.crt",
    "/etc/ssl/certs/ca-certificates.crt", "/etc/openssl/certs/ca-certificates.crt",
    "/etc/ssl/ca-bundle.pem", "/etc/ssl/cacert.pem", "/etc/pki/tls/cacert.pem",
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", "/etc/certs/ca-certificates.crt",
    "/usr/local/share/certs/ca-root-nss.crt", "/System/Library/OpenSSL/certs/", "/etc/ssl/certs",
    "/system/etc/security/cacerts", "/usr/local/share/certs", "/etc/pki/tls/certs",
    "/etc/openssl/certs", "/var/ssl/certs", "/etc/ssl/cert.pem" };

// Process-wide state: each context is made once, under its mutex.
std::mutex clientCtxMutex;
std::atomic<SSL_CTX*> sClientCtx { nullptr };
std::mutex serverCtxMutex;
// A plain pointer, unlike the client's: a restart frees and replaces it, so it is read and written
// with serverCtxMutex held.
SSL_CTX* sServerCtx = nullptr;
std::atomic<bool> sIsRestarting { false };
std::mutex caCtxMutex;
std::atomic<SSL_CTX*> sCaCtx { nullptr };
std::atomic<bool> sCaLoaded { false };

// The key-log file: bound to the tunable's value at the first line, one
// line written at a time.
std::mutex keyLogMutex;
bool keyLogBound = false;
StrBuf keyLogPath;

const char* StrTunable(int t)
{
    const char* v = Z9Tunable::GetString(t);
    return v ? v : "";
}

void SslErrText(unsigned long code, StrBuf& out)
{
    char buf[256];
    ERR_error_string_n(code, buf, sizeof(buf));
    out.Set(buf);
}

void SysErrText(StrBuf& out)
{
    out.Clear();
    Error::StrError(out);
}

void KeyLogFail(const char* op, const StrBuf& path)
{
    Error e;
    e.Sys(op, path.Text());
    AssertLog.Report(&e);
}

void Z9SSLKeyLog(const SSL*, const char* line)
{
    std::lock_guard<std::mutex> lock(keyLogMutex);
    if (!keyLogBound) {
        keyLogPath.Set(StrTunable(Z9TUNE_SSL_KEYLOG_FILE));
        keyLogBound = true;
    }
    if (!keyLogPath.Length() || !line)
        return;
    // Session secrets: the file is the owner's alone, and a link planted
    // in its place is not followed.
    int fd = open(keyLogPath.Text(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        KeyLogFail("open", keyLogPath);
        return;
    }
    struct stat st;
    // Checked on the open descriptor, not the path, so the file examined is the one written.
    // Anything but a regular file of this user is refused as EPERM.
    if (fstat(fd, &st) < 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        errno = EPERM;
        KeyLogFail("open", keyLogPath);
        close(fd);
        return;
    }
    // A file that already existed keeps its old mode despite the 0600 given to open: 0644 & 077 is
    // 044, so it is narrowed before a secret is written.
    if ((st.st_mode & 077) && fchmod(fd, 0600) < 0) {
        KeyLogFail("chmod", keyLogPath);
        close(fd);
        return;
    }
    StrBuf text(line);
    text.Append("\n");
    ssize_t n = write(fd, text.Text(), text.Length());
    if (n != static_cast<ssize_t>(text.Length()))
        KeyLogFail("write", keyLogPath);
    if (close(fd) < 0)
        KeyLogFail("close", keyLogPath);
}

void ValidateRuntimeVsCompiletimeSSLVersion(const char* side, Error* e)
{
    unsigned long runtime = OpenSSL_version_num();
    if (z9debug.Level(DT_SSL) >= 1) {
        StrBuf rt, ct;
        NetSslTransport::GetVersionString(rt, runtime);
        NetSslTransport::GetVersionString(ct, OPENSSL_VERSION_NUMBER);
        z9debug.printf("%s OpenSSL runtime version %s\n", side, rt.Text());
        z9debug.printf("%s OpenSSL compile version %s\n", side, ct.Text());
    }
    // Shifting drops patch letter and status: 0x1000000f becomes 0x10000, and a 1.1.1 library,
    // 0x1010113f, gives 0x10101 and passes.
    if ((runtime >> 12) < (0x1000000fUL >> 12))
        e->Set(MsgRpc::SslLibMismatch) << "1.0.0";
}

void SleepMs(int ms)
{
    struct timespec ts = { ms / 1000, (ms % 1000) * 1000000L };
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) { }
}

} // namespace

// ---- construction ----

NetSslTransport::NetSslTransport(int fd, bool fromClient) : NetTcpTransport(fd, fromClient)
{
    InitSsl(nullptr);
}

NetSslTransport::NetSslTransport(int fd, bool fromClient, NetSslCredentials* creds)
    : NetTcpTransport(fd, fromClient)
{
    if (!creds)
        z9debug.printf("NetSslTransport ctor: NULL credentials given\n");
    InitSsl(creds);
}

// Decides who frees the credentials: those passed in stay the caller's, those made here go with
// the transport.
void NetSslTransport::InitSsl(NetSslCredentials* creds)
{
    if (creds) {
        credentials = creds;
        ownsCreds = false;
    } else {
        // Filled with the server's certificate during the handshake; the
        // test form reads no settings.
        credentials = new NetSslCredentials(true);
        ownsCreds = true;
    }
    // The base constructor's setup ran before this class existed: again,
    // so that the TLS part applies.
    SetupSocket();
}

NetSslTransport::~NetSslTransport()
{
    // Close needs the SSL object and the socket, so it comes first. It returns at once if the
    // socket is already gone; FreeSsl below then takes what is left.
    Close();
    // Borrowed credentials are the endpoint's, for the connections still
    // to come: only our own are released.
    if (ownsCreds)
        delete credentials;
    FreeSsl();
}

// SSL_free also frees the BIO given to SSL_set_bio, so bio is only cleared. A null ssl makes
// SendOrReceive run the handshake.
void NetSslTransport::FreeSsl()
{
    if (ssl)
        SSL_free(ssl);
    ssl = nullptr;
    bio = nullptr;
}

void NetSslTransport::SetupSocket() { NetTcpTransport::SetupSocket(); }

// Collects the cipher settings for DoHandshake. On a connecting side a non-empty client tunable
// replaces the general one, separately for each of the two, so a client cipher list can go with
// the general TLS 1.3 suites.
void NetSslTransport::MoreSetupSocket()
{
    cipherSuite.Set("encrypted");
    customCipherList.Set(StrTunable(Z9TUNE_SSL_CIPHER_LIST));
    customCipherSuites.Set(StrTunable(Z9TUNE_SSL_CIPHER_SUITES));
    if (!isAccepted) {
        if (*StrTunable(Z9TUNE_SSL_CLIENT_CIPHER_LIST))
            customCipherList.Set(StrTunable(Z9TUNE_SSL_CLIENT_CIPHER_LIST));
        if (*StrTunable(Z9TUNE_SSL_CLIENT_CIPHER_SUITES))
            customCipherSuites.Set(StrTunable(Z9TUNE_SSL_CLIENT_CIPHER_SUITES));
    }
    SetNagle(Z9Tunable::Get(Z9TUNE_NET_NAGLE));
}

void NetSslTransport::SetNagle(int nagle) { NetUtils::SetNagle(t, nagle == 2 ? 0 : nagle); }

// ---- contexts ----

void NetSslTransport::GetVersionString(StrBuf& out, unsigned long version)
{
    // Each field is cut from OpenSSL's packed number and appended to out, which is not cleared
    // first: 0x1010113f gives "1.1.1".
    out << static_cast<int>((version >> 28) & 0xf) << "."
        << static_cast<int>((version >> 20) & 0xff) << "."
        << static_cast<int>((version >> 12) & 0xff);
}

const char* NetSslTransport::GetSslErrorName(int code)
{
    if (code < 0 || code > 12)
        return "(unknown)";
    return sslErrorNames[code];
}

// Applies the limits both sides share; key and certificates are left to the caller, who owns the
// result. The name is more than a debug label: exactly "Client" selects the client tunables.
SSL_CTX* NetSslTransport::CreateAndInitializeSslContext(const char* conntypename)
{
    bool client = !strcmp(conntypename, "Client");
    auto step = [&](const char* what) {
        if (z9debug.Level(DT_SSL) >= 3)
            z9debug.printf("NetSslTransport::Ssl%sInit %s\n", conntypename, what);
    };
    ERR_clear_error();
    SSL_CTX* ctx = SSL_CTX_new(TLS_method());
    step("SSL_CTX_new");
    if (!ctx)
        return nullptr;
    ERR_clear_error();
    // Partial writes let SSL_write return with the rest unsent. The moving-buffer mode lets a
    // retry pass another address, which OpenSSL would otherwise reject; the caller's buffer may
    // have moved between calls of SendOrReceive.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    step("SSL_CTX_set_mode");
    ERR_clear_error();
    SSL_CTX_set_options(ctx, SSL_OP_NO_SSLv3);
    step("SSL_CTX_set_options");

    int min = Z9Tunable::Get(Z9TUNE_SSL_TLS_VERSION_MIN);
    int max = Z9Tunable::Get(Z9TUNE_SSL_TLS_VERSION_MAX);
    if (client) {
        // The client setting wins when it was set explicitly, and its default wins when the
        // general one was not set either. With a general minimum of 12 and no client minimum, the
        // client uses 12.
        if (Z9Tunable::IsSet(Z9TUNE_SSL_CLIENT_TLS_VERSION_MIN) ||
            !Z9Tunable::IsSet(Z9TUNE_SSL_TLS_VERSION_MIN))
            min = Z9Tunable::Get(Z9TUNE_SSL_CLIENT_TLS_VERSION_MIN);
        if (Z9Tunable::IsSet(Z9TUNE_SSL_CLIENT_TLS_VERSION_MAX) ||
            !Z9Tunable::IsSet(Z9TUNE_SSL_TLS_VERSION_MAX))
            max = Z9Tunable::Get(Z9TUNE_SSL_CLIENT_TLS_VERSION_MAX);
    }
    // Both ends are forced into 10 to 13 and into order: a minimum of 5 becomes 10, a maximum of
    // 20 becomes 13, and a minimum of 13 with a maximum of 12 raises the maximum to 13.
    int effMin = min < 10 ? 10 : min > 13 ? 13 : min;
    int effMax = max > 13 ? 13 : (max < 10 ? 10 : max);
    if (effMax < effMin)
        effMax = effMin;
    if (z9debug.Level(DT_SSL) >= 3)
        z9debug.printf(
            "NetSslTransport::Ssl%sInit tlsmin=%d, tlsmax=%d\n", conntypename, effMin, effMax);
    // Recent OpenSSL releases allow TLS 1.0 and 1.1 at security level 0 only. The level then holds
    // for the whole context, whichever version is negotiated.
    if (min <= 11 || effMax <= 11) {
        ERR_clear_error();
        SSL_CTX_set_security_level(ctx, 0);
        step("SSL_CTX_set_security_level");
    }
    for (const VersionRow& row : versionTable) {
        if (row.version < effMin || row.version > effMax) {
            ERR_clear_error();
            SSL_CTX_set_options(ctx, row.option);
            step(row.name);
        }
    }
    if (!Z9Tunable::Get(Z9TUNE_SSL_ENABLE_ETM)) {
        ERR_clear_error();
        SSL_CTX_set_options(ctx, SSL_OP_NO_ENCRYPT_THEN_MAC);
        step("SSL_OP_NO_ENCRYPT_THEN_MAC");
    }
    if (*StrTunable(Z9TUNE_SSL_KEYLOG_FILE)) {
        ERR_clear_error();
        SSL_CTX_set_keylog_callback(ctx, Z9SSLKeyLog);
        step("SSL_CTX_set_keylog_callback");
    }
    return ctx;
}

// The check is repeated under the mutex because another thread may have made the context
// meanwhile. On failure the pointer stays null, so the next connection tries again.
void NetSslTransport::SslClientInit(Error* e)
{
    if (sClientCtx.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(clientCtxMutex);
    if (sClientCtx.load(std::memory_order_relaxed))
        return;
    ValidateRuntimeVsCompiletimeSSLVersion("Client", e);
    if (e->Test())
        return;
    SSL_CTX* ctx = CreateAndInitializeSslContext("Client");
    if (!ctx) {
        e->Set(MsgRpc::SslCtx) << "the connecting client";
        return;
    }
    sClientCtx.store(ctx, std::memory_order_release);
}

// Empties OpenSSL's error queue into e. It takes whatever is there, so the queue must be cleared
// before the steps being checked.
bool NetSslTransport::CheckCtxErrors(const char* label, Error* e)
{
    bool any = false;
    unsigned long code;
    while ((code = ERR_get_error()) != 0) {
        // Reading PEM to the end of a file leaves this code behind; it is not a failure.
        if (ERR_GET_LIB(code) == ERR_LIB_PEM && ERR_GET_REASON(code) == PEM_R_NO_START_LINE)
            continue;
        StrBuf text;
        SslErrText(code, text);
        if (z9debug.Level(DT_SSL) >= 1)
            z9debug.printf("%s: %s\n", label, text.Text());
        e->Set(MsgRpc::SslCtx) << text;
        any = true;
    }
    return any;
}

void NetSslTransport::NotifyRestarting() { sIsRestarting = true; }

// Builds the shared context on first use and after a restart. The mutex is held throughout, so of
// several connections starting together one does the work and the rest find it done.
void NetSslTransport::SslServerInit(const StrPtr* host, Error* e)
{
    std::lock_guard<std::mutex> lock(serverCtxMutex);
    if (sServerCtx && !sIsRestarting)
        return;
    bool restarting = sIsRestarting;
    if (restarting) {
        FreeSsl();
        // Contexts are reference counted: connections already running keep the old one alive
        // through their SSL objects, and it goes with the last of them.
        if (sServerCtx)
            SSL_CTX_free(sServerCtx);
        sServerCtx = nullptr;
        sIsRestarting = false;
    }
    if (z9debug.Level(DT_SSL) >= 1)
        z9debug.printf(
            "%s NetSslTransport::SslServerInit %s\n", Prefix(), host ? host->Text() : "");
    ValidateRuntimeVsCompiletimeSSLVersion("Server", e);
    if (e->Test())
        return;
    // Changed files are what a restart is for: read them again.
    if (restarting || !credentials->GetCertificate())
        credentials->ReadCredentials(e);
    if (e->Test())
        return;
    SSL_CTX* ctx = CreateAndInitializeSslContext("Server");
    if (!ctx) {
        e->Set(MsgRpc::SslCtx) << "the accepting server";
        return;
    }
    ERR_clear_error();
    bool ok = SSL_CTX_use_PrivateKey(ctx, credentials->GetPrivateKey()) == 1 &&
        SSL_CTX_use_certificate(ctx, credentials->GetCertificate()) == 1;
    // SSL_CTX_add_extra_chain_cert takes over the reference it is given, unlike the two calls
    // above. Without one added first, the context and the credentials would both release the same
    // reference.
    for (int i = 0; ok && i < credentials->GetChainCount(); ++i) {
        X509* c = credentials->GetChain(i);
        ok = c && X509_up_ref(c) && SSL_CTX_add_extra_chain_cert(ctx, c) == 1;
    }
    // An error left in the queue fails the setup even if each call succeeded. After a failed call
    // the queue is not read and the general message is used.
    if (!ok || CheckCtxErrors("NetSslTransport::SslServerInit", e)) {
        if (!e->Test())
            e->Set(MsgRpc::SslCtx) << "the accepting server";
        SSL_CTX_free(ctx);
        return;
    }
    // The context took references of its own: the credentials keep theirs,
    // so that the endpoint can still show its fingerprint and expiry.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    sServerCtx = ctx;
}

// ---- the certificate-authority store ----

int NetSslTransport::LoadCACerts(SSL_CTX* ctx, const char* path)
{
    struct stat st;
    if (!ctx || !path || !*path || stat(path, &st) < 0)
        return 0;
    ERR_clear_error();
    int ok;
    // A file is read now and fails if it holds no certificate. A directory is only registered, and
    // OpenSSL searches it by subject hash when it needs a certificate, so success says nothing
    // about its content.
    if (S_ISDIR(st.st_mode)) {
        ok = SSL_CTX_load_verify_locations(ctx, nullptr, path);
        if (!ok && z9debug.Level(DT_SSL) >= 1)
            z9debug.printf("NetSslTransport::LoadSystemCACerts "
                           "SSL_CTX_load_verify_locations path %s failed\n",
                path);
    } else {
        ok = SSL_CTX_load_verify_locations(ctx, path, nullptr);
        if (!ok && z9debug.Level(DT_SSL) >= 1)
            z9debug.printf("NetSslTransport::LoadSystemCACerts "
                           "SSL_CTX_load_verify_locations file %s failed\n",
                path);
    }
    ERR_clear_error();
    return ok;
}

// Loads the configured CA path, the system's, or both. A plain path is used alone if it loads and
// otherwise gives way to the system locations; with a leading "+" it is added to them; an empty
// value or a lone "+" means the system only. Returns the system location used, so null means
// either that the configured path stood in for it or that none loaded. With a null osCtx no system
// location loads.
const char* NetSslTransport::LoadClientCACerts(SSL_CTX* configuredCtx, SSL_CTX* osCtx)
{
    const char* configured = StrTunable(Z9TUNE_SSL_CLIENT_CA_PATH);
    if (*configured && *configured != '+') {
        if (LoadCACerts(configuredCtx, configured))
            return nullptr;
    } else if (configured[0] == '+' && configured[1]) {
        LoadCACerts(configuredCtx, configured + 1);
    }
    for (const char* loc : systemCaLocations) {
        if (LoadCACerts(osCtx, loc)) {
            if (z9debug.Level(DT_SSL) >= 1)
                z9debug.printf("NetSslTransport loaded CA certificates from %s\n", loc);
            return loc;
        }
    }
    return nullptr;
}

namespace {

bool IsDir(const char* path)
{
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// A hashed directory loads lazily: for an export its files are read, only
// those named 8 hexadecimal digits, ".", and decimal digits.
bool AddDirCerts(SSL_CTX* ctx, const char* dir)
{
    DIR* d = opendir(dir);
    if (!d)
        return false;
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    while (dirent* ent = readdir(d)) {
        const char* n = ent->d_name;
        // The length test comes first so that n[8] and n + 9 stay inside the name. "1a2b3c4d.0"
        // passes with 10 characters; "1a2b3c4d." is too short, and "1a2b3c4d.r0", the form of a
        // revocation list, stops at the r.
        bool ok = strlen(n) >= 10 && n[8] == '.';
        for (int i = 0; ok && i < 8; ++i)
            ok = isxdigit(static_cast<unsigned char>(n[i]));
        for (const char* p = n + 9; ok && *p; ++p)
            ok = *p >= '0' && *p <= '9';
        if (!ok)
            continue;
        StrBuf path(dir);
        path << "/" << n;
        X509_STORE_load_file(store, path.Text());
    }
    closedir(d);
    ERR_clear_error();
    return true;
}

// The store's certificates as PEM text; the count, -1 when writing failed.
int StorePem(SSL_CTX* ctx, StrBuf& out)
{
    out.Clear();
    STACK_OF(X509_OBJECT)* objs = X509_STORE_get0_objects(SSL_CTX_get_cert_store(ctx));
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        return -1;
    int count = 0;
    for (int i = 0; i < sk_X509_OBJECT_num(objs); ++i) {
        X509* c = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objs, i));
        if (!c)
            continue;
        if (!PEM_write_bio_X509(bio, c)) {
            BIO_free(bio);
            return -1;
        }
        ++count;
    }
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    if (n > 0)
        out.Set(data, static_cast<unsigned>(n));
    BIO_free(bio);
    return count;
}

} // namespace

// Works in contexts of its own, so the store used for real connections is neither loaded nor
// changed. Either output may be null; without osPem there is no system context and the system
// locations are passed over.
void NetSslTransport::ExportClientCACertsPem(StrBuf* osPem, StrBuf* configuredPem, Error* e)
{
    if (osPem)
        osPem->Clear();
    if (configuredPem)
        configuredPem->Clear();
    SSL_CTX* conf = SSL_CTX_new(TLS_method());
    SSL_CTX* os = osPem ? SSL_CTX_new(TLS_method()) : nullptr;
    if (!conf || (osPem && !os)) {
        e->Set(MsgRpc::SslCtx) << "the CA certificate export";
        SSL_CTX_free(conf);
        SSL_CTX_free(os);
        return;
    }
    const char* configured = StrTunable(Z9TUNE_SSL_CLIENT_CA_PATH);
    const char* path = configured[0] == '+' ? configured + 1 : configured;
    const char* used = LoadClientCACerts(conf, os);
    bool readable = true;
    // LoadClientCACerts only registered a directory, so its certificates would be missing from the
    // export unless they are read in now. Here path has lost its leading "+".
    if (IsDir(path))
        readable = AddDirCerts(conf, path);
    if (used && IsDir(used))
        readable = AddDirCerts(os, used) && readable;

    StrBuf pem;
    int confCount = StorePem(conf, pem);
    if (configuredPem)
        *configuredPem = pem;
    int osCount = os ? StorePem(os, pem) : 0;
    if (osPem)
        *osPem = pem;
    // Order matters: a count of -1 or an unreadable directory is a failed export, and must be
    // ruled out before a count of 0 is put down to the configured path.
    if (confCount < 0 || osCount < 0 || !readable)
        e->Set(MsgRpc::SslCaExport);
    else if (*path && confCount == 0)
        e->Set(MsgRpc::SslClientCaPathNotLoaded) << path;
    // A configured path that loaded stands in for the system store.
    bool replaced = *configured && *configured != '+' && confCount > 0;
    // With a plain "/x" that gave certificates the system locations were not tried, so osCount is
    // 0 without being an error. With "+/x" the system store is still expected to supply some.
    if (!e->Test() && osPem && !replaced && osCount == 0)
        e->Set(MsgRpc::SslNoOsTrustAnchors);
    SSL_CTX_free(conf);
    SSL_CTX_free(os);
}

// Chooses the store the server's certificate is checked against. No certificate, or a self-signed
// one sent alone, gets the context's own store, into which no CA certificates are loaded; others
// get the process-wide CA store. The pointer is borrowed, and DoHandshake compares it to see which
// was chosen.
X509_STORE* NetSslTransport::VerificationStore(X509* cert, STACK_OF(X509) * chain)
{
    X509_STORE* own = SSL_CTX_get_cert_store(SSL_get_SSL_CTX(ssl));
    if (!cert)
        return own;
    bool onlyItself = true;
    for (int i = 0; chain && i < sk_X509_num(chain); ++i)
        if (X509_cmp(sk_X509_value(chain, i), cert) != 0)
            onlyItself = false;
    if (onlyItself && X509_self_signed(cert, 1) == 1)
        return own;
    // Loading reads files, so it is done once and shared. Passing one context twice puts
    // configured and system certificates into the same store. The flag is set even if no context
    // could be made; the connection's own store then serves.
    if (!sCaLoaded.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(caCtxMutex);
        if (!sCaLoaded.load(std::memory_order_relaxed)) {
            SSL_CTX* ctx = SSL_CTX_new(TLS_method());
            if (ctx)
                LoadClientCACerts(ctx, ctx);
            sCaCtx.store(ctx, std::memory_order_relaxed);
            sCaLoaded.store(true, std::memory_order_release);
        }
    }
    SSL_CTX* ca = sCaCtx.load(std::memory_order_acquire);
    return ca ? SSL_CTX_get_cert_store(ca) : own;
}

// ---- the handshake ----

void NetSslTransport::DoHandshake(Error* e)
{
    if (ssl)
        return;
    bool credentialFailure = false;
    // Ends a failed handshake: the SSL object is dropped, so that SendOrReceive sees null and
    // gives up, and a general message is added if e holds nothing yet. lastRead is left alone when
    // the certificate was refused.
    auto fail = [&]() {
        if (z9debug.Level(DT_SSL) >= 1)
            z9debug.printf("%s NetSslTransport::DoHandshake In fail error code.\n", Prefix());
        FreeSsl();
        if (!credentialFailure)
            lastRead = 1;
        if (!e->Test()) {
            if (isAccepted)
                e->Set(MsgRpc::SslAcceptFailed) << portParser.GetPortString() << "";
            else
                e->Set(MsgRpc::SslConnectFailed) << portParser.GetPortString() << ""
                                                 << "";
        }
    };
    auto sslFail = [&](const char* step) {
        StrBuf text;
        SslErrText(ERR_get_error(), text);
        e->Net(step, text.Text());
        fail();
    };

    ERR_clear_error();
    if (isAccepted) {
        {
            // SSL_new takes a reference to the context. Doing that under the mutex keeps a restart
            // in another thread from freeing the context between test and use.
            std::lock_guard<std::mutex> lock(serverCtxMutex);
            if (!sServerCtx)
                sServerCtx = CreateAndInitializeSslContext("Server");
            ssl = sServerCtx ? SSL_new(sServerCtx) : nullptr;
        }
        if (!ssl)
            return sslFail("NetSslTransport::DoHandshake SSL_new");
        // The first match wins: custom list, secondary suite, then a list by minimum version. A
        // minimum of 12 leaves just the GCM suite; 11 or less adds AES256-SHA, since protocols
        // before TLS 1.2 have no GCM suites.
        const char* list = customCipherList.Length()     ? customCipherList.Text()
            : Z9Tunable::Get(Z9TUNE_SSL_SECONDARY_SUITE) ? "CAMELLIA256-SHA"
            : Z9Tunable::Get(Z9TUNE_SSL_TLS_VERSION_MIN) > 11
            ? "ECDHE-RSA-AES128-GCM-SHA256"
            : "ECDHE-RSA-AES128-GCM-SHA256:AES256-SHA";
        SSL_set_cipher_list(ssl, list);
        SSL_set_num_tickets(ssl, 0);
    } else {
        SSL_CTX* ctx = sClientCtx.load(std::memory_order_acquire);
        ssl = ctx ? SSL_new(ctx) : nullptr;
        if (!ssl)
            return sslFail("NetSslTransport::DoHandshake SSL_new");
        SSL_set_cipher_list(
            ssl, customCipherList.Length() ? customCipherList.Text() : clientCipherList);
        const StrBuf& host = portParser.Host();
        SSL_set_tlsext_host_name(ssl, const_cast<char*>(host.Length() ? host.Text() : "localhost"));
    }
    if (customCipherSuites.Length())
        SSL_set_ciphersuites(ssl, customCipherSuites.Text());
    ERR_clear_error();

    if (z9debug.Level(DT_SSL) >= 2) {
        z9debug.printf("List of Cipher Suites supported:\n");
        STACK_OF(SSL_CIPHER)* ciphers = SSL_get1_supported_ciphers(ssl);
        for (int i = 0; ciphers && i < sk_SSL_CIPHER_num(ciphers); ++i)
            z9debug.printf(
                "  Priority %d: %s\n", i + 1, SSL_CIPHER_get_name(sk_SSL_CIPHER_value(ciphers, i)));
        sk_SSL_CIPHER_free(ciphers);
    }

    // BIO_NOCLOSE leaves the descriptor to the transport: freeing the SSL object must not close a
    // socket that NetTcpTransport::Close still handles.
    bio = BIO_new_socket(t, BIO_NOCLOSE);
    if (!bio)
        return sslFail("NetSslTransport::DoHandshake BIO_new_socket");
    SSL_set_bio(ssl, bio, bio);

    bool blocking = Z9Tunable::Get(Z9TUNE_SSL_HANDSHAKE_BLOCKING) != 0;
    if (blocking)
        SetSockBlocking(t, true);
    bool ok = SslHandshake(e);
    if (blocking)
        SetSockBlocking(t, false);
    if (!ok)
        return fail();
    if (isAccepted)
        return;

    // This call adds a reference, released on both ways out below; the chain is only borrowed from
    // the session.
    X509* cert = SSL_get1_peer_certificate(ssl);
    STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl);
    X509_STORE* store = VerificationStore(cert, chain);
    bool selfSigned = store == SSL_CTX_get_cert_store(SSL_get_SSL_CTX(ssl));
    credentials->SetCertificate(cert, chain, store, e);
    if (e->Test()) {
        if (z9debug.Level(DT_SSL) >= 2)
            z9debug.printf("(a) connect: Credential error\n");
        X509_free(cert);
        credentialFailure = true;
        return fail();
    }
    if (cert && z9debug.Level(DT_SSL) >= 2) {
        char buf[512];
        z9debug.printf("Server certificate:\n");
        X509_NAME_oneline(X509_get_subject_name(cert), buf, sizeof(buf));
        z9debug.printf("\t subject: %s\n", buf);
        X509_NAME_oneline(X509_get_issuer_name(cert), buf, sizeof(buf));
        z9debug.printf("\t issuer: %s\n", buf);
    }
    if (z9debug.Level(DT_SSL) >= 1)
        z9debug.printf("NetSslTransport::DoHandshake %s certificate received\n",
            selfSigned ? "self-signed" : "chain");
    // The credentials can go on using the certificate: the SSL session holds its own reference
    // until FreeSsl.
    X509_free(cert);
}

// Turns a failed handshake step into messages, the more exact ones first and the accept or connect
// failure last. sslErr is the first queued OpenSSL error or 0; except for SSL_ERROR_SSL, the
// system's error text is used when it is 0.
void NetSslTransport::HandshakeFailure(int err, int result, unsigned long sslErr, Error* e)
{
    const StrBuf& port = portParser.GetPortString();
    StrBuf errText, num;
    if (sslErr)
        SslErrText(sslErr, errText);
    num << static_cast<long long>(sslErr);
    const char* reason = nullptr;

    auto failed = [&](const char* why, const StrBuf& detail) {
        if (isAccepted)
            e->Set(MsgRpc::SslAcceptFailed) << why << detail;
        else
            e->Set(MsgRpc::SslConnectFailed) << port << why << detail;
    };

    if (err == SSL_ERROR_SSL) {
        StrBuf detail(" (SSL protocol error)");
        if (sslErr) {
            StrBuf text;
            text << errText << " {" << num << "}";
            e->Set(MsgRpc::SslProtocolError) << port << text;
            detail << " [" << errText << " {" << num << "}]";
        } else {
            e->Set(MsgRpc::SslProtocolError) << port << "";
        }
        failed("(SSL protocol error)", detail);
        return;
    }
    if (err == SSL_ERROR_SYSCALL) {
        int lib = ERR_GET_LIB(sslErr), why = ERR_GET_REASON(sslErr);
        if (result == -1 && (errno == EAGAIN || errno == EINTR))
            reason = "(syscall failed: not readable or writable)";
        else if (sslErr && lib == ERR_LIB_SSL && (why == 191 || why == 258)) {
            e->Set(MsgRpc::SslProtocolError) << port << errText;
            reason = "(TLS protocol)";
        } else
            reason = "(syscall failed: no retry)";
    } else if (err == SSL_ERROR_ZERO_RETURN) {
        e->Set(MsgRpc::SslProtocolError) << port << errText;
        e->Set(MsgRpc::SslCloseEOF) << *GetPeerAddress(2);
        reason = "(connection closed)";
    } else {
        StrBuf detail;
        if (sslErr) {
            detail << "{" << GetSslErrorName(err) << ": " << errText << ": " << num << "}"
                   << " [" << errText << " {" << num << "}]";
        } else {
            StrBuf sys;
            SysErrText(sys);
            detail << " (" << sys << ")";
        }
        failed("", detail);
        return;
    }
    if (sslErr) {
        failed(reason, errText);
    } else {
        StrBuf sys;
        SysErrText(sys);
        e->Net(isAccepted ? "accept" : "connect", sys.Text());
        failed(reason, sys);
    }
}

// Repeats SSL_accept or SSL_connect, waiting on the socket between tries, until the handshake is
// done, fails or runs out of time. False means that e has been set.
bool NetSslTransport::SslHandshake(Error* e)
{
    int mw = GetMaxWait();
    // In milliseconds: a tunable of 30 gives 30000. A maximum wait of 60000 raises that to 60000,
    // but a smaller one does not lower it. Accepting is bounded by it too.
    long long limit = Z9Tunable::Get(Z9TUNE_SSL_CLIENT_TIMEOUT) * 1000LL;
    if (mw > limit)
        limit = mw;
    // One wait lasts at most 500 ms: a maximum wait of 200 is used as it is, while 0 or 60000
    // gives 500.
    int interval = mw >= 1 && mw <= 500 ? mw : 500;
    long long spent = 0;
    for (;;) {
        // SSL_get_error also looks at the error queue, so leftovers from earlier work on this
        // thread could make this call look failed.
        ERR_clear_error();
        errno = 0;
        int r = isAccepted ? SSL_accept(ssl) : SSL_connect(ssl);
        int err = r == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl, r);
        unsigned long sslErr = ERR_peek_error();
        if (r == 1 || SSL_is_init_finished(ssl)) {
            if (z9debug.Level(DT_SSL) >= 1)
                z9debug.printf("%s NetSslTransport handshake done: %s %s\n", Prefix(),
                    SSL_get_version(ssl), SSL_get_cipher_name(ssl));
            return true;
        }
        bool wantRead = false, wantWrite = false;
        switch (err) {
        case SSL_ERROR_WANT_READ:
            wantRead = true;
            break;
        case SSL_ERROR_WANT_WRITE:
            wantWrite = true;
            break;
        case SSL_ERROR_WANT_CONNECT:
        case SSL_ERROR_WANT_ACCEPT:
            wantRead = wantWrite = true;
            break;
        case SSL_ERROR_SYSCALL:
            if (r == -1 && (errno == EAGAIN || errno == EINTR) &&
                (SSL_want_read(ssl) || SSL_want_write(ssl))) {
                wantRead = SSL_want_read(ssl);
                wantWrite = SSL_want_write(ssl);
                break;
            }
            HandshakeFailure(err, r, sslErr, e);
            return false;
        default:
            HandshakeFailure(err, r, sslErr, e);
            return false;
        }

        auto t0 = std::chrono::steady_clock::now();
        int n = selector->Select(wantRead, wantWrite, interval);
        if (n < 0) {
            e->Sys("select", "socket");
            return false;
        }
        spent += std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - t0)
                     .count();
        // A handshake that has waited 10 ms or less in total goes straight on. After that each
        // round checks the limit and sleeps 1 ms, which is counted too and keeps a socket that is
        // ready at once from causing a busy loop.
        if (spent <= 10)
            continue;
        if (spent > limit) {
            if (isAccepted)
                e->Set(MsgRpc::SslAcceptTimeout) << portParser.GetPortString();
            else
                e->Set(MsgRpc::SslConnectTimeout) << portParser.GetPortString();
            return false;
        }
        SleepMs(1);
        spent += 1;
    }
}

// ---- the exchange ----

void NetSslTransport::GetPeerFingerprint(StrBuf& value)
{
    // Stays empty on the accepting side, which asks clients for no certificate, and once the SSL
    // object is gone.
    value.Clear();
    if (!isAccepted && ssl && credentials)
        value.Set(credentials->GetFingerprint());
}

void NetSslTransport::GetProtocolAndCipher(StrBuf& protocol, StrBuf& cipher)
{
    protocol.Clear();
    cipher.Clear();
    if (!ssl)
        return;
    protocol.Set(SSL_get_version(ssl));
    cipher.Set(SSL_get_cipher_name(ssl));
}

// Moves one portion of data, in or out, and normally returns 1 with the matching pointer in io
// advanced. 0 means nothing to do, an error or the peer's orderly end, so the caller must look at
// se and re. The first call runs the handshake, whose errors land in se even if only reading is
// wanted.
int NetSslTransport::SendOrReceive(NetIoPtrs& io, Error* se, Error* re)
{
    // Set by ClientMismatch: such a client does not speak TLS, so its traffic goes through plain
    // TCP.
    if (clientNotSsl)
        return NetTcpTransport::SendOrReceive(io, se, re);
    if (t < 0) {
        if (z9debug.Level(DT_SSL) >= 1)
            z9debug.printf("%s NetSslTransport::SendOrReceive connection closed, returning w/o "
                           "doing anything.\n",
                Prefix());
        return 0;
    }
    if (!ssl) {
        DoHandshake(se);
        if (!ssl)
            return 0;
    }

    NetWaitBounds bounds(GetMaxWait());
    // TLS can need the opposite direction: a read may first have to send a protocol message, and a
    // write to receive one. write_waiton_read, for example, says that the last SSL_write asked for
    // incoming data, so a readable socket is the signal to write again.
    bool read_waiton_read = false, read_waiton_write = false;
    bool write_waiton_read = false, write_waiton_write = false;
    for (bool firstPass = true;; firstPass = false) {
        bool doRead = io.recvPtr < io.recvEnd && !re->Test();
        bool doWrite = io.sendPtr < io.sendEnd && !se->Test();
        if (!doRead && !doWrite)
            return 0;
        // Bytes already taken off the socket and decrypted. Select knows nothing of them and could
        // wait although data is at hand.
        int sslPending = SSL_pending(ssl);

        bool watchRead = doRead || read_waiton_read || write_waiton_read;
        bool watchWrite = doWrite || write_waiton_write || read_waiton_write;
        bool readable = false, writable = false;
        if (firstPass && doWrite) {
            // Most writes find room: try before waiting, and wait only
            // when the library asks to.
            writable = true;
        } else if (watchRead && sslPending && doRead && !write_waiton_read) {
            // Decrypted bytes are waiting: no need to ask the socket.
        } else {
            int wait = bounds.Next(watchRead || bounds.MaxWait() > 0 ? breakCallback : nullptr);
            if (watchRead && sslPending)
                wait = 0;
            int n = selector->Select(watchRead, watchWrite, wait);
            if (n < 0) {
                re->Sys("select", "socket");
                return 0;
            }
            readable = n > 0 && watchRead && selector->Readable();
            writable = n > 0 && watchWrite && selector->Writable();
            if (bounds.Expired()) {
                lastRead = 0;
                if (z9debug.Level(DT_SSL) >= 1)
                    z9debug.printf("%s SSL SendOrReceive maxwait expired.\n", Prefix());
                // The receive side gets the error if both were wanted. The message takes seconds:
                // 30000 becomes 30.
                if (doRead)
                    re->Set(MsgRpc::MaxWait) << "receive" << bounds.MaxWait() / 1000;
                else
                    se->Set(MsgRpc::MaxWait) << "send" << bounds.MaxWait() / 1000;
                return 0;
            }
        }
        if (doRead && breakCallback && !breakCallback->IsAlive()) {
            lastRead = 0;
            re->Set(MsgRpc::Break);
            return 0;
        }

        // A write waiting for room does not hold up reading: the peer may
        // itself be blocked writing to us.
        if (doRead && !write_waiton_read &&
            (readable || sslPending || (writable && read_waiton_write))) {
            size_t room = static_cast<size_t>(io.recvEnd - io.recvPtr);
            int want = room > 0x7fffffff ? 0x7fffffff : static_cast<int>(room);
            ERR_clear_error();
            errno = 0;
            int r = SSL_read(ssl, io.recvPtr, want);
            int err = r > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl, r);
            if (r >= 0)
                SetQuickAck();
            switch (err) {
            case SSL_ERROR_NONE:
                lastRead = 1;
                if (r > 0) {
                    if (z9debug.Level(DT_NET) >= 4)
                        z9debug.printf("%s NetSslTransport recv %d bytes\n", Prefix(), r);
                    io.recvPtr += r;
                    return 1;
                }
                break;
            case SSL_ERROR_WANT_READ:
            case SSL_ERROR_WANT_WRITE:
                read_waiton_read = err == SSL_ERROR_WANT_READ;
                read_waiton_write = err == SSL_ERROR_WANT_WRITE;
                write_waiton_read = write_waiton_write = false;
                continue;
            case SSL_ERROR_SYSCALL:
                if (errno == EAGAIN || errno == EINTR)
                    break;
                return IoSyscallDone(true, r, io.recvPtr, re);
            case SSL_ERROR_ZERO_RETURN:
                return 0;
            default:
                // A read that ended with 0 while nothing was being sent gets no general receive
                // error; IoFailed still records a protocol error.
                IoFailed(true, err, r != 0 || write_waiton_write || doWrite, re);
                return 0;
            }
        }
        // A read still waiting for its record does not hold up writing.
        if (!(doWrite && (writable || (readable && write_waiton_read)))) {
            read_waiton_read = read_waiton_write = false;
            continue;
        }
        size_t left = static_cast<size_t>(io.sendEnd - io.sendPtr);
        int len = left > 0x7fffffff ? 0x7fffffff : static_cast<int>(left);
        ERR_clear_error();
        errno = 0;
        // May take fewer bytes than offered, 16384 of 40000 for example; the caller comes back for
        // the rest. After a want, OpenSSL expects the same data again, which holds within this
        // loop because sendPtr has not moved.
        int w = SSL_write(ssl, io.sendPtr, len);
        int err = w > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl, w);
        switch (err) {
        case SSL_ERROR_NONE:
            lastRead = 0;
            if (w > 0) {
                if (z9debug.Level(DT_NET) >= 4)
                    z9debug.printf("%s NetSslTransport send %d bytes\n", Prefix(), w);
                io.sendPtr += w;
                return 1;
            }
            read_waiton_read = read_waiton_write = write_waiton_read = write_waiton_write = false;
            continue;
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            write_waiton_read = err == SSL_ERROR_WANT_READ;
            write_waiton_write = err == SSL_ERROR_WANT_WRITE;
            read_waiton_read = read_waiton_write = false;
            continue;
        case SSL_ERROR_SYSCALL: {
            if (errno == EAGAIN || errno == EINTR) {
                read_waiton_read = read_waiton_write = false;
                write_waiton_read = write_waiton_write = false;
                continue;
            }
            return IoSyscallDone(false, w, io.sendPtr, se);
        }
        case SSL_ERROR_ZERO_RETURN:
            return 0;
        default:
            IoFailed(false, err, w != 0, se);
            return 0;
        }
    }
}

// Handles SSL_ERROR_SYSCALL for both directions. A queued OpenSSL error gives 0; otherwise an end
// of file or the system's error is put into e and 1 is returned, so 1 does not prove that bytes
// moved and e has to be tested.
int NetSslTransport::IoSyscallDone(bool reading, int result, char*& ptr, Error* e)
{
    const char* op = reading ? "read" : "write";
    if (unsigned long code = ERR_get_error()) {
        StrBuf text;
        SslErrText(code, text);
        e->Net(op, text.Text());
        e->Set(reading ? MsgRpc::SslRecv : MsgRpc::SslSend);
        return 0;
    }
    if (result == 0) {
        e->Net(op, reading ? "SSL_read encountered an EOF." : "SSL_write encountered an EOF.");
    } else if (result < 0) {
        StrBuf sys;
        SysErrText(sys);
        e->Net(op, sys.Text());
    } else {
        lastRead = reading;
        ptr += result;
    }
    return 1;
}

// A protocol error is recorded whatever report says; report adds the general network message and
// the one for sending or receiving.
void NetSslTransport::IoFailed(bool reading, int err, bool report, Error* e)
{
    if (err == SSL_ERROR_SSL) {
        StrBuf text;
        if (unsigned long code = ERR_peek_error())
            SslErrText(code, text);
        e->Set(MsgRpc::SslProtocolError) << portParser.GetPortString() << text;
    }
    if (report) {
        e->Net(reading ? "read" : "write", "socket");
        e->Set(reading ? MsgRpc::SslRecv : MsgRpc::SslSend);
    }
}

// Looks at what a client has sent, so it has to be called before the first SendOrReceive starts
// the handshake. For clear text e is set and the connection switched to plain TCP, which lets a
// reply reach the client. A timeout leaves the connection as it is.
void NetSslTransport::ClientMismatch(Error* e)
{
    if (!isAccepted || t < 0)
        return;
    PeekResults r = CheckForHandshake(t);
    if (r == PeekCleartext) {
        e->Set(MsgRpc::SslCleartext);
        clientNotSsl = true;
    } else if (r == PeekTimeout && z9debug.Level(DT_SSL) >= 1) {
        z9debug.printf("%s NetSslTransport::ClientMismatch timed out\n", Prefix());
    }
}

void NetSslTransport::Close()
{
    if (t < 0)
        return;
    if (z9debug.Level(DT_SSL) >= 1) {
        StrBuf mine, peer;
        NetTcpTransport::GetAddress(t, 2, mine);
        NetTcpTransport::GetPeerAddress(t, 2, peer);
        z9debug.printf("%s NetSslTransport %s closing %s\n", Prefix(), mine.Text(), peer.Text());
    }
    if (ssl) {
        // The peer's close notification is answered with ours; without one, SSL_clear resets the
        // object and nothing is sent. This must precede the TCP close, since SSL_shutdown writes
        // to the socket.
        if (SSL_get_shutdown(ssl) & SSL_RECEIVED_SHUTDOWN)
            SSL_shutdown(ssl);
        else
            SSL_clear(ssl);
        FreeSsl();
    }
    NetTcpTransport::Close();
}
