// Arbitrary bytes as a packed text (form 0) and a packed binary (form 2)
// error, then everything a receiver does with one.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "support/error.h"

namespace {

void Exercise(Error& e)
{
    StrBuf out;
    e.Fmt(out);
    e.Fmt(1, out, EF_CODE | EF_INDENT | EF_NEWLINE);
    e << "arg" << 1;

    Error copy;
    copy = e;
    copy.Snap();
    copy.Fmt(out, EF_NOXLATE);

    Error merged;
    merged.Merge(e, 1);
    merged.Fmt(out);

    out.Clear();
    e.Marshall0(out);
    out.Clear();
    e.Marshall2(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact copy, so that any read past the input is seen.
    std::unique_ptr<char[]> buf(new char[size ? size : 1]);
    if (size)
        memcpy(buf.get(), data, size);
    StrRef in(buf.get(), static_cast<unsigned>(size));

    Error e0;
    e0.UnMarshall0(in);
    Exercise(e0);

    // Form 2 texts may point into the input, which outlives the error here.
    Error e2;
    e2.UnMarshall2(in);
    Exercise(e2);
    return 0;
}
