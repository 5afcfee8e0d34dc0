/*
 * Tests how TLS credentials are generated, read from disk, taken from a peer and judged. One half
 * works on a private directory: generation writes a key and certificate there, reading loads them
 * back after checking owner and permissions, and a refused read leaves nothing loaded. The other
 * half hands certificates to the object directly, which stores the verify codes and a fingerprint;
 * later calls match the subject or validate the chain from that state. Certificates handed in stay
 * the test's to free, after the object has released its credentials.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "msgs/msgos.h"
#include "msgs/msgrpc.h"
#include "net/netsslcredentials.h"
#include "support/error.h"
#include "tests/net/sslcerts.h"

namespace {

using ssltest::CertDir;
using ssltest::LoadCert;

// The text is copied into the returned string, so it outlives the local buffer.
std::string Fmt(const Error& e)
{
    StrBuf b;
    e.Fmt(b);
    return b.Text();
}

// A credentials directory of the given mode inside a temporary directory.
struct CredDir {
    // mkdir applies the umask to the mode it is given, so chmod repeats it to get exactly the
    // requested bits.
    explicit CredDir(mode_t mode = 0700)
    {
        path = tmp.Path("creds");
        mkdir(path.c_str(), mode);
        chmod(path.c_str(), mode);
        StrBuf d(path.c_str());
        creds.SetSslDir(&d);
    }
    // Runs before the members are destroyed. A test may have left the directory at 0500, and the
    // owner needs write access again before its contents can be deleted.
    ~CredDir() { chmod(path.c_str(), 0700); }
    void Config(const std::string& text)
    {
        // A directory without write permission would refuse a new file, so the mode is opened up
        // before the configuration is written.
        chmod(path.c_str(), 0700);
        std::ofstream(path + "/config.txt") << text;
    }
    std::string File(const char* name) const { return path + "/" + name; }

    // Declared first and therefore destroyed last, since the credentials directory lies inside
    // this one.
    CertDir tmp;
    std::string path;
    NetSslCredentials creds;
};

// Length of a certificate's validity. OpenSSL splits the difference into days and remaining
// seconds, and the long long factor keeps the product from overflowing an int: 24856 days are
// already 2147558400 seconds.
long long ValiditySeconds(X509* c)
{
    int days = 0, secs = 0;
    ASN1_TIME_diff(&days, &secs, X509_get0_notBefore(c), X509_get0_notAfter(c));
    return days * 86400LL + secs;
}

// Seconds from now to the certificate's start (negative: in the past).
long long StartFromNow(X509* c)
{
    int days = 0, secs = 0;
    // A null first time means the current time. For a start in the past both parts come back
    // negative or zero, so their sum keeps the right sign.
    ASN1_TIME_diff(&days, &secs, nullptr, X509_get0_notBefore(c));
    return days * 86400LL + secs;
}

// Generates credentials without a configuration file and checks each default, then reads them back
// through the same object and compares them with what the openssl tool and the files say.
TEST(NetSslCredentials, GenerateWithDefaultsThenRead)
{
    CredDir d;
    Error e;
    d.creds.GenerateCredentials(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    // Generating only writes the files. The object holds no certificate until ReadCredentials has
    // loaded them.
    EXPECT_EQ(d.creds.GetCertificate(), nullptr);

    struct stat st;
    for (const char* f : { "privatekey.txt", "certificate.txt" }) {
        ASSERT_EQ(stat(d.File(f).c_str(), &st), 0) << f;
        // Both files must be readable and writable by their owner alone, or the read that follows
        // would refuse them.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    }

    d.creds.ReadCredentials(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    d.creds.HaveCredentials(&e);
    EXPECT_FALSE(e.Test());
    X509* c = d.creds.GetCertificate();
    ASSERT_NE(c, nullptr);
    // X.509 counts versions from zero, so the value 2 means version 3.
    EXPECT_EQ(X509_get_version(c), 2);
    EXPECT_EQ(ASN1_INTEGER_get(X509_get0_serialNumber(c)), 1);
    EXPECT_EQ(ValiditySeconds(c), 730LL * 86400);
    // The start lies at the time of generation; a minute either way allows for slow key
    // generation.
    EXPECT_LE(std::llabs(StartFromNow(c)), 60);
    EXPECT_EQ(EVP_PKEY_get_base_id(d.creds.GetPrivateKey()), EVP_PKEY_RSA);
    EXPECT_EQ(EVP_PKEY_get_bits(d.creds.GetPrivateKey()), 4096);
    // Equal subject and issuer names alone do not prove a self-signed certificate, so the
    // signature is also verified with the certificate's own key.
    EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(c), X509_get_issuer_name(c)), 0);
    EXPECT_EQ(X509_verify(c, d.creds.GetPrivateKey()), 1);
    EXPECT_EQ(X509_get_signature_nid(c), NID_sha256WithRSAEncryption);

    std::string fp = d.creds.GetFingerprint()->Text();
    // Nineteen pairs of hex digits followed by a colon and one without make twenty bytes, all in
    // upper case.
    EXPECT_TRUE(std::regex_match(fp, std::regex("([0-9A-F]{2}:){19}[0-9A-F]{2}"))) << fp;
    EXPECT_EQ(fp, d.tmp.ToolFingerprint(d.File("certificate.txt")));

    StrBuf exp;
    d.creds.GetExpiration(exp);
    // The plus sign after the first space allows for a one-digit day, which is padded with a
    // second space.
    EXPECT_TRUE(
        std::regex_match(exp.Text(), std::regex("[A-Z][a-z]{2} +[0-9]+ [0-9:]{8} [0-9]{4} GMT")))
        << exp.Text();

    StrBuf pem;
    d.creds.GetCertificatePem(pem, &e);
    EXPECT_EQ(std::string(pem.Text()), ssltest::ReadFile(d.File("certificate.txt")));
    d.creds.GetPrivateKeyPem(pem, &e);
    EXPECT_NE(std::string(pem.Text()).find("BEGIN PRIVATE KEY"), std::string::npos);
    EXPECT_FALSE(e.Test()) << Fmt(e);

    long long kt = 0, ct = 0;
    d.creds.GetModTimes(&kt, &ct, &e);
    EXPECT_GT(kt, 0);
    EXPECT_GT(ct, 0);

    // Credentials that exist are never overwritten.
    d.creds.GenerateCredentials(&e);
    EXPECT_TRUE(e.CheckId(MsgRpc::SslDirHasCreds)) << Fmt(e);

    d.creds.ReleaseCredentials();
    // The Error still holds the refusal from the step before. Without clearing it, the next check
    // could not tell which call had failed.
    e.Clear();
    d.creds.HaveCredentials(&e);
    EXPECT_TRUE(e.CheckId(MsgRpc::SslNoCredentials));
}

// Shows how the configuration is parsed: spaces around names and values are dropped, and comments,
// lines without an equals sign and unknown names are passed over without an error.
TEST(NetSslCredentials, ConfigSetsSubjectValidityAndStart)
{
    CredDir d;
    d.Config("# a comment = ignored\nCN = build.example \nO=Tests\nEX=30\n"
             "UNITS = hours\nSV=-1\nnonsense line\nBOGUS=1\n");
    Error e;
    d.creds.GenerateCredentials(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    X509* c = LoadCert(d.File("certificate.txt"));
    ASSERT_NE(c, nullptr);
    // Valid from one day back to 30 hours ahead.
    EXPECT_NEAR(StartFromNow(c), -86400, 60);
    // UNITS applies to EX but not to SV. EX=30 in hours is 108000 seconds, while SV=-1 moves the
    // start back one whole day of 86400, for 194400 seconds in all.
    EXPECT_EQ(ValiditySeconds(c), 86400 + 108000);
    char cn[256], o[256];
    X509_NAME_get_text_by_NID(X509_get_subject_name(c), NID_commonName, cn, sizeof(cn));
    X509_NAME_get_text_by_NID(X509_get_subject_name(c), NID_organizationName, o, sizeof(o));
    EXPECT_STREQ(cn, "build.example");
    EXPECT_STREQ(o, "Tests");
    X509_free(c);
}

// The lifetime in seconds has to fit a signed 32-bit number, whose maximum is 2147483647. 24855
// days are 2147472000 seconds and pass, 24856 days are 2147558400 and do not. The case in minutes
// fits as written but is 60 times too large once converted. Zero and text that is no number are
// refused as well.
TEST(NetSslCredentials, ConfigValuesRefused)
{
    struct Case {
        const char* config;
        const ErrorId* want; // null: accepted
    } cases[] = {
        { "EX=24856\n", &MsgRpc::SslCfgExpire },
        { "EX=0\n", &MsgRpc::SslCfgExpire },
        { "EX=ten\n", &MsgRpc::SslCfgExpire },
        { "UNITS=weeks\n", &MsgRpc::SslCfgUnits },
        { "EX=2147483647\nUNITS=mins\n", &MsgRpc::SslCfgExpire },
        { "EX=24855\n", nullptr },
    };
    for (const Case& c : cases) {
        CredDir d;
        d.Config(c.config);
        Error e;
        d.creds.GenerateCredentials(&e);
        struct stat st;
        // A refused configuration must leave no certificate behind, so the file itself is looked
        // for and not just the error.
        bool written = stat(d.File("certificate.txt").c_str(), &st) == 0;
        if (!c.want) {
            EXPECT_FALSE(e.Test()) << c.config << Fmt(e);
            EXPECT_TRUE(written) << c.config;
            X509* cert = LoadCert(d.File("certificate.txt"));
            ASSERT_NE(cert, nullptr);
            EXPECT_EQ(ValiditySeconds(cert), 24855LL * 86400);
            X509_free(cert);
        } else {
            EXPECT_TRUE(e.CheckId(*c.want)) << c.config << Fmt(e);
            EXPECT_FALSE(written) << c.config;
        }
    }
}

// Key and certificate files written by the tools, with the given modes.
void PlaceFiles(CredDir& d, mode_t keyMode, mode_t certMode, bool withChain = false)
{
    // A failed ASSERT leaves only this helper, and the calling test goes on. The callers notice
    // through their own checks on what was read.
    ASSERT_TRUE(d.tmp.SelfSigned("ca", "Test Authority", "", true));
    ASSERT_TRUE(d.tmp.Signed("srv", "ca", "srv.test"));
    chmod(d.path.c_str(), 0700);
    // The files are written while the directory is open to its owner, and their modes are set
    // last, because a mode such as 0400 would stop an ordinary user from opening the file for
    // writing.
    std::ofstream(d.File("privatekey.txt")) << ssltest::ReadFile(d.tmp.Path("srv.key"));
    std::ofstream(d.File("certificate.txt"))
        << ssltest::ReadFile(d.tmp.Path("srv.pem"))
        << (withChain ? ssltest::ReadFile(d.tmp.Path("ca.pem")) : "");
    chmod(d.File("privatekey.txt").c_str(), keyMode);
    chmod(d.File("certificate.txt").c_str(), certMode);
}

// The rule is that no group or other bits are allowed on the directory, the key or the
// certificate. Tighter modes such as 0500 and 0400 are fine, so the check is not for one exact
// value.
TEST(NetSslCredentials, DirectoryAndFilePermissions)
{
    struct Case {
        mode_t dir, key, cert;
        const ErrorId* want;
    } cases[] = {
        { 0700, 0600, 0600, nullptr },
        { 0500, 0400, 0400, nullptr },
        { 0750, 0600, 0600, &MsgRpc::SslBadFsSecurity },
        { 0700, 0644, 0600, &MsgRpc::SslBadFsSecurity },
        { 0700, 0600, 0640, &MsgRpc::SslBadFsSecurity },
    };
    for (const Case& c : cases) {
        CredDir d;
        PlaceFiles(d, c.key, c.cert);
        // Comes after PlaceFiles, which needs to create files in the directory and sets it to 0700
        // itself.
        chmod(d.path.c_str(), c.dir);
        Error e;
        d.creds.ReadCredentials(&e);
        if (!c.want) {
            EXPECT_FALSE(e.Test()) << std::oct << c.dir << " " << c.key << ": " << Fmt(e);
            EXPECT_NE(d.creds.GetCertificate(), nullptr);
        } else {
            EXPECT_TRUE(e.CheckId(*c.want)) << std::oct << c.dir << " " << c.key << Fmt(e);
            // Neither half may remain after a refusal. In the last case the key file is in order
            // and only the certificate is not, and the key must still be absent.
            EXPECT_EQ(d.creds.GetCertificate(), nullptr);
            EXPECT_EQ(d.creds.GetPrivateKey(), nullptr);
        }
    }
}

TEST(NetSslCredentials, MissingOrForeignCredentials)
{
    {
        NetSslCredentials creds;
        StrBuf none("/nonexistent/z9ssl");
        creds.SetSslDir(&none);
        Error e;
        creds.ReadCredentials(&e);
        EXPECT_TRUE(e.CheckId(MsgRpc::SslBadDir)) << Fmt(e);
        e.Clear();
        // Generation does not create a missing directory; it reports the same error as reading
        // does.
        creds.GenerateCredentials(&e);
        EXPECT_TRUE(e.CheckId(MsgRpc::SslBadDir)) << Fmt(e);
    }
    {
        CredDir d;
        Error e;
        // The directory is in order but empty. The error names the key file, not the certificate,
        // so the key is the first of the two to be missed.
        d.creds.ReadCredentials(&e);
        EXPECT_TRUE(e.CheckId(MsgRpc::SslBadKeyFile)) << Fmt(e);
    }
    {
        // A key file that is no key: the failing step, then the user's message.
        CredDir d;
        PlaceFiles(d, 0600, 0600);
        // Rewriting an existing file keeps its mode of 0600, so the read gets past the permission
        // check and fails only when the key is parsed.
        std::ofstream(d.File("privatekey.txt")) << "not a key\n";
        Error e;
        d.creds.ReadCredentials(&e);
        EXPECT_TRUE(e.CheckIds(MsgRpc::SslBadKeyFile)) << Fmt(e);
        EXPECT_NE(Fmt(e).find("PEM_read_PrivateKey"), std::string::npos) << Fmt(e);
    }
    // Only root can give a file to another user, so this part runs for root alone. The modes are
    // correct here, which leaves the owner as the one reason for refusal.
    if (geteuid() == 0) {
        CredDir d;
        PlaceFiles(d, 0600, 0600);
        ASSERT_EQ(chown(d.File("certificate.txt").c_str(), 65534, 65534), 0);
        Error e;
        d.creds.ReadCredentials(&e);
        EXPECT_TRUE(e.CheckId(MsgRpc::SslCredsBadOwner)) << Fmt(e);
    }
}

// The certificate file holds the server's own certificate first and then its signers in order. The
// chain leaves out the first one, so two certificates in the file give a count of 1, and an index
// past the end gives null.
TEST(NetSslCredentials, ReadsChainInFileOrder)
{
    CredDir d;
    PlaceFiles(d, 0600, 0600, true);
    Error e;
    d.creds.ReadCredentials(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    ASSERT_EQ(d.creds.GetChainCount(), 1);
    X509* ca = LoadCert(d.tmp.Path("ca.pem"));
    EXPECT_EQ(X509_cmp(d.creds.GetChain(0), ca), 0);
    EXPECT_EQ(d.creds.GetChain(1), nullptr);
    // CheckCertChainOrder returns true when the order is wrong, so false is the good result here.
    EXPECT_FALSE(d.creds.CheckCertChainOrder(d.creds.GetCertificate(), false, &e));
    EXPECT_FALSE(e.Test()) << Fmt(e);
    X509_free(ca);

    // A chain certificate that did not sign the one before it.
    ASSERT_TRUE(d.tmp.SelfSigned("rogue", "Rogue Authority", "", true));
    std::ofstream(d.File("certificate.txt"))
        << ssltest::ReadFile(d.tmp.Path("srv.pem")) << ssltest::ReadFile(d.tmp.Path("rogue.pem"));
    // Reading again replaces the earlier credentials. A chain that does not fit together is still
    // loaded without an error; only the explicit order check below rejects it.
    d.creds.ReadCredentials(&e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_TRUE(d.creds.CheckCertChainOrder(d.creds.GetCertificate(), false, &e));
    EXPECT_TRUE(e.CheckId(MsgRpc::SslCertBadChain)) << Fmt(e);
}

TEST(NetSslCredentials, PeerCertificateDatesAndFingerprint)
{
    NetSslCredentials creds;
    Error e;
    creds.SetCertificate(nullptr, nullptr, nullptr, &e);
    EXPECT_TRUE(e.CheckId(MsgRpc::SslNoCredentials));
    e.Clear();

    // The limits are seconds from now: one certificate is valid at present, one ended an hour ago
    // and one starts in an hour. The last two get the same error.
    struct Case {
        long from, to;
        bool ok;
    } cases[] = { { -3600, 3600, true }, { -7200, -3600, false }, { 3600, 7200, false } };
    for (const Case& c : cases) {
        X509* cert = ssltest::MakeCert(c.from, c.to, "dated");
        Error ce;
        creds.SetCertificate(cert, nullptr, nullptr, &ce);
        EXPECT_EQ(ce.Test(), !c.ok) << c.from << Fmt(ce);
        if (!c.ok) {
            EXPECT_TRUE(ce.CheckId(MsgRpc::SslCertBadDates));
            // A certificate refused for its dates is not kept, so nobody can go on using it by
            // overlooking the error.
            EXPECT_EQ(creds.GetCertificate(), nullptr);
        } else {
            // Twenty bytes as two digits each make 40 characters, and the 19 colons between them
            // bring it to 59.
            EXPECT_EQ(creds.GetFingerprint()->Length(), 59u);
        }
        creds.ReleaseCredentials();
        X509_free(cert);
    }

    // The fingerprint depends on the public key alone.
    CertDir dir;
    ASSERT_TRUE(dir.SelfSigned("one", "first.test"));
    // The key is copied before the second certificate is made, so that both share one key under
    // different names. The third has the first one's name and a key of its own, which separates
    // the effect of the key from that of the name.
    std::filesystem::copy_file(dir.Path("one.key"), dir.Path("two.key"));
    ASSERT_TRUE(dir.SelfSigned("two", "second.test"));
    ASSERT_TRUE(dir.SelfSigned("other", "first.test"));
    std::string fps[3];
    const char* names[] = { "one", "two", "other" };
    for (int i = 0; i < 3; ++i) {
        X509* cert = LoadCert(dir.Path(std::string(names[i]) + ".pem"));
        creds.SetCertificate(cert, nullptr, nullptr, &e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        fps[i] = creds.GetFingerprint()->Text();
        EXPECT_EQ(fps[i], dir.ToolFingerprint(dir.Path(std::string(names[i]) + ".pem")));
        creds.ReleaseCredentials();
        X509_free(cert);
    }
    EXPECT_EQ(fps[0], fps[1]);
    EXPECT_NE(fps[0], fps[2]);
}

// A subject matches if either the name or the address fits. Plain names ignore case, and the
// address is compared with the common name too. A wildcard common name stands for exactly one
// non-empty label and compares the rest with case: it takes a.example.com but not example.com,
// a.b.example.com or a.EXAMPLE.com. Among the alternative names a wildcard is not expanded, so
// x.wild.test fails, while an IP entry matches the address.
TEST(NetSslCredentials, SubjectMatching)
{
    CertDir dir;
    ASSERT_TRUE(dir.SelfSigned("wild", "*.example.com"));
    ASSERT_TRUE(dir.SelfSigned("plain", "Host.Example"));
    ASSERT_TRUE(dir.SelfSigned("alt", "nomatch", "DNS:srv.test,DNS:*.wild.test,IP:127.0.0.1"));
    struct Case {
        const char* cert;
        const char* name;
        const char* ip;
        bool match;
    } cases[] = {
        { "wild", "a.example.com", "10.0.0.1", true },
        { "wild", "example.com", "10.0.0.1", false },
        { "wild", "a.b.example.com", "10.0.0.1", false },
        { "wild", "a.EXAMPLE.com", "10.0.0.1", false },
        { "wild", ".example.com", "10.0.0.1", false },
        { "plain", "host.example", "10.0.0.1", true },
        { "plain", "other", "host.EXAMPLE", true },
        { "plain", "other.example", "10.0.0.1", false },
        { "alt", "SRV.test", "10.0.0.1", true },
        { "alt", "x.wild.test", "10.0.0.1", false },
        { "alt", "other", "127.0.0.1", true },
        { "alt", "other", "127.0.0.2", false },
    };
    NetSslCredentials creds;
    for (const Case& c : cases) {
        X509* cert = LoadCert(dir.Path(std::string(c.cert) + ".pem"));
        Error e;
        creds.SetCertificate(cert, nullptr, nullptr, &e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        StrBuf name(c.name), ip(c.ip);
        creds.ValidateSubject(&name, &ip, &e);
        EXPECT_EQ(!e.Test(), c.match) << c.cert << " " << c.name << " " << c.ip << Fmt(e);
        if (!c.match) {
            EXPECT_TRUE(e.CheckId(MsgRpc::SslCertBadSubject));
            // The message must contain the name that was asked for, so a user can see what the
            // certificate failed to cover.
            EXPECT_NE(Fmt(e).find(c.name), std::string::npos) << Fmt(e);
        }
        // The object is shared by all the cases, so it is emptied before the test frees the
        // certificate and the next one is set.
        creds.ReleaseCredentials();
        X509_free(cert);
    }
}

// Makes a trust store with one authority, or an empty one for null. The store takes its own
// reference, so the caller still frees both the certificate and the store.
X509_STORE* StoreWith(X509* ca)
{
    X509_STORE* s = X509_STORE_new();
    if (ca)
        X509_STORE_add_cert(s, ca);
    return s;
}

// Separates recording from judging. SetCertificate stores a verify code for each depth and
// succeeds even when no signer is trusted; ValidateChain later turns those codes into an error.
TEST(NetSslCredentials, VerificationAndChainValidation)
{
    CertDir dir;
    ASSERT_TRUE(dir.SelfSigned("self", "self.test"));
    ASSERT_TRUE(dir.SelfSigned("ca", "Test Authority", "", true));
    ASSERT_TRUE(dir.SelfSigned("rogue", "Rogue Authority", "", true));
    ASSERT_TRUE(dir.Signed("srv", "ca", "srv.test"));
    X509* self = LoadCert(dir.Path("self.pem"));
    X509* ca = LoadCert(dir.Path("ca.pem"));
    X509* rogue = LoadCert(dir.Path("rogue.pem"));
    X509* srv = LoadCert(dir.Path("srv.pem"));

    NetSslCredentials creds;
    Error e;
    // A self-signed certificate against an empty store.
    X509_STORE* empty = StoreWith(nullptr);
    creds.SetCertificate(self, nullptr, empty, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(creds.GetVerify(0), X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT);
    // Depth 1 was never reached for a lone certificate, and -1 says so; it cannot be mistaken for
    // X509_V_OK, which is 0.
    EXPECT_EQ(creds.GetVerify(1), -1);
    EXPECT_TRUE(creds.IsSelfSigned());

    // Signed by a trusted authority: every depth verified.
    X509_STORE* trusted = StoreWith(ca);
    creds.SetCertificate(srv, nullptr, trusted, &e);
    EXPECT_EQ(creds.GetVerify(0), X509_V_OK);
    EXPECT_EQ(creds.GetVerify(1), X509_V_OK);
    EXPECT_FALSE(creds.IsSelfSigned());
    // No chain was passed in, so the one signer counted here was found in the trusted store.
    ASSERT_EQ(creds.GetChainCount(), 1);
    EXPECT_EQ(X509_cmp(creds.GetChain(0), ca), 0);
    for (bool critical : { true, false }) {
        Error ve;
        creds.ValidateChain(critical, &ve);
        EXPECT_FALSE(ve.Test()) << Fmt(ve);
    }

    // Signed by an authority nobody trusts, with and without its
    // certificate sent along: never passes, whatever the level.
    X509_STORE* other = StoreWith(rogue);
    STACK_OF(X509)* sent = sk_X509_new_null();
    // The stack only borrows the pointer, as pushing adds no reference.
    sk_X509_push(sent, ca);
    struct Case {
        X509_STORE* store;
        STACK_OF(X509) * chain;
    } cases[] = { { other, nullptr }, { other, sent }, { empty, sent } };
    for (const Case& c : cases) {
        creds.SetCertificate(srv, c.chain, c.store, &e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
        // Checked only for the cases that pass a chain: a certificate that came with its signer
        // must not be taken for a self-signed one.
        EXPECT_FALSE(creds.IsSelfSigned() && c.chain);
        for (bool critical : { true, false }) {
            Error ve;
            creds.ValidateChain(critical, &ve);
            // The result has to be fatal for both values of critical, because an untrusted signer
            // is not among the errors that may be passed over.
            EXPECT_TRUE(ve.CheckIds(MsgRpc::SslCertBad)) << critical << Fmt(ve);
            EXPECT_TRUE(ve.IsFatal());
            EXPECT_NE(Fmt(ve).find("NetSslCredentials::ValidateChain X509_verify_cert"),
                std::string::npos);
        }
    }
    // The codes that say nothing about who signed may be passed over.
    EXPECT_TRUE(NetSslCredentials::IsNonCriticalVerifyError(X509_V_ERR_CERT_CHAIN_TOO_LONG));
    // If one of these codes were treated as non-critical, ValidateChain could let a certificate
    // pass that it has to refuse, so a change to that list should keep them all out.
    for (int code : { 2, 18, 19, 20, 21, 79, 7, 10 })
        EXPECT_FALSE(NetSslCredentials::IsNonCriticalVerifyError(code)) << code;

    // Frees the stack without its elements. The authority in it is freed once in the loop below,
    // and freeing it here as well would release it twice.
    sk_X509_free(sent);
    creds.ReleaseCredentials();
    X509_STORE_free(empty);
    X509_STORE_free(trusted);
    X509_STORE_free(other);
    for (X509* c : { self, ca, rogue, srv })
        X509_free(c);
}

} // namespace
