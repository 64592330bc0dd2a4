#pragma once
// The file being reported on, its header, positioned reads and the per-file report.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "types.hpp"

namespace lexidump {

// The first 64 bytes of a story file, read in one piece; words stay in file
// order until unzword converts them.
struct info_header {
    byte z_version;
    byte flags;
    word release;
    word resident_size;
    word game_offset;
    word vocab_offset;
    word object_offset;
    word variable_offset;
    word save_area_size;
    word script_status;
    char rev_date[6];
    word macro_offset;
    word verify_length;
    word verify_checksum;
    word reserved1[8];
    word fkey_offset;
    word reserved2[2];
    word alfabet_offset;
    word reserved3[5];
};
static_assert(sizeof(info_header) == 64);

constexpr std::uint32_t pix_release_offset = 13;
constexpr std::uint32_t blorb_index_offset = 12;

inline std::FILE* infile = nullptr;

word unzword(word z);

// Whether the story was compiled by Inform, which writes its version, such
// as "6.41", in the header's last four bytes; Infocom's games and others
// leave them zero.
bool inform_story(const info_header& h);

// What a reader that goes through a table in blocks takes at a time.
constexpr std::size_t block_size = 64 * 1024;

// Reads up to n bytes of the story from pos on, never past its end; returns
// how many arrived.
std::size_t read_at(std::uint64_t pos, void* buf, std::size_t n);
// The same from the current position, which moves on past what was read.
void seek_pos(std::uint32_t pos);
std::size_t read_story(void* buf, std::size_t n);
[[noreturn]] void read_error();
// How many bytes the story being read holds, or UINT64_MAX where that is
// not known.
std::uint64_t story_length();
// The report of the file named on the command line.
void frob_file(const char* filename);
// The same report of a story held in memory, under the name given (already
// fit for the report: a text one's control characters masked on a
// terminal, a JSON one's left to its writer), such as a zip member's; the
// file being read is read again afterwards.
void report_held(std::string_view name, std::span<const byte> story);

}  // namespace lexidump
