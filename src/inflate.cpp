// Inflating a zip member, and its CRC-32, through zlib; the page has no
// zlib, and until it brings its own inflater it reads stored members only.

#include "inflate.hpp"

#include <algorithm>
#include <vector>

#include "storyfile.hpp"

#if !defined(__EMSCRIPTEN__)
#include <zlib.h>
#endif

namespace lexidump {

#if !defined(__EMSCRIPTEN__)

inflated inflate_member(std::uint64_t pos, std::uint64_t packed, std::span<byte> out)
{
    z_stream z{};
    // Negative window bits: raw deflate, without zlib's own header.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return {inflate_end::damaged, pos};
    std::vector<byte> block(block_size);
    byte none = 0;
    z.next_out = out.empty() ? &none : out.data();
    z.avail_out = static_cast<uInt>(out.size());
    std::uint64_t next = pos;
    std::uint64_t end = pos + packed;
    inflate_end how = inflate_end::damaged;
    for (;;) {
        if (z.avail_in == 0 && next < end) {
            std::size_t got = read_at(next, block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), end - next)));
            if (got == 0) {
                how = inflate_end::too_short;
                break;
            }
            next += got;
            z.next_in = block.data();
            z.avail_in = static_cast<uInt>(got);
        }
        int rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            // Bytes left over after the end would be read by no one.
            how = z.avail_out != 0 ? inflate_end::too_short
                  : z.avail_in != 0 || next != end ? inflate_end::damaged
                                                   : inflate_end::done;
            break;
        }
        if (rc == Z_BUF_ERROR) {
            how = z.avail_out == 0 ? inflate_end::too_long : inflate_end::too_short;
            break;
        }
        if (rc != Z_OK)
            break;
    }
    std::uint64_t at = next - z.avail_in;
    inflateEnd(&z);
    return {how, at};
}

std::uint32_t crc32_of(std::span<const byte> data)
{
    return static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

#else

inflated inflate_member(std::uint64_t pos, std::uint64_t, std::span<byte>)
{
    return {inflate_end::unavailable, pos};
}

std::uint32_t crc32_of(std::span<const byte> data)
{
    std::uint32_t c = 0xFFFFFFFF;
    for (byte b : data) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320 ^ c >> 1 : c >> 1;
    }
    return ~c;
}

#endif

}  // namespace lexidump
