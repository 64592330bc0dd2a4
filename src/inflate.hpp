#pragma once
// Raw deflate, as zip members hold it, and CRC-32: the one place a build's
// inflater is called (natively libdeflate, with inflate_fault to name what
// is wrong with a member it cannot inflate; on Windows zlib; in the page
// fflate, through web/zip.js).

#include <cstdint>
#include <span>

#include "inflate_fault.hpp"
#include "types.hpp"

namespace lexidump {

// Inflates packed into out, which holds the size the archive gives: no more
// is ever written, so a bomb costs no more than that size. Calls on
// different members may run at once.
inflate_end inflate_member(std::span<const byte> packed, std::span<byte> out);

std::uint32_t crc32_of(std::span<const byte> data);

}  // namespace lexidump
