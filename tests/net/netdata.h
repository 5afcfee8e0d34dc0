// Data for the network tests and benchmarks: text that compresses about
// as well as protocol traffic, and raw deflate as the peers write it.
#pragma once

#include <zlib.h>

#include <cstring>
#include <string>

namespace nettest {

// Mixed text that compresses, but not to nothing; with binary, runs of
// control bytes are mixed in too.
inline std::string Text(size_t n, bool binary = false)
{
    static const char* words[] = { "depot ", "change ", "client ", "//stream/main/", "revision ",
        "42 ", "\n", "file.cc ", "\x01\x02\x03\x04" };
    unsigned count = binary ? 9 : 8;
    std::string s;
    unsigned x = 12345;
    while (s.size() < n) {
        x = x * 1103515245u + 12345u;
        s += words[(x >> 16) % count];
    }
    s.resize(n);
    return s;
}

// Raw deflate ending on a full flush: a piece that decodes on its own.
inline std::string Deflate(const std::string& plain)
{
    z_stream z;
    memset(&z, 0, sizeof(z));
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(plain.size() + plain.size() / 10 + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FULL_FLUSH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

} // namespace nettest
