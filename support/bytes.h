// Byte-level helpers every layer shares: hexadecimal digits and their
// values, and little-endian integers of the wire and file formats.
#pragma once

#include <cstdint>

namespace Bytes {

inline constexpr char hexUpper[] = "0123456789ABCDEF";
inline constexpr char hexLower[] = "0123456789abcdef";

// The value of a hexadecimal digit of either case, -1 for any other byte.
constexpr int HexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline uint32_t ReadLE32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
        static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void WriteLE32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

} // namespace Bytes
