#pragma once
// The program's plain types and the big-endian readers every format uses;
// it includes nothing of the program's own.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace lexidump {

using byte = std::uint8_t;
using word = std::uint16_t;

inline word be16(const byte* p)
{
    return static_cast<word>(p[0] << 8 | p[1]);
}

// A 16-bit value exactly as its two bytes lie in the file, read as the
// big-endian number it is.
inline word unzword(word z)
{
    byte b[2];
    std::memcpy(b, &z, sizeof b);
    return be16(b);
}

inline std::uint32_t be32(const byte* p)
{
    // One load where the compiler sees it, which byte loads are not.
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little)
        v = v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24;
    return v;
}

// Four characters as be32 reads them, as of a chunk's type.
constexpr std::uint32_t four_of(std::string_view s)
{
    return static_cast<std::uint32_t>(static_cast<byte>(s[0])) << 24 | static_cast<std::uint32_t>(static_cast<byte>(s[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<byte>(s[2])) << 8 | static_cast<byte>(s[3]);
}

}  // namespace lexidump
