// Arbitrary bytes through the string operations that read outside input:
// word splitting, hexadecimal and Base64 decoding, the %XX and wildcard
// unescapes, the packed forms, identifier checks and the JSON writers.
// The first byte picks the operation; the rest is its input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "i18n/globalcharset.h"
#include "support/error.h"
#include "support/strjson.h"
#include "support/strops.h"

namespace {

// Splits an input into an operation byte, a parameter byte and a payload copied to a heap block of
// its own size, then passes the payload to one of ten helpers. The helpers run string operations
// on it, and Check aborts when a result breaks a rule that must hold whatever the bytes are: a
// count within its limit, a pointer inside its buffer, a round trip that gives the input back.
// Operations whose results go unchecked are run for their memory accesses alone. Chars changes the
// global character set and puts it back to 0 at the end.
void Check(bool ok)
{
    if (!ok)
        abort();
}

// The input as an exact-size C string, so that any read past it is seen.
std::unique_ptr<char[]> CString(const char* p, size_t n)
{
    std::unique_ptr<char[]> s(new char[n + 1]);
    memcpy(s.get(), p, n);
    s[n] = 0;
    return s;
}

void Words(const char* p, size_t n, int op)
{
    auto text = CString(p, n);
    StrBuf tmp;
    char* vec[64];
    // The low six bits of the parameter are the word limit, 0 to 63, and bit 6 selects the call
    // with a comma argument. A parameter of 69 gives a limit of 5 with the comma.
    int max = op & 63;
    int count = op & 64 ? StrOps::Words(tmp, text.get(), vec, max, ',')
                        : StrOps::Words(tmp, text.get(), vec, max);
    Check(count >= 0 && count <= max);
    // Both the start of a word and its terminating NUL must lie inside tmp, hence the strict
    // comparison after adding strlen.
    for (int i = 0; i < count; ++i)
        Check(vec[i] >= tmp.Text() && vec[i] + strlen(vec[i]) < tmp.Text() + tmp.BufSize());
}

void WordsQ(const char* p, size_t n)
{
    // The matcher backtracks; long inputs only slow the run down.
    if (n > 2048)
        n = 2048;
    StrBuf tmp;
    char* vec[32];
    Error e;
    int count = StrOps::WordsQ(tmp, StrRef(p, static_cast<unsigned>(n)), vec, 32, &e);
    Check(count >= 0 && count <= 32);
    for (int i = 0; i < count; ++i)
        Check(vec[i] >= tmp.Text() && vec[i] < tmp.Text() + tmp.BufSize());
}

void Lines(const char* p, size_t n)
{
    StrBuf o(StrRef(p, static_cast<unsigned>(n)));
    char* vec[64];
    int count = StrOps::Lines(o, vec, 64);
    for (int i = 0; i < count; ++i)
        Check(!strchr(vec[i], '\n'));
}

void Hex(const char* p, size_t n)
{
    auto text = CString(p, n);
    // The output size is unrelated to the number of digits: 50 characters ask for 50 octets, which
    // would take 100 digits. The decoder must cope with text that ends early.
    int len = static_cast<int>(n % 97);
    std::unique_ptr<unsigned char[]> out(new unsigned char[len ? len : 1]);
    StrOps::XtoO(text.get(), out.get(), len);

    StrBuf octets;
    StrOps::XtoO(StrRef(p, static_cast<unsigned>(n)), octets);
    // Two digits make one octet and an odd last one is dropped, so 5 characters give 2 octets.
    Check(octets.Length() == n / 2);
    StrBuf hex;
    StrOps::OtoX(octets, hex);
    StrBuf again;
    StrOps::XtoO(hex, again);
    // The input may hold bytes that are not hex digits, so the round trip starts from the decoded
    // octets and not from the text.
    Check(
        again.Length() == octets.Length() && !memcmp(again.Text(), octets.Text(), octets.Length()));
}

void Base64(const char* p, size_t n)
{
    auto text = CString(p, n);
    int len = static_cast<int>(n % 101);
    std::unique_ptr<unsigned char[]> out(new unsigned char[len ? len : 1]);
    StrOps::Base64toO(text.get(), out.get(), len);

    // Any bytes survive the way there and back.
    StrBuf enc;
    StrOps::OtoBase64(reinterpret_cast<const unsigned char*>(p), static_cast<unsigned>(n), enc);
    // Base64Len must predict the encoded length exactly, not just bound it.
    Check(enc.Length() == StrOps::Base64Len(static_cast<unsigned>(n)));
    std::unique_ptr<unsigned char[]> back(new unsigned char[n ? n : 1]);
    StrOps::Base64toO(enc.Text(), back.get(), static_cast<int>(n));
    Check(!memcmp(back.get(), p, n));
}

void Escapes(const char* p, size_t n)
{
    StrRef in(p, static_cast<unsigned>(n));
    StrBuf a, b;
    // These four results are overwritten unread; the calls only have to survive the input.
    StrOps::StrToWild(in, a);
    StrOps::DecodeNonPrintable(in, a);
    StrOps::WildCompat(in, a);
    StrOps::MaskNonPrintable(in, a);

    // Unescaping first and escaping again must restore the input byte for byte.
    StrOps::WildToStr(in, a);
    StrOps::StrToWild(a, b);
    Check(b.Length() == n && !memcmp(b.Text(), p, n));

    StrOps::EncodeNonPrintable(in, a, 1, 0);
    StrOps::DecodeNonPrintable(a, b);
    // This round trip is expected to keep only the text before the first NUL, so strnlen gives the
    // length to compare with.
    Check(b.Length() == strnlen(p, n) && !memcmp(b.Text(), p, b.Length()));
}

void Unpack(const char* p, size_t n)
{
    StrRef r(p, static_cast<unsigned>(n));
    StrBuf s;
    StrRef v;
    char small[16];
    for (int step = 0; r.Length() && step < 64; ++step) {
        unsigned before = r.Length();
        // The byte that selects the operation is not consumed: it is also the first byte the
        // unpacker sees.
        switch (static_cast<unsigned char>(*r.Text()) % 8) {
        case 0:
            StrOps::UnpackInt(r);
            break;
        case 1:
            StrOps::UnpackIntA(r);
            break;
        case 2:
            StrOps::UnpackIntV(r);
            break;
        case 3:
            StrOps::UnpackInt64(r);
            break;
        case 4:
            StrOps::UnpackString(r, s);
            break;
        case 5:
            StrOps::UnpackStringA(r, v);
            break;
        case 6:
            StrOps::UnpackChar(r, small, sizeof(small));
            break;
        default:
            StrOps::UnpackOctet(r, StrRef(small, sizeof(small)));
            break;
        }
        // An unpacker may only move the start of r forward; the end must stay at the end of the
        // payload.
        Check(r.Length() <= before && r.Text() + r.Length() == p + n);
        // Skip the selector byte when nothing was taken.
        if (r.Length() == before)
            r.Set(r.Text() + 1, r.Length() - 1);
    }
}

void Ident(const char* p, size_t n, int flags)
{
    StrBuf id(StrRef(p, static_cast<unsigned>(n)));
    Error e;
    StrOps::CheckStr(&id, flags, &e);
}

void Json(const char* p, size_t n)
{
    StrBuf out;
    JsonDumpString(out, p, static_cast<int>(n));
    Check(out.Length() >= 2 && out.Text()[0] == '"' && out.Text()[out.Length() - 1] == '"');
    // Whatever the input, the JSON output must be printable ASCII, with control and non-ASCII
    // bytes escaped.
    for (unsigned i = 0; i < out.Length(); ++i)
        Check(out.UText()[i] >= 0x20 && out.UText()[i] < 0x7f);
    Check(JsonStringIsValidUtf8(out.Text(), static_cast<int>(out.Length())) == 1);
    // Raw input may or may not be valid UTF-8, so the answer is ignored here.
    JsonStringIsValidUtf8(p, static_cast<int>(n));
}

void Chars(const char* p, size_t n, int cs)
{
    GlobalCharSet::Set(cs);
    StrRef in(p, static_cast<unsigned>(n));
    int count = StrOps::CharCnt(in);
    Check(count >= 0 && static_cast<size_t>(count) <= n);
    StrBuf t;
    StrOps::CharCopy(in, t, count / 2);
    Check(t.Length() <= n);
    Check(static_cast<size_t>(StrOps::SafeLen(in)) <= n);

    std::vector<StrRef> argv;
    // Cuts the payload into arguments of 7 bytes, the last one shorter: 16 bytes give 7, 7 and 2.
    for (size_t at = 0; at < n; at += 7)
        argv.emplace_back(p + at, static_cast<unsigned>(n - at < 7 ? n - at : 7));
    StrBuf line;
    StrOps::ScrunchArgs(line, static_cast<int>(argv.size()), argv.data(), 40, ' ', "@#%*");
    // The setting is global and outlives this call; left changed, it would make the next input's
    // result depend on this one.
    GlobalCharSet::Set(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An operation byte, a parameter byte, then the input.
    if (size < 2)
        return 0;
    int op = data[0] % 10;
    int param = data[1];
    size_t n = size - 2;
    // At least one byte is allocated so that p is a usable pointer even for an empty payload.
    std::unique_ptr<char[]> buf(new char[n ? n : 1]);
    if (n)
        memcpy(buf.get(), data + 2, n);
    const char* p = buf.get();

    switch (op) {
    case 0:
        Words(p, n, param);
        break;
    case 1:
        WordsQ(p, n);
        break;
    case 2:
        Lines(p, n);
        break;
    case 3:
        Hex(p, n);
        break;
    case 4:
        Base64(p, n);
        break;
    case 5:
        Escapes(p, n);
        break;
    case 6:
        Unpack(p, n);
        break;
    case 7:
        // Multiplying by 129 adds the parameter to itself shifted left by 7, which spreads one
        // byte over higher flag bits too: 3 becomes 387, setting bits 0, 1, 7 and 8.
        Ident(p, n, param * 129);
        break;
    case 8:
        Json(p, n);
        break;
    default:
        Chars(p, n, param % 38);
        break;
    }
    return 0;
}
