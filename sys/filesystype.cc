// Type detection: what the file system says about a file, and what its
// first bytes look like.
#include <string.h>

#include <memory>
#include <vector>

#include "i18n/charcvt.h"
#include "i18n/charset.h"
#include "i18n/charstep.h"
#include "i18n/utf8valid.h"
#include "support/error.h"
#include "support/z9tunable.h"
#include "sys/filesys.h"

namespace {

// The length is stored rather than measured, so that StartsWith can hold it against the sample
// size before it compares.
struct Magic {
    const char* bytes;
    int len;
};

const Magic gifMagic = { "\x47\x49\x46", 3 };
const Magic jpegMagic = { "\xff\xd8\xff\xe0", 4 };
const Magic exifMagic = { "\xff\xd8\xff\xe1", 4 };
const Magic jpgMagic = { "\xff\xd8\xff\xee", 4 };
const Magic gzipMagic = { "\x1f\x8b", 2 };
const Magic pkzipMagic = { "\x50\x4b\x03\x04", 4 };
const Magic comprMagic = { "\x1f\x9d", 2 };
const Magic compaMagic = { "\xff\x1f", 2 };
const Magic pdfMagic = { "%PDF-", 5 };

const Magic* const compressedMagics[] = { &gifMagic, &jpegMagic, &exifMagic, &jpgMagic, &gzipMagic,
    &pkzipMagic, &comprMagic, &compaMagic };

// The length test comes first, so memcmp does not read beyond the n bytes of a short sample.
bool StartsWith(const unsigned char* b, int n, const Magic& m)
{
    return n >= m.len && memcmp(b, m.bytes, m.len) == 0;
}

// Space and the bytes 9 to 13 count, whatever the locale; Sample relies on this to keep tabs and
// line ends from being taken for control bytes.
bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsUtf16Family(int cs)
{
    switch (cs) {
    case CharSetApi::UTF_16:
    case CharSetApi::UTF_16_LE:
    case CharSetApi::UTF_16_BE:
    case CharSetApi::UTF_16_LE_BOM:
    case CharSetApi::UTF_16_BE_BOM:
    case CharSetApi::UTF_16_BOM:
        return true;
    default:
        return false;
    }
}

bool IsUtf32Family(int cs)
{
    switch (cs) {
    case CharSetApi::UTF_32:
    case CharSetApi::UTF_32_LE:
    case CharSetApi::UTF_32_BE:
    case CharSetApi::UTF_32_LE_BOM:
    case CharSetApi::UTF_32_BE_BOM:
    case CharSetApi::UTF_32_BOM:
        return true;
    default:
        return false;
    }
}

bool ValidUtf8(const unsigned char* b, int n)
{
    // A character cut by the end of the sample is no fault of the file.
    CharSetUTF8Valid v;
    return v.Valid(reinterpret_cast<const char*>(b), n) != CharSetUTF8Valid::INVALID;
}

// The sample, its first bytes (missing ones count as zero) and the three
// facts the decisions need.
struct Sample {
    // Borrowed: the buffer must outlive the Sample.
    const unsigned char* b;
    int n;
    bool high = false;
    bool nul = false;
    bool control = false;

    Sample(const unsigned char* p, int len) : b(p), n(len)
    {
        // A zero byte sets control as well as nul, so a test of control alone covers it. Bytes
        // from 0x80 up set high only.
        for (int i = 0; i < n; ++i) {
            unsigned char c = b[i];
            if (c >= 0x80)
                high = true;
            else if (c == 0)
                nul = control = true;
            else if ((c < 0x20 || c == 0x7f) && !IsSpace(c))
                control = true;
        }
    }
    // Because missing bytes read as zero, a sample of just FF FE passes Utf16Mark,
    // TwoZeroAfterMark and Utf32Mark together.
    unsigned char At(int i) const { return i < n ? b[i] : 0; }
    bool Utf16Mark() const
    {
        return (At(0) == 0xff && At(1) == 0xfe) || (At(0) == 0xfe && At(1) == 0xff);
    }
    bool Utf32Mark() const
    {
        return (At(0) == 0xff && At(1) == 0xfe && At(2) == 0 && At(3) == 0) ||
            (At(0) == 0 && At(1) == 0 && At(2) == 0xfe && At(3) == 0xff);
    }
    bool TwoZeroAfterMark() const { return At(2) == 0 && At(3) == 0; }
};

enum Verdict { BINARY, TEXTLIKE, UNICODE_DECISION };

// Converts the sample and judges the UTF-8 that comes out: binary when a
// character has no mapping or when white space is too rare for text.
Verdict ConversionTest(CharSetCvt* cvt, const Sample& s)
{
    cvt->ResetErr();
    // UTF-16 needs at most three output bytes for two input bytes, and UTF-32 four for four, so
    // twice the sample is ample.
    std::vector<char> out(2 * static_cast<size_t>(s.n) + 4);
    const char* src = reinterpret_cast<const char*>(s.b);
    char* dst = out.data();
    cvt->Cvt(&src, src + s.n, &dst, out.data() + out.size());
    if (cvt->LastErr() == CharSetCvt::NOMAPPING)
        return BINARY;
    long chars = 0, spaces = 0;
    CharStepUTF8 step(out.data(), dst);
    while (step.Ptr() < dst) {
        unsigned char c = static_cast<unsigned char>(*step.Ptr());
        if (IsSpace(c))
            ++spaces;
        ++chars;
        step.Next();
    }
    // More than 40 characters for each white space character means binary: 40 characters with one
    // space pass, 41 do not. Without any white space a single character is enough for binary,
    // while an empty result passes.
    return chars > 40 * spaces ? BINARY : TEXTLIKE;
}

// The fixed-point base-2 logarithm with 16 fractional bits.
unsigned long long Log2Fixed(unsigned long long x)
{
    // Also keeps 0 away from __builtin_clzll, whose result is undefined for it.
    if (x < 2)
        return 0;
    int ip = 63 - __builtin_clzll(x);
    // x / 2^ip as 1.x with 16 fractional bits.
    unsigned long long v = ip >= 16 ? x >> (ip - 16) : x << (16 - ip);
    unsigned long long frac = 0;
    for (int i = 0; i < 16; ++i) {
        // Squaring doubles the logarithm, so each round yields the next fraction bit: 1 when the
        // square reaches 2, which is then halved. For x = 3, v starts at 1.5; its square 2.25
        // gives bit 1 and leaves 1.125, whose square 1.27 gives bit 0.
        v = (v * v) >> 16;
        frac <<= 1;
        if (v >= (2ULL << 16)) {
            v >>= 1;
            frac |= 1;
        }
    }
    return static_cast<unsigned long long>(ip) << 16 | frac;
}

} // namespace

int FileSys::BinaryScanSize(int scan)
{
    // A negative scan asks for the tunable, and a tunable that has been set also overrides the
    // caller's own number. Otherwise scan is returned unchanged, 0 included, which makes CheckType
    // answer FST_CANTTELL.
    if (scan < 0 || Z9Tunable::IsSet(Z9TUNE_FILESYS_BINARYSCAN))
        return Z9Tunable::Get(Z9TUNE_FILESYS_BINARYSCAN);
    return scan;
}

bool FileSys::LooksCompressed(const char* buf, int len)
{
    // Fewer than five bytes are not judged, even though the shortest signatures have two.
    if (!buf || len < 5)
        return false;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(buf);
    for (const Magic* m : compressedMagics)
        if (StartsWith(b, len, *m))
            return true;
    return false;
}

// Computes the Shannon entropy in bits per byte as log2(n) minus the sum of c * log2(c) over n,
// where c is how often each byte value occurs. The tunable is compared in hundredths of a bit.
bool FileSys::LooksHighEntropy(const char* buf, int len)
{
    if (!buf || len < 512)
        return false;
    unsigned long long counts[256] = {};
    for (int i = 0; i < len; ++i)
        ++counts[static_cast<unsigned char>(buf[i])];
    unsigned long long sum = 0;
    for (unsigned long long c : counts)
        if (c > 1)
            sum += c * Log2Fixed(c);
    unsigned long long n = static_cast<unsigned long long>(len);
    // With 512 bytes in which each of the 256 values occurs twice, this is (512 * 9 - 512) / 512 =
    // 8 in fixed point, so entropy becomes 800, the highest possible. One value repeated
    // throughout gives 0.
    unsigned long long term = (n * Log2Fixed(n) - sum) / n;
    long long entropy = static_cast<long long>((term * 100) >> 16);
    return entropy >= Z9Tunable::Get(Z9TUNE_FILESYS_COMPRESSEDENTROPY);
}

FileSysType FileSys::CheckTypeStat(int probeOpen)
{
    int st = Stat();
    // The order of these tests decides when several bits are set: a link is reported as a link
    // before its existence is even looked at.
    if (st & FSF_SYMLINK)
        return FST_SYMLINK;
    if (!(st & FSF_EXISTS))
        return FST_MISSING;
    if (st & FSF_DIRECTORY)
        return FST_DIRECTORY;
    if (st & FSF_SPECIAL)
        return FST_SPECIAL;
    if (st & FSF_EMPTY)
        return FST_EMPTY;
    if (probeOpen) {
        Error e;
        Open(FOM_READ, &e);
        bool failed = e.Test();
        Error ce;
        // Close runs after a failed Open too, with an Error of its own, so that the outcome held
        // in e is not disturbed.
        Close(&ce);
        if (failed)
            return FST_CANTTELL;
    }
    // For a regular file this answer only means that the content has not been examined; CheckType
    // takes it as the signal to read a sample.
    return (st & FSF_EXECUTABLE) ? FST_XBINARY : FST_BINARY;
}

FileSysType FileSys::CheckType(int scan)
{
    int size = BinaryScanSize(scan);
    FileSysType stat = CheckTypeStat(0);
    if (stat != FST_BINARY && stat != FST_XBINARY)
        return stat;
    if (size < 1)
        return FST_CANTTELL;

    // The sample never needs more room than the file has.
    offL_t fileSize = GetSize();
    // fileSize is narrowed to int only when it is below size, so the cast cannot overflow: a
    // 100-byte file with a size of 65536 gets 100 bytes. A size of zero or less is not relied on,
    // and the full sample size is used.
    int room = fileSize > 0 && fileSize < size ? static_cast<int>(fileSize) : size;
    std::vector<unsigned char> buf(static_cast<size_t>(room));

    Error e;
    Open(FOM_READ, &e);
    if (e.Test()) {
        Error ce;
        Close(&ce);
        return FST_CANTTELL;
    }
    int n = Read(reinterpret_cast<char*>(buf.data()), room, &e);
    Error ce;
    Close(&ce);
    if (e.Test() || n <= 0)
        return FST_EMPTY;

    Sample s(buf.data(), n);
    int detectUtf8 = Z9Tunable::Get(Z9TUNE_FILESYS_DETECTUTF8);

    auto unicodeDecision = [&]() {
        // Only the value 1 lets unmarked text become FST_UTF8. With 2, a file must begin with EF
        // BB BF to get that type.
        if (s.high && detectUtf8 == 1 && ValidUtf8(s.b, s.n))
            return FST_UTF8;
        return Z9Tunable::Get(Z9TUNE_FILESYS_DETECTUNICODE) ? FST_UNICODE : FST_TEXT;
    };
    auto binary = [&]() {
        // The executable type takes precedence, so compressed content is looked for only in files
        // without that bit.
        if (stat == FST_XBINARY)
            return FST_XBINARY;
        return LooksCompressed(reinterpret_cast<const char*>(s.b), s.n) ? FST_CBINARY : FST_BINARY;
    };
    auto text = [&](int candidate) {
        return static_cast<FileSysType>(candidate | (stat == FST_XBINARY ? FST_M_EXEC : 0));
    };
    // The conversion test from cs to UTF-8 for a candidate; a candidate
    // FST_UNICODE that passes, or one without a converter, goes on to the
    // Unicode decision.
    auto convert = [&](int cs, int candidate) {
        std::unique_ptr<CharSetCvt> cvt(
            CharSetCvt::FindCvt(static_cast<CharSetApi::CharSet>(cs), CharSetApi::UTF_8));
        if (!cvt)
            return candidate == FST_UNICODE ? text(unicodeDecision()) : text(candidate);
        if (ConversionTest(cvt.get(), s) == BINARY)
            return binary();
        return candidate == FST_UNICODE ? text(unicodeDecision()) : text(candidate);
    };

    // Tested before any character set rule, because the start of a PDF can be plain ASCII and
    // would pass for text.
    if (StartsWith(s.b, s.n, pdfMagic))
        return binary();

    int candidate = FST_TEXT;
    bool settled = false;
    if (s.n >= 3 && s.b[0] == 0xef && s.b[1] == 0xbb && s.b[2] == 0xbf) {
        if (s.control)
            return binary();
        candidate = detectUtf8 >= 1 && ValidUtf8(s.b, s.n) ? FST_UTF8 : FST_TEXT;
        settled = true;
    }

    // FF FE 00 00 is also the UTF-32 little-endian mark, so two zeros after the mark rule this
    // branch out. FF FE 41 00 is accepted.
    if (s.n >= 2 && s.Utf16Mark() && !s.TwoZeroAfterMark()) {
        // The mark outranks the character set held so far, and the new value stays in the object
        // even if the conversion test then says binary.
        content_charSet = CharSetApi::UTF_16;
        return convert(CharSetApi::UTF_16, FST_UTF16);
    }

    int cs = content_charSet;
    bool plain = !s.control && !s.high && !s.nul;
    // Without conversion, bytes from 0x80 up are acceptable in text; only control bytes make the
    // file binary.
    if (cs == CharSetApi::NOCONV)
        return s.control ? binary() : text(candidate);

    if (cs == CharSetApi::UTF_8 || cs == CharSetApi::UTF_8_BOM) {
        if (s.control)
            return binary();
        if (s.high && candidate == FST_TEXT && ValidUtf8(s.b, s.n))
            return text(unicodeDecision());
        return text(candidate);
    }

    if (IsUtf16Family(cs)) {
        // ASCII characters in a wide encoding would bring zero bytes, so a plain sample is
        // ordinary text despite the character set. A UTF-8 mark settles the matter too.
        if (plain || settled)
            return text(candidate);
        if (s.Utf16Mark() && !s.TwoZeroAfterMark())
            return text(unicodeDecision());
        if (s.Utf16Mark() || (s.At(0) == 0 && s.At(1) == 0))
            return binary();
        return convert(cs, FST_UNICODE);
    }

    if (IsUtf32Family(cs)) {
        if (plain || settled)
            return text(candidate);
        // This must precede the UTF-16 test, since FF FE 00 00 satisfies both.
        if (s.Utf32Mark())
            return text(unicodeDecision());
        if (s.Utf16Mark())
            return binary();
        return convert(cs, FST_UNICODE);
    }

    if (s.control)
        return binary();
    if (s.high && !settled) {
        std::unique_ptr<CharSetCvt> cvt(
            CharSetCvt::FindCvt(static_cast<CharSetApi::CharSet>(cs), CharSetApi::UTF_8));
        if (cvt) {
            cvt->ResetErr();
            // A single byte can become three in UTF-8, as the euro sign of Windows-1252 does.
            std::vector<char> out(3 * static_cast<size_t>(s.n) + 4);
            const char* src = reinterpret_cast<const char*>(s.b);
            char* dst = out.data();
            cvt->Cvt(&src, src + s.n, &dst, out.data() + out.size());
            // Unlike in ConversionTest, an unmappable character does not mean binary here: the
            // sample has no control bytes, so it stays text.
            if (cvt->LastErr() == CharSetCvt::NOMAPPING)
                return text(candidate);
            return text(unicodeDecision());
        }
    }
    return text(candidate);
}
