// Shift-JIS and CP936 text to UTF-8 and back, by the library's converters
// and by iconv(3) on the same bytes in the same run. Each case times both
// sides and reports vs_iconv: iconv's time over ours (1 or more: ours is at
// least as fast). CJK_BENCH_MB sets the text size (default 64).
#include <benchmark/benchmark.h>

#include <iconv.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "i18n/charcvt.h"

namespace {

typedef CharSetApi CS;

// An unset, non-numeric or non-positive value falls back to 64. A setting of 8 gives 8 << 20, or
// 8388608 bytes.
size_t TextBytes()
{
    const char* mb = getenv("CJK_BENCH_MB");
    long n = mb ? atol(mb) : 64;
    return static_cast<size_t>(n > 0 ? n : 64) << 20;
}

// Running text: mostly double-byte characters with some ASCII, katakana
// and line ends, as UTF-8.
const char* LineOf(CS::CharSet cs)
{
    // The line must survive conversion to the set and back unchanged, since Run compares whole
    // outputs. It includes two half-width katakana, which take one byte each in Shift-JIS but
    // three in UTF-8. Any set other than SHIFTJIS gets the Chinese line below.
    if (cs == CS::SHIFTJIS)
        return "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\xE3"
               "\x81\xA7\xE3\x81\x99\xE3\x80\x82"
               "ASCII 123 \xE3\x81\xA8\xE6\xBC\xA2\xE5\xAD\x97"
               "\xE3\x83\xBB\xE3\x81\xB2\xE3\x82\x89\xE3\x81\x8C\xE3\x81\xAA\xE3\x83\xBB\xE3"
               "\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A\xEF\xBD\xB1\xEF\xBD\xB2\xE3\x80"
               "\x81\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD\xE5\x8D\x83\xE4\xBB\xA3\xE7\x94\xB0"
               "\xE5\x8C\xBA\xE3\x80\x82\n";
    return "\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE6\x9C\xAC\xEF\xBC\x8C\xE5\x8C\x85\xE5"
           "\x90\xAB\xE6\xB1\x89\xE5\xAD\x97\xE5\x92\x8C ASCII 123 \xE5\xAD\x97\xE7\xAC\xA6"
           "\xE3\x80\x82\xE5\x8C\x97\xE4\xBA\xAC\xE5\xB8\x82\xE6\xB5\xB7\xE6\xB7\x80\xE5\x8C"
           "\xBA\xE2\x82\xAC\xE7\x9A\x84\xE8\xBD\xAF\xE4\xBB\xB6\xE5\xBC\x80\xE5\x8F\x91"
           "\xE3\x80\x82\n";
}

struct Texts {
    std::string utf8, native;
};

// The same text in UTF-8 and in the set, made once per set.
const Texts& TextFor(CS::CharSet cs)
{
    // There are two slots, and every set other than SHIFTJIS uses the second, so a third set would
    // need a slot of its own. An empty utf8 marks a slot not yet filled.
    static Texts texts[2];
    Texts& t = texts[cs == CS::SHIFTJIS ? 0 : 1];
    if (t.utf8.empty()) {
        std::string line = LineOf(cs);
        size_t want = TextBytes();
        t.utf8.reserve(want + line.size());
        // Only whole lines are added, so the text ends at a line end and stays within the wanted
        // size.
        while (t.utf8.size() + line.size() <= want)
            t.utf8 += line;
        std::unique_ptr<CharSetCvt> to(CharSetCvt::FindCvt(CS::UTF_8, cs));
        int len = 0;
        // CvtBuffer hands over an array that is released with delete[] below. On a null result
        // native stays empty, which is how Run learns that the text did not convert.
        char* out = to->CvtBuffer(t.utf8.data(), static_cast<int>(t.utf8.size()), &len);
        if (out)
            t.native.assign(out, static_cast<size_t>(len));
        delete[] out;
    }
    return t;
}

// One buffer serves all cases. Growing it fills it with zeros, so its memory is already touched
// before any clock starts. Neither direction writes more than the UTF-8 text's size, so twice
// TextBytes leaves ample room.
std::vector<char>& Out()
{
    static std::vector<char> out;
    if (out.size() < TextBytes() * 2 + 16)
        out.resize(TextBytes() * 2 + 16);
    return out;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// One direction: toUtf8 converts the set's text to UTF-8, else UTF-8 to the
// set. Both sides must produce the same bytes.
void Run(benchmark::State& state, CS::CharSet cs, const char* iconvName, bool toUtf8)
{
    const Texts& t = TextFor(cs);
    if (t.native.empty()) {
        state.SkipWithError("text does not convert");
        return;
    }
    const std::string& in = toUtf8 ? t.native : t.utf8;
    const std::string& want = toUtf8 ? t.utf8 : t.native;
    std::vector<char>& out = Out();
    std::unique_ptr<CharSetCvt> cvt(
        toUtf8 ? CharSetCvt::FindCvt(cs, CS::UTF_8) : CharSetCvt::FindCvt(CS::UTF_8, cs));
    // The target set comes first for iconv_open and second for FindCvt.
    iconv_t cd = toUtf8 ? iconv_open("UTF-8", iconvName) : iconv_open(iconvName, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // Clearing the error is inside the timed span, as is the matching iconv reset further
        // down, so both sides pay for their preparation.
        cvt->ResetErr();
        const char* s = in.data();
        char* d = out.data();
        cvt->Cvt(&s, in.data() + in.size(), &d, out.data() + out.size());
        auto t1 = std::chrono::steady_clock::now();
        // The clock has already stopped, so this comparison is not timed. It has to happen before
        // iconv runs, because iconv overwrites the same buffer.
        if (s != in.data() + in.size() || cvt->LastErr() || std::string(out.data(), d) != want) {
            state.SkipWithError("our conversion stopped early or differs");
            break;
        }
        // A fresh start time keeps the check of our output out of iconv's share.
        auto t2 = std::chrono::steady_clock::now();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* ip = const_cast<char*>(in.data());
        size_t il = in.size();
        char* op = out.data();
        size_t ol = out.size();
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        auto t3 = std::chrono::steady_clock::now();
        if (r == static_cast<size_t>(-1) || il || std::string(out.data(), op) != want) {
            // Leaving the loop with break rather than returning lets the descriptor be closed
            // below.
            state.SkipWithError("iconv stopped early or differs");
            break;
        }
        ours += Seconds(t0, t1);
        theirs += Seconds(t2, t3);
        // The iteration time is ours alone; iconv's time shows up only in the counters.
        state.SetIterationTime(Seconds(t0, t1));
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    // If the first iteration fails, both sums are still zero and no counters are set, which also
    // avoids dividing by zero.
    if (ours > 0) {
        // With 0.30 s for iconv and 0.20 s for ours this gives 1.5. It is the inverse of the ratio
        // benchratio::Compare reports, where a smaller figure is better.
        state.counters["vs_iconv"] = theirs / ours;
        state.counters["iconv_MB/s"] =
            static_cast<double>(state.iterations() * in.size()) / theirs / 1e6;
    }
}

// The iconv name must stand for the same mapping as the library's set, because Run requires
// identical bytes from both sides.
void BM_ShiftJis_toUTF8(benchmark::State& s) { Run(s, CS::SHIFTJIS, "CP932", true); }
void BM_ShiftJis_fromUTF8(benchmark::State& s) { Run(s, CS::SHIFTJIS, "CP932", false); }
void BM_Cp936_toUTF8(benchmark::State& s) { Run(s, CS::CP936, "CP936", true); }
void BM_Cp936_fromUTF8(benchmark::State& s) { Run(s, CS::CP936, "CP936", false); }

// Manual time is needed in these four registrations because the loop body also holds the iconv
// call and two full comparisons, which wall time would include.
BENCHMARK(BM_ShiftJis_toUTF8)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShiftJis_fromUTF8)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp936_toUTF8)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp936_fromUTF8)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
