// One header byte, then an AppleSingle/AppleDouble stream. The header byte
// sets the size of the pieces the stream is written in (plus one). A
// stream the splitter takes whole must come out of the combiner as a
// stream that splits and combines again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/error.h"
#include "sys/applefork.h"

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

// Splits `in` in pieces into a combiner and reads it back; false when the
// splitter refused the stream.
bool Recombine(const std::string& in, size_t piece, std::string* out)
{
    AppleForkSplit split;
    AppleForkCombine combine;
    split.AddHandler(&combine);
    Error e;
    for (size_t i = 0; i < in.size() && !e.Test(); i += piece)
        split.Write(in.data() + i, static_cast<int>(std::min(piece, in.size() - i)), &e);
    split.Done(&e);
    if (e.Test())
        return false;
    char buf[4096];
    for (int rounds = 0; rounds < 100000; ++rounds) {
        int n = combine.Read(buf, sizeof buf, &e);
        check(!e.Test());
        check(n >= 0 && n <= static_cast<int>(sizeof buf));
        if (!n)
            return true;
        out->append(buf, static_cast<size_t>(n));
    }
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    size_t piece = data[0] + 1u;
    std::string in(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string once, twice;
    if (!Recombine(in, piece, &once))
        return 0;
    // Entries follow the descriptors in order, so the stream comes back
    // with the same entries; only the magic may change.
    check(once.size() == in.size() || in.empty());
    check(Recombine(once, 4096, &twice));
    check(twice == once);
    return 0;
}
