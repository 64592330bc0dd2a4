#pragma once
// What the two Z-code grammar readers, Inform's and Infocom's, share: the
// story's first bytes, a bounded cursor over them, and the dictionary
// looked up by address.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dictionary.hpp"
#include "grammar.hpp"
#include "storyfile.hpp"
#include "types.hpp"

namespace lexidump::zgrammar {

// Header fields the grammar needs.
constexpr std::uint32_t version_offset = 0x00;
constexpr std::uint32_t object_table_offset = 0x0A;
constexpr std::uint32_t static_base_offset = 0x0E;
constexpr std::uint32_t abbreviations_offset = 0x18;
constexpr std::uint32_t strings_offset = 0x2A;

// Everything the grammar's pointers reach is a byte address held in a
// word, so the first 64 KiB of a story hold all of it.
constexpr std::size_t addressable = 0x10000;

// Verb numbers count down from 255 in the dictionary.
constexpr unsigned top_verb_value = 255;

// The story's first bytes, read once; every read of them is checked.
struct image {
    std::vector<byte> b;
    bool has(std::uint32_t pos, std::uint32_t n) const { return pos <= b.size() && n <= b.size() - pos; }
    word u16(std::uint32_t pos) const { return has(pos, 2) ? be16(&b[pos]) : 0; }
    byte u8(std::uint32_t pos) const { return has(pos, 1) ? b[pos] : 0; }
};

// Reads forward up to end; a read past it spoils the cursor for good.
struct cursor {
    const image& m;
    std::uint32_t pos;
    std::uint32_t end;
    bool ok = true;
    byte u8()
    {
        if (!ok || pos >= end) {
            ok = false;
            return 0;
        }
        return m.b[pos++];
    }
    word u16()
    {
        byte hi = u8();
        return static_cast<word>(hi << 8 | u8());
    }
};

inline std::string quoted(const std::string& w)
{
    return "'" + w + "'";
}

// The dictionary's words looked up by address and by their data bytes.
struct words {
    const dictionary& d;

    const dict_entry* at(std::uint32_t address) const
    {
        auto it = std::lower_bound(d.entries.begin(), d.entries.end(), address,
                                   [](const dict_entry& e, std::uint32_t a) { return e.address < a; });
        return it != d.entries.end() && it->address == address ? &*it : nullptr;
    }

    // "'in' / 'into'": every word the test picks, in dictionary order.
    template <typename Test>
    std::optional<std::string> alternatives(Test test) const
    {
        std::string s;
        for (const dict_entry& e : d.entries) {
            if (!test(e))
                continue;
            if (!s.empty())
                s += " / ";
            s += quoted(e.word);
        }
        if (s.empty())
            return std::nullopt;
        return s;
    }
};

// Each reader takes the story's image, with its header there, and gives
// the grammar only where its own layout fits.
std::optional<grammar_table> read_inform(const image& m, const dictionary& d);
std::optional<grammar_table> read_infocom(const image& m, const dictionary& d);

}  // namespace lexidump::zgrammar
