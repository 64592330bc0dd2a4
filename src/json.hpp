#pragma once
// The report for programs: one JSON object per file, built whole in memory
// so that a file whose report fails leaves no line.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "dictionary.hpp"
#include "grammar.hpp"
#include "ifiction.hpp"

namespace lexidump {

// What the report says of one file; what a kind of file lacks stays empty
// and is written as null.
struct story_facts {
    std::string file;
    std::string_view kind;
    std::optional<std::uint32_t> release;
    std::optional<std::string> serial;  // the bytes as stored
    // Z-code and TADS: a number; Glulx: "major.minor.sub".
    std::variant<std::monostate, std::uint32_t, std::string> version;
    std::optional<dictionary> dict;
    std::optional<grammar_table> grammar;
    std::optional<std::vector<std::string>> ifid;  // stories and Blorbs only
    std::optional<bibliographic> record;
};

// How a text's bytes become a JSON string.  Either way the result is plain
// ASCII or valid UTF-8, and shows the same on a terminal as in a file.
enum class text_bytes {
    // Story bytes of no known character set (Z-code): each byte outside
    // printable ASCII as \u00XX.
    latin1,
    // UTF-8 (Glulx text, file names): its characters as they are, but for
    // the control characters, which are escaped, and any byte that is not
    // part of a valid sequence, which is \u00XX.
    utf8,
};

void append_json_string(std::string& out, std::string_view s, text_bytes how);

// The whole line and its line end, written to file as it is made.
void write_json_line(const story_facts& facts, std::FILE* file);

}  // namespace lexidump
