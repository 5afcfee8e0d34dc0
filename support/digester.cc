/*
 * Computes digests through OpenSSL's EVP calls and, for BLAKE3, the blake3 library. Lookup turns a
 * name into a position in one table, and Create turns that position into a Digester, whose
 * hexadecimal forms are built on its FinalBinary. The classes with a fixed algorithm hold their
 * own state and are fed by Update before Final. An OpenSSL context that could not be set up is
 * kept as null, and later updates then hash nothing.
 */
#include "support/digester.h"

#include <openssl/evp.h>

#include <cstring>

#include "blake3.h"
#include "msgs/msgsupp.h"
#include "support/bytes.h"
#include "support/error.h"

namespace {

struct MD_TYPE {
    const char* name;
    // Bits tested against the requirements given to Lookup: md5 holds 6 (4 and 2) and sha1 holds
    // 4, so a requirement of 2 flags md5 alone and 4 flags both.
    short insecure_flags;
    const EVP_MD* (*md)();
};

// Indexed directly by DigestAlg, so the rows must stay in the order of the enum; sha256 is row 3,
// for instance. The null name ends the scan in Lookup. Rows without a function are not called
// through, because Create handles or refuses them first.
const MD_TYPE mdTypes[] = {
    { "none", 0, nullptr },
    { "md5", 6, EVP_md5 },
    { "sha1", 4, EVP_sha1 },
    { "sha256", 0, EVP_sha256 },
    { "sha224", 0, EVP_sha224 },
    { "sha384", 0, EVP_sha384 },
    { "sha512", 0, EVP_sha512 },
    { "sha512_224", 0, EVP_sha512_224 },
    { "sha512_256", 0, EVP_sha512_256 },
    { "sha3_224", 0, EVP_sha3_224 },
    { "sha3_256", 0, EVP_sha3_256 },
    { "sha3_384", 0, EVP_sha3_384 },
    { "sha3_512", 0, EVP_sha3_512 },
    { "blake3", 0, nullptr },
    { nullptr, 0, nullptr },
};

void ToHex(const unsigned char* p, unsigned n, StrBuf& out, bool upper)
{
    out.Clear();
    Bytes::ToHex(p, n, out.Alloc(2 * n), upper ? Bytes::hexUpper : Bytes::hexLower);
    out.Terminate();
}

int HexNibble(char c) { return Bytes::HexValue(static_cast<unsigned char>(c)); }

EVP_MD_CTX* NewContext(const char* name, Error* e)
{
    EVP_MD_CTX* ctx = nullptr;
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    if (md) {
        ctx = EVP_MD_CTX_new();
        if (ctx && EVP_DigestInit_ex(ctx, md, nullptr) != 1) {
            EVP_MD_CTX_free(ctx);
            ctx = nullptr;
        }
        // The started context holds its own reference to the algorithm, so the fetched one can be
        // dropped here.
        EVP_MD_free(md);
    }
    if (!ctx && e)
        e->Set(MsgSupp::DigestInitFailed) << name;
    return ctx;
}

class OpenSSLDigester : public Digester {
public:
    explicit OpenSSLDigester(const EVP_MD* m) : md(m) { Init(nullptr); }
    ~OpenSSLDigester() override { EVP_MD_CTX_free(ctx); }

    int Length() const override { return md ? EVP_MD_get_size(md) : 0; }

    void Init(Error* e) override
    {
        EVP_MD_CTX_free(ctx);
        ctx = EVP_MD_CTX_new();
        if (ctx && EVP_DigestInit_ex(ctx, md, nullptr) != 1) {
            EVP_MD_CTX_free(ctx);
            ctx = nullptr;
        }
        if (!ctx && e)
            e->Set(MsgSupp::DigestInitFailed) << EVP_MD_get0_name(md);
    }

    void Update(const char* buf, unsigned len) override
    {
        if (ctx)
            EVP_DigestUpdate(ctx, buf, len);
    }

    void FinalBinary(StrBuf& out) override
    {
        if (!ctx)
            return;
        unsigned char d[EVP_MAX_MD_SIZE];
        unsigned n = 0;
        EVP_DigestFinal_ex(ctx, d, &n);
        out.Set(reinterpret_cast<char*>(d), n);
    }

    int Simple(const char* p, unsigned n, unsigned char* digest, unsigned dlen) override
    {
        unsigned len = static_cast<unsigned>(Length());
        if (!ctx || dlen < len)
            return 0;
        // Continues from whatever Update has already fed in, so the result is the digest of p
        // alone only on a freshly started context.
        EVP_DigestUpdate(ctx, p, n);
        unsigned got = 0;
        EVP_DigestFinal_ex(ctx, digest, &got);
        // Finalising ends the use of a context until it is started again; restarting lets the next
        // Simple or Update work without an Init.
        EVP_DigestInit_ex(ctx, md, nullptr);
        return static_cast<int>(got);
    }

private:
    EVP_MD_CTX* ctx = nullptr;
    const EVP_MD* md;
};

class Blake3Private : public Digester {
public:
    Blake3Private() { blake3_hasher_init(&hasher); }
    int Length() const override { return BLAKE3_OUT_LEN; }
    void Init(Error*) override { blake3_hasher_init(&hasher); }
    void Update(const char* buf, unsigned len) override { blake3_hasher_update(&hasher, buf, len); }
    void FinalBinary(StrBuf& out) override
    {
        unsigned char d[BLAKE3_OUT_LEN];
        blake3_hasher_finalize(&hasher, d, sizeof(d));
        out.Set(reinterpret_cast<char*>(d), sizeof(d));
    }
    int Simple(const char* p, unsigned n, unsigned char* digest, unsigned dlen) override
    {
        if (dlen < BLAKE3_OUT_LEN)
            return 0;
        blake3_hasher_update(&hasher, p, n);
        blake3_hasher_finalize(&hasher, digest, BLAKE3_OUT_LEN);
        // Finalising does not clear the hasher, so without this the next call would hash p and its
        // own data together.
        blake3_hasher_init(&hasher);
        return BLAKE3_OUT_LEN;
    }

private:
    blake3_hasher hasher;
};

} // namespace

// ---- Digester ----

void Digester::Final(StrBuf& out)
{
    StrBuf raw;
    FinalBinary(raw);
    ToHex(raw.UText(), raw.Length(), out, true);
}

void Digester::FinalLower(StrBuf& out)
{
    StrBuf raw;
    FinalBinary(raw);
    ToHex(raw.UText(), raw.Length(), out, false);
}

int Digester::Simple(const char* p, unsigned n, unsigned char* digest, unsigned dlen)
{
    (void)p, (void)n, (void)digest, (void)dlen;
    return 0;
}

void Digester::Simple(const StrPtr& data, StrBuf& result)
{
    // Digested into a block of our own first: data may be a view of result,
    // whose storage sizing it would release.
    unsigned char d[EVP_MAX_MD_SIZE];
    int len = Length();
    int got =
        len <= static_cast<int>(sizeof(d)) ? Simple(data.Text(), data.Length(), d, sizeof(d)) : 0;
    result.Set(reinterpret_cast<char*>(d), got == len ? static_cast<unsigned>(len) : 0);
}

// Gives a new object the caller owns, or null for NODIGEST and values out of range. BLAKE3 here is
// the enumerator, not the class, and is tested first because its table row has no function to
// call.
Digester* Digester::Create(DigestAlg alg, short, Error*)
{
    if (alg == BLAKE3)
        return new Blake3Private;
    if (alg < MD5DIG || alg > SHA3_512)
        return nullptr;
    return new OpenSSLDigester(mdTypes[alg].md());
}

const char* Digester::Name(DigestAlg alg)
{
    return alg >= NODIGEST && alg < ENDDIGEST ? mdTypes[alg].name : "";
}

// An empty name yields defalg without an error, while an unknown name or "none" yields defalg and
// sets the error.
Digester::DigestAlg Digester::Lookup(
    const StrPtr& name, DigestAlg defalg, int requirements, Error* e)
{
    if (!name.Length())
        return defalg;
    for (int i = 0; mdTypes[i].name; ++i) {
        if (StrPtr::CCompare(name.Text(), mdTypes[i].name))
            continue;
        if (i == NODIGEST)
            break;
        // The error does not stop the lookup: a flagged algorithm is still returned, so callers
        // must look at e.
        if (mdTypes[i].insecure_flags & requirements && e)
            e->Set(MsgSupp::DigestAlgWeak) << mdTypes[i].name;
        return static_cast<DigestAlg>(i);
    }
    if (e)
        e->Set(MsgSupp::DigestAlgNotFound) << name << Name(defalg);
    return defalg;
}

// ---- MD5 ----

MD5::~MD5() { EVP_MD_CTX_free(ctx); }

void MD5::Init(Error* e)
{
    EVP_MD_CTX_free(ctx);
    ctx = NewContext("MD5", e);
    bits = 0;
}

// Copies the running state, so both objects can go on separately from the same prefix. A source
// without a context leaves this object without one too.
MD5& MD5::operator=(const MD5& other)
{
    if (this == &other)
        return *this;
    if (!other.ctx) {
        EVP_MD_CTX_free(ctx);
        ctx = nullptr;
    } else {
        if (!ctx)
            ctx = EVP_MD_CTX_new();
        if (ctx && EVP_MD_CTX_copy_ex(ctx, other.ctx) != 1) {
            EVP_MD_CTX_free(ctx);
            ctx = nullptr;
        }
    }
    bits = other.bits;
    return *this;
}

void MD5::Update(const unsigned char* p, unsigned long n)
{
    if (ctx)
        EVP_DigestUpdate(ctx, p, n);
    bits += n;
}

void MD5::Final(unsigned char digest[16])
{
    // Cleared first so that a missing context yields zeros, not leftover memory. The context needs
    // Init before further updates; finalise a copy to keep going.
    memset(digest, 0, 16);
    if (ctx)
        EVP_DigestFinal_ex(ctx, digest, nullptr);
}

void MD5::Final(StrBuf& out)
{
    // Checked here because the other Final would give 16 zero bytes, which would print as a digest
    // of 32 zeros.
    if (!ctx) {
        out.Clear();
        return;
    }
    unsigned char d[16];
    Final(d);
    ToHex(d, sizeof(d), out, true);
}

// ---- Sha1, Sha256 ----

template <int N> bool DigestValue<N>::FromString(const StrPtr* hex)
{
    if (!hex || hex->Length() != 2 * N)
        return false;
    unsigned char tmp[N];
    for (int i = 0; i < N; ++i) {
        int hi = HexNibble(hex->Text()[2 * i]), lo = HexNibble(hex->Text()[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        tmp[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    memcpy(data, tmp, N);
    return true;
}

template <int N> void DigestValue<N>::Fmt(StrBuf& out) const { ToHex(data, N, out, false); }

template <int N> bool DigestValue<N>::IsSet() const
{
    for (unsigned char c : data)
        if (c)
            return true;
    return false;
}

// The member templates are defined in this file, so a new digest size needs its own line here to
// link from elsewhere.
template class DigestValue<20>;
template class DigestValue<32>;

ShaDigester::~ShaDigester() { EVP_MD_CTX_free(ctx); }

void ShaDigester::Init(Error* e)
{
    EVP_MD_CTX_free(ctx);
    ctx = NewContext(name, e);
}

void ShaDigester::Update(const StrPtr& s) { Update(s.Text(), s.Length()); }

void ShaDigester::Update(const char* p, unsigned n)
{
    if (ctx)
        EVP_DigestUpdate(ctx, p, n);
}

void ShaDigester::Final(unsigned char* digest)
{
    // The caller's buffer must hold size bytes, 20 for SHA1 or 32 for SHA256; without a context
    // they stay zero.
    memset(digest, 0, static_cast<size_t>(size));
    if (ctx)
        EVP_DigestFinal_ex(ctx, digest, nullptr);
}

void ShaDigester::Final(StrBuf& out)
{
    unsigned char d[EVP_MAX_MD_SIZE];
    Final(d);
    ToHex(d, static_cast<unsigned>(size), out, false);
}

// ---- BLAKE3 ----

BLAKE3::BLAKE3() : hasher(new blake3_hasher)
{
    blake3_hasher_init(static_cast<blake3_hasher*>(hasher));
}

BLAKE3::~BLAKE3() { delete static_cast<blake3_hasher*>(hasher); }

// The full 32-bit length: through the int form a view of 2 GiB or more
// would be dropped.
void BLAKE3::Update(const StrPtr& s)
{
    blake3_hasher_update(static_cast<blake3_hasher*>(hasher), s.Text(), s.Length());
}

void BLAKE3::Update(const char* p, int n)
{
    // A negative count cast to size_t would become a huge length, so only positive counts are
    // hashed.
    if (n > 0)
        blake3_hasher_update(static_cast<blake3_hasher*>(hasher), p, static_cast<size_t>(n));
}

// Leaves the hasher as it is, so updates may continue and a later Final covers all the data so
// far.
void BLAKE3::Final(unsigned char* digest)
{
    blake3_hasher_finalize(static_cast<blake3_hasher*>(hasher), digest, Size);
}

void BLAKE3::Final(StrBuf& out)
{
    unsigned char d[Size];
    Final(d);
    ToHex(d, Size, out, true);
}

void BLAKE3::Digest(const char* p, int n, unsigned char* digest)
{
    blake3_hasher h;
    blake3_hasher_init(&h);
    if (n > 0)
        blake3_hasher_update(&h, p, static_cast<size_t>(n));
    blake3_hasher_finalize(&h, digest, Size);
}
