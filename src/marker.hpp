#pragma once
// The IFID a story writes out in itself, "UUID://...//", looked for in the
// reads of one pass over the story from its start, in order: a Glulx
// story's dictionary search is such a pass, so that a story is read once
// whatever its marks are.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "types.hpp"

namespace lexidump {

// The first mark whose text, of digits, capital letters and hyphens only,
// is followed by "//" and one byte more (the reference tool wants that
// byte; a mark at the very end is none). The text may be empty.
class marker_search {
public:
    // The next read of the pass: n bytes of the story from pos on.
    void see(std::uint64_t pos, const void* buf, std::size_t n);

    std::uint64_t read = 0;             // the bytes seen, from the start on
    bool in_order = true;               // false: a read skipped or went back
    std::optional<std::string> found;   // the IFID, once a mark gives one

private:
    enum class state : std::uint8_t { scan, text, after };
    void step(byte c);
    std::size_t take_text(const byte* b, std::size_t i, std::size_t n);
    void start_text();
    bool taken();
    void again();

    state at = state::scan;
    std::size_t matched = 0;            // of the marker, while scanning
    std::uint64_t text_size = 0;
    std::string text;                   // kept while it may still be taken
    // The four bytes before the text's end, then the three after it: where
    // the search goes on when the mark fails.
    std::array<byte, 7> around{};
    std::size_t after_size = 0;
};

}  // namespace lexidump
