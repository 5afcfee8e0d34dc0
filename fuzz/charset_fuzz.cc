// Two header bytes, then the text. Byte 0 picks the character set (mod 38),
// byte 1 the direction (bit 0: from UTF-8), whether a byte-order mark may
// come first (bit 1) and the output room of each Cvt call (bits 2-7, plus
// one). Every converter must stay inside its input and its room, never
// pass on ill-formed UTF-8, and agree with itself between one big call and
// many small ones; the validator, the steppers and Utf8Fold run on the text
// as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "i18n/charcvt.h"
#include "i18n/charstep.h"
#include "i18n/utf8valid.h"
#include "support/strbuf.h"

namespace {

typedef CharSetApi CS;

void check(bool ok)
{
    if (!ok)
        abort();
}

bool ValidUTF8(const std::string& s)
{
    CharSetUTF8Valid v;
    return v.Valid(s.data(), static_cast<int>(s.size())) == CharSetUTF8Valid::VALID;
}

// Converters that copy bytes without looking at them.
bool Unchecked(CS::CharSet cs, bool fromUtf8)
{
    if (cs == CS::UTF_8_UNCHECKED || cs == CS::UTF_8_UNCHECKED_BOM)
        return true;
    // "utf8" copies both ways; only the file forms validate.
    if (cs == CS::UTF_8)
        return true;
    // The library's own text goes out to UTF-8 files as it is.
    return fromUtf8 && (cs == CS::UTF_8 || cs == CS::UTF_8_BOM);
}

// Repeated Cvt calls into a heap block of exactly `room` bytes, so that a
// write past it is caught by the address sanitizer. Returns the output;
// *consumed is the input taken.
std::string Chunked(CharSetCvt* cvt, const std::string& in, size_t room, size_t* consumed)
{
    std::unique_ptr<char[]> block(new char[room]);
    std::string out;
    const char* s = in.data();
    const char* end = in.data() + in.size();
    for (int rounds = 0; rounds < 100000 && s < end; ++rounds) {
        cvt->ResetErr();
        const char* s0 = s;
        char* d = block.get();
        cvt->Cvt(&s, end, &d, block.get() + room);
        check(s >= s0 && s <= end);
        check(d >= block.get() && d <= block.get() + room);
        out.append(block.get(), static_cast<size_t>(d - block.get()));
        if (cvt->LastErr() == CharSetCvt::NOMAPPING)
            break;
        if (s == s0 && d == block.get())
            break;
    }
    *consumed = static_cast<size_t>(s - in.data());
    return out;
}

void Buffers(CharSetCvt* cvt, const std::string& in, bool ignoreBOM)
{
    int n = static_cast<int>(in.size());
    int len = -1;
    if (ignoreBOM)
        cvt->IgnoreBOM();
    if (char* p = cvt->CvtBuffer(in.data(), n, &len)) {
        check(len >= 0 && p[len] == 0 && p[len + 1] == 0);
        delete[] p;
    }
    if (ignoreBOM)
        cvt->IgnoreBOM();
    if (char* p = cvt->FastCvt(in.data(), n, &len))
        check(len >= 0 && p[len] == 0 && p[len + 1] == 0);
    if (ignoreBOM)
        cvt->IgnoreBOM();
    if (char* p = cvt->FastCvtQues(in.data(), n, &len))
        check(len >= 0 && p[len] == 0 && p[len + 1] == 0);
}

void Steppers(const std::string& text)
{
    static const int sets[] = { CS::UTF_8, CS::SHIFTJIS, CS::EUCJP, CS::CP949, CS::CP936,
        CS::ISO8859_1 };
    const char* b = text.data();
    const char* e = b + text.size();
    for (int cs : sets) {
        std::unique_ptr<CharStep> st(CharStep::Create(b, cs, e));
        int n = st->CountChars(e);
        check(st->Ptr() == e && n <= static_cast<int>(text.size()));
        std::string z = text; // NUL-terminated by std::string
        std::unique_ptr<CharStep> zs(CharStep::Create(z.c_str(), cs));
        zs->Next(static_cast<int>(z.size()) + 1);
        check(zs->Ptr() >= z.c_str() && zs->Ptr() <= z.c_str() + z.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    CS::CharSet cs = static_cast<CS::CharSet>(data[0] % CS::CharSetCount());
    bool fromUtf8 = data[1] & 1;
    bool ignoreBOM = data[1] & 2;
    size_t room = (data[1] >> 2) + 1u;
    std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);

    {
        CharSetUTF8Valid v;
        const char* stop = nullptr;
        int r = v.Valid(text.data(), static_cast<int>(text.size()), &stop);
        check(r == CharSetUTF8Valid::VALID || r == CharSetUTF8Valid::INVALID ||
            r == CharSetUTF8Valid::PARTIAL);
        check(stop >= text.data() && stop <= text.data() + text.size());
        // What comes before the verdict's position is well formed.
        CharSetUTF8Valid w;
        check(
            w.Valid(text.data(), static_cast<int>(stop - text.data())) == CharSetUTF8Valid::VALID);
    }

    StrBuf folded;
    StrRef ref(text.data(), static_cast<unsigned>(text.size()));
    if (CharSetCvt::Utf8Fold(&ref, &folded) == 0)
        check(ValidUTF8(text));
    check(ValidUTF8(std::string(folded.Text(), folded.Length())));

    Steppers(text);

    std::unique_ptr<CharSetCvt> cvt(
        fromUtf8 ? CharSetCvt::FindCvt(CS::UTF_8, cs) : CharSetCvt::FindCvt(cs, CS::UTF_8));
    if (!cvt)
        return 0;
    std::unique_ptr<CharSetCvt> whole(cvt->Clone());

    if (ignoreBOM)
        cvt->IgnoreBOM();
    size_t taken = 0;
    std::string out = Chunked(cvt.get(), text, room, &taken);
    if (!Unchecked(cs, fromUtf8)) {
        if (fromUtf8) {
            // Only whole, well-formed characters are taken from the input
            // (a leading mark aside).
            size_t skip = taken >= 3 && !text.compare(0, 3, "\xEF\xBB\xBF") ? 3 : 0;
            check(ValidUTF8(text.substr(skip, taken - skip)));
        } else {
            check(ValidUTF8(out));
        }
    }

    // One call with ample room converts the same prefix to the same text.
    if (ignoreBOM)
        whole->IgnoreBOM();
    size_t wholeTaken = 0;
    std::string once = Chunked(whole.get(), text, text.size() * 4 + 16, &wholeTaken);
    check(once.size() >= out.size() && !once.compare(0, out.size(), out));

    std::unique_ptr<CharSetCvt> buffers(cvt->Clone());
    Buffers(buffers.get(), text, ignoreBOM);
    return 0;
}
