// The report for programs: JSON strings and the one line per file.

#include "json.hpp"

#include "speech.hpp"

namespace lexidump {

namespace {

void append_escape(std::string& out, unsigned c)
{
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\u00";
    out += digits[c >> 4 & 0xF];
    out += digits[c & 0xF];
}

bool continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at s[i] (of at least two bytes),
// or 0: overlong forms, surrogates and values past U+10FFFF are not valid.
std::size_t sequence_at(std::string_view s, std::size_t i)
{
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    unsigned char c = at(0);
    std::size_t left = s.size() - i;
    if (c >= 0xC2 && c <= 0xDF)
        return left >= 2 && continuation(at(1)) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
        unsigned char hi = c == 0xED ? 0x9F : 0xBF;
        return left >= 3 && at(1) >= lo && at(1) <= hi && continuation(at(2)) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
        unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
        return left >= 4 && at(1) >= lo && at(1) <= hi && continuation(at(2)) && continuation(at(3)) ? 4 : 0;
    }
    return 0;
}

void append_number(std::string& out, std::uint32_t n)
{
    out += std::to_string(n);
}

std::string& append_key(std::string& out, std::string_view key)
{
    out += '"';
    out += key;
    out += "\":";
    return out;
}

void append_bool(std::string& out, bool b)
{
    out += b ? "true" : "false";
}

void append_strings(std::string& out, const std::vector<std::string>& list, text_bytes how)
{
    out += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i != 0)
            out += ',';
        append_json_string(out, list[i], how);
    }
    out += ']';
}

void append_entry(std::string& out, const dict_entry& e, speech_layout layout, text_bytes how)
{
    append_key(out += '{', "word");
    append_json_string(out, e.word, how);
    append_key(out += ',', "data");
    out += '[';
    for (std::size_t i = 0; i < e.data.size(); ++i) {
        if (i != 0)
            out += ',';
        append_number(out, e.data[i]);
    }
    out += ']';
    speech s = speech_of(e.data.data(), e.data.size(), layout);
    append_key(out += ',', "pos");
    out += '[';
    bool first = true;
    for (std::size_t p = 0; p < part_count; ++p) {
        if (!(s.parts & 1u << p))
            continue;
        if (!first)
            out += ',';
        first = false;
        out += '"';
        out += part_names[p];
        out += '"';
    }
    out += ']';
    if (s.verb)
        append_number(append_key(out += ',', "verb"), *s.verb);
    if (s.preposition)
        append_number(append_key(out += ',', "preposition"), *s.preposition);
    out += '}';
}

void append_dictionary(std::string& out, const dictionary& d)
{
    text_bytes how = d.format == story_format::glulx ? text_bytes::utf8 : text_bytes::latin1;
    speech_layout layout = layout_of(d.format, d.inform);
    append_key(out += '{', "offset");
    append_number(out, d.offset);
    // A Glulx story keeps its separators in the parser's code, not with
    // the dictionary.
    append_key(out += ',', "separators");
    if (d.format == story_format::glulx)
        out += "null";
    else
        append_json_string(out, d.separators, how);
    append_key(out += ',', "entries");
    out += '[';
    for (std::size_t i = 0; i < d.entries.size(); ++i) {
        if (i != 0)
            out += ',';
        append_entry(out, d.entries[i], layout, how);
    }
    out += "]}";
}

void append_grammar(std::string& out, const grammar_table& g, text_bytes how)
{
    append_key(out += '{', "offset");
    append_number(out, g.offset);
    append_key(out += ',', "version");
    out += std::to_string(g.version);
    append_key(out += ',', "verbs");
    out += '[';
    for (std::size_t v = 0; v < g.verbs.size(); ++v) {
        const grammar_verb& verb = g.verbs[v];
        if (v != 0)
            out += ',';
        append_key(out += '{', "number");
        append_number(out, verb.number);
        append_key(out += ',', "words");
        append_strings(out, verb.words, how);
        append_key(out += ',', "meta");
        append_bool(out, verb.meta);
        append_key(out += ',', "lines");
        out += '[';
        for (std::size_t l = 0; l < verb.lines.size(); ++l) {
            const grammar_line& line = verb.lines[l];
            if (l != 0)
                out += ',';
            append_key(out += '{', "tokens");
            append_strings(out, line.tokens, how);
            append_key(out += ',', "action");
            append_number(out, line.action);
            append_key(out += ',', "name");
            if (line.name)
                append_json_string(out, *line.name, how);
            else
                out += "null";
            append_key(out += ',', "reverse");
            append_bool(out, line.reverse);
            out += '}';
        }
        out += "]}";
    }
    out += "]}";
}

}  // namespace

void append_json_string(std::string& out, std::string_view s, text_bytes how)
{
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
        } else if (std::size_t n = how == text_bytes::utf8 && c >= 0x80 ? sequence_at(s, i) : 0; n != 0) {
            // U+0080 to U+009F are controls too.
            if (c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0)
                append_escape(out, static_cast<unsigned char>(s[i + 1]));
            else
                out.append(s, i, n);
            i += n;
        } else {
            append_escape(out, c);
            ++i;
        }
    }
    out += '"';
}

std::string json_line(const story_facts& facts)
{
    std::string out;
    append_key(out += '{', "file");
    append_json_string(out, facts.file, text_bytes::utf8);
    append_key(out += ',', "kind");
    append_json_string(out, facts.kind, text_bytes::latin1);
    append_key(out += ',', "release");
    if (facts.release)
        append_number(out, *facts.release);
    else
        out += "null";
    append_key(out += ',', "serial");
    if (facts.serial)
        append_json_string(out, *facts.serial, text_bytes::latin1);
    else
        out += "null";
    append_key(out += ',', "version");
    if (const auto* n = std::get_if<std::uint32_t>(&facts.version))
        append_number(out, *n);
    else if (const auto* s = std::get_if<std::string>(&facts.version))
        append_json_string(out, *s, text_bytes::latin1);
    else
        out += "null";
    append_key(out += ',', "dictionary");
    if (facts.dict)
        append_dictionary(out, *facts.dict);
    else
        out += "null";
    append_key(out += ',', "grammar");
    text_bytes how = facts.dict && facts.dict->format == story_format::glulx ? text_bytes::utf8 : text_bytes::latin1;
    if (facts.grammar)
        append_grammar(out, *facts.grammar, how);
    else
        out += "null";
    out += '}';
    return out;
}

}  // namespace lexidump
