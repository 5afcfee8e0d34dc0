// A random form definition and random form text: the definition must
// encode and decode back to the same fields, and form text that parses
// must format into text that parses again. Formatting normalises once
// (single-"#" comments are dropped, blank block lines are indented, a
// multi-line first list value is indented), so the check is that the
// second parse equals the third and the text stops changing.
// Input: the definition, a NUL, then the form text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "support/error.h"
#include "support/spec.h"
#include "support/specdata.h"
#include "support/strbuftree.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

std::string Str(const StrPtr& s) { return std::string(s.Text(), s.Length()); }

// Word counts are written only for word-valued fields.
std::string Describe(const SpecElem* se)
{
    std::string words =
        se->IsWords() ? std::to_string(se->nWords) + "|" + std::to_string(se->maxWords) : "";
    return Str(se->tag) + "|" + std::to_string(se->code) + "|" + se->FmtType() + "|" +
        se->FmtOpt() + "|" + se->FmtFmt() + "|" + se->FmtOpen() + "|" + words + "|" +
        std::to_string(se->maxLength) + "|" + std::to_string(se->seq) + "|" + Str(se->presets) +
        "|" + Str(se->values) + "|" + Str(se->fixed);
}

// Tags that form text can carry, each once ignoring case; other
// definitions format text that is not meant to be read back.
bool Writable(const Spec& s)
{
    for (int i = 0; i < s.Count(); ++i) {
        const StrPtr& t = s.Get(i)->tag;
        if (!t.Length() || t.Length() > 40 || strpbrk(t.Text(), " \t\r\n:#"))
            return false;
        if (s.Find(t) != s.Get(i))
            return false;
    }
    return true;
}

std::map<std::string, std::string> Vars(StrDict& d)
{
    std::map<std::string, std::string> out;
    StrRef var, val;
    for (int i = 0; d.GetVar(i, var, val); ++i)
        out[Str(var)] = Str(val);
    return out;
}

bool Parse(Spec& spec, const std::string& text, StrBufTree& dict, int validate)
{
    SpecDataTable data(&dict);
    Error e;
    spec.Parse(text.c_str(), &data, &e, validate);
    return !e.Test();
}

std::string Format(Spec& spec, StrBufTree& dict)
{
    SpecDataTable data(&dict);
    StrBuf out;
    spec.Format(&data, &out);
    return Str(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* nul = memchr(bytes, 0, size);
    size_t dlen = nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : size;
    std::string def(bytes, dlen);
    std::string text = dlen < size ? std::string(bytes + dlen + 1, size - dlen - 1) : "";
    text.resize(strlen(text.c_str()));

    Error e;
    Spec spec(def.c_str(), "", &e);
    if (!e.Test()) {
        StrBuf enc;
        spec.Encode(&enc);
        Error e2;
        Spec again(enc.Text(), "", &e2);
        Check(!e2.Test() && again.Count() == spec.Count());
        for (int i = 0; i < spec.Count(); ++i)
            Check(Describe(again.Get(i)) == Describe(spec.Get(i)));
        StrBuf enc2;
        again.Encode(&enc2);
        Check(enc2 == enc);
    }
    if (e.Test() || !Writable(spec))
        return 0;

    StrBufTree first;
    if (!Parse(spec, text, first, size & 1))
        return 0;
    std::string text1 = Format(spec, first);
    StrBufTree second;
    Check(Parse(spec, text1, second, 0));
    std::string text2 = Format(spec, second);
    StrBufTree third;
    Check(Parse(spec, text2, third, 0));
    Check(Vars(third) == Vars(second));
    Check(Format(spec, third) == text2);
    return 0;
}
