#pragma once
// A strict reader of one JSON value, for the tests of the report for
// programs: it refuses what RFC 8259 refuses (raw control characters,
// invalid UTF-8, lone surrogates, trailing text), so that a report that
// passes it parses anywhere.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fixture {

struct json {
    enum class type { null, boolean, number, string, array, object };
    type kind = type::null;
    bool boolean = false;
    double number = 0;
    std::string text;  // a string, decoded to UTF-8
    std::vector<json> items;
    // Keys in the order written, so that the report's order can be checked.
    std::vector<std::pair<std::string, json>> members;

    const json& operator[](const std::string& key) const;  // a null json when absent
    const json& operator[](std::size_t i) const { return items.at(i); }
    bool has(const std::string& key) const;
    std::vector<std::string> keys() const;
};

// The value the text holds, or the reason it is not valid JSON.
struct json_parse {
    std::optional<json> value;
    std::string error;
};

json_parse parse_json(const std::string& text);

}  // namespace fixture
