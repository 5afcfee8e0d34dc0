// UTF-8 to UTF-16 and to ISO 8859-1 over 64 MiB of text, by the library's
// converters and by iconv(3) side by side: compare the bytes_per_second of
// each pair.
#include <benchmark/benchmark.h>

#include <iconv.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "i18n/charcvt.h"

namespace {

const size_t TEXT_BYTES = 64u << 20;

// Mostly ASCII with Latin-1 letters, so every character maps to ISO 8859-1.
const std::string& Text()
{
    static const std::string text = [] {
        const std::string line = "Gr\xC3\xBC\xC3\x9F"
                                 "e aus K\xC3\xB6ln: caf\xC3\xA9, cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                                 "e, "
                                 "na\xC3\xAFve fa\xC3\xA7"
                                 "ade; plain words to fill the rest of the line.\n";
        std::string t;
        t.reserve(TEXT_BYTES + line.size());
        while (t.size() + line.size() <= TEXT_BYTES)
            t += line;
        return t;
    }();
    return text;
}

// The output of one conversion, reused across iterations.
std::vector<char>& Out()
{
    static std::vector<char> out(TEXT_BYTES * 2 + 16);
    return out;
}

void Ours(benchmark::State& state, CharSetApi::CharSet to)
{
    const std::string& in = Text();
    std::vector<char>& out = Out();
    std::unique_ptr<CharSetCvt> cvt(CharSetCvt::FindCvt(CharSetApi::UTF_8, to));
    for (auto _ : state) {
        cvt->ResetErr();
        const char* s = in.data();
        char* d = out.data();
        cvt->Cvt(&s, in.data() + in.size(), &d, out.data() + out.size());
        if (s != in.data() + in.size() || cvt->LastErr()) {
            state.SkipWithError("conversion stopped early");
            break;
        }
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void Iconv(benchmark::State& state, const char* to)
{
    const std::string& in = Text();
    std::vector<char>& out = Out();
    iconv_t cd = iconv_open(to, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    for (auto _ : state) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* ip = const_cast<char*>(in.data());
        size_t il = in.size();
        char* op = out.data();
        size_t ol = out.size();
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il) {
            state.SkipWithError("iconv stopped early");
            break;
        }
        benchmark::DoNotOptimize(op);
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_UTF8toUTF16_Ours(benchmark::State& state) { Ours(state, CharSetApi::UTF_16_LE); }
void BM_UTF8toUTF16_Iconv(benchmark::State& state) { Iconv(state, "UTF-16LE"); }
void BM_UTF8to8859_1_Ours(benchmark::State& state) { Ours(state, CharSetApi::ISO8859_1); }
void BM_UTF8to8859_1_Iconv(benchmark::State& state) { Iconv(state, "ISO-8859-1"); }

BENCHMARK(BM_UTF8toUTF16_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UTF8toUTF16_Iconv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UTF8to8859_1_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UTF8to8859_1_Iconv)->Unit(benchmark::kMillisecond);

} // namespace
