// The header of a Z-code story, read into host order.

#include "zheader.hpp"

#include <algorithm>

namespace lexidump {

namespace {

constexpr std::size_t release_offset = 2;
constexpr std::size_t resident_size_offset = 4;
constexpr std::size_t vocab_offset = 8;
constexpr std::size_t object_offset = 10;
constexpr std::size_t variable_offset = 12;
constexpr std::size_t static_base_offset = 14;
constexpr std::size_t rev_date_offset = 18;
constexpr std::size_t macro_offset = 24;
constexpr std::size_t verify_checksum_offset = 28;
constexpr std::size_t strings_offset = 42;
constexpr std::size_t alfabet_offset = 52;
constexpr std::size_t compiler_offset = 60;

}  // namespace

[[gnu::hot]] info_header parse_header(std::span<const byte, info_header_size> b)
{
    info_header h;
    h.z_version = b[0];
    h.flags = b[1];
    h.release = be16(&b[release_offset]);
    h.resident_size = be16(&b[resident_size_offset]);
    h.vocab_offset = be16(&b[vocab_offset]);
    h.object_offset = be16(&b[object_offset]);
    h.variable_offset = be16(&b[variable_offset]);
    h.static_base = be16(&b[static_base_offset]);
    std::copy_n(&b[rev_date_offset], h.rev_date.size(), h.rev_date.begin());
    h.macro_offset = be16(&b[macro_offset]);
    h.verify_checksum = be16(&b[verify_checksum_offset]);
    h.strings_offset = be16(&b[strings_offset]);
    h.alfabet_offset = be16(&b[alfabet_offset]);
    std::copy_n(&b[compiler_offset], h.compiler.size(), h.compiler.begin());
    return h;
}

}  // namespace lexidump
