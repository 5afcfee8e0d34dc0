// Running the engine on two texts written to a temporary directory, and
// GNU diff on the same files for comparison.
#pragma once

#include <stdio.h>

#include <string>

#include "diff/diff.h"
#include "diff/diffflags.h"
#include "support/error.h"
#include "sys/filesys.h"
#include "tests/sys/tempdir.h"

namespace diffhelp {

// The engine's output for the two texts under the letters; an input error
// is written as "error".
inline std::string RunDiff(const tempdir::TempDir& dir, const std::string& a, const std::string& b,
    const char* letters, int type = FST_BINARY)
{
    tempdir::Spew(dir / "a", a);
    tempdir::Spew(dir / "b", b);
    FileSysUPtr fa = tempdir::Make(type, dir / "a");
    FileSysUPtr fb = tempdir::Make(type, dir / "b");
    DiffFlags flags;
    flags.Init(letters);
    char* buf = nullptr;
    size_t len = 0;
    FILE* out = open_memstream(&buf, &len);
    std::string result;
    {
        Diff d;
        Error e;
        d.SetInput(fa.get(), fb.get(), flags, &e);
        if (e.Test()) {
            result = "error";
        } else {
            d.SetOutput(out);
            d.DiffWithFlags(flags);
        }
    }
    fclose(out);
    if (result.empty())
        result.assign(buf, len);
    free(buf);
    return result;
}

// GNU diff's output with the options, on the same two files.
inline std::string Gnu(const tempdir::TempDir& dir, const std::string& options)
{
    std::string cmd =
        "diff " + options + " --label A --label B '" + (dir / "a") + "' '" + (dir / "b") + "'";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

} // namespace diffhelp
