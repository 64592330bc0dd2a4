#pragma once
// Which game a story is: its IFID, the identifier of the Treaty of Babel
// that catalogues and interpreters key on, computed as the Treaty's
// reference tool computes it, and the bibliographic record of its Blorb.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dictionary.hpp"
#include "ifiction.hpp"
#include "marker.hpp"
#include "types.hpp"

namespace lexidump {

struct story_identity {
    std::vector<std::string> ifids;  // usually one; none where none can be made
    std::optional<bibliographic> record;
};

// The IFmd chunk of the Blorb file being read, to be read before its story
// is entered; nothing where it has none, or one of more than 1 MiB.
std::optional<std::string> read_blorb_metadata();

// What identifies the story being read, of the format given, given its
// Blorb's metadata; a Glulx story's marker search goes on from marks, the
// search a pass over the story has fed so far.
story_identity identify_story(story_format format, const std::optional<std::string>& metadata,
                              marker_search marks = {});

// The IFID lines, then the title and the author where the record has them.
void print_identity(const story_identity& id);

}  // namespace lexidump
