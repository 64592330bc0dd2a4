// Parts of speech from an entry's data bytes, for the Inform and the
// Infocom layouts.

#include "speech.hpp"

namespace lexidump {

namespace {

// Inform's flags (the compiler's dict_par1).
constexpr byte inform_verb = 0x01;
constexpr byte inform_meta = 0x02;
constexpr byte inform_plural = 0x04;
constexpr byte inform_preposition = 0x08;
constexpr byte inform_noun = 0x80;

// Infocom's part-of-speech byte.  Its low two bits name the part whose value
// is the first value byte; any other part's value is the second.
constexpr byte infocom_object = 0x80;
constexpr byte infocom_verb = 0x40;
constexpr byte infocom_adjective = 0x20;
constexpr byte infocom_direction = 0x10;
constexpr byte infocom_preposition = 0x08;
constexpr byte infocom_buzzword = 0x04;
constexpr byte infocom_first_mask = 0x03;
// The codes of those low bits: a preposition's value comes first when they
// are 0, as the games' own parser reads it.
constexpr byte infocom_verb_first = 1;
constexpr byte infocom_preposition_first = 0;
// Infocom's entries hold the part-of-speech byte and two value bytes, or,
// in the late version 5 games, one: the value of the part the low bits
// name. There the prepositions hold 0 in it, and only the grammar's
// preposition table numbers them. Other counts follow some other layout.
constexpr std::size_t infocom_one_value = 2;
constexpr std::size_t infocom_two_values = 3;

// Verbs, and the prepositions of Inform's first grammar version and of
// Infocom's parser, are numbered down from the top of their field.
constexpr std::uint32_t byte_top = 0xFF;
constexpr std::uint32_t word_top = 0xFFFF;

unsigned inform_parts(byte flags)
{
    unsigned parts = 0;
    if (flags & inform_verb)
        parts |= part_verb;
    if (flags & inform_meta)
        parts |= part_meta;
    if (flags & inform_plural)
        parts |= part_plural;
    if (flags & inform_preposition)
        parts |= part_preposition;
    if (flags & inform_noun)
        parts |= part_noun;
    return parts;
}

// Z-code: a flags byte, the verb's byte and the preposition's byte; a story
// compiled for less data leaves out the last, and its prepositions are not
// numbered.  In grammar version 2 and later the preposition's byte is 0.
speech inform_zcode(const byte* data, std::size_t n)
{
    speech s;
    if (n == 0)
        return s;
    s.parts = inform_parts(data[0]);
    if ((s.parts & part_verb) && n >= 2)
        s.verb = byte_top - data[1];
    if ((s.parts & part_preposition) && n >= 3 && data[2] != 0)
        s.preposition = byte_top - data[2];
    return s;
}

// Glulx: the same three fields, two bytes each.  Compilers before Inform
// 6.32 wrote the verb's number down from 255 there too, which no later one
// can give (it would take 65,280 verbs).  Glulx has no grammar version 1,
// so its prepositions are not numbered.
speech inform_glulx(const byte* data, std::size_t n)
{
    speech s;
    if (n < 2)
        return s;
    s.parts = inform_parts(data[1]);
    if ((s.parts & part_verb) && n >= 4) {
        std::uint32_t v = be16(data + 2);
        s.verb = v > byte_top ? word_top - v : byte_top - v;
    }
    return s;
}

speech infocom(const byte* data, std::size_t n)
{
    speech s;
    if (n != infocom_one_value && n != infocom_two_values)
        return s;
    byte b = data[0];
    if (b & infocom_verb)
        s.parts |= part_verb;
    if (b & infocom_preposition)
        s.parts |= part_preposition;
    if (b & infocom_object)
        s.parts |= part_noun;
    if (b & infocom_adjective)
        s.parts |= part_adjective;
    if (b & infocom_direction)
        s.parts |= part_direction;
    if (b & infocom_buzzword)
        s.parts |= part_buzzword;
    byte first = b & infocom_first_mask;
    if (n == infocom_one_value) {
        if ((s.parts & part_verb) && first == infocom_verb_first)
            s.verb = byte_top - data[1];
        return s;
    }
    if (s.parts & part_verb)
        s.verb = byte_top - data[first == infocom_verb_first ? 1 : 2];
    if (s.parts & part_preposition)
        s.preposition = byte_top - data[first == infocom_preposition_first ? 1 : 2];
    return s;
}

// The new parser of Infocom's version 6 games: a value word (a verb's is
// the address of its verb data), then the word's classes, in a byte where
// an entry has three data bytes and in a word where it has four.  The top
// bit of that field marks the parser's other family of classes (articles,
// punctuation, question words); otherwise its lowest bits are the verb, the
// noun and the adjective.  The bits of prepositions and directions differ
// from game to game (16 and 8 in one, 1024 and 32 in another), and no entry
// says which are which, so they are not given.
constexpr byte v6_verb = 0x01;
constexpr byte v6_noun = 0x02;
constexpr byte v6_adjective = 0x04;
// The field's top bit is the byte after the value word either way.
constexpr byte v6_other_family = 0x80;
constexpr std::string_view infocom_v6_letters = "vna";

speech infocom_v6(const byte* data, std::size_t n)
{
    speech s;
    if ((n != 3 && n != 4) || (data[2] & v6_other_family))
        return s;
    byte low = data[n - 1];
    if (low & v6_verb)
        s.parts |= part_verb;
    if (low & v6_noun)
        s.parts |= part_noun;
    if (low & v6_adjective)
        s.parts |= part_adjective;
    return s;
}

}  // namespace

[[gnu::hot]] speech_layout layout_of(story_format format, bool inform)
{
    if (format == story_format::glulx)
        return speech_layout::inform_glulx;
    return inform ? speech_layout::inform_zcode : speech_layout::infocom;
}

speech speech_of(const byte* data, std::size_t n, speech_layout layout)
{
    switch (layout) {
    case speech_layout::inform_zcode: return inform_zcode(data, n);
    case speech_layout::inform_glulx: return inform_glulx(data, n);
    case speech_layout::infocom: return infocom(data, n);
    case speech_layout::infocom_v6: return infocom_v6(data, n);
    }
    return {};
}

std::string_view tag_letters(speech_layout layout)
{
    if (layout == speech_layout::infocom_v6)
        return infocom_v6_letters;
    return layout == speech_layout::infocom ? "vpnadb" : "vmspn";
}

[[gnu::hot]] speech_layout layout_of(const dictionary& d)
{
    if (d.format == story_format::zcode && !d.inform && d.new_parser)
        return speech_layout::infocom_v6;
    return layout_of(d.format, d.inform);
}

}  // namespace lexidump
