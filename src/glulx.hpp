#pragma once
// Glulx games: the dictionary that no header field points to, found by its
// shape and listed in the same columns as a Z-code one.

#include <cstddef>

#include "lexidump.hpp"

namespace lexidump {

// The report after the file-name line, for the story being read, whose
// first got bytes (at most a Z-code header's worth) are at header.
void report_glulx(const byte* header, std::size_t got);

}  // namespace lexidump
