#pragma once
// Glulx games: the header lines and the dictionary, which glulx_find finds
// by its shape, listed in the same columns as a Z-code one.


#include <optional>

#include "dictionary.hpp"

namespace lexidump {

// The report after the file-name line, for the story being read.
void report_glulx();

// The story's dictionary as one list, with its words as UTF-8; none when
// the story has no dictionary.
std::optional<dictionary> read_glulx_dictionary();

}  // namespace lexidump
