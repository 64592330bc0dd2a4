#pragma once
// Zip archives built byte by byte, for the tests and the page's test alike:
// each member's local header and data in order, then the central directory,
// then the end record, with no extra fields and no time stamps.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "story.hpp"

namespace fixture {

struct zip_member {
    std::string name;         // the bytes stored
    bytes data;
    std::uint16_t method = 8; // deflated; 0 stores; any other stores the data as given
    std::uint16_t flags = 0;
    // What the central directory claims, where it is not the truth.
    std::optional<std::uint32_t> crc;
    std::optional<std::uint32_t> packed_size;
    std::optional<std::uint32_t> size;
    std::optional<bytes> packed;  // packed bytes of one's own
    // The member's entry points at the local header of an earlier member.
    std::optional<std::size_t> shares;
};

// Where the parts of a built archive lie.
struct zip_file {
    bytes data;
    std::vector<std::size_t> local;  // each member's local header
    std::vector<std::size_t> entry;  // each member's central-directory entry
    std::size_t directory = 0;
    std::size_t end = 0;             // the end record
    // Each member's data, right after its local header and name.
    std::size_t data_at(std::size_t i) const;
    std::vector<std::size_t> name_sizes;
};

class zip {
public:
    zip& add(const std::string& name, const bytes& data, std::uint16_t method = 8);
    zip& add(const zip_member& m);
    // The last member added, to set what add() leaves as it is.
    zip_member& last() { return members.back(); }
    zip& comment(const std::string& c);
    zip_file build() const;

private:
    std::vector<zip_member> members;
    std::string note;
};

// Raw deflate, at zlib's level and strategy (0 is Z_DEFAULT_STRATEGY).
bytes deflated(const bytes& data, int level = 9, int strategy = 0);
void put_le16(bytes& b, std::size_t at, std::uint16_t v);
void put_le32(bytes& b, std::size_t at, std::uint32_t v);
// An offset as the program's messages write it: four hex digits at least.
std::string hex4(std::size_t at);

}  // namespace fixture
