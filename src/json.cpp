// The report for programs: JSON strings and the one line per file.

#include "json.hpp"

#include <cstdio>
#include <cstring>

#include "speech.hpp"
#include "text.hpp"

namespace lexidump {

namespace {

// The writers put their text at p and return the end of it; the caller has
// made room for the most they can write.  A large dictionary has a string
// and a handful of numbers per entry, and written through std::string
// piece by piece they cost more than reading the story.
constexpr std::size_t escaped_max = 6;  // bytes written for one text byte, "\u00XX"
constexpr std::size_t number_max = 10;  // digits of a 32-bit number

char* put(char* p, std::string_view s)
{
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

char* put_escape(char* p, unsigned c)
{
    static constexpr char digits[] = "0123456789abcdef";
    p = put(p, "\\u00");
    *p++ = digits[c >> 4 & 0xF];
    *p++ = digits[c & 0xF];
    return p;
}

std::size_t valid_length(std::string_view s, std::size_t i)
{
    utf8_sequence q = utf8_at(s, i);
    return q.valid ? q.length : 0;
}

// At most 2 + escaped_max * s.size() bytes.
char* put_string(char* p, std::string_view s, text_bytes how)
{
    *p++ = '"';
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            *p++ = '\\';
            *p++ = static_cast<char>(c);
            ++i;
        } else if (c >= 0x20 && c < 0x7F) {
            *p++ = static_cast<char>(c);
            ++i;
        } else if (std::size_t n = how == text_bytes::utf8 && c >= 0x80 ? valid_length(s, i) : 0; n != 0) {
            // U+0080 to U+009F are controls too: C2 and the code point.
            if (c == 0xC2 && control(static_cast<unsigned char>(s[i + 1])))
                p = put_escape(p, static_cast<unsigned char>(s[i + 1]));
            else
                p = put(p, s.substr(i, n));
            i += n;
        } else {
            p = put_escape(p, c);
            ++i;
        }
    }
    *p++ = '"';
    return p;
}

char* put_number(char* p, std::uint32_t n)
{
    // Most numbers are data bytes, and take this way.
    if (n < 100) {
        if (n >= 10)
            *p++ = static_cast<char>('0' + n / 10);
        *p++ = static_cast<char>('0' + n % 10);
        return p;
    }
    char digits[number_max];
    std::size_t at = sizeof digits;
    do {
        digits[--at] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    return put(p, std::string_view(digits + at, sizeof digits - at));
}

// Runs a writer into out, given the most it writes.
template <typename Writer>
void append_with(std::string& out, std::size_t most, Writer write)
{
    std::size_t old = out.size();
    out.resize(old + most);
    char* end = write(out.data() + old);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

// The same for a piece of the usual size, which goes through a small area:
// making room in out would first fill it with zeros.
template <typename Writer>
void append_piece(std::string& out, std::size_t most, Writer write)
{
    char area[1024];
    if (most <= sizeof area)
        out.append(area, static_cast<std::size_t>(write(area) - area));
    else
        append_with(out, most, write);
}

void append_number(std::string& out, std::uint32_t n)
{
    append_with(out, number_max, [&](char* p) { return put_number(p, n); });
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

// Keys, names of parts and numbers: well within this beside the text and
// the data bytes.
constexpr std::size_t entry_frame_max = 256;

char* put_entry(char* p, const dict_entry& e, speech_layout layout, text_bytes how)
{
    p = put(p, "{\"word\":");
    p = put_string(p, e.word, how);
    p = put(p, ",\"data\":[");
    for (std::size_t i = 0; i < e.data.size(); ++i) {
        if (i != 0)
            *p++ = ',';
        p = put_number(p, e.data[i]);
    }
    p = put(p, "],\"pos\":[");
    speech s = speech_of(e.data.data(), e.data.size(), layout);
    bool first = true;
    for (std::size_t k = 0; k < part_count; ++k) {
        if (!(s.parts & 1u << k))
            continue;
        if (!first)
            *p++ = ',';
        first = false;
        *p++ = '"';
        p = put(p, part_names[k]);
        *p++ = '"';
    }
    *p++ = ']';
    if (s.verb)
        p = put_number(put(p, ",\"verb\":"), *s.verb);
    if (s.preposition)
        p = put_number(put(p, ",\"preposition\":"), *s.preposition);
    *p++ = '}';
    return p;
}

// The line as it is made, written out whenever it holds spill_size bytes:
// made whole, a large dictionary's line took a fresh page of memory for
// every 4 KiB of it.
constexpr std::size_t spill_size = 16384;

struct line_out {
    std::string text;
    std::FILE* file;

    void spill()
    {
        if (text.size() >= spill_size) {
            std::fwrite(text.data(), 1, text.size(), file);
            text.clear();
        }
    }
};

void append_dictionary(line_out& json, const dictionary& d)
{
    std::string& out = json.text;
    text_bytes how = d.format == story_format::glulx ? text_bytes::utf8 : text_bytes::latin1;
    speech_layout layout = layout_of(d);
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
        const dict_entry& e = d.entries[i];
        if (i != 0)
            out += ',';
        std::size_t most = entry_frame_max + escaped_max * e.word.size() + (number_max + 1) * e.data.size();
        append_piece(out, most, [&](char* p) { return put_entry(p, e, layout, how); });
        json.spill();
    }
    out += "]}";
}

// Keys and the action's number: well within this beside the text.
constexpr std::size_t line_frame_max = 96;

std::size_t line_most(const grammar_line& line)
{
    std::size_t most = line_frame_max + (line.name ? 2 + escaped_max * line.name->size() : 0);
    for (const std::string& token : line.tokens)
        most += 3 + escaped_max * token.size();
    return most;
}

char* put_line(char* p, const grammar_line& line, text_bytes how)
{
    p = put(p, "{\"tokens\":[");
    for (std::size_t i = 0; i < line.tokens.size(); ++i) {
        if (i != 0)
            *p++ = ',';
        p = put_string(p, line.tokens[i], how);
    }
    p = put_number(put(p, "],\"action\":"), line.action);
    p = put(p, ",\"name\":");
    p = line.name ? put_string(p, *line.name, how) : put(p, "null");
    return put(p, line.reverse ? ",\"reverse\":true}" : ",\"reverse\":false}");
}

void append_grammar(line_out& json, const grammar_table& g, text_bytes how)
{
    std::string& out = json.text;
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
            append_piece(out, line_most(line), [&](char* p) { return put_line(p, line, how); });
            json.spill();
        }
        out += "]}";
    }
    out += "]}";
}

void append_optional(std::string& out, const std::optional<std::string>& s)
{
    if (s)
        append_json_string(out, *s, text_bytes::utf8);
    else
        out += "null";
}

void append_identity(std::string& out, const story_facts& facts)
{
    append_key(out += ',', "ifid");
    if (facts.ifid)
        append_strings(out, *facts.ifid, text_bytes::utf8);
    else
        out += "null";
    append_key(out += ',', "bibliographic");
    if (!facts.record) {
        out += "null";
        return;
    }
    append_key(out += '{', "title");
    append_optional(out, facts.record->title);
    append_key(out += ',', "author");
    append_optional(out, facts.record->author);
    append_key(out += ',', "headline");
    append_optional(out, facts.record->headline);
    append_key(out += ',', "firstpublished");
    append_optional(out, facts.record->firstpublished);
    out += '}';
}

}  // namespace

void append_json_string(std::string& out, std::string_view s, text_bytes how)
{
    append_with(out, 2 + escaped_max * s.size(), [&](char* p) { return put_string(p, s, how); });
}

void write_json_line(const story_facts& facts, std::FILE* file)
{
    line_out line{{}, file};
    line.text.reserve(spill_size + 1024);
    std::string& out = line.text;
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
        append_dictionary(line, *facts.dict);
    else
        out += "null";
    append_key(out += ',', "grammar");
    text_bytes how = facts.dict && facts.dict->format == story_format::glulx ? text_bytes::utf8 : text_bytes::latin1;
    if (facts.grammar)
        append_grammar(line, *facts.grammar, how);
    else
        out += "null";
    append_identity(out, facts);
    out += "}\n";
    std::fwrite(out.data(), 1, out.size(), file);
}

}  // namespace lexidump
