// The alt-sync agent's answer decoder and request encoder. The input is
// an answer line, then after the first 0x00 byte name/value pairs
// separated by 0x01 (name and value split at the first 0x02).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/clientaltsync.h"
#include "support/error.h"
#include "support/strbuftree.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

void FuzzAnswer(const std::string& line)
{
    StrBufTree results;
    bool pass = false;
    Error e;
    nlohmann::json answer;
    StrRef l(line.data(), static_cast<unsigned>(line.size()));
    int r = AltSyncDecodeAnswer(l, "add", &results, &pass, &e, answer);
    // Anything not JSON is reported; a pass is never a failure.
    if (answer.is_discarded())
        Check(r != 0 && e.Test());
    if (pass)
        Check(r == 0);
}

void FuzzRequest(const std::string& vars)
{
    nlohmann::json o = nlohmann::json::object();
    size_t at = 0;
    while (at <= vars.size()) {
        size_t end = vars.find('\x01', at);
        if (end == std::string::npos)
            end = vars.size();
        std::string pair = vars.substr(at, end - at);
        size_t cut = pair.find('\x02');
        std::string name = pair.substr(0, cut);
        std::string value = cut == std::string::npos ? "" : pair.substr(cut + 1);
        StrRef v(value.data(), static_cast<unsigned>(value.size()));
        o[name] = AltSyncValue(v);
        // The size estimate covers everything escaping adds.
        for (const std::string* s : { &name, &value }) {
            StrBuf lit;
            JsonDumpRaw(lit, nlohmann::json(*s));
            int extra = JsonEscapeExtra(s->data(), static_cast<int>(s->size()));
            Check(lit.Length() - 2 <= s->size() + static_cast<size_t>(extra));
        }
        at = end + 1;
    }
    for (int level : { 1, 2 }) {
        StrBuf out;
        AltSyncEncode(out, o, level);
        Check(out.Length() && out.Text()[out.Length() - 1] == '\n');
        Check(memchr(out.Text(), '\n', out.Length()) == out.Text() + out.Length() - 1);
        // Well-formed text reads back as the very object.
        if (level == 1 || !JsonHasRawBytes(o)) {
            auto back =
                nlohmann::json::parse(out.Text(), out.Text() + out.Length() - 1, nullptr, false);
            if (!JsonHasRawBytes(o))
                Check(back == o);
            else
                Check(!back.is_discarded());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string in(reinterpret_cast<const char*>(data), size);
    size_t nul = in.find('\0');
    FuzzAnswer(in.substr(0, nul));
    if (nul != std::string::npos)
        FuzzRequest(in.substr(nul + 1));
    return 0;
}
