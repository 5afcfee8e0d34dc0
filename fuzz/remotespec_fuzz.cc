// Remote-spec mapping lines as another server may send them: the depot,
// stream and share path readers, the width and character checks and the
// line a clone builds. The first byte picks the operation and its options;
// the rest sits in an exact-size buffer with no terminator, so any read
// past the line is seen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "client/remotespecline.h"
#include "support/strbuf.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

bool Within(const StrPtr& part, const StrPtr& whole)
{
    return part.Length() <= whole.Length() &&
        memmem(whole.Text(), whole.Length(), part.Text(), part.Length()) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    int op = data[0];
    size_t n = size - 1;
    std::unique_ptr<char[]> buf(new char[n ? n : 1]);
    memcpy(buf.get(), data + 1, n);
    StrRef line(buf.get(), static_cast<unsigned>(n));

    StrBuf path, depot, stream, share, built;
    bool ok = RemoteSpecLine::LeftPath(line, path);
    Check(Within(path, line));
    RemoteSpecLine::GetDepotName(line, depot);
    Check(Within(depot, path));
    RemoteSpecLine::GetStreamName(stream, line);
    Check(!stream.Length() || (ok && !memcmp(path.Text(), stream.Text(), stream.Length())));

    switch (op & 7) {
    case 0:
        RemoteSpecLine::Trim(stream, line, share);
        Check(share.Length() <= line.Length());
        Check(!share.Length() || RemoteSpecLine::InStream(stream, line));
        break;
    case 1: {
        // A stream taken from the front of the input, the line from the rest.
        size_t cut = n ? (op >> 3) % (n + 1) : 0;
        StrRef head(buf.get(), static_cast<unsigned>(cut));
        StrRef tail(buf.get() + cut, static_cast<unsigned>(n - cut));
        RemoteSpecLine::Trim(head, tail, share);
        Check(!share.Length() || RemoteSpecLine::InStream(head, tail));
        break;
    }
    case 2:
        RemoteSpecLine::TooWide(line, (op >> 3) % 5 - 1, (op >> 6) & 1);
        break;
    case 3: {
        int r = RemoteSpecLine::InvalidChars(buf.get(), static_cast<int>(n));
        Check(r >= 0 && r <= 2);
        break;
    }
    default: {
        const ErrorId* refusal = RemoteSpecLine::CloneLine(line, StrRef("//stream/main"), built);
        Check(refusal ? built.Length() == 0 : built.Length() > n);
        Check(!RemoteSpecLine::HasLineBreak(built));
        break;
    }
    }
    return 0;
}
