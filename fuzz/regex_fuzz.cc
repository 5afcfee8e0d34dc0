// Pattern, then a NUL, then the subject line: the compiler and matcher must
// neither crash nor report positions outside the subject.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/error.h"
#include "support/regmatch.h"
#include "support/v8regex.h"

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

void checkSpan(const char* b, const char* e, const char* subject, size_t len)
{
    check((b == nullptr) == (e == nullptr));
    if (!b)
        return;
    check(b >= subject && b <= subject + len);
    check(e >= b && e <= subject + len);
}

} // namespace

// The full step budget takes seconds per input in this build; a smaller one
// still reaches the give-up path.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    V8Regex::stepLimit = 1000000;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* nul = memchr(bytes, 0, size);
    size_t plen = nul ? static_cast<const char*>(nul) - bytes : size;
    std::string pattern(bytes, plen);
    std::string subject =
        plen < size ? std::string(bytes + plen + 1, size - plen - 1) : std::string();
    // The matcher sees C strings; an embedded NUL ends the line there.
    subject.resize(strlen(subject.c_str()));
    const char* s = subject.c_str();

    V8Regex r;
    Error e;
    r.compile(pattern.c_str(), &e);
    if (!e.Test()) {
        check(r.program() && r.program()->progsize <= V8Regex::MaxProgram);
        int m = r.match(s, &e);
        check(m == 0 || m == 1);
        const regexp* p = r.program();
        if (m) {
            check(p->startp[0] != nullptr);
            for (int i = 0; i < regexp::NSUBEXP; i++)
                checkSpan(p->startp[i], p->endp[i], s, subject.size());
        } else {
            check(p->startp[0] == nullptr);
        }
    } else {
        check(r.program() == nullptr);
    }

    // The line matcher over the same input, in each flavour.
    const RegMatch::regex_flags flavours[] = { RegMatch::grep | RegMatch::icase, RegMatch::fixed,
        RegMatch::fixed | RegMatch::icase | RegMatch::inverse };
    for (RegMatch::regex_flags f : flavours) {
        RegMatch m(f);
        Error me;
        m.compile(pattern.c_str(), &me);
        int got = m.matches(s, &me);
        check(got == 0 || got == 1);
        check(m.begin() <= m.end() && m.end() <= subject.size());
    }
    return 0;
}
