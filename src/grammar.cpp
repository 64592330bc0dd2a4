// The grammar report: the Z-code grammar tables of Inform and Infocom read
// into the shared model, and the text notation every format prints.

#include "grammar.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "lexidump.hpp"
#include "output.hpp"
#include "storyfile.hpp"
#include "ztext.hpp"

namespace lexidump {

namespace {

// Text from the story as the rest of the report writes it: Z-code text
// byte by byte through shown(), Glulx text as UTF-8 with only its control
// characters (C0, DEL and C1) kept from a terminal.
std::string story_text(std::string_view s, story_format format)
{
    if (format == story_format::zcode || !terminal_output)
        return shown(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) {
            out += '?';
        } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
            out += '?';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

void print_line(const grammar_line& line, story_format format)
{
    std::string text = "  *";
    for (const std::string& token : line.tokens) {
        text += ' ';
        text += story_text(token, format);
    }
    text += " -> ";
    text += line.name ? story_text(*line.name, format) : std::to_string(line.action);
    if (line.reverse)
        text += " (reversed)";
    text += '\n';
    std::fputs(text.c_str(), stdout);
}

}  // namespace

void print_grammar(const std::optional<grammar_table>& g, story_format format)
{
    if (!g) {
        std::puts("No grammar table found");
        return;
    }
    std::printf("Grammar table at offset %04lX\n", static_cast<unsigned long>(g->offset));
    std::printf("%zu verb%s\n", g->verbs.size(), g->verbs.size() == 1 ? "" : "s");
    for (const grammar_verb& verb : g->verbs) {
        std::string text = verb.meta ? "Verb meta" : "Verb";
        for (const std::string& w : verb.words)
            text += " '" + story_text(w, format) + "'";
        // A verb no word leads to: one that Extend only left behind, or a
        // gap in Infocom's numbers.
        if (verb.words.empty())
            text += " <none>";
        text += '\n';
        std::fputs(text.c_str(), stdout);
        for (const grammar_line& line : verb.lines)
            print_line(line, format);
    }
}

namespace {

// Header fields the grammar needs.
constexpr std::uint32_t version_offset = 0x00;
constexpr std::uint32_t object_table_offset = 0x0A;
constexpr std::uint32_t static_base_offset = 0x0E;
constexpr std::uint32_t abbreviations_offset = 0x18;
constexpr std::uint32_t strings_offset = 0x2A;

// Everything the grammar's pointers reach is a byte address held in a
// word, so the first 64 KiB of a story hold all of it.
constexpr std::size_t addressable = 0x10000;

// Inform's dictionary flags and Infocom's parts of speech.
constexpr byte inform_verb = 0x01;
constexpr byte inform_meta = 0x02;
constexpr byte inform_preposition = 0x08;
constexpr byte infocom_verb = 0x40;
constexpr byte infocom_preposition = 0x08;
constexpr byte infocom_first_value = 0x03;  // which part owns the first value byte
constexpr byte infocom_verb_first = 1;
constexpr byte infocom_preposition_first = 0;

// Verb numbers count down from 255 in the dictionary.
constexpr unsigned top_verb_value = 255;

// Inform's tokens.
constexpr byte end_of_line = 15;
constexpr const char* elementary[] = {"noun",        "held",        "multi",    "multiheld", "multiexcept",
                                      "multiinside", "creature",    "special",  "number",    "topic"};
constexpr std::size_t v1_elementary = 9;  // version 1 has no topic
constexpr unsigned attributes = 48;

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

image read_image()
{
    image m;
    m.b.resize(addressable);
    m.b.resize(read_at(0, m.b.data(), m.b.size()));
    return m;
}

std::string quoted(const std::string& w)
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

// ---- Inform ----

bool inform_preposition_at(const words& w, std::uint32_t address, std::string& out)
{
    const dict_entry* e = w.at(address);
    if (!e || e->data.empty() || !(e->data[0] & inform_preposition))
        return false;
    out = quoted(e->word);
    return true;
}

// Version 1: eight bytes, a count, six token bytes padded with zeros, and
// the action. The compiler counts the tokens below 180, taking the numbers
// from 180 up for prepositions, so a zero past the counted tokens is
// padding, not a noun.
bool read_line_v1(cursor& c, const words& w, grammar_line& line)
{
    byte counted = c.u8();
    byte t[6];
    for (byte& b : t)
        b = c.u8();
    line.action = c.u8();
    if (!c.ok)
        return false;
    unsigned seen = 0;
    std::size_t n = 0;
    for (; n < 6; ++n) {
        if (t[n] < 180) {
            if (seen == counted)
                break;
            ++seen;
        }
    }
    if (seen != counted)
        return false;
    for (std::size_t i = n; i < 6; ++i)
        if (t[i] != 0)
            return false;
    for (std::size_t i = 0; i < n; ++i) {
        byte tok = t[i];
        if (tok < v1_elementary) {
            line.tokens.emplace_back(elementary[tok]);
        } else if (tok >= 16 && tok < 48) {
            line.tokens.emplace_back("noun=ROUTINE");
        } else if (tok >= 48 && tok < 80) {
            line.tokens.emplace_back("routine=ROUTINE");
        } else if (tok >= 80 && tok < 128) {
            line.tokens.emplace_back("scope=ROUTINE");
        } else if (tok >= 128 && tok < 128 + attributes) {
            line.tokens.push_back("attr=" + std::to_string(tok - 128));
        } else if (tok >= 160) {
            // The preposition's number is its dictionary entry's third byte.
            auto prep = w.alternatives([tok](const dict_entry& e) {
                return e.data.size() >= 3 && (e.data[0] & inform_preposition) && e.data[2] == tok;
            });
            if (!prep)
                return false;
            line.tokens.push_back(*prep);
        } else {
            return false;
        }
    }
    return true;
}

// A token of versions 2 and 3: its type, and its data (a dictionary
// address in version 2, an index into the preposition table in 3).
bool add_token(grammar_line& line, byte type_byte, std::uint32_t data, const words& w,
               const std::vector<std::uint32_t>* prepositions)
{
    // The top bits say what the data is: 0x40 a dictionary word, 0x80 a
    // routine, neither a number.
    static constexpr byte kind_bits[] = {0xFF, 0x00, 0x40, 0x80, 0x00, 0x80, 0x80};
    byte type = type_byte & 0x0F;
    if (type >= std::size(kind_bits) || (type_byte & 0xC0) != kind_bits[type])
        return false;
    std::string token;
    switch (type) {
    case 1:
        if (data >= std::size(elementary))
            return false;
        token = elementary[data];
        break;
    case 2:
        if (prepositions) {
            if (data >= prepositions->size())
                return false;
            data = (*prepositions)[data];
        }
        if (!inform_preposition_at(w, data, token))
            return false;
        break;
    case 3: token = "noun=ROUTINE"; break;
    case 4:
        if (data >= attributes)
            return false;
        token = "attr=" + std::to_string(data);
        break;
    case 5: token = "scope=ROUTINE"; break;
    case 6: token = "routine=ROUTINE"; break;
    default: return false;
    }
    // Bit 4 joins a token to the one before it as an alternative.
    if (type_byte & 0x10) {
        if (line.tokens.empty())
            return false;
        line.tokens.back() += " / " + token;
    } else {
        line.tokens.push_back(token);
    }
    return true;
}

constexpr word action_mask = 0x3FF;
constexpr word reverse_bit = 0x400;

// Version 2: the action word, then three bytes a token up to the end byte.
bool read_line_v2(cursor& c, const words& w, grammar_line& line)
{
    word action = c.u16();
    // The high bits are version 3's token count, and zero here.
    if (!c.ok || action >> 11 != 0)
        return false;
    line.action = action & action_mask;
    line.reverse = action & reverse_bit;
    for (;;) {
        byte type = c.u8();
        if (!c.ok)
            return false;
        if (type == end_of_line)
            return true;
        word data = c.u16();
        if (!c.ok || !add_token(line, type, data, w, nullptr))
            return false;
    }
}

// Version 3: the action word with the token count in its top five bits,
// then two bytes a token.
bool read_line_v3(cursor& c, const words& w, const std::vector<std::uint32_t>& prepositions, grammar_line& line)
{
    word action = c.u16();
    line.action = action & action_mask;
    line.reverse = action & reverse_bit;
    for (unsigned n = action >> 11; n > 0; --n) {
        byte type = c.u8();
        byte data = c.u8();
        if (!c.ok || !add_token(line, type, data, w, &prepositions))
            return false;
    }
    return c.ok;
}

// Version 3's prepositions: a count and the entries' addresses, right
// before the dictionary.
std::optional<std::vector<std::uint32_t>> v3_prepositions(const image& m, const words& w)
{
    std::uint32_t dict = w.d.offset;
    for (std::uint32_t n = 0; n <= 255 && 2 * n + 2 <= dict; ++n) {
        std::uint32_t at = dict - 2 * n - 2;
        if (!m.has(at, 2 * n + 2) || m.u16(at) != n)
            continue;
        std::vector<std::uint32_t> preps;
        std::string ignored;
        for (std::uint32_t i = 0; i < n; ++i) {
            preps.push_back(m.u16(at + 2 + 2 * i));
            if (!inform_preposition_at(w, preps.back(), ignored))
                break;
        }
        if (preps.size() == n)
            return preps;
    }
    return std::nullopt;
}

// The verb table and the verb entries after it, in one of Inform's
// versions. The compiler writes each entry where the one before it ends,
// so every entry must begin there: a table that loops or skips fails.
std::optional<grammar_table> read_inform_version(const image& m, const words& w, std::uint32_t table,
                                                 int version)
{
    std::optional<std::vector<std::uint32_t>> preps;
    if (version == 3 && !(preps = v3_prepositions(m, w)))
        return std::nullopt;
    auto limit = static_cast<std::uint32_t>(std::min<std::size_t>(w.d.offset, m.b.size()));
    std::uint32_t first = m.u16(table);
    if (!m.has(table, 2) || first <= table || (first - table) % 2 != 0 || first > limit)
        return std::nullopt;
    std::uint32_t count = (first - table) / 2;
    grammar_table g;
    g.offset = table;
    g.version = version;
    cursor c{m, first, limit};
    for (std::uint32_t i = 0; i < count; ++i) {
        if (m.u16(table + 2 * i) != c.pos)
            return std::nullopt;
        grammar_verb v;
        v.number = i;
        byte lines = c.u8();
        for (byte l = 0; l < lines && c.ok; ++l) {
            grammar_line line;
            bool ok = version == 1   ? read_line_v1(c, w, line)
                      : version == 2 ? read_line_v2(c, w, line)
                                     : read_line_v3(c, w, *preps, line);
            if (!ok)
                return std::nullopt;
            v.lines.push_back(std::move(line));
        }
        if (!c.ok)
            return std::nullopt;
        g.verbs.push_back(std::move(v));
    }
    return g;
}

// ---- Text from the identifier table ----

std::uint32_t unpack_string(const image& m, word packed)
{
    byte v = m.u8(version_offset);
    if (v <= 3)
        return 2u * packed;
    if (v <= 5)
        return 4u * packed;
    if (v <= 7)
        return 4u * packed + 8u * m.u16(strings_offset);
    return 8u * packed;
}

constexpr std::size_t name_words_max = 64;

// The Z-characters of the string at pos, without end mark; none if it has
// no end within its first words.
std::optional<std::string> zchars_at(std::uint32_t pos)
{
    byte raw[2 * name_words_max];
    std::size_t got = read_at(pos, raw, sizeof raw);
    std::string codes;
    for (std::size_t i = 0; i + 2 <= got; i += 2) {
        z_word chars = be16(raw + i);
        codes += expand(chars);
        if (end_of_text(chars))
            return codes;
    }
    return std::nullopt;
}

// Z-characters as expand() codes them: 1 to 3 refer to abbreviations, 4
// and 5 shift.
constexpr char first_abbreviation_code = 2;
constexpr char last_abbreviation_code = 4;
constexpr char first_shift_code = 5;
constexpr char last_shift_code = 6;

// Names the compiler wrote, their abbreviations spelt out; each
// abbreviation is read once however many names use it.
struct name_reader {
    const image& m;
    std::map<unsigned, std::optional<std::string>> abbreviations;

    // Appends the codes to out; an abbreviation's own references stand for
    // nothing, as they do in the game, and the shifts that pad its last word
    // shift nothing after it.
    bool spell(const std::string& codes, bool in_abbreviation, std::string& out)
    {
        std::size_t end = codes.size();
        while (in_abbreviation && end > 0 && codes[end - 1] >= first_shift_code && codes[end - 1] <= last_shift_code)
            --end;
        for (std::size_t i = 0; i < end; ++i) {
            char c = codes[i];
            if (c < first_abbreviation_code || c > last_abbreviation_code) {
                out += c;
                continue;
            }
            if (++i == end)
                break;
            if (in_abbreviation)
                continue;
            unsigned entry = 32u * static_cast<unsigned>(c - first_abbreviation_code) +
                             static_cast<unsigned>(codes[i] - 1);
            auto found = abbreviations.find(entry);
            if (found == abbreviations.end()) {
                std::uint32_t address = 2u * m.u16(m.u16(abbreviations_offset) + 2 * entry);
                found = abbreviations.emplace(entry, zchars_at(address)).first;
            }
            if (!found->second || !spell(*found->second, true, out))
                return false;
        }
        return true;
    }

    // The name at pos, which must be an identifier.
    std::optional<std::string> at(std::uint32_t pos)
    {
        auto codes = zchars_at(pos);
        std::string spelt;
        if (!codes || !spell(*codes, false, spelt))
            return std::nullopt;
        std::string text = decode(spelt.data());
        if (text.empty())
            return std::nullopt;
        for (char ch : text)
            if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_')
                return std::nullopt;
        return text;
    }
};

// Where the compiler's table of property, attribute and action names
// starts: right after the class table, which follows the last object's
// properties. The header points to none of these, so the first object's
// property address gives the number of objects, and property 1, which the
// compiler always calls "name", confirms the find.
std::optional<std::uint32_t> identifier_table(const image& m, name_reader& names)
{
    bool v3 = m.u8(version_offset) <= 3;
    std::uint32_t tree = m.u16(object_table_offset) + (v3 ? 31u : 63u) * 2;
    std::uint32_t entry = v3 ? 9 : 14;
    std::uint32_t props_at = v3 ? 7 : 12;
    std::uint32_t first = m.u16(tree + props_at);
    if (!m.has(tree, entry) || first <= tree || (first - tree) % entry != 0)
        return std::nullopt;
    std::uint32_t last = 0;
    for (std::uint32_t o = tree; o < first; o += entry)
        last = std::max<std::uint32_t>(last, m.u16(o + props_at));
    // The last property table: its short name, then each property's size
    // byte (or two) and data, up to a zero.
    std::uint32_t pos = last + 1 + 2u * m.u8(last);
    for (;;) {
        if (!m.has(pos, 1))
            return std::nullopt;
        byte size_byte = m.u8(pos);
        if (size_byte == 0)
            break;
        std::uint32_t size;
        if (v3) {
            size = (size_byte >> 5) + 1u;
            pos += 1;
        } else if (size_byte & 0x80) {
            size = m.u8(pos + 1) & 0x3F;
            if (size == 0)
                size = 64;
            pos += 2;
        } else {
            size = (size_byte & 0x40) ? 2 : 1;
            pos += 1;
        }
        pos += size;
    }
    pos += 1;
    // The class table: object numbers up to a zero.
    while (m.has(pos, 2) && m.u16(pos) != 0)
        pos += 2;
    pos += 2;
    if (!m.has(pos, 4))
        return std::nullopt;
    auto name = names.at(unpack_string(m, m.u16(pos + 2)));
    if (!name || *name != "name")
        return std::nullopt;
    return pos;
}

// Every line's action by name, or none at all: names from a table that
// fails for one action are not trusted for the others.
void name_actions(const image& m, grammar_table& g)
{
    name_reader reader{m, {}};
    auto table = identifier_table(m, reader);
    if (!table)
        return;
    // The property names (the first word counts them), 48 attribute names,
    // then the action names.
    std::uint32_t actions = *table + 2u * m.u16(*table) + 2u * attributes;
    std::map<std::uint32_t, std::string> names;
    for (const grammar_verb& v : g.verbs) {
        for (const grammar_line& line : v.lines) {
            if (names.count(line.action))
                continue;
            std::uint32_t at = actions + 2 * line.action;
            auto name = m.has(at, 2) ? reader.at(unpack_string(m, m.u16(at))) : std::nullopt;
            if (!name)
                return;
            names[line.action] = *name;
        }
    }
    for (grammar_verb& v : g.verbs)
        for (grammar_line& line : v.lines)
            line.name = names[line.action];
}

std::optional<grammar_table> read_inform(const image& m, const dictionary& d)
{
    words w{d};
    std::uint32_t table = m.u16(static_base_offset);
    std::optional<grammar_table> g;
    for (int version : {2, 1, 3})
        if ((g = read_inform_version(m, w, table, version)))
            break;
    if (!g)
        return std::nullopt;
    // Every verb word's number names a verb of the table.
    for (const dict_entry& e : d.entries) {
        if (e.data.size() < 2 || !(e.data[0] & inform_verb))
            continue;
        unsigned number = top_verb_value - e.data[1];
        if (number >= g->verbs.size())
            return std::nullopt;
        grammar_verb& v = g->verbs[number];
        v.words.push_back(e.word);
        v.meta = v.meta || (e.data[0] & inform_meta);
    }
    name_actions(m, *g);
    return g;
}

// ---- Infocom ----

// Which of a word's two value bytes a part of speech owns: the first when
// the low bits name it, the second otherwise.
byte infocom_value(const dict_entry& e, byte first)
{
    return (e.data[0] & infocom_first_value) == first ? e.data[1] : e.data[2];
}

std::optional<std::string> infocom_prepositions(const words& w, byte value, byte mask)
{
    return w.alternatives([value, mask](const dict_entry& e) {
        return (e.data[0] & infocom_preposition) && (infocom_value(e, infocom_preposition_first) & mask) == value;
    });
}

// The fixed layout: objects, two prepositions, two search flags, two
// search options, the action. What a line does not use is zero.
bool read_fixed_line(cursor& c, const words& w, grammar_line& line)
{
    byte b[8];
    for (byte& x : b)
        x = c.u8();
    if (!c.ok)
        return false;
    byte objects = b[0];
    if (objects > 2 || (objects < 1 && (b[3] || b[5])) || (objects < 2 && (b[2] || b[4] || b[6])))
        return false;
    for (byte slot = 0; slot < 2; ++slot) {
        if (byte prep = b[1 + slot]) {
            auto words_of = infocom_prepositions(w, prep, 0xFF);
            if (!words_of)
                return false;
            line.tokens.push_back(*words_of);
        }
        if (slot < objects)
            line.tokens.emplace_back("noun");
    }
    line.action = b[7];
    return true;
}

// The variable layout: the object count in the top two bits of the first
// byte and the first preposition in its low six, the action, then for each
// object its flag and options, the second preceded by its preposition.
bool read_variable_line(cursor& c, const words& w, grammar_line& line)
{
    byte head = c.u8();
    line.action = c.u8();
    byte objects = head >> 6;
    if (objects > 2)
        return false;
    byte prep[2] = {static_cast<byte>(head & 0x3F), 0};
    if (objects >= 1) {
        c.u8();
        c.u8();
    }
    if (objects == 2) {
        prep[1] = c.u8();
        c.u8();
        c.u8();
        if (prep[1] & 0xC0)
            return false;
    }
    if (!c.ok)
        return false;
    for (byte slot = 0; slot < 2; ++slot) {
        if (prep[slot]) {
            auto words_of = infocom_prepositions(w, prep[slot], 0x3F);
            if (!words_of)
                return false;
            line.tokens.push_back(*words_of);
        }
        if (slot < objects)
            line.tokens.emplace_back("noun");
    }
    return true;
}

// The verb table holds a pointer per verb, verb 255 first, to its syntax
// table: a count, then the lines. Every table is read once however many
// verbs share it, and tables may not overlap one another or the verb table.
std::optional<grammar_table> read_infocom_layout(const image& m, const words& w, std::uint32_t table,
                                                 std::uint32_t count, int layout)
{
    auto limit = static_cast<std::uint32_t>(std::min<std::size_t>(w.d.offset, m.b.size()));
    if (table + 2 * count > limit)
        return std::nullopt;
    grammar_table g;
    g.offset = table;
    g.version = layout;
    // Each syntax table read, by address: where it ends and its lines.
    std::map<std::uint32_t, std::pair<std::uint32_t, std::vector<grammar_line>>> read;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t at = m.u16(table + 2 * i);
        if (at < sizeof(info_header))
            return std::nullopt;
        auto known = read.find(at);
        if (known == read.end()) {
            cursor c{m, at, limit};
            std::vector<grammar_line> lines;
            byte n = c.u8();
            for (byte l = 0; l < n && c.ok; ++l) {
                grammar_line line;
                bool ok = layout == infocom_fixed_grammar ? read_fixed_line(c, w, line)
                                                          : read_variable_line(c, w, line);
                if (!ok)
                    return std::nullopt;
                lines.push_back(std::move(line));
            }
            if (!c.ok)
                return std::nullopt;
            known = read.emplace(at, std::pair{c.pos, std::move(lines)}).first;
        }
        grammar_verb v;
        v.number = i;
        v.lines = known->second.second;
        g.verbs.push_back(std::move(v));
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans = {{table, table + 2 * count}};
    for (const auto& [at, syntax] : read)
        spans.emplace_back(at, syntax.first);
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second)
            return std::nullopt;
    return g;
}

std::optional<grammar_table> read_infocom(const image& m, const dictionary& d)
{
    words w{d};
    // The new parser of the version 6 games keeps its syntaxes elsewhere.
    if (m.u8(version_offset) == 6)
        return std::nullopt;
    unsigned lowest = top_verb_value + 1;
    for (const dict_entry& e : d.entries) {
        if (e.data.size() < 3)
            return std::nullopt;
        if (e.data[0] & infocom_verb)
            lowest = std::min<unsigned>(lowest, infocom_value(e, infocom_verb_first));
    }
    if (lowest > top_verb_value)
        return std::nullopt;
    std::uint32_t count = top_verb_value + 1 - lowest;
    std::uint32_t table = m.u16(static_base_offset);
    std::optional<grammar_table> g;
    for (int layout : {infocom_fixed_grammar, infocom_variable_grammar})
        if ((g = read_infocom_layout(m, w, table, count, layout)))
            break;
    if (!g)
        return std::nullopt;
    for (const dict_entry& e : d.entries)
        if (e.data[0] & infocom_verb)
            g->verbs[top_verb_value - infocom_value(e, infocom_verb_first)].words.push_back(e.word);
    return g;
}

}  // namespace

std::optional<grammar_table> read_zcode_grammar(const dictionary& d)
{
    image m = read_image();
    if (!m.has(0, 64))
        return std::nullopt;
    return d.inform ? read_inform(m, d) : read_infocom(m, d);
}

}  // namespace lexidump
