#pragma once
// Listing primitives that keep count of the current line, and the one failure path.

#include <cstddef>
#include <cstdint>

#include "types.hpp"

namespace lexidump {

inline std::int16_t column = 0;

void newline();
void disp_ch(char x);
void disp_str(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void disp_bits(byte c);

// The listing's three formatted pieces, written by hand: through printf they
// cost more than the rest of the listing.  Each writes exactly what disp_str
// writes for the format named.
void disp_text(const char* s, int width);  // "%-*s"
void disp_number(unsigned n);              // "%04d "
void disp_hex(byte b);                     // " %02x"
// The n bytes of a text that shows as chars characters (UTF-8, already fit
// for standard output), padded with spaces to width characters.
void disp_chars(const char* s, std::size_t n, std::size_t chars, int width);
void disp_spaces(std::size_t n);

// printf's "%u" and "%0*lX" on standard output, for the lines before a
// listing, written by hand: the first printf of a run brings in code that
// costs a one-game listing some ten microseconds.
void put_decimal(std::uint64_t n);
void put_hex(std::uint64_t n, std::size_t min_digits);

// The empty line between two text reports, of files or of a zip's members.
void between_reports();

[[noreturn]] void error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Ends the run through error() if anything written to standard output was lost.
void check_output();

}  // namespace lexidump
