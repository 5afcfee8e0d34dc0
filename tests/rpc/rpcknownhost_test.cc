// The trust check of a TLS server, end to end: the stand-in peer in its
// TLS mode with certificates the test makes, and a trust file.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msgs/msgrpc.h"
#include "rpc/rpc.h"
#include "rpc/rpcdispatch.h"
#include "rpc/rpcservice.h"
#include "support/error.h"
#include "support/ticket.h"
#include "support/z9tunable.h"
#include "tests/net/sslcerts.h"
#include "tests/net/z9peerprocess.h"

// Each test runs in a process of its own (one CTest entry per test): the
// certificate-authority store is loaded once per process.

namespace {

using ssltest::CertDir;

std::string Fmt(const Error& e)
{
    StrBuf b;
    e.Fmt(b);
    std::string s(b.Text(), b.Length());
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

// The stand-in server on 127.0.0.1: TLS with the named certificate, or
// clear text when the name is empty.
class Peer : public ssltest::PeerProcess {
public:
    Peer(CertDir& d, const std::string& name)
        : PeerProcess(
              { "--connections", "1", "--timeout", "15", "--log", d.Path("peer.log") }, d.dir, name)
    {
    }
};

const RpcDispatch noFunctions[] = { { nullptr, nullptr } };

class Client : public Rpc {
public:
    using Rpc::Rpc;
    RpcType GetRpcType() override { return RPC_CLIENT; }
};

class KnownHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        Z9Tunable::Set("net.maxclosewait=20");
        service.Dispatcher(noFunctions);
        trustPath = dir.Path("trust");
    }

    // A peer serving the named certificate (clear text for ""); K1 and K2
    // are the trust file's keys for it, K2 with the host as written.
    void Start(const std::string& cert, const std::string& host = "127.0.0.1")
    {
        client.reset();
        peer = std::make_unique<Peer>(dir, cert);
        ASSERT_GT(peer->port, 0);
        K1 = "127.0.0.1:" + std::to_string(peer->port);
        K2 = host + ":" + std::to_string(peer->port);
    }

    // Connects to K2 ("ssl:" first when tls), runs the handshake when
    // asked, and the check; the error comes back.
    Error Check(bool tls = true, bool handshake = true)
    {
        std::string port = (tls ? "ssl:" : "") + K2;
        Error e;
        service.SetEndpoint(port.c_str(), &e);
        client = std::make_unique<Client>(&service);
        client->Connect(&e);
        if (!e.Test() && handshake)
            client->DoHandshake(&e);
        if (e.Test())
            return e;
        StrRef path(trustPath.c_str());
        client->CheckKnownHost(&e, path);
        return e;
    }

    Error ConnectAndCheck(const std::string& cert, const std::string& host = "127.0.0.1")
    {
        Start(cert, host);
        return Check();
    }

    void Trust(const std::string& key, const char* user, const std::string& fp)
    {
        StrBuf path(trustPath.c_str());
        Ticket t(&path);
        Error e;
        t.UpdateTicket(StrRef(key.c_str()), StrRef(user), StrRef(fp.c_str()), 0, &e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
    }

    std::string Entry(const std::string& key, const char* user)
    {
        StrBuf path(trustPath.c_str());
        Ticket t(&path);
        const char* v = t.GetTicket(StrRef(key.c_str()), StrRef(user));
        return v ? v : "<none>";
    }

    // A command over the checked connection goes through.
    void CommandWorks(bool tls = true)
    {
        client->Invoke("user-info");
        client->Dispatch();
        EXPECT_FALSE(client->re.Test()) << Fmt(client->re);
        EXPECT_FALSE(client->se.Test()) << Fmt(client->se);
        std::string log = ssltest::ReadFile(dir.Path("peer.log"));
        EXPECT_EQ(log.find("\"handshake\"") != std::string::npos, tls) << log;
        EXPECT_NE(log.find("\"user-info\""), std::string::npos) << log;
    }

    void TearDown() override
    {
        client.reset();
        peer.reset();
        Z9Tunable::UnsetAll();
    }

    std::string Unknown(const std::string& fp)
    {
        return "The authenticity of '" + K1 +
            "' can't be established,\nthis may be your first attempt to connect to this "
            "Z9PORT.\nThe fingerprint for the key sent to your client is\n" +
            fp;
    }

    CertDir dir;
    std::string trustPath;
    RpcService service;
    std::unique_ptr<Peer> peer;
    std::unique_ptr<Client> client;
    std::string K1, K2;
};

TEST_F(KnownHost, UnknownKeyNamesTheFingerprint)
{
    ASSERT_TRUE(dir.SelfSigned("srv", "localhost", "DNS:localhost,IP:127.0.0.1"));
    std::string fp = dir.ToolFingerprint(dir.Path("srv.pem"));
    ASSERT_EQ(fp.size(), 59u);
    Error e = ConnectAndCheck("srv");
    EXPECT_TRUE(e.CheckId(MsgRpc::HostKeyUnknown));
    // Exactly the prompt: a self-signed server never passes by name.
    EXPECT_EQ(Fmt(e), Unknown(fp));
    EXPECT_FALSE(std::filesystem::exists(trustPath));
}

TEST_F(KnownHost, TrustedKeyByAddressOrByName)
{
    ASSERT_TRUE(dir.SelfSigned("srv", "srv.test"));
    std::string fp = dir.ToolFingerprint(dir.Path("srv.pem"));
    for (bool byName : { false, true }) {
        SCOPED_TRACE(byName);
        std::filesystem::remove(trustPath);
        Start("srv", "localhost");
        Trust(byName ? K2 : K1, Ticket::trustedUser, fp);
        Error e = Check();
        EXPECT_FALSE(e.Test()) << Fmt(e);
        CommandWorks();
    }
}

TEST_F(KnownHost, ChangedKeyIsAMismatchEvenWhenTheNameEntryMatches)
{
    ASSERT_TRUE(dir.SelfSigned("srv", "srv.test"));
    ASSERT_TRUE(dir.SelfSigned("old", "srv.test"));
    std::string fp = dir.ToolFingerprint(dir.Path("srv.pem"));
    std::string oldFp = dir.ToolFingerprint(dir.Path("old.pem"));
    Start("srv", "localhost");
    Trust(K1, Ticket::trustedUser, oldFp);
    Trust(K2, Ticket::trustedUser, fp);
    Error e = Check();
    EXPECT_TRUE(e.CheckId(MsgRpc::HostKeyMismatch));
    EXPECT_EQ(Fmt(e),
        "******* WARNING Z9PORT IDENTIFICATION HAS CHANGED! *******\n"
        "It is possible that someone is intercepting your connection\n"
        "to the Tarnwick Z9PORT '" +
            K1 +
            "'\nIf this is not a scheduled key change, then you should contact\n"
            "your Tarnwick administrator.\n"
            "The fingerprint for the mismatched key sent to your client is\n" +
            fp);
    // Nothing was changed in the file.
    EXPECT_EQ(Entry(K1, Ticket::trustedUser), oldFp);
}

TEST_F(KnownHost, ReplacementIsPromoted)
{
    ASSERT_TRUE(dir.SelfSigned("srv", "srv.test"));
    ASSERT_TRUE(dir.SelfSigned("old", "srv.test"));
    std::string fp = dir.ToolFingerprint(dir.Path("srv.pem"));
    for (bool withOld : { false, true }) {
        SCOPED_TRACE(withOld);
        std::filesystem::remove(trustPath);
        Start("srv");
        // A scheduled key change: the new key waiting, the old one
        // perhaps still trusted.
        if (withOld)
            Trust(K1, Ticket::trustedUser, dir.ToolFingerprint(dir.Path("old.pem")));
        Trust(K1, Ticket::replacementUser, fp);
        Error e = Check();
        EXPECT_FALSE(e.Test()) << Fmt(e);
        EXPECT_EQ(Entry(K1, Ticket::trustedUser), fp);
        EXPECT_EQ(Entry(K1, Ticket::replacementUser), "<none>");
        CommandWorks();
    }
}

TEST_F(KnownHost, NameBasedTrustThroughTestAuthority)
{
    ASSERT_TRUE(dir.SelfSigned("ca", "Test Authority", "", true));
    ASSERT_TRUE(dir.Signed("srv", "ca", "localhost", "DNS:localhost,IP:127.0.0.1"));
    Z9Tunable::Set("ssl.client.ca.path", dir.Path("ca.pem").c_str());
    Error e = ConnectAndCheck("srv", "localhost");
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_FALSE(std::filesystem::exists(trustPath));
    CommandWorks();
}

TEST_F(KnownHost, NameBasedTrustWithCriticalErrorsOnly)
{
    ASSERT_TRUE(dir.SelfSigned("ca", "Test Authority", "", true));
    ASSERT_TRUE(dir.Signed("srv", "ca", "localhost", "DNS:localhost"));
    Z9Tunable::Set("ssl.client.ca.path", dir.Path("ca.pem").c_str());
    Z9Tunable::Set("ssl.client.cert.validate=2");
    Error e = ConnectAndCheck("srv", "localhost");
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

TEST_F(KnownHost, WrongSubjectIsUnknown)
{
    ASSERT_TRUE(dir.SelfSigned("ca", "Test Authority", "", true));
    ASSERT_TRUE(dir.Signed("srv", "ca", "other.test", "DNS:other.test"));
    Z9Tunable::Set("ssl.client.ca.path", dir.Path("ca.pem").c_str());
    Error e = ConnectAndCheck("srv", "localhost");
    EXPECT_TRUE(e.CheckIds(MsgRpc::HostKeyUnknown)) << Fmt(e);
    EXPECT_TRUE(e.CheckIds(MsgRpc::SslCertBadSubject)) << Fmt(e);
    // The prompt comes first.
    EXPECT_EQ(Fmt(e).rfind("The authenticity of '" + K1 + "'", 0), 0u) << Fmt(e);
    EXPECT_NE(Fmt(e).find(dir.ToolFingerprint(dir.Path("srv.pem"))), std::string::npos);
}

TEST_F(KnownHost, UntrustedAuthorityNeverPassesWhateverTheLevel)
{
    // The right name, signed by an authority the client does not trust.
    ASSERT_TRUE(dir.SelfSigned("ca", "Test Authority", "", true));
    ASSERT_TRUE(dir.SelfSigned("rogue", "Rogue Authority", "", true));
    ASSERT_TRUE(dir.Signed("srv", "rogue", "localhost", "DNS:localhost,IP:127.0.0.1"));
    // The server sends the rogue authority along with its certificate.
    std::ofstream(dir.Path("chain.pem"))
        << ssltest::ReadFile(dir.Path("srv.pem")) << ssltest::ReadFile(dir.Path("rogue.pem"));
    std::filesystem::copy_file(dir.Path("srv.key"), dir.Path("chain.key"));
    Z9Tunable::Set("ssl.client.ca.path", dir.Path("ca.pem").c_str());
    for (const char* level : { "ssl.client.cert.validate=2", "ssl.client.cert.validate=1" }) {
        SCOPED_TRACE(level);
        Z9Tunable::Set(level);
        for (const char* cert : { "srv", "chain" }) {
            SCOPED_TRACE(cert);
            Error e = ConnectAndCheck(cert, "localhost");
            EXPECT_TRUE(e.Test());
            if (std::string(cert) == "chain") {
                // Self-signed authority in the chain: a critical failure.
                EXPECT_TRUE(e.CheckIds(MsgRpc::SslCertBad)) << Fmt(e);
                EXPECT_TRUE(e.IsFatal());
            } else {
                // Verification stopped at the first certificate, as for a
                // self-signed one: trusted only by its fingerprint.
                EXPECT_EQ(Fmt(e), Unknown(dir.ToolFingerprint(dir.Path("srv.pem"))));
            }
            client.reset();
            peer.reset();
        }
    }
    Z9Tunable::Set("ssl.client.cert.validate=0");
    Error e = ConnectAndCheck("srv", "localhost");
    EXPECT_TRUE(e.CheckId(MsgRpc::HostKeyUnknown)) << Fmt(e);
    EXPECT_EQ(Fmt(e), Unknown(dir.ToolFingerprint(dir.Path("srv.pem"))));
}

TEST_F(KnownHost, ClearTextConnectionPassesWithoutTheTrustFile)
{
    Start("");
    // A directory where the file should be: reading it would fail.
    std::filesystem::create_directory(trustPath);
    Error e = Check(false);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    CommandWorks(false);
}

TEST_F(KnownHost, ClearTextPeerOnTlsPortFailsTheCheck)
{
    // No explicit handshake: the check runs it rather than let the first
    // command start it unchecked.
    Start("");
    Error e = Check(true, false);
    EXPECT_TRUE(e.CheckIds(MsgRpc::SslConnectFailed)) << Fmt(e);
    std::string log = ssltest::ReadFile(dir.Path("peer.log"));
    EXPECT_EQ(log.find("\"user-"), std::string::npos) << log;
}

} // namespace
