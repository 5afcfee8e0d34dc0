// Every converter from and to UTF-8 beside iconv(3) on the same bytes, for
// text that is mostly ASCII and text that is mostly not: the ratio column
// is our time over iconv's.
#include <benchmark/benchmark.h>

#include <iconv.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/benchratio.h"
#include "i18n/charcvt.h"

namespace {

typedef CharSetApi CS;

const size_t TEXT_BYTES = 1u << 20;

struct Set {
    CS::CharSet cs;
    const char* iconvName;
};

// Each row must name the same character set for both libraries, or the two sides would time
// different work. A row's position is the benchmark's first argument, so inserting or moving rows
// renumbers the cases.
const Set sets[] = {
    { CS::UTF_16_LE, "UTF-16LE" },
    { CS::UTF_16_BE, "UTF-16BE" },
    { CS::UTF_32_LE, "UTF-32LE" },
    { CS::UTF_32_BE, "UTF-32BE" },
    { CS::ISO8859_1, "ISO-8859-1" },
    { CS::WIN_US_ANSI, "CP1252" },
    { CS::WIN_US_OEM, "CP437" },
    { CS::MACOS_ROMAN, "MACINTOSH" },
    { CS::ISO8859_15, "ISO-8859-15" },
    { CS::ISO8859_5, "ISO-8859-5" },
    { CS::KOI8_R, "KOI8-R" },
    { CS::WIN_CP_1251, "CP1251" },
    { CS::CP850, "CP850" },
    { CS::CP858, "IBM858" },
    { CS::CP1253, "CP1253" },
    { CS::CP737, "CP737" },
    { CS::ISO8859_7, "ISO-8859-7" },
    { CS::CP1250, "CP1250" },
    { CS::CP852, "CP852" },
    { CS::ISO8859_2, "ISO-8859-2" },
};

// Tests by position in the enum, so it depends on the Unicode encodings lying together between
// these two values.
bool Wide(CS::CharSet cs) { return cs >= CS::UTF_16_LE && cs <= CS::UTF_32_BOM; }

// UTF-8 text of about TEXT_BYTES that every set can hold: for the 8-bit
// sets made of the characters the set defines, one in 40 outside ASCII
// (ascii) or all but the spaces (not).
std::string Utf8Text(CS::CharSet cs, const char* iconvName, bool ascii)
{
    // Only characters both sides know (iconv's Mac OS Roman lacks one).
    iconv_t cd = iconv_open(iconvName, "UTF-8");
    // A character counts as known only when iconv reports no error and leaves no input byte
    // unread. The call with null buffers puts the descriptor back in its initial state, so one
    // rejected character cannot affect the next.
    auto known = [&](const std::string& c) {
        char out[8];
        char* ip = const_cast<char*>(c.data());
        size_t il = c.size();
        char* op = out;
        size_t ol = sizeof(out);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return cd != reinterpret_cast<iconv_t>(-1) &&
            iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && !il;
    };
    std::vector<std::string> high;
    // The fixed list mixes UTF-8 sequences of two, three and four bytes; the four-byte one also
    // needs a surrogate pair in UTF-16.
    if (Wide(cs)) {
        for (const char* c : { "\xC3\xA9", "\xD0\x96", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
                 "\xCE\xBB", "\xE2\x82\xAC" })
            high.push_back(c);
    } else {
        // The upper half of an 8-bit set is found by trial: each byte is converted alone, and an
        // undefined one drops out through the converter's error. A new converter per byte keeps
        // that error from reaching the next byte.
        for (int b = 0x80; b < 0x100; ++b) {
            std::unique_ptr<CharSetCvt> cvt(CharSetCvt::FindCvt(cs, CS::UTF_8));
            char in = static_cast<char>(b);
            char out[8];
            const char* s = &in;
            char* d = out;
            cvt->Cvt(&s, &in + 1, &d, out + sizeof(out));
            if (s == &in + 1 && !cvt->LastErr() && known(std::string(out, d)))
                high.emplace_back(out, d);
        }
    }
    if (cd != reinterpret_cast<iconv_t>(-1))
        iconv_close(cd);
    static const char* const words[] = { "depot ", "change ", "client ", "//stream/main/",
        "revision ", "42 ", "\n", "file.cc " };
    std::string t;
    unsigned x = 12345;
    // Whole words or characters are appended, so the text may run a few bytes past TEXT_BYTES but
    // does not end inside a multibyte sequence. The fixed seed gives the same text on every run.
    while (t.size() < TEXT_BYTES) {
        x = x * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat with short periods, so the choices are
        // taken from the upper half.
        unsigned r = x >> 16;
        if (ascii) {
            t += words[r % 8];
            // The eight words average just under 7 bytes and one in five is followed by a high
            // character, which makes about one such character per 34 ASCII bytes.
            if (r % 5 == 0)
                t += high[r % high.size()];
        } else {
            t += high[r % high.size()];
            if (r % 6 == 0)
                t += ' ';
        }
    }
    return t;
}

bool Ours(CharSetCvt* cvt, const std::string& in, std::vector<char>& out)
{
    // The converter is reused for every iteration, so an error left from an earlier call has to be
    // cleared first.
    cvt->ResetErr();
    const char* s = in.data();
    char* d = out.data();
    cvt->Cvt(&s, in.data() + in.size(), &d, out.data() + out.size());
    benchmark::DoNotOptimize(d);
    return s == in.data() + in.size() && !cvt->LastErr();
}

bool Iconv(iconv_t cd, const std::string& in, std::vector<char>& out)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    size_t rc = iconv(cd, &ip, &il, &op, &ol);
    benchmark::DoNotOptimize(op);
    // A non-negative rc may count inexact conversions and still passes; only an error or unread
    // input fails the run.
    return rc != static_cast<size_t>(-1) && !il;
}

// Args: index into sets, 1 from UTF-8 (0 to UTF-8), 1 mostly ASCII.
void BM_Convert(benchmark::State& state)
{
    const Set& set = sets[state.range(0)];
    const bool fromUtf8 = state.range(1) != 0;
    const bool ascii = state.range(2) != 0;
    state.SetLabel(std::string(fromUtf8 ? "UTF-8 to " : "to UTF-8 from ") + set.iconvName +
        (ascii ? ", mostly ASCII" : ", mostly not ASCII"));

    std::string utf8 = Utf8Text(set.cs, set.iconvName, ascii);
    // Four times the size covers the widest growth: an ASCII byte of UTF-8 becomes four bytes in
    // UTF-32.
    std::string other(utf8.size() * 4 + 16, '\0');
    {
        // The text in the other set comes from our converter for both directions. When converting
        // to UTF-8, ours and iconv therefore read identical input.
        std::unique_ptr<CharSetCvt> cvt(CharSetCvt::FindCvt(CS::UTF_8, set.cs));
        const char* s = utf8.data();
        char* d = other.data();
        cvt->Cvt(&s, utf8.data() + utf8.size(), &d, other.data() + other.size());
        if (s != utf8.data() + utf8.size() || cvt->LastErr()) {
            state.SkipWithError("the text does not convert");
            return;
        }
        other.resize(static_cast<size_t>(d - other.data()));
    }
    const std::string& in = fromUtf8 ? utf8 : other;
    std::vector<char> out(in.size() * 4 + 16);

    // iconv_open takes the target set first and the source second, the reverse of FindCvt below.
    iconv_t cd = fromUtf8 ? iconv_open(set.iconvName, "UTF-8") : iconv_open("UTF-8", set.iconvName);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv does not know the set");
        return;
    }
    std::unique_ptr<CharSetCvt> cvt(
        fromUtf8 ? CharSetCvt::FindCvt(CS::UTF_8, set.cs) : CharSetCvt::FindCvt(set.cs, CS::UTF_8));
    // Both lambdas write into the same buffer, which works because Compare runs them one after the
    // other. Only complete conversion is checked here, not that the two outputs agree.
    benchratio::Compare(
        state, [&] { return Ours(cvt.get(), in, out); }, [&] { return Iconv(cd, in, out); });
    iconv_close(cd);
    // Throughput counts input bytes, so the two directions of a set are measured against different
    // sizes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void AllSets(benchmark::internal::Benchmark* b)
{
    // Four cases per set, in the argument order BM_Convert reads: set, direction, text kind. The
    // 20 sets give 80 cases.
    for (int i = 0; i < static_cast<int>(std::size(sets)); ++i)
        for (int from = 1; from >= 0; --from)
            for (int ascii = 1; ascii >= 0; --ascii)
                b->Args({ i, from, ascii });
}

BENCHMARK(BM_Convert)->Apply(AllSets)->UseManualTime()->Iterations(10);

} // namespace
