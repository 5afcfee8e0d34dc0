/*
 * Loads, generates and writes a private key and certificate kept in one directory, and checks the
 * certificate a peer presents. ReadCredentials() validates the directory and the files before it
 * parses them; GenerateCredentials() writes new files and keeps nothing loaded. For a peer,
 * SetCertificate() borrows the certificate and lets an OpenSSL callback record a result code and a
 * certificate by depth. ValidateChain() and IsSelfSigned() work from that record, so they belong
 * after it. The flags ownCert, ownKey and chainRefs decide what ReleaseCredentials() frees.
 */
#include "net/netsslcredentials.h"

#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include "msgs/msgos.h"
#include "msgs/msgrpc.h"
#include "net/netutils.h"
#include "support/error.h"
#include "support/z9debug.h"
#include "sys/enviro.h"
#include "sys/hostenv.h"

namespace {

const char keyFileName[] = "privatekey.txt";
const char certFileName[] = "certificate.txt";
const char configFileName[] = "config.txt";

// The oldest error on the queue as text; empties the queue.
void SslErrorText(StrBuf& out)
{
    char buf[256];
    unsigned long code = ERR_get_error();
    ERR_error_string_n(code, buf, sizeof(buf));
    out.Set(buf);
    ERR_clear_error();
}

// Adds the failed step and OpenSSL's reason to e. The reason fits only if the queue was empty
// before the failing call, since the oldest entry is the one reported.
void NetSslFail(Error* e, const char* step)
{
    StrBuf text;
    SslErrorText(text);
    e->Net(step, text.Text());
}

// Text made by an OpenSSL print routine into a memory BIO.
template <typename F> bool BioText(StrBuf& out, F print)
{
    // print returns OpenSSL's own result, above 0 for success. The data pointer refers to memory
    // inside the BIO, so the text has to be taken before BIO_free(). Printing nothing counts as
    // failure too.
    out.Clear();
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        return false;
    bool ok = print(bio) > 0;
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    if (ok && n > 0)
        out.Set(data, static_cast<unsigned>(n));
    BIO_free(bio);
    return ok && out.Length();
}

void NameOneLine(X509_NAME* name, StrBuf& out)
{
    char buf[512];
    // With a buffer given, X509_NAME_oneline() cuts a long name to fit it, so the result serves
    // messages and not comparisons.
    if (!name || !X509_NAME_oneline(name, buf, sizeof(buf)))
        out.Clear();
    else
        out.Set(buf);
}

// Fills the memory that held key text with zeros before it goes.
void WipeBio(BIO* bio)
{
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    if (data && n > 0)
        OPENSSL_cleanse(data, static_cast<size_t>(n));
}

void Trim(StrBuf& s)
{
    const char* p = s.Text();
    unsigned b = 0, e = s.Length();
    while (b < e && (p[b] == ' ' || p[b] == '\t'))
        ++b;
    while (e > b && (p[e - 1] == ' ' || p[e - 1] == '\t' || p[e - 1] == '\r'))
        --e;
    // p points into the buffer of s, so the result is built in a second string before s is
    // overwritten.
    StrBuf t;
    t.Set(p + b, e - b);
    s = t;
}

bool IsDecimal(const StrBuf& s, bool allowSign)
{
    unsigned i = 0;
    // A sign is skipped only when allowed, and a digit must follow: "-3" passes with allowSign,
    // while "-" and an empty string fail either way.
    if (allowSign && s.Length() && (s[0] == '-' || s[0] == '+'))
        i = 1;
    if (i >= s.Length())
        return false;
    for (; i < s.Length(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// The ex-data index is shared by the whole process: it names the slot in which a store context
// carries its NetSslCredentials object. It is allocated once, however many objects or threads ask
// for it.
std::once_flag verifyIdxOnce;
int verifyIdx = -1;

} // namespace

// Sets the defaults for the subject of a generated certificate; ParseConfig() may replace them
// later. In test mode the directory and common name are fixed, and neither the host name nor the
// environment is consulted. Otherwise the common name is the host name and the directory comes
// from Z9SSLDIR. Without that setting no directory is assigned here.
NetSslCredentials::NetSslCredentials(bool test) : verify(5, -1)
{
    certC.Set("US");
    certST.Set("CA");
    certL.Set("Locality");
    certO.Set("Generated automatically");
    if (test) {
        sslDir.Set("/tmp/4kssldir");
        certCN.Set("TestHost");
        return;
    }
    HostEnv::GetHost(certCN);
    if (const StrPtr* server = Enviro::GetCachedServerName())
        Enviro::BeServer(server);
    Enviro env;
    if (const char* d = env.Get("Z9SSLDIR"))
        sslDir.Set(d);
}

NetSslCredentials::~NetSslCredentials() { ReleaseCredentials(true, true); }

// Either pointer may be null when only one path is wanted. A slash is added only if the directory
// lacks one, so "/tmp/4kssldir" gives "/tmp/4kssldir/privatekey.txt". An empty directory would
// give a bare file name, relative to the current directory.
void NetSslCredentials::GetCredentialFilepaths(StrBuf* keyPath, StrBuf* certPath) const
{
    auto join = [&](StrBuf* out, const char* name) {
        if (!out)
            return;
        out->Set(sslDir);
        if (out->Length() && (*out)[out->Length() - 1] != '/')
            out->Append("/");
        out->Append(name);
    };
    join(keyPath, keyFileName);
    join(certPath, certFileName);
}

void NetSslCredentials::ValidateSslDir(Error* e)
{
    struct stat st;
    if (!sslDir.Length() || stat(sslDir.Text(), &st) < 0 || !S_ISDIR(st.st_mode)) {
        e->Set(MsgRpc::SslBadDir);
        return;
    }
    // The mask keeps the setuid, setgid and sticky bits, so the mode must match exactly: 0700 and
    // 0500 pass, but 0750 and 01700 do not.
    unsigned perm = st.st_mode & 07777;
    if (perm != 0700 && perm != 0500) {
        e->Set(MsgRpc::SslBadFsSecurity);
        return;
    }
    if (st.st_uid != geteuid())
        e->Set(MsgRpc::SslCredsBadOwner);
}

// Both files must exist, belong to the effective user and have mode 0600 or 0400. The owner of the
// directory is checked here as well, so this part does not depend on ValidateSslDir() having run.
void NetSslCredentials::ValidateCredentialFiles(Error* e)
{
    StrBuf keyPath, certPath;
    GetCredentialFilepaths(&keyPath, &certPath);
    struct stat ks, cs, ds;
    if (stat(keyPath.Text(), &ks) < 0 || stat(certPath.Text(), &cs) < 0) {
        e->Set(MsgRpc::SslBadKeyFile);
        return;
    }
    uid_t me = geteuid();
    if (stat(sslDir.Text(), &ds) < 0 || ks.st_uid != me || cs.st_uid != me || ds.st_uid != me) {
        e->Set(MsgRpc::SslCredsBadOwner);
        return;
    }
    for (const struct stat* s : { &ks, &cs }) {
        unsigned perm = s->st_mode & 07777;
        if (perm != 0600 && perm != 0400) {
            e->Set(MsgRpc::SslBadFsSecurity);
            return;
        }
    }
}

void NetSslCredentials::ReadCredentials(Error* e)
{
    // Releasing resets the ownership flags, so they can be set only afterwards. From here on,
    // whatever gets loaded belongs to this object, and each failure path after the key is read can
    // release everything with one call.
    ReleaseCredentials(true, true);
    ownKey = ownCert = true;
    ValidateSslDir(e);
    if (e->Test())
        return;
    ValidateCredentialFiles(e);
    if (e->Test())
        return;

    StrBuf keyPath, certPath;
    GetCredentialFilepaths(&keyPath, &certPath);

    auto openFile = [&](const StrBuf& path) -> FILE* {
        FILE* f = fopen(path.Text(), "re");
        if (!f) {
            StrBuf text;
            Error::StrError(text);
            e->Net("fopen", text.Text());
            e->Set(MsgRpc::SslBadKeyFile);
        }
        return f;
    };

    FILE* kf = openFile(keyPath);
    if (!kf)
        return;
    // Drops errors left by earlier OpenSSL calls; otherwise NetSslFail() would report one of those
    // as the reason.
    ERR_clear_error();
    // With no callback and a non-null last argument, OpenSSL takes that argument as the
    // passphrase. It therefore does not prompt on the terminal for an encrypted key, which could
    // block a server.
    privateKey = PEM_read_PrivateKey(kf, nullptr, nullptr, const_cast<char*>(""));
    fclose(kf);
    if (!privateKey) {
        NetSslFail(e, "NetSslCredentials::ReadCredentials PEM_read_PrivateKey");
        e->Set(MsgRpc::SslBadKeyFile);
        ReleaseCredentials(true, true);
        return;
    }
    // RSA, EC, Ed25519 and Ed448 keys are accepted, although the error for other types speaks of
    // RSA only.
    int type = EVP_PKEY_get_base_id(privateKey);
    if (type != EVP_PKEY_RSA && type != EVP_PKEY_EC && type != EVP_PKEY_ED25519 &&
        type != EVP_PKEY_ED448) {
        e->Set(MsgRpc::SslKeyNotRSA);
        ReleaseCredentials(true, true);
        return;
    }

    FILE* cf = openFile(certPath);
    if (!cf) {
        ReleaseCredentials(true, true);
        return;
    }
    ERR_clear_error();
    certificate = PEM_read_X509(cf, nullptr, nullptr, nullptr);
    if (!certificate) {
        fclose(cf);
        NetSslFail(e, "NetSslCredentials::ReadCredentials PEM_read_X509");
        e->Set(MsgRpc::SslBadKeyFile);
        ReleaseCredentials(true, true);
        return;
    }
    // The first certificate in the file is our own, and those after it form the chain. One date
    // out of range anywhere makes the whole load fail.
    ValidateCertDateRange(certificate, e);
    while (!e->Test()) {
        X509* next = PEM_read_X509(cf, nullptr, nullptr, nullptr);
        if (!next)
            break;
        // The certificate goes into the chain before its dates are checked, so that the release at
        // the end also frees one that fails.
        chain.Put(next);
        ValidateCertDateRange(next, e);
    }
    fclose(cf);
    // The end of the file shows as a "no start line" error.
    ERR_clear_error();
    if (!e->Test())
        GetFingerprintFromCert(e);
    if (e->Test())
        ReleaseCredentials(true, true);
}

void NetSslCredentials::ValidateCertDateRange(X509* cert, Error* e)
{
    if (!cert) {
        e->Set(MsgRpc::SslCertBadDates);
        return;
    }
    // X509_cmp_current_time() is negative for a time in the past and positive for one in the
    // future. A valid certificate thus gives a negative result for notBefore and a positive one
    // for notAfter.
    int before = X509_cmp_current_time(X509_get0_notBefore(cert));
    int after = X509_cmp_current_time(X509_get0_notAfter(cert));
    // 0 means the time could not be compared: outside.
    if (before >= 0 || after <= 0)
        e->Set(MsgRpc::SslCertBadDates);
}

// The fingerprint is the SHA-1 digest of the encoded public key, not of the certificate. A
// certificate renewed with the same key therefore keeps its fingerprint, while a new key changes
// it.
void NetSslCredentials::GetFingerprintFromCert(Error* e)
{
    fingerprint.Clear();
    if (!certificate) {
        e->Set(MsgRpc::SslNoCredentials);
        return;
    }
    X509_PUBKEY* pub = X509_get_X509_PUBKEY(certificate);
    // Called without a buffer, i2d_X509_PUBKEY() only returns the length. That lets the size be
    // checked against the fixed buffer before anything is written into it.
    int len = pub ? i2d_X509_PUBKEY(pub, nullptr) : 0;
    if (len <= 0 || len > 20480) {
        e->Net("GetFingerprintFromCert cert zero or too big", "failed");
        e->Set(MsgRpc::SslGetPubKey);
        return;
    }
    unsigned char der[20480];
    unsigned char* p = der;
    // The encoder moves p past what it wrote, so the distance from der must equal the length
    // announced before.
    if (i2d_X509_PUBKEY(pub, &p) != len || p - der != len) {
        e->Net("GetFingerprintFromCert OVERRUN", "failed");
        e->Set(MsgRpc::SslGetPubKey);
        return;
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned mdLen = 0;
    if (!EVP_Digest(der, static_cast<size_t>(len), md, &mdLen, EVP_sha1(), nullptr) ||
        mdLen != 20) {
        e->Net("GetFingerprintFromCert EVP_Digest", "failed");
        e->Set(MsgRpc::SslGetPubKey);
        return;
    }
    static const char hex[] = "0123456789ABCDEF";
    // 20 bytes take 40 hex digits and 19 colons, 59 characters in all. No terminator is written,
    // so the length is passed on explicitly.
    char text[60];
    char* o = text;
    for (unsigned i = 0; i < mdLen; ++i) {
        if (i)
            *o++ = ':';
        *o++ = hex[md[i] >> 4];
        *o++ = hex[md[i] & 15];
    }
    fingerprint.Set(text, static_cast<unsigned>(o - text));
}

// Reads name=value lines that override the defaults for a generated certificate. The file is
// optional: if it cannot be opened, the defaults stand and no error is set. When a name occurs
// twice, the later line wins.
void NetSslCredentials::ParseConfig(Error* e)
{
    StrBuf path(sslDir);
    if (path.Length() && path[path.Length() - 1] != '/')
        path.Append("/");
    path.Append(configFileName);
    FILE* f = fopen(path.Text(), "re");
    if (!f)
        return;
    char line[4096];
    StrBuf exText;
    bool exSeen = false;
    while (fgets(line, sizeof(line), f)) {
        size_t n = strlen(line);
        while (n &&
            (line[n - 1] == '\n' || line[n - 1] == '\r' || line[n - 1] == ' ' ||
                line[n - 1] == '\t'))
            line[--n] = 0;
        char* eq = strchr(line, '=');
        if (!eq)
            continue;
        StrBuf name, value;
        // The line is split at the first equals sign, so a value may contain more of them: "O=a=b"
        // sets O to "a=b". Lines without one are passed over.
        name.Set(line, static_cast<unsigned>(eq - line));
        value.Set(eq + 1);
        Trim(name);
        Trim(value);
        if (name.Length() && name[0] == '#')
            continue;
        if (!strcmp(name.Text(), "C"))
            certC = value;
        else if (!strcmp(name.Text(), "CN"))
            certCN = value;
        else if (!strcmp(name.Text(), "ST"))
            certST = value;
        else if (!strcmp(name.Text(), "L"))
            certL = value;
        else if (!strcmp(name.Text(), "O"))
            certO = value;
        else if (!strcmp(name.Text(), "EX")) {
            long long v = 0;
            // INT_MAX has 10 digits, so limiting the length to 10 keeps the conversion far from
            // overflow before the range is tested. "0" and "2147483648" are both refused.
            if (!IsDecimal(value, false) || value.Length() > 10 || (v = value.Atoi64()) <= 0 ||
                v > INT_MAX) {
                e->Set(MsgRpc::SslCfgExpire) << value;
                break;
            }
            certEX = static_cast<int>(v);
            exText = value;
            exSeen = true;
        } else if (!strcmp(name.Text(), "SV")) {
            // SV is a number of days and may be negative to start the validity in the past. Text
            // that is not a number, or is longer than 7 characters with its sign, counts as 0 and
            // is no error.
            long long v = IsDecimal(value, true) && value.Length() <= 7 ? value.Atoi64() : 0;
            certSV = static_cast<int>(v);
        } else if (!strcmp(name.Text(), "UNITS")) {
            static const struct {
                const char* name;
                int secs;
            } units[] = { { "secs", 1 }, { "mins", 60 }, { "hours", 3600 }, { "days", 86400 } };
            bool found = false;
            for (const auto& u : units)
                if (!strcmp(value.Text(), u.name)) {
                    certUNITS = u.secs;
                    found = true;
                }
            if (!found) {
                e->Set(MsgRpc::SslCfgUnits);
                break;
            }
        } else if (z9debug.Level(DT_SSL) >= 1) {
            z9debug.printf("Certificate configuration file option \"%s\" unknown.\n", name.Text());
        }
    }
    fclose(f);
    // The product is checked only after the loop because EX and UNITS may come in either order.
    // With days as the unit, 24855 gives 2147472000 seconds and fits in an int, while 24856 does
    // not.
    if (!e->Test() && static_cast<long long>(certEX) * certUNITS > INT_MAX) {
        if (!exSeen)
            exText << certEX;
        e->Set(MsgRpc::SslCfgExpire) << exText;
    }
}

void NetSslCredentials::MakeSslCredentials(Error* e)
{
    // A complete pair already present is kept. With only one half present, both are dropped and
    // made anew, since a key and a certificate from different sources would not match.
    if (privateKey && certificate)
        return;
    auto fail = [&](const char* step) {
        e->Net(step, "failed");
        e->Set(MsgRpc::SslCertGen);
        ReleaseCredentials(true, true);
    };
    ReleaseCredentials(true, true);
    ownKey = ownCert = true;
    privateKey = EVP_RSA_gen(4096);
    if (!privateKey)
        return fail("MakeSslCredentials EVP_RSA_gen");
    certificate = X509_new();
    if (!certificate)
        return fail("MakeSslCredentials X509_new");
    // The version field counts from zero, so 2 means X.509 version 3.
    if (!X509_set_version(certificate, 2))
        return fail("MakeSslCredentials X509_set_version");
    if (!ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1))
        return fail("MakeSslCredentials ASN1_INTEGER_set");
    // Both limits are offsets from the current time, so notAfter does not move with certSV. With
    // SV at -1 and EX at 365 days, the certificate is valid from yesterday until 365 days from
    // now.
    if (!X509_gmtime_adj(X509_getm_notBefore(certificate), static_cast<long>(certSV) * 86400))
        return fail("MakeSslCredentials X509_gmtime_adj notBefore");
    if (!X509_gmtime_adj(X509_getm_notAfter(certificate), static_cast<long>(certEX) * certUNITS))
        return fail("MakeSslCredentials X509_gmtime_adj notAfter");
    if (!X509_set_pubkey(certificate, privateKey))
        return fail("MakeSslCredentials X509_set_pubkey");
    // This points at the name inside the certificate, so entries added to it change the
    // certificate directly and it must not be freed separately.
    X509_NAME* name = X509_get_subject_name(certificate);
    const struct {
        const char* field;
        const StrBuf* value;
    } fields[] = { { "C", &certC }, { "ST", &certST }, { "L", &certL }, { "O", &certO },
        { "CN", &certCN } };
    for (const auto& f : fields) {
        if (!X509_NAME_add_entry_by_txt(name, f.field, MBSTRING_ASC,
                reinterpret_cast<const unsigned char*>(f.value->Text()),
                static_cast<int>(f.value->Length()), -1, 0))
            return fail("MakeSslCredentials X509_NAME_add_entry_by_txt");
    }
    // Using the subject as issuer, together with signing by its own key, makes the certificate
    // self-signed.
    if (!X509_set_issuer_name(certificate, name))
        return fail("MakeSslCredentials X509_set_issuer_name");
    // The signature covers all the fields set above, so it must come last: a later change would
    // make it invalid.
    if (!X509_sign(certificate, privateKey, EVP_sha256()))
        return fail("MakeSslCredentials X509_sign");
}

void NetSslCredentials::WriteCredentials(Error* e)
{
    StrBuf keyPath, certPath;
    GetCredentialFilepaths(&keyPath, &certPath);
    auto openPrivate = [&](const StrBuf& path, bool isCert) -> FILE* {
        // O_EXCL refuses an existing file and, with O_CREAT, a symbolic link as well. The mode is
        // given at creation, so the key is at no moment readable by others, and it is one that
        // ValidateCredentialFiles() accepts.
        int fd = open(path.Text(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
        if (!f) {
            // The message text is fetched before close(), which may itself change errno.
            StrBuf text;
            Error::StrError(text);
            if (fd >= 0)
                close(fd);
            e->Net("fopen", text.Text());
            if (isCert)
                e->Set(MsgRpc::SslCertGen);
        }
        return f;
    };
    FILE* kf = openPrivate(keyPath, false);
    if (!kf)
        return;
    // No cipher is given, so the key is written unencrypted; the modes of file and directory are
    // what protect it.
    int ok = PEM_write_PrivateKey(kf, privateKey, nullptr, nullptr, 0, nullptr, nullptr);
    // Buffered output may reach the disk only at fclose(), so a full disk can first show up here.
    if (fclose(kf) != 0)
        ok = 0;
    if (!ok) {
        e->Net("WriteCredentials PEM_write_PrivateKey", "failed");
        e->Set(MsgRpc::SslCertGen);
        return;
    }
    FILE* cf = openPrivate(certPath, true);
    if (!cf)
        return;
    ok = PEM_write_X509(cf, certificate);
    if (fclose(cf) != 0)
        ok = 0;
    if (!ok) {
        e->Net("WriteCredentials PEM_write_X509", "failed");
        e->Set(MsgRpc::SslCertGen);
    }
}

void NetSslCredentials::GenerateCredentials(Error* e)
{
    ValidateSslDir(e);
    if (e->Test())
        return;
    StrBuf keyPath, certPath;
    GetCredentialFilepaths(&keyPath, &certPath);
    struct stat st;
    // lstat() does not follow links, so even a link that leads nowhere counts as existing
    // credentials. Either file alone is enough to refuse, and existing keys are not overwritten.
    if (lstat(keyPath.Text(), &st) == 0 || lstat(certPath.Text(), &st) == 0) {
        e->Set(MsgRpc::SslDirHasCreds);
        return;
    }
    ParseConfig(e);
    if (!e->Test())
        MakeSslCredentials(e);
    if (!e->Test())
        WriteCredentials(e);
    // The new pair is dropped on success as well as on failure. To use it, a caller has to load it
    // with ReadCredentials().
    ReleaseCredentials(true, true);
}

void NetSslCredentials::ClearChain(bool freeCerts)
{
    // Entries stored by RecordVerify() hold references of their own, so chainRefs makes them be
    // freed even when the main certificate is only borrowed. Gaps in the chain are null, which
    // X509_free() accepts.
    if (freeCerts || chainRefs)
        for (int i = 0; i < chain.Count(); ++i)
            X509_free(static_cast<X509*>(chain.Get(i)));
    chain.Clear();
    chainRefs = false;
}

// The pointers are cleared whatever the arguments say. If freeCert or freeKey is false, an owned
// object is left alive but forgotten here, so the caller must already have taken it over. The
// chain follows ownCert and chainRefs, not freeCert.
void NetSslCredentials::ReleaseCredentials(bool freeCert, bool freeKey)
{
    // This has to run while ownCert still holds its old value; the flags are reset at the end.
    ClearChain(ownCert);
    if (certificate && ownCert && freeCert)
        X509_free(certificate);
    if (privateKey && ownKey && freeKey)
        EVP_PKEY_free(privateKey);
    certificate = nullptr;
    privateKey = nullptr;
    fingerprint.Clear();
    ownCert = ownKey = false;
}

void NetSslCredentials::HaveCredentials(Error* e)
{
    // All three parts are needed. An object filled by SetCertificate() has no private key and so
    // fails this test.
    if (!privateKey || !certificate || !fingerprint.Length())
        e->Set(MsgRpc::SslNoCredentials);
}

void NetSslCredentials::GetModTimes(long long* keyTime, long long* certTime, Error* e)
{
    StrBuf keyPath, certPath;
    GetCredentialFilepaths(&keyPath, &certPath);
    auto mtime = [&](const StrBuf& path, long long* out) {
        // A null pointer skips that file. If stat() fails, the time is 0 and e is set, and the
        // other file is still looked at.
        if (!out)
            return;
        struct stat st;
        if (stat(path.Text(), &st) < 0) {
            *out = 0;
            e->Sys("stat", path.Text());
            return;
        }
        *out = static_cast<long long>(st.st_mtime);
    };
    mtime(keyPath, keyTime);
    mtime(certPath, certTime);
}

// The buffer stays empty when no certificate is loaded or the date cannot be printed.
void NetSslCredentials::GetExpiration(StrBuf& buf)
{
    buf.Clear();
    if (!certificate)
        return;
    BioText(buf, [&](BIO* b) { return ASN1_TIME_print(b, X509_get0_notAfter(certificate)); });
}

void NetSslCredentials::GetCertificatePem(StrBuf& out, Error* e)
{
    out.Clear();
    if (!certificate) {
        e->Set(MsgRpc::SslNoCredentials);
        return;
    }
    if (!BioText(out, [&](BIO* b) { return PEM_write_bio_X509(b, certificate); })) {
        out.Clear();
        e->Net("NetSslCredentials::GetCertificatePem PEM_write_bio_X509", "failed");
    }
}

void NetSslCredentials::GetPrivateKeyPem(StrBuf& out, Error* e)
{
    out.Clear();
    if (!privateKey) {
        e->Set(MsgRpc::SslNoCredentials);
        return;
    }
    // BioText() is not used here because it frees its BIO without clearing it. This buffer holds
    // the unencrypted key, so it is wiped on success and failure alike before it is released.
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio) {
        e->Net("NetSslCredentials::GetPrivateKeyPem BIO_new", "failed");
        return;
    }
    char* data = nullptr;
    long n = 0;
    if (PEM_write_bio_PrivateKey(bio, privateKey, nullptr, nullptr, 0, nullptr, nullptr) > 0)
        n = BIO_get_mem_data(bio, &data);
    if (n > 0 && data)
        out.Set(data, static_cast<unsigned>(n));
    else {
        e->Net("NetSslCredentials::GetPrivateKeyPem PEM_write_bio_PrivateKey", "failed");
        out.Clear();
    }
    WipeBio(bio);
    BIO_free(bio);
}

int NetSslCredentials::GetSSLVerifyCbIdx()
{
    std::call_once(verifyIdxOnce, [] {
        verifyIdx = X509_STORE_CTX_get_ex_new_index(
            0, const_cast<char*>("NetSslCredentials"), nullptr, nullptr, nullptr);
    });
    return verifyIdx;
}

// Depth 0 is the peer's own certificate, already held in certificate, so only its code is stored.
// The certificate at depth n goes to chain index n - 1. A second call for the same depth replaces
// the earlier code and certificate.
void NetSslCredentials::RecordVerify(int depth, int code, X509* cert)
{
    if (depth < 0)
        return;
    verify[depth] = code;
    if (depth >= 1) {
        // Depths need not arrive in order. If the first call is for depth 2, two null entries are
        // added and the second one is then replaced, which leaves a gap for depth 1.
        while (chain.Count() < depth)
            chain.Put(nullptr);
        // A reference of our own: a certificate the store context found
        // must outlive the context.
        if (cert)
            X509_up_ref(cert);
        // The replaced entry held a reference of its own, which is given up here.
        if (X509* old = static_cast<X509*>(chain.Replace(depth - 1, cert)))
            X509_free(old);
        chainRefs = true;
    }
}

// OpenSSL calls this for certificates it passes as well as for errors. The object is found through
// the ex-data slot, because the callback has no argument for it.
int NetSslCredentials::verify_callback(int ok, X509_STORE_CTX* ctx)
{
    auto* self =
        static_cast<NetSslCredentials*>(X509_STORE_CTX_get_ex_data(ctx, GetSSLVerifyCbIdx()));
    int depth = X509_STORE_CTX_get_error_depth(ctx);
    int err = X509_STORE_CTX_get_error(ctx);
    X509* cur = X509_STORE_CTX_get_current_cert(ctx);
    if (self)
        self->RecordVerify(depth, err, cur);
    if (z9debug.Level(DT_SSL) >= 2) {
        StrBuf subject;
        NameOneLine(cur ? X509_get_subject_name(cur) : nullptr, subject);
        z9debug.printf("depth=%d %s\n", depth, subject.Text());
        if (err == X509_V_OK)
            z9debug.printf("verify return:%d\n", ok);
        else
            z9debug.printf("verify error:num=%d:%s\n", err, X509_verify_cert_error_string(err));
    }
    // The verdict is handed back unchanged, so verification stops at the first error. Depths not
    // reached by then keep no code, which ValidateChain() has to allow for.
    return ok;
}

void NetSslCredentials::SetCertificate(
    X509* cert, STACK_OF(X509) * peerChain, X509_STORE* store, Error* e)
{
    if (!cert) {
        e->Set(MsgRpc::SslNoCredentials);
        return;
    }
    // Codes and chain of an earlier certificate must go first, or they would be mixed with the new
    // record.
    verify.Clear();
    ReleaseCredentials(true, true);
    certificate = cert;
    // The certificate remains the caller's and has to outlive its use here. That is why the
    // failure paths below only clear the pointer and do not free it.
    ownCert = ownKey = false;

    ValidateCertDateRange(cert, e);
    if (e->Test()) {
        certificate = nullptr;
        return;
    }
    GetFingerprintFromCert(e);
    if (e->Test()) {
        certificate = nullptr;
        fingerprint.Clear();
        return;
    }
    if (!store)
        return;
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    if (!ctx)
        return;
    if (X509_STORE_CTX_init(ctx, store, cert, peerChain)) {
        X509_STORE_CTX_set_purpose(ctx, X509_PURPOSE_ANY);
        X509_STORE_CTX_set_flags(ctx, 0);
        X509_STORE_CTX_set_verify_cb(ctx, verify_callback);
        // The object and the callback must both be in place before X509_verify_cert() runs. Its
        // return value is dropped because the callback has recorded the outcome; a bad chain does
        // not set e here, so the caller has to ask ValidateChain().
        X509_STORE_CTX_set_ex_data(ctx, GetSSLVerifyCbIdx(), this);
        (void)X509_verify_cert(ctx);
    }
    X509_STORE_CTX_free(ctx);
    ERR_clear_error();
}

// Judged by the recorded depths alone, not by comparing names: there is a code at depth 0 and none
// at depth 1.
bool NetSslCredentials::IsSelfSigned() { return verify.Get(0) != -1 && verify.Get(1) == -1; }

// Codes listed here are merely logged by ValidateChain() when criticalOnly is set, so each
// addition lets more chains through. Everything not listed counts as critical.
bool NetSslCredentials::IsNonCriticalVerifyError(int code)
{
    // Unable to get an issuer (2, 20), self-signed (18, 19), first
    // certificate unverifiable (21) and a non-CA issuer (79) all say that
    // the chain does not reach a trusted authority: passing over them would
    // let anyone's certificate with a matching name through.
    return code == X509_V_ERR_CERT_CHAIN_TOO_LONG || code == X509_V_ERR_INVALID_PURPOSE;
}

void NetSslCredentials::ValidateChain(bool criticalOnly, Error* e)
{
    for (int d = 0; !e->Test(); ++d) {
        int code = verify.Get(d);
        if (code == -1) {
            // A missing code ends the walk only when no deeper certificate is stored. If just
            // depth 2 was recorded, the chain has two entries, so depths 0 and 1 are passed over
            // and the code at depth 2 is still found.
            if (chain.Count() < d + 1)
                break;
            continue;
        }
        if (code == X509_V_OK)
            continue;
        bool critical = !IsNonCriticalVerifyError(code);
        X509* cert = d == 0 ? certificate : GetChain(d - 1);
        if (!cert) {
            if (z9debug.Level(DT_SSL) >= 1)
                z9debug.printf("Warning: Skipping NULL X.509 certificate #%d in chain\n", d);
            continue;
        }
        StrBuf desc, subject;
        NameOneLine(X509_get_subject_name(cert), subject);
        desc << "depth=" << d << " " << subject << " depth=" << d << " ";
        if (code == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT ||
            code == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY) {
            StrBuf issuer;
            NameOneLine(X509_get_issuer_name(cert), issuer);
            desc << "issuer= " << issuer << " ";
        } else if (code == X509_V_ERR_CERT_NOT_YET_VALID ||
            code == X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD) {
            StrBuf t;
            BioText(t, [&](BIO* b) { return ASN1_TIME_print(b, X509_get0_notBefore(cert)); });
            desc << "notBefore=" << t << " ";
        } else if (code == X509_V_ERR_CERT_HAS_EXPIRED ||
            code == X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD) {
            StrBuf t;
            BioText(t, [&](BIO* b) { return ASN1_TIME_print(b, X509_get0_notAfter(cert)); });
            desc << "notAfter=" << t << " ";
        }
        char errbuf[256];
        ERR_error_string_n(static_cast<unsigned long>(code), errbuf, sizeof(errbuf));
        const char* verr = X509_verify_cert_error_string(code);
        if (critical || !criticalOnly) {
            // The detailed message goes in first and the general verdict after it. Either one
            // makes e->Test() true, so the loop ends with the first failure reported.
            e->Set(MsgOs::Net2) << "NetSslCredentials::ValidateChain X509_verify_cert" << errbuf
                                << verr << desc;
            e->Set(critical ? MsgRpc::SslCertBad : MsgRpc::SslCertBadChain);
        } else if (z9debug.Level(DT_SSL) >= 2) {
            z9debug.printf("%s ignoring failure: %s: %s %s\n", "NetSslCredentials::ValidateChain",
                errbuf, verr, desc.Text());
        }
    }
}

// Accepts the certificate if its common name equals the host name or address, if a wildcard common
// name covers the host name, or if an entry among the alternative names matches. The checks run in
// that order and the first match ends them.
void NetSslCredentials::ValidateSubject(const StrPtr* name, const StrPtr* ip, Error* e)
{
    if (!certificate || (!name && !ip))
        return;
    char cn[256] = "";
    X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, cn, sizeof(cn));
    if ((name && !strcasecmp(cn, name->Text())) || (ip && !strcasecmp(cn, ip->Text())))
        return;
    if (name && cn[0] == '*' && cn[1] == '.') {
        const char* dot = strchr(name->Text(), '.');
        // The wildcard stands for exactly one non-empty first label.
        if (dot && dot != name->Text() && !strcmp(dot, cn + 1))
            return;
    }
    GENERAL_NAMES* alt = static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    bool matched = false;
    for (int i = 0; alt && i < sk_GENERAL_NAME_num(alt) && !matched && !e->Test(); ++i) {
        const GENERAL_NAME* g = sk_GENERAL_NAME_value(alt, i);
        if (g->type == GEN_DNS) {
            const unsigned char* s = ASN1_STRING_get0_data(g->d.dNSName);
            int len = ASN1_STRING_length(g->d.dNSName);
            // A zero byte inside the entry would end the comparison early: "a.com", a zero byte
            // and ".b.org" have length 12 but compare as the 5 characters "a.com". Such an entry
            // makes the certificate malformed.
            if (len < 0 || strlen(reinterpret_cast<const char*>(s)) != static_cast<size_t>(len)) {
                e->Set(MsgRpc::SslCertMalformed);
                break;
            }
            if (name && !strcasecmp(reinterpret_cast<const char*>(s), name->Text()))
                matched = true;
        } else if (g->type == GEN_IPADD) {
            int len = ASN1_STRING_length(g->d.iPAddress);
            // An address entry holds raw bytes, 4 for IPv4 and 16 for IPv6. It is compared as
            // text, so ip must be written in the form that IpBytesToStr() produces.
            if (len != 4 && len != 16) {
                e->Set(MsgRpc::SslCertMalformed);
                break;
            }
            StrBuf text;
            NetUtils::IpBytesToStr(ASN1_STRING_get0_data(g->d.iPAddress), len == 16, text);
            if (ip && !strcasecmp(text.Text(), ip->Text()))
                matched = true;
        }
    }
    // The loop is left by break, not return, so that the list is freed on every path; a null list
    // is accepted.
    GENERAL_NAMES_free(alt);
    if (matched || e->Test())
        return;
    e->Set(MsgRpc::SslCertBadSubject) << cn << (name ? name->Text() : "(no host name)");
}

// Returns true when the order is wrong or there is no certificate to start from, false when it is
// right. Only issuer and subject names are compared; no signature is checked.
bool NetSslCredentials::CheckCertChainOrder(X509* cert, bool, Error* e)
{
    if (!cert) {
        z9debug.printf("NetSslCredentials::CheckCertChainOrder : server cert is NULL\n");
        e->Set(MsgRpc::SslCertBadChain);
        return true;
    }
    bool outOfOrder = false;
    X509* prev = cert;
    int prevIdx = 0;
    for (int i = 0; i < chain.Count(); ++i) {
        X509* next = GetChain(i);
        if (!next) {
            z9debug.printf("Warning: Skipping NULL X.509 certificate #%d in chain\n", i + 1);
            // prev stays as it is, so the next certificate present is compared with the last one
            // before the gap.
            continue;
        }
        if (X509_NAME_cmp(X509_get_issuer_name(prev), X509_get_subject_name(next)) != 0) {
            StrBuf ps, pi, ns;
            NameOneLine(X509_get_subject_name(prev), ps);
            NameOneLine(X509_get_issuer_name(prev), pi);
            NameOneLine(X509_get_subject_name(next), ns);
            z9debug.printf("* Incorrect cert chain: cert #%d '%s' was signed by '%s' but the "
                           "next cert was #%d '%s'.\n* Each certificate in the certificate "
                           "file must be signed by the following certificate (if any).\n",
                prevIdx, ps.Text(), pi.Text(), i + 1, ns.Text());
            // Each mismatch is logged, but the error is set only for the first.
            if (!outOfOrder)
                e->Set(MsgRpc::SslCertBadChain);
            outOfOrder = true;
        }
        // The walk goes on from the certificate just seen even after a mismatch, so each later
        // pair is judged by itself.
        prev = next;
        prevIdx = i + 1;
    }
    return outOfOrder;
}
