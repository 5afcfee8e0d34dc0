/*
 * Checks the TLS endpoint and transport over loopback connections, mostly from the client side,
 * against an echoing TLS server or a plain TCP listener. A typical test writes certificates into a
 * temporary directory, sets tunables, starts the server, and only then connects and runs the
 * handshake; the tunables come first because a context takes its settings when it is made. One
 * Error travels with a connection from creation to exchange, so a failure at an early step stops
 * the later ones. Further tests build contexts directly, load and export authorities, and run the
 * endpoint as the accepting side.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "msgs/msgrpc.h"
#include "net/netendpoint.h"
#include "net/netsslcredentials.h"
#include "net/netssltransport.h"
#include "net/nettransport.h"
#include "support/error.h"
#include "support/z9tunable.h"
#include "tests/net/netpeer.h"
#include "tests/net/sslcerts.h"
#include "tests/net/sslserver.h"

// Each test runs in a process of its own (one CTest entry per test), so the
// process-wide contexts start afresh with the tunables a test sets.

namespace {

using nettest::Fmt;
using ssltest::CertDir;
using ssltest::TlsServer;

// A client connection together with the Error it reports into. The constructor connects and leaves
// the TLS handshake to Handshake(), so a test can inspect the transport or set its maximum wait in
// between. When an earlier step failed, t is null or e is set, and Handshake() returns an empty
// string at once.
struct Conn {
    explicit Conn(const std::string& port)
    {
        ep.reset(NetEndPoint::Create(port.c_str(), &e));
        if (ep && !e.Test())
            t.reset(ep->Connect(&e));
    }
    // Handshake, then the server certificate's fingerprint (empty on failure).
    std::string Handshake()
    {
        if (!t || e.Test())
            return "";
        // The fingerprint is asked for even when the handshake failed. The transport then gives an
        // empty one, and the reason stays in e for the test to check.
        t->DoHandshake(&e);
        StrBuf fp;
        t->GetPeerFingerprint(fp);
        return fp.Text();
    }
    // The order of declaration matters. Members are destroyed in reverse, so the transport goes
    // before the endpoint that made it, and the Error both reported into goes last.
    Error e;
    std::unique_ptr<NetEndPoint> ep;
    std::unique_ptr<NetTransport> t;
};

// Server options for a certificate and key that CertDir wrote under the given name: "srv" becomes
// srv.pem and srv.key. maxVersion takes an OpenSSL constant such as TLS1_2_VERSION; with the
// default 0 the echo test still reaches TLS 1.3.
TlsServer::Options Files(const CertDir& d, const std::string& name, int maxVersion = 0)
{
    TlsServer::Options o;
    o.cert = d.Path(name + ".pem");
    o.key = d.Path(name + ".key");
    o.maxVersion = maxVersion;
    return o;
}

// Sends data and collects as many bytes back, which suits a peer that echoes. SendOrReceive moves
// sendPtr and recvPtr forward, and the loop runs until both reach their ends, an error is set or
// the call returns zero. Sending and receiving share one loop, so a large payload need not fit
// into the socket buffers before the first reply is read.
std::string Exchange(NetTransport* t, const std::string& data, Error* e)
{
    NetIoPtrs io;
    std::string back(data.size(), '\0');
    io.sendPtr = const_cast<char*>(data.data());
    io.sendEnd = io.sendPtr + data.size();
    io.recvPtr = back.data();
    io.recvEnd = io.recvPtr + back.size();
    while ((io.sendPtr < io.sendEnd || io.recvPtr < io.recvEnd) && !e->Test())
        if (!t->SendOrReceive(io, e, e))
            break;
    // recvPtr marks how far the reply got, so a short reply shortens the result instead of leaving
    // zero bytes at its end: 5 bytes received out of 12 give a string of length 5.
    back.resize(static_cast<size_t>(io.recvPtr - back.data()));
    return back;
}

// Follows one connection through its whole life. The peer's fingerprint is available only between
// a successful handshake and Close(), so it is checked before, during and after that span.
TEST(NetSsl, EchoThroughTlsWithSelfSignedServer)
{
    CertDir d;
    ASSERT_TRUE(d.SelfSigned("srv", "srv.test"));
    TlsServer srv(Files(d, "srv"));
    ASSERT_GT(srv.port, 0);
    Conn c(srv.Port());
    ASSERT_TRUE(c.t) << Fmt(c.e);
    EXPECT_TRUE(c.ep->IsSSL());
    StrBuf fp;
    c.t->GetPeerFingerprint(fp);
    EXPECT_EQ(fp.Length(), 0u) << "no fingerprint before the handshake";

    std::string got = c.Handshake();
    ASSERT_FALSE(c.e.Test()) << Fmt(c.e);
    EXPECT_EQ(got, d.ToolFingerprint(d.Path("srv.pem")));
    StrBuf enc;
    c.t->GetEncryptionType(enc);
    EXPECT_STREQ(enc.Text(), "encrypted");
    NetSslCredentials* creds = c.t->GetPeerCredentials();
    ASSERT_NE(creds, nullptr);
    EXPECT_TRUE(creds->IsSelfSigned());
    // A self-signed certificate does not fail the handshake. Its verify code is kept for depth 0,
    // the server's own certificate, and the caller decides later what to make of it.
    EXPECT_EQ(creds->GetVerify(0), X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT);
    // Accepted() is checked before sni and version are read; the other tests that look at these
    // fields keep the same order.
    ASSERT_TRUE(srv.Accepted());
    EXPECT_EQ(srv.sni, "127.0.0.1");
    EXPECT_EQ(srv.version, "TLSv1.3");

    // This makes 3145745 bytes, far more than the 16 KiB of data one TLS record can carry and not
    // a multiple of it, so the exchange has to cross many records and cope with a partly filled
    // one.
    std::string data = nettest::Pattern(3 * 1024 * 1024 + 17);
    std::string back = Exchange(c.t.get(), data, &c.e);
    EXPECT_FALSE(c.e.Test()) << Fmt(c.e);
    // Comparing inside EXPECT_TRUE makes a mismatch print only the received length; EXPECT_EQ
    // would print both strings of three megabytes.
    EXPECT_TRUE(back == data) << back.size();

    // The server closes: the stream ends.
    c.t->Close();
    StrBuf after;
    c.t->GetPeerFingerprint(after);
    EXPECT_EQ(after.Length(), 0u);
}

// The address has the "ssl:" prefix and a port but no host. The server name sent is then
// "localhost", where an address with a host sends that host as written, as the echo test sees with
// 127.0.0.1.
TEST(NetSsl, EmptyHostSendsLocalhostAsServerName)
{
    CertDir d;
    ASSERT_TRUE(d.SelfSigned("srv", "srv.test"));
    TlsServer srv(Files(d, "srv"));
    Conn c(srv.Port("ssl:"));
    c.Handshake();
    ASSERT_FALSE(c.e.Test()) << Fmt(c.e);
    ASSERT_TRUE(srv.Accepted());
    EXPECT_EQ(srv.sni, "localhost");
}

// Builds a client context for each set of tunables and reads the result back from OpenSSL, with no
// connection involved. Versions are switched off through the SSL_OP_NO_ options. With min=13 and
// max=12 the minimum wins: everything below TLS 1.3 is off and TLS 1.3 stays on. A range of 10 to
// 11 must also lower the security level to 0, since OpenSSL 3 does not negotiate TLS 1.0 or 1.1 at
// a higher level.
TEST(NetSsl, ClientContextVersionRange)
{
    struct Case {
        const char* tunables;
        unsigned long long set;   // options that must be on
        unsigned long long clear; // options that must be off
        bool level0;
    } cases[] = {
        { "", SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1, SSL_OP_NO_TLSv1_2 | SSL_OP_NO_TLSv1_3, false },
        { "ssl.tls.version.max=12", SSL_OP_NO_TLSv1_3, SSL_OP_NO_TLSv1_2, false },
        { "ssl.client.tls.version.min=13,ssl.client.tls.version.max=12",
            SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1 | SSL_OP_NO_TLSv1_2, SSL_OP_NO_TLSv1_3, false },
        { "ssl.client.tls.version.min=10,ssl.client.tls.version.max=11",
            SSL_OP_NO_TLSv1_2 | SSL_OP_NO_TLSv1_3, SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1, true },
        { "ssl.enable.etm=0", SSL_OP_NO_ENCRYPT_THEN_MAC, 0, false },
    };
    for (const Case& c : cases) {
        // Tunables are shared by the whole process, so each case clears what the one before it
        // set. A case with empty text sets nothing and checks the defaults.
        Z9Tunable::UnsetAll();
        if (*c.tunables)
            Z9Tunable::Set(c.tunables);
        SSL_CTX* ctx = NetSslTransport::CreateAndInitializeSslContext("Client");
        ASSERT_NE(ctx, nullptr);
        uint64_t opts = SSL_CTX_get_options(ctx);
        // The first comparison needs every bit of set to be on, the second needs every bit of
        // clear to be off. Options named in neither mask are left unchecked.
        EXPECT_EQ(opts & c.set, c.set) << c.tunables;
        EXPECT_EQ(opts & c.clear, 0u) << c.tunables;
        EXPECT_EQ(SSL_CTX_get_security_level(ctx) == 0, c.level0) << c.tunables;
        // With partial writes enabled, SSL_write may return after sending only part of the buffer,
        // so the code that sends has to continue from the count it got.
        EXPECT_NE(SSL_CTX_get_mode(ctx) & SSL_MODE_ENABLE_PARTIAL_WRITE, 0u);
        SSL_CTX_free(ctx);
    }
    Z9Tunable::UnsetAll();
}

// The client's default range still includes TLS 1.2, so a server that goes no higher is accepted
// and data flows as usual.
TEST(NetSsl, ServerLimitedToTls12)
{
    CertDir d;
    ASSERT_TRUE(d.SelfSigned("srv", "srv.test"));
    TlsServer srv(Files(d, "srv", TLS1_2_VERSION));
    Conn c(srv.Port());
    c.Handshake();
    ASSERT_FALSE(c.e.Test()) << Fmt(c.e);
    ASSERT_TRUE(srv.Accepted());
    EXPECT_EQ(srv.version, "TLSv1.2");
    EXPECT_EQ(Exchange(c.t.get(), "twelve", &c.e), "twelve");
}

// The client starts at TLS 1.3 and the server stops at 1.2, so they share no version. The same
// Error must hold both the general connect failure and the protocol error that explains it.
TEST(NetSsl, ClientRefusesServerOutsideItsVersions)
{
    Z9Tunable::Set("ssl.client.tls.version.min=13");
    CertDir d;
    ASSERT_TRUE(d.SelfSigned("srv", "srv.test"));
    TlsServer srv(Files(d, "srv", TLS1_2_VERSION));
    Conn c(srv.Port());
    c.Handshake();
    EXPECT_TRUE(c.e.CheckIds(MsgRpc::SslConnectFailed)) << Fmt(c.e);
    EXPECT_TRUE(c.e.CheckIds(MsgRpc::SslProtocolError)) << Fmt(c.e);
}

TEST(NetSsl, CleartextPeerOnTlsPort)
{
    nettest::RawListener l;
    Conn c(l.Port("ssl:127.0.0.1:"));
    ASSERT_TRUE(c.t) << Fmt(c.e);
    // The TCP connection is complete once Conn has been built, so it can be accepted on this same
    // thread before the client starts its handshake. The reply is built with an explicit length
    // because it contains zero bytes; without the length the string would end after its first two
    // bytes.
    int peer = l.Accept();
    ASSERT_GE(peer, 0);
    // A server speaking in clear answers the hello with its own bytes.
    nettest::WriteAll(peer, std::string("\x05\x10\x00\x00\x00plain frame, not TLS", 24));
    close(peer);
    c.Handshake();
    EXPECT_TRUE(c.e.CheckIds(MsgRpc::SslConnectFailed)) << Fmt(c.e);
    StrBuf fp;
    c.t->GetPeerFingerprint(fp);
    EXPECT_EQ(fp.Length(), 0u);
    // A failed handshake leaves nothing to send over.
    Error se;
    // A separate Error is used because c.e already holds the handshake failure and would satisfy
    // the check by itself.
    c.t->Send("x", 1, &se);
    EXPECT_TRUE(se.Test());
}

// Handshakes with a peer that never answers. The tunable's limit of 1 must hold the client for at
// least 1000 ms, and a maximum wait of 2500 on the transport must stretch that to at least 2500
// ms. The value -1 stands for the round in which SetMaxWait is not called.
TEST(NetSsl, SilentServerTimesOut)
{
    Z9Tunable::Set("ssl.client.timeout=1");
    Z9Tunable::Set("net.maxclosewait=20");
    // A longer maximum wait raises the handshake's limit.
    for (int maxWait : { -1, 2500 }) {
        nettest::RawListener l; // never accepts: the kernel completes TCP only
        Conn c(l.Port("ssl:127.0.0.1:"));
        ASSERT_TRUE(c.t) << Fmt(c.e);
        if (maxWait > 0)
            c.t->SetMaxWait(maxWait);
        auto t0 = std::chrono::steady_clock::now();
        c.Handshake();
        long long ms = nettest::MsSince(t0);
        EXPECT_TRUE(c.e.CheckIds(MsgRpc::SslConnectTimeout)) << Fmt(c.e);
        // The message has to name the address that was dialled, so that a user can tell which
        // server was silent.
        EXPECT_NE(Fmt(c.e).find(l.Port("ssl:127.0.0.1:")), std::string::npos) << Fmt(c.e);
        EXPECT_GE(ms, maxWait > 0 ? maxWait : 1000);
        // The upper bound is loose on purpose of the check: it catches a handshake that hangs and
        // leaves room for a slow machine.
        EXPECT_LT(ms, 30000);
    }
}

// Interrupts two waits on an idle connection, first by the time limit and then by the break
// object, and shows that neither of them spoils the TLS session.
TEST(NetSsl, ExchangeHonoursBreakAndMaximumWait)
{
    CertDir d;
    ASSERT_TRUE(d.SelfSigned("srv", "srv.test"));
    TlsServer srv(Files(d, "srv"));
    Conn c(srv.Port());
    c.Handshake();
    ASSERT_FALSE(c.e.Test()) << Fmt(c.e);
    char buf[16];

    // The echo server has nothing to say: the wait is cut short.
    c.t->SetMaxWait(300);
    Error e;
    EXPECT_EQ(c.t->Receive(buf, sizeof(buf), &e), -1);
    EXPECT_TRUE(e.CheckId(MsgRpc::MaxWait)) << Fmt(e);

    // The 300 limit is taken back first, otherwise it could end this wait before the break object
    // does and the error would be MaxWait instead of Break.
    c.t->SetMaxWait(0);
    nettest::CountingBreak brk(2, 20);
    c.t->SetBreak(&brk);
    e.Clear();
    EXPECT_EQ(c.t->Receive(buf, sizeof(buf), &e), -1);
    EXPECT_TRUE(e.CheckId(MsgRpc::Break)) << Fmt(e);
    // Three questions during one Receive show that the break object is asked again and again while
    // waiting, not just once at the start.
    EXPECT_EQ(brk.asked, 3);

    // The connection still works afterwards.
    c.t->SetBreak(nullptr);
    // brk is declared after c and so is destroyed first; taking it off the transport here keeps
    // the transport from using it after that. The Error is cleared because Exchange does not start
    // its loop with one that is already set.
    e.Clear();
    EXPECT_EQ(Exchange(c.t.get(), "still here", &e), "still here");
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

TEST(NetSsl, ExpiredServerCertificateFailsHandshake)
{
    // Valid for one day, which ended yesterday.
    CertDir d;
    EVP_PKEY* key = nullptr;
    // The two offsets are seconds from now: -172800 for the start and -86400 for the end. The key
    // comes back through the last argument, and the test frees both objects once they are written
    // out.
    X509* cert = ssltest::MakeCert(-2 * 86400, -86400, "old.test", &key);
    FILE* f = fopen(d.Path("old.pem").c_str(), "w");
    PEM_write_X509(f, cert);
    fclose(f);
    f = fopen(d.Path("old.key").c_str(), "w");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    fclose(f);
    X509_free(cert);
    EVP_PKEY_free(key);

    TlsServer srv(Files(d, "old"));
    ASSERT_GT(srv.port, 0);
    Conn c(srv.Port());
    c.Handshake();
    // Dates are treated more strictly than an unknown signer: an expired certificate fails the
    // handshake itself, and no fingerprint is kept for it.
    EXPECT_TRUE(c.e.CheckIds(MsgRpc::SslCertBadDates)) << Fmt(c.e);
    StrBuf fp;
    c.t->GetPeerFingerprint(fp);
    EXPECT_EQ(fp.Length(), 0u);
}

TEST(NetSsl, AuthorityFromConfiguredPath)
{
    CertDir d;
    ASSERT_TRUE(d.SelfSigned("ca", "Test Authority", "", true));
    ASSERT_TRUE(d.Signed("srv", "ca", "srv.test", "DNS:srv.test"));
    Z9Tunable::Set("ssl.client.ca.path", d.Path("ca.pem").c_str());
    TlsServer srv(Files(d, "srv"));
    Conn c(srv.Port());
    c.Handshake();
    ASSERT_FALSE(c.e.Test()) << Fmt(c.e);
    NetSslCredentials* creds = c.t->GetPeerCredentials();
    EXPECT_FALSE(creds->IsSelfSigned());
    // Depth 0 is the server's certificate and depth 1 the authority that signed it. Both have to
    // verify.
    EXPECT_EQ(creds->GetVerify(0), X509_V_OK);
    EXPECT_EQ(creds->GetVerify(1), X509_V_OK);
    Error ve;
    creds->ValidateChain(false, &ve);
    EXPECT_FALSE(ve.Test()) << Fmt(ve);
}

// Shows when the system's authorities are tried. A path that loads replaces them, a leading plus
// sign adds them to it, and a path that cannot be loaded falls back to them. The returned text is
// null unless a system location was used.
TEST(NetSsl, LoadClientCACertsOrder)
{
    CertDir d;
    ASSERT_TRUE(d.SelfSigned("ca", "Test Authority", "", true));
    // Counts the certificates in a context's store. Both getters lend their result without passing
    // ownership, so nothing is freed here.
    auto count = [](SSL_CTX* ctx) {
        return sk_X509_OBJECT_num(X509_STORE_get0_objects(SSL_CTX_get_cert_store(ctx)));
    };
    // Whether this machine has a system bundle at all.
    SSL_CTX* probe = SSL_CTX_new(TLS_method());
    Z9Tunable::Set("ssl.client.ca.path", "");
    bool haveSystem = NetSslTransport::LoadClientCACerts(probe, probe) != nullptr;
    SSL_CTX_free(probe);
    struct Case {
        std::string path;
        int configured; // certificates in the configured store
        bool systemToo; // the system locations were tried
    } cases[] = {
        { d.Path("ca.pem"), 1, false },
        { "+" + d.Path("ca.pem"), 1, true },
        { d.Path("missing.pem"), 0, true },
    };
    for (const Case& c : cases) {
        Z9Tunable::Set("ssl.client.ca.path", c.path.c_str());
        SSL_CTX* configured = SSL_CTX_new(TLS_method());
        SSL_CTX* os = SSL_CTX_new(TLS_method());
        const char* used = NetSslTransport::LoadClientCACerts(configured, os);
        EXPECT_EQ(count(configured), c.configured) << c.path;
        // On a machine without a system bundle the result is null even when the system locations
        // were tried, hence the second condition.
        EXPECT_EQ(used != nullptr, c.systemToo && haveSystem) << c.path;
        // The system store's size depends on the machine, so only the case that must leave it
        // empty has a fixed count.
        if (!c.systemToo) {
            EXPECT_EQ(count(os), 0) << c.path;
        }
        SSL_CTX_free(configured);
        SSL_CTX_free(os);
    }
}

TEST(NetSsl, KeyLogOnlyWhenNamedAndPrivate)
{
    CertDir d;
    ASSERT_TRUE(d.SelfSigned("srv", "srv.test"));
    std::string log = d.Path("keys.log");
    // An existing file that others could read is made private first.
    std::ofstream(log) << "";
    // Set after the file exists, so the mode is exactly 0644 whatever the umask made of it, and
    // the switch to 0600 below can only come from the key log code.
    chmod(log.c_str(), 0644);
    Z9Tunable::Set("ssl.keylog.file", log.c_str());
    TlsServer srv(Files(d, "srv"));
    Conn c(srv.Port());
    c.Handshake();
    ASSERT_FALSE(c.e.Test()) << Fmt(c.e);
    struct stat st;
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string text = ssltest::ReadFile(log);
    // This label belongs to TLS 1.3 secrets, so the check relies on the connection using that
    // version. Each entry in the log takes a line of its own, which is why the text ends in a
    // newline.
    EXPECT_NE(text.find("CLIENT_TRAFFIC_SECRET_0 "), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
}

TEST(NetSsl, KeyLogNotWrittenWithoutTunable)
{
    CertDir d;
    ASSERT_TRUE(d.SelfSigned("srv", "srv.test"));
    TlsServer srv(Files(d, "srv"));
    Conn c(srv.Port());
    c.Handshake();
    ASSERT_FALSE(c.e.Test()) << Fmt(c.e);
    // The context carries no key-log callback at all.
    SSL_CTX* ctx = NetSslTransport::CreateAndInitializeSslContext("Client");
    EXPECT_EQ(SSL_CTX_get_keylog_callback(ctx), nullptr);
    SSL_CTX_free(ctx);
    // The tunable is read when a context is made: the context built after this call has the
    // callback, while the one built before it had none.
    Z9Tunable::Set("ssl.keylog.file", d.Path("k").c_str());
    ctx = NetSslTransport::CreateAndInitializeSslContext("Client");
    EXPECT_NE(SSL_CTX_get_keylog_callback(ctx), nullptr);
    SSL_CTX_free(ctx);
}

// The log's name is a link to a file that does not exist yet. Opening it in the ordinary way would
// create the target, so the target's absence proves that the link was not followed. The handshake
// succeeds all the same, because a key log that cannot be opened is no reason to refuse a
// connection.
TEST(NetSsl, KeyLogDoesNotFollowLinks)
{
    CertDir d;
    ASSERT_TRUE(d.SelfSigned("srv", "srv.test"));
    std::string target = d.Path("elsewhere");
    std::string log = d.Path("keys.log");
    std::filesystem::create_symlink(target, log);
    Z9Tunable::Set("ssl.keylog.file", log.c_str());
    TlsServer srv(Files(d, "srv"));
    Conn c(srv.Port());
    c.Handshake();
    ASSERT_FALSE(c.e.Test()) << Fmt(c.e);
    EXPECT_FALSE(std::filesystem::exists(target));
}

// Known codes run from 0 to 12, and their text starts with a space so it can be appended to a
// message. A number on either side of that range gives "(unknown)" without the space.
TEST(NetSsl, ErrorNamesAndVersionText)
{
    EXPECT_STREQ(NetSslTransport::GetSslErrorName(0), " (None)");
    EXPECT_STREQ(NetSslTransport::GetSslErrorName(5), " (Syscall)");
    EXPECT_STREQ(NetSslTransport::GetSslErrorName(12), " (Want_Retry_Verify)");
    EXPECT_STREQ(NetSslTransport::GetSslErrorName(13), "(unknown)");
    EXPECT_STREQ(NetSslTransport::GetSslErrorName(-1), "(unknown)");
    StrBuf v;
    // The text comes from the leading five hex digits, split as one, two and two. 0x1010107f gives
    // 1, 01 and 01, so "1.1.1", and its last three digits do not appear.
    NetSslTransport::GetVersionString(v, 0x30000070UL);
    EXPECT_STREQ(v.Text(), "3.0.0");
    v.Clear();
    NetSslTransport::GetVersionString(v, 0x1010107fUL);
    EXPECT_STREQ(v.Text(), "1.1.1");
}

// Creating the endpoint works for this address; the refusal comes from ListenCheck.
TEST(NetSsl, ListenCheckRefused)
{
    Error e;
    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create("ssl:127.0.0.1:0", &e));
    ASSERT_TRUE(ep);
    ep->ListenCheck(&e);
    EXPECT_TRUE(e.CheckId(MsgRpc::SslInvalid)) << Fmt(e);
}

} // namespace

namespace {

// Runs the endpoint as a server with credentials taken from Z9SSLDIR: two connections under one
// identity, then a third after the files are replaced. Each round accepts on a second thread,
// because the client's handshake on this thread needs the other side to answer.
TEST(NetSsl, AcceptingSideServesItsCredentials)
{
    CertDir d;
    std::string creds = d.Path("creds");
    ASSERT_EQ(mkdir(creds.c_str(), 0700), 0);
    ASSERT_EQ(
        ssltest::Run("openssl req -x509 -newkey rsa:2048 -nodes -days 5 -subj /CN=srv.test "
                     "-keyout " +
            creds + "/privatekey.txt -out " + creds + "/certificate.txt 2>/dev/null && echo ok"),
        "ok");
    // Both files are cut down to their owner, and the directory was made 0700, since credentials
    // that group or others can reach are refused when they are read.
    chmod((creds + "/privatekey.txt").c_str(), 0600);
    chmod((creds + "/certificate.txt").c_str(), 0600);
    setenv("Z9SSLDIR", creds.c_str(), 1);

    Error e;
    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create("ssl:127.0.0.1:0", &e));
    ASSERT_TRUE(ep);
    ep->Listen(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    StrBuf mine, expires, addr;
    ep->GetMyFingerprint(mine);
    EXPECT_EQ(std::string(mine.Text()), d.ToolFingerprint(creds + "/certificate.txt"));
    ep->GetExpiration(expires);
    EXPECT_NE(std::string(expires.Text()).find("GMT"), std::string::npos) << expires.Text();
    ep->GetListenAddress(2, addr);
    // Port 0 lets the system pick a free port, so the real one is read back from the listening
    // address, after its last colon.
    std::string port = std::string(addr.Text()).substr(std::string(addr.Text()).rfind(':') + 1);

    Error se;
    // The thread writes these and they are read only after join(). Starting accFp as "unset" tells
    // a thread that gave up early from one that really got an empty fingerprint.
    std::string served, accFp = "unset";
    std::thread server([&] {
        std::unique_ptr<NetTransport> t(ep->Accept(nullptr, &se));
        if (!t || se.Test())
            return;
        char buf[64];
        int n = t->Receive(buf, sizeof(buf), &se);
        if (n > 0) {
            served.assign(buf, static_cast<size_t>(n));
            t->Send(buf, n, &se);
        }
        StrBuf fp;
        t->GetPeerFingerprint(fp);
        accFp = fp.Text();
    });
    // Until the thread is joined only EXPECT checks are used. A failed ASSERT would return with
    // the thread still joinable, and its destructor would then end the whole process.
    Conn c("ssl:127.0.0.1:" + port);
    std::string fp = c.Handshake();
    EXPECT_FALSE(c.e.Test()) << Fmt(c.e);
    EXPECT_EQ(fp, std::string(mine.Text()));
    EXPECT_EQ(Exchange(c.t.get(), "over tls", &c.e), "over tls");
    server.join();
    EXPECT_FALSE(se.Test()) << Fmt(se);
    EXPECT_EQ(served, "over tls");
    EXPECT_EQ(accFp, "") << "the accepting side has no peer fingerprint";
    // The endpoint keeps its credentials for the connections to come.
    StrBuf again;
    ep->GetMyFingerprint(again);
    EXPECT_EQ(std::string(again.Text()), std::string(mine.Text()));
    std::thread second([&] {
        std::unique_ptr<NetTransport> t(ep->Accept(nullptr, &se));
        char b[8];
        if (t && t->Receive(b, sizeof(b), &se) > 0)
            t->Send(b, 1, &se);
    });
    Conn c2("ssl:127.0.0.1:" + port);
    EXPECT_EQ(c2.Handshake(), std::string(mine.Text())) << Fmt(c2.e);
    EXPECT_EQ(Exchange(c2.t.get(), "x", &c2.e), "x");
    second.join();
    EXPECT_FALSE(se.Test()) << Fmt(se);

    // New files and a restart: the next connection gets the new identity.
    ASSERT_EQ(
        ssltest::Run("openssl req -x509 -newkey rsa:2048 -nodes -days 5 -subj /CN=new.test "
                     "-keyout " +
            creds + "/privatekey.txt -out " + creds + "/certificate.txt 2>/dev/null && echo ok"),
        "ok");
    std::string newFp = d.ToolFingerprint(creds + "/certificate.txt");
    ASSERT_NE(newFp, std::string(mine.Text()));
    // The new files are in place before this call, which makes the endpoint serve them without
    // being created again or listening anew. The same port is used for the third connection.
    ep->NotifyRestarting();
    std::thread third([&] {
        std::unique_ptr<NetTransport> t(ep->Accept(nullptr, &se));
        char b[8];
        if (t && t->Receive(b, sizeof(b), &se) > 0)
            t->Send(b, 1, &se);
    });
    Conn c3("ssl:127.0.0.1:" + port);
    EXPECT_EQ(c3.Handshake(), newFp) << Fmt(c3.e);
    EXPECT_EQ(Exchange(c3.t.get(), "y", &c3.e), "y");
    third.join();
    EXPECT_FALSE(se.Test()) << Fmt(se);
    ep->GetMyFingerprint(again);
    EXPECT_EQ(std::string(again.Text()), newFp);
    unsetenv("Z9SSLDIR");
}

} // namespace

namespace {

// Exports the configured and the system authorities into separate buffers. A null system buffer
// means they are not wanted. A path that cannot be loaded leaves the configured text empty and
// reports an error id instead of passing unnoticed.
TEST(NetSsl, ExportAuthoritiesAsPem)
{
    CertDir d;
    ASSERT_TRUE(d.SelfSigned("ca", "Test Authority", "", true));
    ASSERT_TRUE(d.SelfSigned("other", "Other Authority", "", true));
    std::string caPem = ssltest::ReadFile(d.Path("ca.pem"));
    // A hashed directory: only names like 0123abcd.0 count.
    std::string hashed = d.Path("hashed");
    std::filesystem::create_directory(hashed);
    std::filesystem::copy_file(d.Path("ca.pem"), hashed + "/0123abcd.0");
    // This certificate is valid but lacks a hashed name, so the export of the directory must hold
    // the first authority alone.
    std::filesystem::copy_file(d.Path("other.pem"), hashed + "/other.pem");
    bool haveSystem = std::filesystem::exists("/etc/ssl/certs/ca-certificates.crt");

    struct Case {
        std::string path;
        bool wantOs;
        const char* configured; // "ca": the test authority alone, "": nothing
        const ErrorId* warn;
    } cases[] = {
        { d.Path("ca.pem"), true, "ca", nullptr },
        { hashed, false, "ca", nullptr },
        { "+" + d.Path("ca.pem"), true, "ca", nullptr },
        { d.Path("missing.pem"), false, "", &MsgRpc::SslClientCaPathNotLoaded },
    };
    for (const Case& c : cases) {
        Z9Tunable::Set("ssl.client.ca.path", c.path.c_str());
        StrBuf os, conf;
        Error e;
        NetSslTransport::ExportClientCACertsPem(c.wantOs ? &os : nullptr, &conf, &e);
        EXPECT_EQ(std::string(conf.Text()), *c.configured ? caPem : "") << c.path;
        if (c.warn)
            EXPECT_TRUE(e.CheckId(*c.warn)) << c.path << Fmt(e);
        else
            EXPECT_FALSE(e.Test()) << c.path << Fmt(e);
        bool systemTried = c.path[0] == '+';
        // The system part is checked only where it was asked for and this machine has the bundle.
        // A plain path must then leave the buffer empty, and a path with a plus sign must fill it.
        if (c.wantOs && haveSystem)
            EXPECT_EQ(os.Length() > 0, systemTried) << c.path;
    }
}

} // namespace
