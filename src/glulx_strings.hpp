#pragma once
// A Glulx story's string objects, read as short names: plain (E0), of
// four-byte characters (E2), and compressed through the story's string
// decoding table (E1).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "types.hpp"

namespace lexidump {

// The string decoding table: a length, a node count and the root's
// address, then the nodes, which are addressed absolutely.
struct decoding_table {
    std::uint64_t at = 0;
    std::vector<byte> bytes;
    std::uint64_t root = 0;

    // The node at address a, if n of its bytes lie inside the table.
    const byte* node(std::uint64_t a, std::size_t n) const
    {
        if (a < at || a - at + n > bytes.size())
            return nullptr;
        return bytes.data() + (a - at);
    }
};

// The table at the header's address; empty where there is none to read,
// and then only the uncompressed strings can be read.
decoding_table read_decoding_table(std::uint64_t at);

// The string object at the address, as UTF-8; none where it is no string,
// or longer than an identifier could be.
std::optional<std::string> read_name(const decoding_table& t, std::uint64_t at);

}  // namespace lexidump
