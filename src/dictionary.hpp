#pragma once
// A story's dictionary as one list, for the reports that need its words
// together rather than row by row: the grammar and the report for programs.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "types.hpp"

namespace lexidump {

enum class story_format { zcode, glulx };

// An entry's data bytes, kept in place where they are few, as nearly every
// entry's are: an allocation for each of a game's hundreds of entries cost
// the grammar and the report for programs a tenth of their time.
class entry_data {
public:
    entry_data() = default;
    entry_data(const entry_data& o) { assign(o.begin(), o.end()); }
    entry_data(entry_data&& o) noexcept : n(o.n), small(o.small), big(std::move(o.big)) { o.n = 0; }
    entry_data& operator=(const entry_data& o)
    {
        if (this != &o)
            assign(o.begin(), o.end());
        return *this;
    }
    entry_data& operator=(entry_data&& o) noexcept
    {
        n = o.n;
        small = o.small;
        big = std::move(o.big);
        o.n = 0;
        return *this;
    }
    template <typename It>
    entry_data(It first, It last)
    {
        assign(first, last);
    }

    // From contiguous bytes: pointers, or a vector's iterators.
    template <typename It>
    void assign(It first, It last)
    {
        n = static_cast<std::size_t>(last - first);
        big.reset(n > small.size() ? new byte[n] : nullptr);
        std::copy(first, last, big ? big.get() : small.data());
    }
    const byte* data() const { return big ? big.get() : small.data(); }
    std::size_t size() const { return n; }
    byte operator[](std::size_t i) const { return data()[i]; }
    const byte* begin() const { return data(); }
    const byte* end() const { return data() + n; }

private:
    std::size_t n = 0;
    std::array<byte, 16> small{};
    std::unique_ptr<byte[]> big;
};

struct dict_entry {
    std::uint32_t address = 0;  // where the entry starts, as a story address
    std::string word;           // Z-code: the decoded bytes; Glulx: UTF-8
    entry_data data;           // the data bytes after the text
};

struct dictionary {
    story_format format = story_format::zcode;
    // Z-code: whether the story was compiled by Inform (its header names the
    // compiler's version), which decides what the data bytes mean.
    bool inform = false;
    // Z-code: whether the story is one of Infocom's version 6 games whose
    // verbs lead to the new parser's grammar (new_parser_story), which lays
    // the entries out in a way of its own.
    bool new_parser = false;
    std::uint32_t offset = 0;
    std::string separators;
    std::vector<dict_entry> entries;
};

}  // namespace lexidump
