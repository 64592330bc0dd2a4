// Inflating a zip member, and its CRC-32: natively through libdeflate,
// with inflate_fault to name what is wrong with a member it cannot inflate;
// on Windows through zlib; in the page through the inflater it bundles,
// with the CRC-32 here, since that inflater offers none on its own.

#include "inflate.hpp"

#if defined(LEXIDUMP_LIBDEFLATE)
#include <libdeflate.h>

#include "inflate_fault.hpp"
#elif !defined(__EMSCRIPTEN__)
#include <zlib.h>
#else
#include <array>

#include <emscripten.h>
#endif

namespace lexidump {

#if defined(LEXIDUMP_LIBDEFLATE)

namespace {

inflate_end fast_inflate(std::span<const byte> packed, std::span<byte> out)
{
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (d == nullptr)
        return inflate_end::damaged;
    std::size_t in = 0;
    std::size_t made = 0;
    libdeflate_result r =
        libdeflate_deflate_decompress_ex(d, packed.data(), packed.size(), out.data(), out.size(), &in, &made);
    libdeflate_free_decompressor(d);
    return r == LIBDEFLATE_SUCCESS && made == out.size() && in == packed.size() ? inflate_end::done
                                                                                 : inflate_end::damaged;
}

}  // namespace

// libdeflate inflates these files some three times as fast as zlib, which
// took as long as starting the program and listing the stories. It tells no
// stream cut short from a damaged one, where zlib and the page's inflater
// do, so a member it refuses is named by inflate_fault, as zlib names it.
inflate_end inflate_member(std::span<const byte> packed, std::span<byte> out)
{
    if (fast_inflate(packed, out) == inflate_end::done)
        return inflate_end::done;
    inflate_end fault = inflate_fault(packed, out.size());
    // A stream zlib would take where libdeflate does not: none is known,
    // and its bytes were never made, so it is not listed.
    return fault == inflate_end::done ? inflate_end::damaged : fault;
}

std::uint32_t crc32_of(std::span<const byte> data)
{
    return libdeflate_crc32(0, data.data(), data.size());
}

#elif !defined(__EMSCRIPTEN__)

inflate_end inflate_member(std::span<const byte> packed, std::span<byte> out)
{
    z_stream z{};
    // Negative window bits: raw deflate, without zlib's own header.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return inflate_end::damaged;
    byte none = 0;
    z.next_in = packed.empty() ? &none : const_cast<byte*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = out.empty() ? &none : out.data();
    z.avail_out = static_cast<uInt>(out.size());
    inflate_end how = inflate_end::damaged;
    switch (inflate(&z, Z_FINISH)) {
    case Z_STREAM_END:
        // Bytes left over after the end would be read by no one.
        how = z.avail_out != 0 ? inflate_end::too_short
              : z.avail_in != 0 ? inflate_end::damaged
                                : inflate_end::done;
        break;
    case Z_BUF_ERROR:
        how = z.avail_out == 0 ? inflate_end::too_long : inflate_end::too_short;
        break;
    default: break;
    }
    inflateEnd(&z);
    return how;
}

std::uint32_t crc32_of(std::span<const byte> data)
{
    return static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

#else

// The page's inflater, web/zip.js's inflateInto, works on views of the
// program's memory, so nothing is copied; its numbers are those of
// lexidumpZip.ends.
EM_JS(int, page_inflate, (const byte* packed, std::size_t packed_size, byte* out, std::size_t out_size), {
    return lexidumpZip.inflateInto(HEAPU8.subarray(packed, packed + packed_size), HEAPU8.subarray(out, out + out_size));
});

inflate_end inflate_member(std::span<const byte> packed, std::span<byte> out)
{
    switch (page_inflate(packed.data(), packed.size(), out.data(), out.size())) {
    case 0: return inflate_end::done;
    case 1: return inflate_end::too_long;
    case 2: return inflate_end::too_short;
    default: return inflate_end::damaged;
    }
}

// Eight bytes at a time through eight tables (the k-th gives a byte's
// remainder k bytes further on): a byte at a time took a third as long as
// inflating.
constexpr auto crc_tables = [] {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320 ^ c >> 1 : c >> 1;
        t[0][n] = c;
    }
    for (std::size_t k = 1; k < t.size(); ++k)
        for (std::size_t n = 0; n < 256; ++n)
            t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ t[k - 1][n] >> 8;
    return t;
}();

std::uint32_t crc32_of(std::span<const byte> data)
{
    const auto& t = crc_tables;
    std::uint32_t c = 0xFFFFFFFF;
    std::size_t i = 0;
    for (; i + 8 <= data.size(); i += 8) {
        const byte* p = data.data() + i;
        std::uint32_t lo = c ^ (p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24);
        c = t[7][lo & 0xFF] ^ t[6][lo >> 8 & 0xFF] ^ t[5][lo >> 16 & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^ t[2][p[5]] ^
            t[1][p[6]] ^ t[0][p[7]];
    }
    for (; i < data.size(); ++i)
        c = t[0][(c ^ data[i]) & 0xFF] ^ c >> 8;
    return ~c;
}

#endif

}  // namespace lexidump
