// The grammar of the new parser that Infocom wrote for its version 6
// games, reached from the dictionary: each verb word's value is the address
// of its verb record.
//
// The records, eight bytes each, lie one after another from the lowest
// address a verb word gives to the highest; then come the table of action
// routines and the table of pre-action routines, one word per action each,
// ending where the dictionary begins. A record holds the action of the verb
// alone (0xFFFF for none), a word that is zero, and the addresses of the
// lists of its one-object and two-object lines (0 for none). A list is a
// count and the lines: an action word, then for each object a preposition
// (a dictionary entry's address, or 0) and two bytes that say where the
// object is looked for: an attribute and search flags.

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "grammar_zcode.hpp"

namespace lexidump::zgrammar {

namespace {

constexpr std::uint32_t record_bytes = 8;
constexpr word no_action = 0xFFFF;
// An action's routine and its pre-action routine, a word each.
constexpr std::uint32_t action_table_bytes = 4;
constexpr unsigned attributes = 48;
// A version 6 entry's text: nine Z-characters.
constexpr std::uint32_t text_bytes = 6;

// The class field ends an entry: a byte where it has three data bytes, a
// word where it has four (the layout's speech_of reads the same field).
bool new_parser_entry(const dict_entry& e)
{
    return e.data.size() == 3 || e.data.size() == 4;
}

word value_of(const dict_entry& e)
{
    return be16(e.data.data());
}

word classes_of(const dict_entry& e)
{
    return e.data.size() == 3 ? e.data[2] : be16(e.data.data() + 2);
}

// The top bit of the class field marks the parser's other family of
// classes: articles, punctuation, question words.
bool other_family(const dict_entry& e)
{
    return e.data[2] & 0x80;
}

// A verb word whose value is another entry's address is a form of that word
// (a past tense) and leads to no record of its own.
std::optional<std::uint32_t> record_of(const words& w, std::size_t i)
{
    if (!(w.said[i].parts & part_verb))
        return std::nullopt;
    word value = value_of(w.d.entries[i]);
    if (w.at(value))
        return std::nullopt;
    return value;
}

struct reading {
    const image& m;
    const words& w;
    std::uint32_t actions = 0;
    // Where each list may run up to: the next thing that lies in the story.
    std::vector<std::uint32_t> starts;
    // The words that stand for another: no classes of their own, and its
    // address as their value.
    std::multimap<std::uint32_t, std::size_t> synonyms;
    std::map<std::uint32_t, std::string> prepositions;
};

// "'below' / 'under'": the preposition at address and the words that stand
// for it, in dictionary order.
const std::string* preposition_at(reading& r, std::uint32_t address)
{
    if (auto known = r.prepositions.find(address); known != r.prepositions.end())
        return &known->second;
    auto p = r.w.at(address);
    if (!p)
        return nullptr;
    const dict_entry& e = r.w.d.entries[*p];
    if (!new_parser_entry(e) || other_family(e) || classes_of(e) == 0)
        return nullptr;
    std::vector<std::size_t> all = {*p};
    auto [from, to] = r.synonyms.equal_range(address);
    for (auto it = from; it != to; ++it)
        all.push_back(it->second);
    std::sort(all.begin(), all.end());
    std::string s;
    for (std::size_t i : all) {
        if (!s.empty())
            s += " / ";
        s += quoted(r.w.d.entries[i].word);
    }
    return &r.prepositions.emplace(address, std::move(s)).first->second;
}

bool read_lines(reading& r, std::uint32_t at, unsigned objects, std::vector<grammar_line>& lines)
{
    auto next = std::upper_bound(r.starts.begin(), r.starts.end(), at);
    std::uint32_t end = next == r.starts.end() ? static_cast<std::uint32_t>(r.m.b.size()) : *next;
    cursor c{r.m, at, end};
    word n = c.u16();
    if (!c.ok || n == 0)
        return false;
    for (word l = 0; l < n; ++l) {
        grammar_line line;
        line.action = c.u16();
        for (unsigned o = 0; o < objects; ++o) {
            word prep = c.u16();
            byte attribute = c.u8();
            c.u8();
            if (!c.ok || attribute >= attributes)
                return false;
            if (prep) {
                const std::string* p = preposition_at(r, prep);
                if (!p)
                    return false;
                line.tokens.push_back(*p);
            }
            line.tokens.emplace_back("noun");
        }
        if (!c.ok || line.action >= r.actions)
            return false;
        lines.push_back(std::move(line));
    }
    return true;
}

// The verb records from the lowest address a verb word gives to the
// highest, with the number of actions that the tables after them hold; none
// where they do not lie in that order before the dictionary.
std::optional<std::pair<std::uint32_t, std::uint32_t>> record_span(const image& m, const words& w,
                                                                     const std::vector<std::pair<std::size_t, std::uint32_t>>& verb_words)
{
    auto [low, high] = std::minmax_element(verb_words.begin(), verb_words.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
    std::uint32_t base = low->second;
    std::uint32_t end = high->second + record_bytes;
    std::uint32_t dict = w.d.offset;
    if (base < info_header_size || end > dict || !m.has(base, end - base) || (dict - end) % action_table_bytes)
        return std::nullopt;
    for (const auto& [i, at] : verb_words)
        if ((at - base) % record_bytes)
            return std::nullopt;
    return std::pair{base, end};
}

std::uint32_t dictionary_end(const dictionary& d)
{
    const dict_entry& last = d.entries.back();
    std::uint32_t entry_bytes = d.entries.size() > 1 ? d.entries[1].address - d.entries[0].address
                                                     : static_cast<std::uint32_t>(last.data.size()) + 6;
    return last.address + entry_bytes;
}

}  // namespace

std::optional<grammar_table> read_new_parser(const image& m, const dictionary& d)
{
    words w{d};
    std::vector<std::pair<std::size_t, std::uint32_t>> verb_words;
    for (std::size_t i = 0; i < d.entries.size(); ++i)
        if (auto at = record_of(w, i))
            verb_words.emplace_back(i, *at);
    if (verb_words.empty())
        return std::nullopt;
    auto span = record_span(m, w, verb_words);
    if (!span)
        return std::nullopt;
    auto [base, records_end] = *span;
    std::uint32_t count = (records_end - base) / record_bytes;
    reading r{m, w, 0, {}, {}, {}};
    r.actions = (d.offset - records_end) / action_table_bytes;
    for (std::size_t i = 0; i < d.entries.size(); ++i) {
        const dict_entry& e = d.entries[i];
        if (new_parser_entry(e) && classes_of(e) == 0 && value_of(e) != 0)
            r.synonyms.emplace(value_of(e), i);
    }

    // Every list's address, and its number of objects. A list lies after
    // the header and outside the records, the action tables and the
    // dictionary, and runs at most up to whatever lies next.
    std::uint32_t dict_end = dictionary_end(d);
    std::map<std::uint32_t, unsigned> lists;
    for (std::uint32_t v = 0; v < count; ++v) {
        std::uint32_t at = base + v * record_bytes;
        if (m.u16(at + 2) != 0)
            return std::nullopt;
        for (unsigned objects : {1u, 2u}) {
            word list = m.u16(at + 2 + 2 * objects);
            if (!list)
                continue;
            if (list < info_header_size || (list >= base && list < dict_end))
                return std::nullopt;
            if (lists.emplace(list, objects).first->second != objects)
                return std::nullopt;
        }
    }
    r.starts = {base, dict_end};
    for (const auto& [at, objects] : lists)
        r.starts.push_back(at);
    std::sort(r.starts.begin(), r.starts.end());

    std::map<std::uint32_t, std::vector<grammar_line>> read;
    for (const auto& [at, objects] : lists)
        if (!read_lines(r, at, objects, read[at]))
            return std::nullopt;

    grammar_table g;
    g.offset = base;
    g.version = infocom_new_parser_grammar;
    for (std::uint32_t v = 0; v < count; ++v) {
        std::uint32_t at = base + v * record_bytes;
        grammar_verb verb;
        verb.number = v;
        if (word alone = m.u16(at); alone != no_action) {
            if (alone >= r.actions)
                return std::nullopt;
            verb.lines.push_back({{}, alone, nullptr, false});
        }
        for (unsigned objects : {1u, 2u})
            if (word list = m.u16(at + 2 + 2 * objects)) {
                const std::vector<grammar_line>& lines = read[list];
                verb.lines.insert(verb.lines.end(), lines.begin(), lines.end());
            }
        g.verbs.push_back(std::move(verb));
    }
    for (const auto& [i, at] : verb_words)
        g.verbs[(at - base) / record_bytes].words.push_back(d.entries[i].word);
    return g;
}

}  // namespace lexidump::zgrammar

namespace lexidump {

bool new_parser_story()
{
    zgrammar::image m = zgrammar::read_image();
    dictionary d;
    d.new_parser = true;
    d.offset = m.h.vocab_offset;
    std::uint32_t at = d.offset + 1u + m.u8(d.offset);
    byte entry_bytes = m.u8(at);
    word count = m.u16(at + 1);
    at += 3;
    if (entry_bytes <= zgrammar::text_bytes || !m.has(at, std::uint32_t{count} * entry_bytes))
        return false;
    for (word i = 0; i < count; ++i, at += entry_bytes)
        d.entries.push_back({at, {}, {m.b.begin() + at + zgrammar::text_bytes, m.b.begin() + at + entry_bytes}});
    return zgrammar::read_new_parser(m, d).has_value();
}

}  // namespace lexidump
