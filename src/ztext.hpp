#pragma once
// Z-character decoding, the alphabet table and the abbreviation table.

#include <array>
#include <cstdint>
#include <string>

#include "types.hpp"

namespace lexidump {

using z_word = std::uint16_t;
using alfabet_table = std::array<std::array<char, 26>, 3>;

constexpr alfabet_table default_alfabets = {{
    {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',
     'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z'},
    {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
     'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z'},
    {'\0', '\n', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.',
     ',', '!', '?', '_', '#', '\'', '"', '/', '\\', '-', ':', '(', ')'},
}};

// Version 1's row 2 has no line end, and a '<' among its punctuation.
constexpr alfabet_table v1_alfabets = {{
    default_alfabets[0],
    default_alfabets[1],
    {'\0', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.', ',',
     '!', '?', '_', '#', '\'', '"', '/', '\\', '<', '-', ':', '(', ')'},
}};

constexpr std::size_t decoded_max = 511;    // characters of one decoded text
constexpr std::size_t macro_zwords_max = 170;

inline alfabet_table alfabets{};
// The Z-machine version whose text rules decode follows: versions 1 and 2
// shift with Z-characters 2 to 5 and have fewer abbreviations (below).
inline int text_version = 3;
// Empty means no string: expanding it appends nothing either way.  Defined
// in one place, not inline: an inline one is built at start-up behind a
// guard, whose page is read before it is written, two page faults for one.
extern std::array<std::array<std::string, 32>, 3> macros;

int end_of_text(z_word chars);
// Three codes in an area that the next call overwrites.
const char* expand(z_word chars);
// The same three codes at out, for a caller that builds a text of its own.
inline void expand_into(char* out, z_word chars)
{
    out[0] = static_cast<char>(((chars >> 10) & 0x1F) + 1);
    out[1] = static_cast<char>(((chars >> 5) & 0x1F) + 1);
    out[2] = static_cast<char>((chars & 0x1F) + 1);
}
// Shortens s in place (trailing padding); the text lives until the next call.
const char* decode(char* s);

// Also sets text_version for the story's text.
void read_alfabets(std::uint32_t pos, int version);
// Version 1 has no abbreviations, version 2 one row of 32, later ones three
// rows; a table at 0 is none.
void read_macros(std::uint32_t pos);

}  // namespace lexidump
