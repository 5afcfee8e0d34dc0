// Message digests: one interface over every algorithm (Digester), and the
// fixed-algorithm classes the rest of the system uses directly.
#pragma once

#include "support/strbuf.h"

// Hashes data piece by piece or in one call, and carries fixed-size digests as values. A Digester
// is chosen at run time through Lookup and Create; the other hashing classes fix the algorithm by
// type. They keep a running state that Update feeds and Final turns into a result. The Sha
// digesters can also fill a Sha1 or Sha256 value, which converts to and from text.
class Error;
struct evp_md_ctx_st;
struct evp_md_st;

class Digester {
public:
    // The values index the name table in digester.cc, so a new algorithm needs its row at the same
    // position, with ENDDIGEST kept last.
    enum DigestAlg {
        NODIGEST = 0,
        MD5DIG = 1,
        SHA1 = 2,
        SHA256 = 3,
        SHA224 = 4,
        SHA384 = 5,
        SHA512 = 6,
        SHA512_224 = 7,
        SHA512_256 = 8,
        SHA3_224 = 9,
        SHA3_256 = 10,
        SHA3_384 = 11,
        SHA3_512 = 12,
        BLAKE3 = 13,
        ENDDIGEST = 14
    };

    virtual ~Digester() = default;
    virtual int Length() const = 0;
    virtual void Init(Error* e) = 0;
    virtual void Update(const char* buf, unsigned len) = 0;
    virtual void FinalBinary(StrBuf& out) = 0;
    virtual void Final(StrBuf& out);
    virtual void FinalLower(StrBuf& out);
    virtual int Simple(const char* p, unsigned n, unsigned char* digest, unsigned dlen);
    virtual void Simple(const StrPtr& data, StrBuf& result);

    static Digester* Create(DigestAlg alg, short flags, Error* e);
    static DigestAlg Lookup(const StrPtr& name, DigestAlg defalg, int requirements, Error* e);
    static const char* Name(DigestAlg alg);
};

class MD5 {
public:
    explicit MD5(Error* e = nullptr) { Init(e); }
    MD5(const MD5& other) : MD5() { *this = other; }
    ~MD5();
    MD5& operator=(const MD5& other);

    void Init(Error* e = nullptr);
    void Update(const unsigned char* p, unsigned long n);
    void Update(const StrPtr& s) { Update(s.UText(), s.Length()); }
    void Final(StrBuf& out);
    void Final(unsigned char digest[16]);
    unsigned long long Count() const { return bits; }

private:
    evp_md_ctx_st* ctx = nullptr;
    // Counts the bytes passed to Update since Init: 3 bytes add 3, with or without a context.
    unsigned long long bits = 0;
};

// Digest values with lower-case hexadecimal text forms.
template <int N> class DigestValue {
public:
    enum { Size = N };
    // Hexadecimal text of exactly 2*N digits; anything else is refused and
    // leaves the value as it was.
    bool FromString(const StrPtr* hex);
    void Fmt(StrBuf& out) const;
    // False for an all-zero value, which is also what a new object holds.
    bool IsSet() const;

    unsigned char data[N] = {};
};

class Sha1 : public DigestValue<20> { };
class Sha256 : public DigestValue<32> { };

class ShaDigester {
public:
    // The destructor frees ctx, so a member-wise copy would free it twice.
    ShaDigester(const ShaDigester&) = delete;
    ShaDigester& operator=(const ShaDigester&) = delete;
    ~ShaDigester();

    void Init(Error* e);
    void Update(const StrPtr& s);
    void Update(const char* p, unsigned n);
    void Final(unsigned char* digest);
    void Final(StrBuf& out);

protected:
    ShaDigester(const char* name, int size) : name(name), size(size) { }

private:
    // The text is not copied and must outlive the object; the subclasses pass literals.
    const char* name;
    int size;
    evp_md_ctx_st* ctx = nullptr;
};

class Sha1Digester : public ShaDigester {
public:
    explicit Sha1Digester(Error* e = nullptr) : ShaDigester("SHA1", Sha1::Size) { Init(e); }
    using ShaDigester::Final;
    // v.data picks the unsigned char* overload, which the using line keeps visible beside this
    // one.
    void Final(Sha1& v) { Final(v.data); }
};

class Sha256Digester : public ShaDigester {
public:
    explicit Sha256Digester(Error* e = nullptr) : ShaDigester("SHA256", Sha256::Size) { Init(e); }
    using ShaDigester::Final;
    void Final(Sha256& v) { Final(v.data); }
};

class BLAKE3 {
public:
    enum { Size = 32 };
    BLAKE3();
    BLAKE3(const BLAKE3&) = delete;
    BLAKE3& operator=(const BLAKE3&) = delete;
    ~BLAKE3();

    void Update(const StrPtr& s);
    void Update(const char* p, int n);
    void Final(StrBuf& out);
    void Final(unsigned char* digest);

    static void Digest(const char* p, int n, unsigned char* digest);

private:
    // A blake3_hasher owned by this object, held untyped so that users of this header need not
    // include blake3.h.
    void* hasher;
};
