// What a byte says about the UTF-8 sequence it starts: the one description
// from which the converters' and the validator's lead-byte tables are made.
#pragma once

#include <array>
#include <cstddef>

namespace Utf8Lead {

// The continuation bytes that a lead byte's high bits announce, as the
// converters read them: 0 below 0xC0 (ASCII and continuation bytes), 1 for
// 0xC0-0xDF, 2 for 0xE0-0xEF, 3 for 0xF0-0xF7, 4 for 0xF8-0xFB, 5 above.
constexpr int Announced(unsigned char b)
{
    return b < 0xC0 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : b < 0xF8 ? 3 : b < 0xFC ? 4 : 5;
}

// Whether b starts a well-formed sequence of more than one byte: no
// overlong two-byte form (0xC0, 0xC1) and nothing above U+10FFFF.
constexpr bool WellFormedLead(unsigned char b) { return b >= 0xC2 && b <= 0xF4; }

// A table of f(b) for every byte value.
template <typename T, typename F> constexpr std::array<T, 256> Table(F f)
{
    std::array<T, 256> t {};
    for (int b = 0; b < 256; ++b)
        t[static_cast<std::size_t>(b)] = static_cast<T>(f(static_cast<unsigned char>(b)));
    return t;
}

} // namespace Utf8Lead
