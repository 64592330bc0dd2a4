#pragma once
// Glulx games: the header lines and the dictionary, which glulx_find finds
// by its shape, listed in the same columns as a Z-code one.


#include <optional>

#include "dictionary.hpp"
#include "json.hpp"

namespace lexidump {

// The report after the file-name line, for the story being read.
void report_glulx();

// The story's dictionary as one list, with its words as UTF-8; none when
// the story has no dictionary.
std::optional<dictionary> read_glulx_dictionary();

// What the report for programs says of the story being read.
void glulx_facts(story_facts& facts);

}  // namespace lexidump
