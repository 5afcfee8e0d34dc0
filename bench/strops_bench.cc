// The hot string operations: word splitting, hexadecimal and Base64 both
// ways, and JSON string escaping, each beside the standard library's way of
// doing the same work where it has one.
#include <benchmark/benchmark.h>

#include <charconv>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "support/strbuf.h"
#include "support/strjson.h"
#include "support/strops.h"

namespace {

// A command line of n words, a few of them quoted.
std::string CommandLine(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        // Every eighth word is quoted and holds a space, so that the splitter has to honour
        // quotes: 8 words have one such word (index 7), 256 words have 32.
        if (i % 8 == 7)
            s += "\"//depot/main/with space/" + std::to_string(i) + "\" ";
        else
            s += "//depot/main/file" + std::to_string(i) + ".c ";
    }
    return s;
}

// Pseudo-random bytes from a linear congruential generator with a fixed start, so each run and
// each benchmark of the same size gets the same data. The byte is taken from bits 16 to 23 because
// the lowest bits of such a generator repeat after very few steps.
std::string Bytes(size_t n)
{
    std::string s(n, 0);
    unsigned v = 1;
    for (char& c : s) {
        v = v * 1103515245u + 12345u;
        c = static_cast<char>(v >> 16);
    }
    return s;
}

void BM_StrOpsWords(benchmark::State& state)
{
    std::string text = CommandLine(static_cast<int>(state.range(0)));
    // One slot more than there are words, so the array's limit does not cut the split short. It
    // and the StrBuf live outside the loop and are reused by each iteration.
    std::vector<char*> vec(state.range(0) + 1);
    StrBuf tmp;
    for (auto _ : state) {
        int n = StrOps::Words(tmp, text.c_str(), vec.data(), static_cast<int>(vec.size()));
        benchmark::DoNotOptimize(n);
    }
    // The rate counts input text, quotes and spaces included, as in the istringstream case, so the
    // two can be compared.
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(text.size()));
}
BENCHMARK(BM_StrOpsWords)->Arg(8)->Arg(256);

// istringstream splits at white space only (no quoting): less work.
void BM_StdIstreamWords(benchmark::State& state)
{
    std::string text = CommandLine(static_cast<int>(state.range(0)));
    std::vector<std::string> words;
    for (auto _ : state) {
        // The vector keeps its capacity across rounds, but each word is stored as a new string.
        words.clear();
        // A new stream is needed each round, since reading to the end leaves the old one in a
        // failed state; building it is part of the measured time.
        std::istringstream in(text);
        std::string w;
        while (in >> w)
            words.push_back(w);
        benchmark::DoNotOptimize(words.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(text.size()));
}
BENCHMARK(BM_StdIstreamWords)->Arg(8)->Arg(256);

// The rate counts raw bytes, not the hexadecimal digits written, here and in the other conversion
// benchmarks, so encoders and decoders share one scale.
void BM_StrOpsOtoX(benchmark::State& state)
{
    std::string data = Bytes(static_cast<size_t>(state.range(0)));
    StrBuf hex;
    for (auto _ : state) {
        hex.Clear();
        StrOps::OtoX(reinterpret_cast<const unsigned char*>(data.data()),
            static_cast<unsigned>(data.size()), hex);
        benchmark::DoNotOptimize(hex.Text());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StrOpsOtoX)->Arg(16)->Arg(4096);

void BM_StdStreamHex(benchmark::State& state)
{
    std::string data = Bytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::ostringstream out;
        out << std::hex << std::uppercase << std::setfill('0');
        // The unsigned char keeps bytes above 127 from turning negative, and the cast makes the
        // stream print a number, not a character. The width falls back to 0 after each output and
        // so is set for every byte; the base and the fill stay set.
        for (unsigned char c : data)
            out << std::setw(2) << static_cast<unsigned>(c);
        std::string s = out.str();
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdStreamHex)->Arg(16)->Arg(4096);

void BM_StrOpsXtoO(benchmark::State& state)
{
    std::string data = Bytes(static_cast<size_t>(state.range(0)));
    StrBuf hex;
    // The digits are made once, before the timed loop, so only the decoding is measured.
    StrOps::OtoX(reinterpret_cast<const unsigned char*>(data.data()),
        static_cast<unsigned>(data.size()), hex);
    StrBuf out;
    for (auto _ : state) {
        out.Clear();
        StrOps::XtoO(hex, out);
        benchmark::DoNotOptimize(out.Text());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StrOpsXtoO)->Arg(16)->Arg(4096);

void BM_StdFromCharsHex(benchmark::State& state)
{
    std::string data = Bytes(static_cast<size_t>(state.range(0)));
    StrBuf hex;
    // The input comes from the same encoder as in the XtoO benchmark, so both decoders read the
    // same text.
    StrOps::OtoX(reinterpret_cast<const unsigned char*>(data.data()),
        static_cast<unsigned>(data.size()), hex);
    std::string out;
    for (auto _ : state) {
        out.clear();
        const char* p = hex.Text();
        // Takes two digits at a time and would leave a lone last one unread. For 16 bytes there
        // are 32 digits, and i runs from 0 to 30.
        for (unsigned i = 0; i + 1 < hex.Length(); i += 2) {
            unsigned v = 0;
            // from_chars takes the end of its range explicitly, so the pair needs no copy or
            // terminator: "3F" gives 63.
            std::from_chars(p + i, p + i + 2, v, 16);
            out.push_back(static_cast<char>(v));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdFromCharsHex)->Arg(16)->Arg(4096);

// The standard library has no Base64 or JSON writer to set beside these.

void BM_StrOpsOtoBase64(benchmark::State& state)
{
    std::string data = Bytes(static_cast<size_t>(state.range(0)));
    StrBuf text;
    for (auto _ : state) {
        text.Clear();
        StrOps::OtoBase64(reinterpret_cast<const unsigned char*>(data.data()),
            static_cast<unsigned>(data.size()), text);
        benchmark::DoNotOptimize(text.Text());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// 20 is not a multiple of three (six groups and two bytes over), so the small case also goes
// through the short last group.
BENCHMARK(BM_StrOpsOtoBase64)->Arg(20)->Arg(4096);

void BM_StrOpsBase64toO(benchmark::State& state)
{
    std::string data = Bytes(static_cast<size_t>(state.range(0)));
    StrBuf text;
    StrOps::OtoBase64(reinterpret_cast<const unsigned char*>(data.data()),
        static_cast<unsigned>(data.size()), text);
    // Room for exactly the original bytes. The decoder writes into this fixed array, so unlike the
    // StrBuf cases nothing is cleared between rounds.
    std::vector<unsigned char> out(data.size());
    for (auto _ : state) {
        StrOps::Base64toO(text.Text(), out.data(), static_cast<int>(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StrOpsBase64toO)->Arg(20)->Arg(4096);

// The timed loop shared by the three JSON writers. The rate counts the text before escaping, so
// cases whose output grows stay comparable with those where it does not.
void JsonBench(benchmark::State& state, const std::string& text)
{
    StrBuf out;
    for (auto _ : state) {
        out.Clear();
        JsonDumpString(out, text.data(), static_cast<int>(text.size()));
        benchmark::DoNotOptimize(out.Text());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(text.size()));
}

// Text with no quote, backslash or control character. Whole phrases are added until 4096 bytes are
// reached, so the length may run slightly over.
void BM_JsonDumpAscii(benchmark::State& state)
{
    std::string text;
    while (text.size() < 4096)
        text += "//depot/main/src/file.c#12 - edit change 4711 (text) ";
    JsonBench(state, text);
}
BENCHMARK(BM_JsonDumpAscii);

// The case with many escapes: 5 of the 24 characters in each piece need one (two quotes, a tab, a
// backslash and a newline).
void BM_JsonDumpEscapes(benchmark::State& state)
{
    std::string text;
    while (text.size() < 4096)
        text += "line \"one\"\twith\\slashes\n";
    JsonBench(state, text);
}
BENCHMARK(BM_JsonDumpEscapes);

// Mixes characters of two, three and four bytes with ASCII. Adding whole pieces never cuts a
// sequence in half, so the text stays valid UTF-8.
void BM_JsonDumpUtf8(benchmark::State& state)
{
    std::string text;
    while (text.size() < 4096)
        text += "r\xc3\xa9sum\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 ";
    JsonBench(state, text);
}
BENCHMARK(BM_JsonDumpUtf8);

// The text is valid throughout, so the check cannot stop early at a bad byte.
void BM_JsonValidUtf8(benchmark::State& state)
{
    std::string text;
    while (text.size() < 4096)
        text += "r\xc3\xa9sum\xc3\xa9 plain ascii words here ";
    for (auto _ : state)
        benchmark::DoNotOptimize(JsonStringIsValidUtf8(text.data(), static_cast<int>(text.size())));
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(text.size()));
}
BENCHMARK(BM_JsonValidUtf8);

} // namespace
