// Test certificates made with the openssl command-line tool in a temporary
// directory: self-signed ones, a test authority and certificates it signed.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace ssltest {

// Runs a shell command; its standard output, trailing newline removed.
inline std::string Run(const std::string& cmd, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
        out.append(buf, n);
    int st = pclose(p);
    if (status)
        *status = st;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline X509* LoadCert(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "r");
    if (!f)
        return nullptr;
    X509* c = PEM_read_X509(f, nullptr, nullptr, nullptr);
    fclose(f);
    return c;
}

// A self-signed certificate over a fresh P-256 key, valid from `from` to
// `to` seconds from now; the key is handed back when asked for, else freed.
inline X509* MakeCert(long from, long to, const char* cn, EVP_PKEY** keyOut = nullptr)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* c = X509_new();
    X509_set_version(c, 2);
    X509_gmtime_adj(X509_getm_notBefore(c), from);
    X509_gmtime_adj(X509_getm_notAfter(c), to);
    X509_set_pubkey(c, key);
    X509_NAME* n = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(
        n, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(c, n);
    X509_sign(c, key, EVP_sha256());
    if (keyOut)
        *keyOut = key;
    else
        EVP_PKEY_free(key);
    return c;
}

class CertDir {
public:
    CertDir()
    {
        char tmpl[] = "/tmp/z9sslXXXXXX";
        const char* p = mkdtemp(tmpl);
        dir = p ? p : "";
    }
    ~CertDir()
    {
        if (!dir.empty()) {
            std::error_code ec;
            std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
            std::filesystem::remove_all(dir, ec);
        }
    }
    CertDir(const CertDir&) = delete;
    CertDir& operator=(const CertDir&) = delete;

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    // A P-256 key in name.key.
    bool Key(const std::string& name)
    {
        return Ok("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " +
            Path(name + ".key"));
    }

    // A self-signed certificate name.pem over name.key (made when missing);
    // san is an optional subjectAltName value ("DNS:a,IP:127.0.0.1").
    bool SelfSigned(const std::string& name, const std::string& cn, const std::string& san = "",
        bool isCa = false)
    {
        if (!std::filesystem::exists(Path(name + ".key")) && !Key(name))
            return false;
        std::string cmd = "openssl req -x509 -new -key " + Path(name + ".key") +
            " -days 30 -subj '/CN=" + cn + "' -out " + Path(name + ".pem");
        if (!san.empty())
            cmd += " -addext 'subjectAltName=" + san + "'";
        if (isCa)
            cmd += " -addext 'basicConstraints=critical,CA:TRUE' -addext "
                   "'keyUsage=critical,keyCertSign,cRLSign'";
        return Ok(cmd);
    }

    // name.pem for name.key, signed by the authority ca (ca.pem, ca.key).
    bool Signed(const std::string& name, const std::string& ca, const std::string& cn,
        const std::string& san = "")
    {
        if (!Key(name))
            return false;
        std::string ext = Path(name + ".ext");
        std::ofstream(ext) << "basicConstraints=CA:FALSE\n"
                           << (san.empty() ? "" : "subjectAltName=" + san + "\n");
        return Ok("openssl req -new -key " + Path(name + ".key") + " -subj '/CN=" + cn + "' -out " +
                   Path(name + ".csr")) &&
            Ok("openssl x509 -req -in " + Path(name + ".csr") + " -CA " + Path(ca + ".pem") +
                " -CAkey " + Path(ca + ".key") + " -CAcreateserial -days 30 -extfile " + ext +
                " -out " + Path(name + ".pem"));
    }

    // The fingerprint as the command-line tools compute it.
    std::string ToolFingerprint(const std::string& pem)
    {
        std::string hex = Run("openssl x509 -in " + pem +
            " -noout -pubkey | openssl pkey -pubin -outform DER | sha1sum | cut -d' ' -f1");
        std::string fp;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) {
            if (i)
                fp += ':';
            fp += static_cast<char>(toupper(hex[i]));
            fp += static_cast<char>(toupper(hex[i + 1]));
        }
        return fp;
    }

    std::string dir;

private:
    static bool Ok(const std::string& cmd)
    {
        int st = 0;
        Run(cmd + " 2>/dev/null", &st);
        return st == 0;
    }
};

} // namespace ssltest
