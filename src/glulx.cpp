// Glulx games: the header read into host order, its lines, and the
// dictionary that glulx_find finds, listed in the Z-code columns and read
// as one list for the grammar and the report for programs.

#include "glulx.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "glulx_find.hpp"
#include "grammar.hpp"
#include "output.hpp"
#include "source.hpp"
#include "switches.hpp"
#include "text.hpp"
#include "vocab.hpp"

namespace lexidump {

namespace {

constexpr std::size_t version_offset = 4;
constexpr std::size_t ram_start_offset = 8;
constexpr std::size_t decoding_table_offset = 0x1C;
constexpr std::size_t info_offset = 0x24;
constexpr std::size_t release_offset = 0x34;
constexpr std::size_t serial_offset = 0x36;
constexpr std::size_t serial_size = 6;
constexpr std::size_t header_size = serial_offset + serial_size;

void disp_record_text(const byte* text, const glulx_table& f)
{
    // Most texts are of plain ASCII, shown as they are.
    if (f.char_size == 1) {
        std::size_t chars = 0;
        while (chars < f.word_size && static_cast<byte>(text[chars] - 0x20) < 0x5F)
            ++chars;
        if (chars == f.word_size || text[chars] == 0)
            return disp_chars(reinterpret_cast<const char*>(text), chars, chars, static_cast<int>(f.word_size));
    }
    std::array<char, 4 * max_word_size> area;
    std::size_t n = 0;
    std::uint32_t chars = 0;
    for (; chars < f.word_size; ++chars) {
        std::uint32_t c = char_at(text, f.char_size, chars);
        if (c == 0)
            break;
        if (c >= 0x20 && c < 0x7F)
            area[n++] = static_cast<char>(c);
        else
            n += shown_utf8_of(area.data() + n, c);
    }
    disp_chars(area.data(), n, chars, static_cast<int>(f.word_size));
}

void list_entries(const glulx_table& f)
{
    std::uint32_t text_end = f.text_at() + f.text_bytes();
    column_layout layout = start_layout(static_cast<int>(f.word_size), f.length - text_end, speech_layout::inform_glulx);
    std::size_t per_block = block_size / f.length;
    std::vector<byte> block(per_block * f.length);
    seek_pos(f.offset + count_size);
    std::size_t have = 0;
    const byte* record = block.data();
    for (std::uint32_t count = 1; count <= f.entries; ++count) {
        if (have == 0) {
            std::size_t want = std::min<std::size_t>(f.entries - count + 1, per_block) * f.length;
            have = read_story(block.data(), want);
            if (have < want)
                read_error();
            record = block.data();
        }
        entry_number(count);
        disp_record_text(record + f.text_at(), f);
        entry_tag(layout, record + text_end, f.length - text_end);
        entry_flags(record + text_end, f.length - text_end);
        end_entry(layout);
        record += f.length;
        have -= f.length;
    }
    end_layout();
}

// The found table's entries as one list: the table is found once a report.
std::optional<dictionary> dictionary_of(const glulx_table& f)
{
    if (f.entries == 0)
        return std::nullopt;
    std::uint32_t text_end = f.text_at() + f.text_bytes();
    dictionary d;
    d.format = story_format::glulx;
    d.offset = f.offset;
    d.entries.reserve(f.entries);
    const std::size_t per_block = std::max<std::size_t>(1, block_size / f.length);
    std::vector<byte> block(std::min<std::size_t>(f.entries, per_block) * f.length);
    std::uint32_t at = f.offset + count_size;
    for (std::uint32_t n = 0; n < f.entries;) {
        const std::size_t want = std::min<std::size_t>(f.entries - n, per_block) * f.length;
        if (read_at(at, block.data(), want) != want)
            read_error();
        for (const byte* record = block.data(); record != block.data() + want; record += f.length, ++n, at += f.length) {
            dict_entry& e = d.entries.emplace_back();
            e.address = at;
            const byte* text = record + f.text_at();
            for (std::uint32_t i = 0; i < f.word_size; ++i) {
                std::uint32_t c = char_at(text, f.char_size, i);
                if (c == 0)
                    break;
                if (c < 0x80)
                    e.word += static_cast<char>(c);
                else
                    append_utf8(e.word, c);
            }
            e.data.assign(record + text_end, record + f.length);
        }
    }
    return d;
}

}  // namespace

glulx_header read_glulx_header()
{
    std::array<byte, header_size> b{};
    glulx_header h;
    h.got = read_at(0, b.data(), b.size());
    h.major = be16(b.data() + version_offset);
    h.minor = b[version_offset + 2];
    h.subminor = b[version_offset + 3];
    h.ram_start = be32(b.data() + ram_start_offset);
    h.decoding_table = be32(b.data() + decoding_table_offset);
    h.has_info = h.got == header_size && std::memcmp(b.data() + info_offset, "Info", 4) == 0;
    h.release = be16(b.data() + release_offset);
    const byte* s = b.data() + serial_offset;
    h.serial.assign(reinterpret_cast<const char*>(s), static_cast<std::size_t>(std::find(s, s + serial_size, 0) - s));
    return h;
}

void report_glulx(const story_identity& id, const glulx_table& t)
{
    glulx_header h = read_glulx_header();
    std::puts("Glulx story file");
    if (h.has_info)
        std::printf("Release %u / Serial number %s\n", unsigned{h.release}, shown(h.serial).c_str());
    if (debug_info && h.got >= version_offset + 4)
        std::printf("Glulx version %u.%u.%u\n", unsigned{h.major}, unsigned{h.minor}, unsigned{h.subminor});
    if (show_ifid)
        print_identity(id);
    if (t.entries == 0) {
        std::puts("No dictionary found");
        if (show_grammar)
            print_grammar(std::nullopt, story_format::glulx);
        return;
    }
    std::printf("Vocabulary table at offset %04lX\n", static_cast<unsigned long>(t.offset));
    if (!numbers)
        std::printf("%u vocabulary entries\n", unsigned{t.entries});
    list_entries(t);
    if (show_grammar) {
        auto dict = dictionary_of(t);
        print_grammar(dict ? read_glulx_grammar(*dict) : std::nullopt, story_format::glulx);
    }
}

void glulx_facts(story_facts& facts, const glulx_table& t)
{
    glulx_header h = read_glulx_header();
    facts.kind = "glulx";
    if (h.has_info) {
        facts.release = h.release;
        facts.serial = h.serial;
    }
    if (h.got >= version_offset + 4)
        facts.version = std::to_string(h.major) + "." + std::to_string(h.minor) + "." + std::to_string(h.subminor);
    facts.dict = dictionary_of(t);
    if (facts.dict)
        facts.grammar = read_glulx_grammar(*facts.dict);
}

}  // namespace lexidump
