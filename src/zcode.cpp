// Z-code stories: the report and the facts of a story.

#include "zcode.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "grammar.hpp"
#include "output.hpp"
#include "speech.hpp"
#include "switches.hpp"
#include "text.hpp"
#include "vocab.hpp"
#include "ztext.hpp"

namespace lexidump {

namespace {

[[gnu::hot]] std::string_view serial_of(const info_header& h)
{
    const char* end = std::find(h.rev_date.begin(), h.rev_date.end(), '\0');
    return {h.rev_date.data(), static_cast<std::size_t>(end - h.rev_date.data())};
}

// Who made the story decides what its dictionary's data bytes mean.
[[gnu::hot]] void mark_maker(dictionary& d, const info_header& h)
{
    d.inform = inform_story(h);
    d.new_parser = !d.inform && h.z_version == 6 && new_parser_story();
}

}  // namespace

[[gnu::hot]] bool inform_story(const info_header& h)
{
    const byte* v = h.compiler.data();
    auto digit = [](byte c) { return c >= '0' && c <= '9'; };
    return (digit(v[0]) && (v[1] == '.' || digit(v[1])) && digit(v[2]) && digit(v[3])) || early_inform();
}

[[gnu::hot]] void report_zcode(const info_header& h, const story_identity& id)
{
    std::string serial = shown(serial_of(h));
    std::fputs("Release ", stdout);
    put_decimal(h.release);
    std::fputs(" / Serial number ", stdout);
    std::fwrite(serial.data(), 1, serial.size(), stdout);
    std::putchar('\n');
    if (debug_info)
        std::printf("Z code version %d\n", int{h.z_version});
    if (show_ifid)
        print_identity(id);
    read_alfabets(h.alfabet_offset, h.z_version);
    if (debug_info)
        read_macros(h.macro_offset);
    dictionary maker;
    mark_maker(maker, h);
    dump_vocab(h.vocab_offset, layout_of(maker));
    if (show_grammar) {
        dictionary d = read_zcode_dictionary(h.vocab_offset);
        mark_maker(d, h);
        print_grammar(read_zcode_grammar(d), story_format::zcode);
    }
}

void zcode_facts(const info_header& h, story_facts& f)
{
    f.kind = "z-code";
    f.release = h.release;
    f.serial.emplace(serial_of(h));
    f.version = std::uint32_t{h.z_version};
    read_alfabets(h.alfabet_offset, h.z_version);
    dictionary d = read_zcode_dictionary(h.vocab_offset);
    mark_maker(d, h);
    f.grammar = read_zcode_grammar(d);
    f.dict = std::move(d);
}

}  // namespace lexidump
