// Byte-level helpers every layer shares: hexadecimal digits and their
// values, hexadecimal text of bytes, and the little-endian integers of the
// wire and file formats.
#pragma once

#include <cstdint>

namespace Bytes {

inline constexpr char hexUpper[] = "0123456789ABCDEF";
inline constexpr char hexLower[] = "0123456789abcdef";

struct HexTable {
    signed char value[256]; // of a hexadecimal digit of either case, else -1

    constexpr HexTable() : value()
    {
        for (int i = 0; i < 256; ++i)
            value[i] = -1;
        for (int i = 0; i < 10; ++i)
            value['0' + i] = static_cast<signed char>(i);
        for (int i = 0; i < 6; ++i) {
            value['a' + i] = static_cast<signed char>(10 + i);
            value['A' + i] = static_cast<signed char>(10 + i);
        }
    }
};

inline constexpr HexTable hexTable;

// The value of a hexadecimal digit of either case, -1 for any other byte.
constexpr int HexValue(unsigned char c) { return hexTable.value[c]; }

// Two hexadecimal digits for each of the n bytes of p, written to out
// (2 n bytes, no terminator), in the given digits (hexUpper or hexLower).
inline void ToHex(const unsigned char* p, unsigned n, char* out, const char* digits)
{
    for (unsigned i = 0; i < n; ++i) {
        out[2 * i] = digits[p[i] >> 4];
        out[2 * i + 1] = digits[p[i] & 15];
    }
}

inline uint32_t ReadLE32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
        static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline uint64_t ReadLE64(const unsigned char* p)
{
    return static_cast<uint64_t>(ReadLE32(p)) | static_cast<uint64_t>(ReadLE32(p + 4)) << 32;
}

inline void WriteLE32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

} // namespace Bytes
