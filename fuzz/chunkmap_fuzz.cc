// Arbitrary bytes read as a chunk map. The first byte picks whether the
// input is taken as it is (the parser's checks) or given a correct verify
// hash first, so that the records behind the hash check are exercised too:
// iteration, validation, trees, differences and the JSON dump.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "support/chunkmap.h"
#include "support/digester.h"
#include "support/error.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        unsigned char d[32];
        BLAKE3::Digest(bytes.data(), static_cast<int>(bytes.size()), d);
        bytes.append(reinterpret_cast<char*>(d), 32);
    }

    StrRef ref(bytes.data(), static_cast<unsigned>(bytes.size()));
    Error e;
    ChunkMap map(&ref, &e);
    size_t records = bytes.size() >= 33 ? (bytes.size() - 33) / 36 : 0;
    if (e.Test()) {
        Check(map.ChunkCount() == 0);
        return 0;
    }
    Check(map.ChunkCount() == records);

    ChunkMap::Chunk c;
    size_t n = 0, total = 0;
    while (map.GetNextChunk(c)) {
        Check(c.offset == total);
        Check(c.hash.Length() == 64);
        total += c.size;
        ++n;
    }
    Check(n == records);
    Check(map.GetFileSize() == total);

    Error ve;
    map.Validate(total, &ve);

    Error te;
    std::unique_ptr<ChunkVTree> tree(map.AsVTree(&te));
    Check(tree->Count() <= static_cast<int>(records));
    std::unique_ptr<ChunkVArray> self(map.Diff(map, &te));
    Check(self->Count() == 0);

    StrBuf json;
    map.DumpJSON(json);
    StrBuf msg;
    map.BelowThreshold(static_cast<long long>(data[0]), &msg, true);
    return 0;
}
