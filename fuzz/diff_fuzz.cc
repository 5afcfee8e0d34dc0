// Two texts (the first two bytes give the first one's length), diffed in
// every format and kind of unit: nothing may crash, and applying the RCS or
// unified output to the first text must give back the second.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "diff/diff.h"
#include "diff/diffflags.h"
#include "fuzz/fuzzdir.h"
#include "support/error.h"
#include "support/strbuf.h"
#include "sys/filesys.h"
#include "tests/diff/applydiff.h"

namespace {

// Run diffs the files "a" and "b" of the fuzz directory and returns the output as a string. The
// directory is made once at start-up, and each input rewrites both files before the first Run.
// Plain RCS and unified output must rebuild the second text; the other formats only have to
// finish.
std::string Run(const char* letters, int type)
{
    FileSysUPtr fa(FileSys::Create(static_cast<FileSysType>(type)));
    FileSysUPtr fb(FileSys::Create(static_cast<FileSysType>(type)));
    fa->Set(StrRef(fuzzdir::Path("a").c_str()));
    fb->Set(StrRef(fuzzdir::Path("b").c_str()));
    DiffFlags flags(letters);
    char* buf = nullptr;
    size_t len = 0;
    FILE* out = open_memstream(&buf, &len);
    {
        // The inner block destroys the Diff while its output stream and both files still exist.
        Diff d;
        Error e;
        d.SetInput(fa.get(), fb.get(), flags, &e);
        if (e.Test())
            abort();
        d.SetOutput(out);
        d.DiffWithFlags(flags);
    }
    // buf and len are only sure to be final once the memory stream is closed; the buffer is then
    // ours to free.
    fclose(out);
    std::string r(buf, len);
    free(buf);
    return r;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzdir::Make();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The modulus keeps split within 0 to size - 2. With size 10 and first bytes 1 and 4, 260 % 9
    // gives 8, so the first text takes everything and the second is empty.
    size_t split = (static_cast<size_t>(data[0]) << 8 | data[1]) % (size - 1);
    std::string a(reinterpret_cast<const char*>(data) + 2, split);
    std::string b(reinterpret_cast<const char*>(data) + 2 + split, size - 2 - split);
    fuzzdir::Write("a", a);
    fuzzdir::Write("b", b);

    for (int type : { FST_BINARY, FST_TEXT }) {
        for (const char* letters : { "n", "u", "u0", "u1" }) {
            std::string got;
            std::string out = Run(letters, type);
            bool ok = letters[0] == 'n' ? applydiff::ApplyRcs(a, out, got)
                                        : applydiff::ApplyUnified(a, out, got);
            if (!ok || got != b)
                abort();
        }
    }
    for (const char* letters : { "", "c", "c0", "s", "h", "v", "ub", "uw", "ul", "cb", "nw", "2u" })
        Run(letters, FST_BINARY);
    return 0;
}
