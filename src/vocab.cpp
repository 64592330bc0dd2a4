// The Z-code dictionary listing and the column layout every format feeds.

#include "vocab.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "output.hpp"
#include "source.hpp"
#include "switches.hpp"
#include "text.hpp"
#include "ztext.hpp"

namespace lexidump {

namespace {

constexpr std::uint32_t max_zwords_per_word = 3;

// The dictionary's header, as far as it could be read: a read that fell
// short leaves whole false and the story's position where it stopped, so
// that the listing can write what came before it and fail as it would have
// failed piece by piece.
struct dictionary_header {
    byte separator_count = 0;
    std::string separators;
    byte entry_length = 0;
    word entries = 0;
    bool whole = false;
    std::uint32_t zwords_per_word() const { return entry_length > 7 ? max_zwords_per_word : 2; }
    std::uint32_t text_bytes() const { return 2 * zwords_per_word(); }
    // Kept to a byte: an entry length shorter than its text wraps around.
    byte flag_bytes() const { return static_cast<byte>(entry_length - text_bytes()); }
};

[[gnu::hot]] dictionary_header read_dictionary_header(std::uint32_t pos)
{
    dictionary_header d;
    seek_pos(pos);
    byte b[2];
    if (read_story(b, 1) != 1)
        return d;
    d.separator_count = b[0];
    for (int i = 0; i < d.separator_count; ++i) {
        if (read_story(b, 1) != 1)
            return d;
        d.separators.push_back(static_cast<char>(b[0]));
    }
    if (read_story(b, 1) != 1)
        return d;
    d.entry_length = b[0];
    if (read_story(b, 2) != 2)
        return d;
    d.entries = be16(b);
    d.whole = true;
    return d;
}

}  // namespace

[[gnu::hot]] column_layout start_layout(int text_width, std::size_t flag_bytes, speech_layout tags)
{
    int entry_width = text_width + separator_width;
    if (numbers)
        entry_width += number_width;
    if (show_flags)
        entry_width += flags_lead_width + flag_width * static_cast<int>(flag_bytes);
    if (parts_of_speech)
        entry_width += tag_lead_width + tag_place_width * static_cast<int>(tag_letters(tags).size());
    // A line holds at least one entry, however wide.
    return {columns != 0 ? columns : std::max(1, line_width / entry_width), 0, tags};
}

[[gnu::hot]] void dump_vocab(std::uint32_t pos, speech_layout tags)
{
    std::fputs("Vocabulary table at offset ", stdout);
    put_hex(pos, 4);
    std::putchar('\n');
    dictionary_header h = read_dictionary_header(pos);
    if (h.separator_count != 0) {
        std::fputs("Punctuation: ", stdout);
        for (char c : h.separators)
            std::putchar(shown(c));
        if (h.separators.size() < h.separator_count)
            read_error();
        std::putchar('\n');
    }
    if (!h.whole)
        read_error();
    word words = h.entries;
    if (!numbers) {
        put_decimal(words);
        std::fputs(" vocabulary entries\n", stdout);
    }

    std::size_t zwords_per_word = h.zwords_per_word();
    int letters_per_word = 3 * static_cast<int>(zwords_per_word);
    byte flag_bytes = h.flag_bytes();
    column_layout layout = start_layout(letters_per_word, flag_bytes, tags);

    std::size_t text_bytes = h.text_bytes();
    std::size_t entry_bytes = text_bytes + flag_bytes;
    std::size_t per_block = std::max<std::size_t>(1, block_size / entry_bytes);
    // Not on the heap: a one-game run is mostly start-up, and the heap's
    // pages and the allocator's code are pages it would touch for this alone.
    static std::array<byte, block_size> block;
    char codes[3 * max_zwords_per_word + 1];
    const byte* entry = block.data();
    std::size_t have = 0;  // bytes of the block not listed yet
    bool at_end = false;   // a read fell short: what is in the block is all there is
    for (std::uint32_t count = 1; count <= words; ++count) {
        entry_number(count);
        if (have == 0 && !at_end) {
            std::size_t want = std::min<std::size_t>(words - count + 1, per_block) * entry_bytes;
            have = read_story(block.data(), want);
            at_end = have < want;
            entry = block.data();
        }
        // A short read still lists the text of an entry whose data bytes are
        // missing, as reading it piece by piece would.
        if (have < text_bytes)
            read_error();
        // The end mark is ignored: an entry always holds all its codes.
        for (std::size_t i = 0; i < zwords_per_word; ++i)
            expand_into(codes + 3 * i, be16(entry + 2 * i));
        codes[letters_per_word] = 0;
        disp_text(decode(codes), letters_per_word);
        if (have < entry_bytes)
            read_error();
        entry_tag(layout, entry + text_bytes, flag_bytes);
        entry_flags(entry + text_bytes, flag_bytes);
        entry += entry_bytes;
        have -= entry_bytes;
        end_entry(layout);
    }
    end_layout();
}

dictionary read_zcode_dictionary(std::uint32_t pos)
{
    dictionary_header h = read_dictionary_header(pos);
    if (!h.whole)
        read_error();
    dictionary d;
    d.offset = pos;
    d.separators = h.separators;
    word words = h.entries;
    std::size_t zwords_per_word = h.zwords_per_word();
    std::size_t letters_per_word = 3 * zwords_per_word;
    std::size_t text_bytes = h.text_bytes();
    std::uint32_t at = pos + h.separator_count + 4u;
    std::vector<byte> entry(text_bytes + h.flag_bytes());
    std::vector<char> codes(letters_per_word + 1u);
    d.entries.reserve(words);
    for (std::uint32_t n = 0; n < words; ++n) {
        if (read_story(entry.data(), entry.size()) != entry.size())
            read_error();
        for (std::size_t i = 0; i < zwords_per_word; ++i) {
            const char* three = expand(be16(entry.data() + 2 * i));
            std::memcpy(codes.data() + 3 * i, three, 3);
        }
        codes[letters_per_word] = 0;
        d.entries.push_back({at, decode(codes.data()), {entry.begin() + static_cast<std::ptrdiff_t>(text_bytes), entry.end()}});
        at += static_cast<std::uint32_t>(entry.size());
    }
    return d;
}

}  // namespace lexidump
