// Arbitrary bytes as arriving gzip data: the codec is driven the way the
// compressed file objects drive it, through small and changing input and
// output windows, so that every header field and the trailer are cut at
// every place. The first byte sets the window sizes. When the codec and
// zlib's own gzip reader both accept the input, they agree on the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <zlib.h>

#include "support/error.h"
#include "sys/gzip.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 16))
        return 0;
    size_t inStep = 1 + (data[0] & 0x0f);
    size_t outStep = 1 + (data[0] >> 4) * 64;
    const char* p = reinterpret_cast<const char*>(data) + 1;
    const char* end = reinterpret_cast<const char*>(data) + size;

    Gzip gz;
    Error e;
    std::vector<char> out(outStep);
    std::string ours;
    gz.is = gz.ie = p;
    for (int rounds = 0; rounds < (1 << 22); ++rounds) {
        if (gz.is == gz.ie) {
            if (gz.ie == end)
                break;
            gz.ie = gz.ie + inStep < end ? gz.ie + inStep : end;
        }
        gz.os = out.data();
        gz.oe = out.data() + out.size();
        const char* before = gz.is;
        int more = gz.Uncompress(&e);
        Check(gz.is >= before && gz.is <= gz.ie);
        Check(gz.os >= out.data() && gz.os <= gz.oe);
        ours.append(out.data(), gz.os - out.data());
        if (!more)
            break;
    }
    if (!gz.Done() || e.Test())
        return 0;

    z_stream z {};
    if (inflateInit2(&z, 16 + 15) != Z_OK)
        return 0;
    std::string theirs;
    char buf[4096];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
    z.avail_in = static_cast<uInt>(end - p);
    int r;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        r = inflate(&z, Z_NO_FLUSH);
        theirs.append(buf, sizeof buf - z.avail_out);
    } while (r == Z_OK);
    inflateEnd(&z);
    if (r == Z_STREAM_END)
        Check(ours == theirs);
    return 0;
}
