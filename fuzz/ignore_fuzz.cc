// An ignore file's text (also used as a path below it): reading it, and
// testing paths and directories against its rules, must neither crash nor
// answer anything but 0 or 1.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzzdir.h"
#include "support/ignore.h"
#include "support/strarray.h"
#include "support/strbuf.h"

namespace {

void Check(int r)
{
    if (r != 0 && r != 1)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzdir::Make({ "sub" });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t half = size / 2;
    fuzzdir::Write(".z9ignore", text.substr(0, half));
    fuzzdir::Write("sub/.z9ignore", text.substr(half));

    // A fresh object each time, so that the files are read again.
    Ignore ig;
    std::string tail = text.substr(0, 64);
    for (char& c : tail)
        if (!c)
            c = 'x';
    const std::string& dir = fuzzdir::Dir();
    const std::string paths[] = { dir + "/a.o", dir + "/sub/" + tail, dir + "/sub/deep/x",
        dir + "/" + tail, dir + "\\sub\\b" };
    StrRef setting(".z9ignore");
    for (const std::string& p : paths) {
        StrBuf line;
        Check(ig.Reject(StrRef(p.c_str()), setting, "cfg", &line));
        Check(ig.RejectDir(StrRef(p.c_str()), setting, "cfg", &line));
    }
    StrArray list;
    ig.List(StrRef(paths[2].c_str()), setting, "cfg", &list);
    StrArray names;
    ig.GetIgnoreFiles(StrRef(tail.c_str()), 1, 1, names);
    return 0;
}
