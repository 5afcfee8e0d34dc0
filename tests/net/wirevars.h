// The message body and frame of the wire format, built byte by byte for
// tests and independently of the library's own encoder.
#pragma once

#include <string>

namespace wiretest {

// One variable: the name, a NUL, the value's length in four bytes
// (least significant first), the value and a NUL.
inline std::string Var(const std::string& name, const std::string& value)
{
    std::string out = name;
    out.push_back('\0');
    unsigned n = static_cast<unsigned>(value.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
    return out + value + std::string(1, '\0');
}

// A body behind its five-byte header: a check byte (the other four
// XORed) and the body's length.
inline std::string Frame(const std::string& body)
{
    unsigned n = static_cast<unsigned>(body.size());
    std::string h(5, '\0');
    for (int i = 0; i < 4; ++i)
        h[1 + i] = static_cast<char>((n >> (8 * i)) & 0xff);
    h[0] = static_cast<char>(h[1] ^ h[2] ^ h[3] ^ h[4]);
    return h + body;
}

} // namespace wiretest
