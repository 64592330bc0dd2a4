// Infocom's grammar in the shapes the shipped games give it: syntax tables
// padded to an even length, prepositions that only the preposition table
// names, and the one value byte of the late version 5 games; and the
// tables that those shapes must not let through.

#include <gtest/gtest.h>

#include "support.hpp"

using namespace fixture;

namespace {

constexpr std::size_t grammar_at = 0x100;
constexpr std::size_t dictionary_at = 0x200;

std::uint16_t entry_address(std::size_t i, std::uint8_t entry_length)
{
    return static_cast<std::uint16_t>(dictionary_at + 4 + i * entry_length);
}

// Two verbs. "where" was a preposition before it became a verb, and its
// entry kept only the verb; "thru" was made a synonym of "with", and its
// entry holds with's value. Only the preposition table still numbers them
// as the lines do.
const std::vector<entry> old_words = {
    {"take", {0x41, 0xFF, 0}}, {"where", {0x41, 0xFE, 0}}, {"with", {0x08, 0xFF, 0}},
    {"thru", {0x08, 0xFF, 0}}, {"lamp", {0x80, 0, 0}},
};
const std::uint16_t where = entry_address(1, 7), with = entry_address(2, 7), thru = entry_address(3, 7);

const std::string old_report = "Grammar table at offset 0100\n"
                               "2 verbs\n"
                               "Verb 'take'\n"
                               "  * noun -> 5\n"
                               "  * noun 'with' / 'thru' noun -> 6\n"
                               "Verb 'where'\n"
                               "  * 'where' noun -> 7\n"
                               "  * 'thru' noun -> 8\n";

struct fixed_shape {
    bool padded = false;
    std::uint8_t pad = 0;      // the padding byte
    bool pad_last = true;      // whether the last table is padded too
    std::uint16_t where_at = where;  // the preposition table's address of "where"
};

// The fixed layout, eight bytes a line; then the action and pre-action
// tables (a word per action), then the preposition table, a word a number.
story old_story(const fixed_shape& f = {})
{
    bytes take = {2, 1, 0, 0, 0, 0, 0, 0, 5, 2, 0, 0xFF, 0, 0, 0, 0, 6};
    bytes where_lines = {2, 1, 0xEA, 0, 0, 0, 0, 0, 7, 1, 0xEF, 0, 0, 0, 0, 0, 8};
    if (f.padded)
        take.push_back(f.pad);
    if (f.padded && f.pad_last)
        where_lines.push_back(f.pad);
    auto second = static_cast<std::uint16_t>(grammar_at + 4 + take.size());
    bytes actions(2 * 2 * 9, 0x11);
    if (f.padded && !f.pad_last)
        actions[0] = 0x22;
    bytes prepositions = word(3) + word(f.where_at) + word(0xEA) + word(thru) + word(0xEF) + word(with) + word(0xFF);
    bytes grammar = word(grammar_at + 4) + word(second) + take + where_lines + actions + prepositions;
    story s;
    s.version(3).header_word(0x0E, grammar_at).put(grammar_at, grammar);
    return s.dictionary(dictionary_at, "", 7, old_words);
}

// The late version 5 games: one value byte an entry, so prepositions are
// numbered by the preposition table alone, a byte a number; the variable
// layout, with the prepositions' low six bits in the lines.
const std::vector<entry> late_words = {
    {"drag", {0x41, 0xFF}}, {"kiss", {0x41, 0xFE}}, {"out", {0x08, 0x00}}, {"with", {0x08, 0x00}}, {"lamp", {0x80, 0x00}},
};

story late_story()
{
    bytes drag = {2, 0x75, 9, 0x00, 0x00, 0x80, 10, 0x00, 0x30, 0x3E, 0x00, 0xC2};
    bytes kiss = {1, 0x40, 11, 0x2F, 0x30};
    bytes actions(2 * 2 * 12, 0x11);
    bytes prepositions = word(2) + word(entry_address(2, 8)) + bytes{0xF5} + word(entry_address(3, 8)) + bytes{0xFE};
    bytes grammar = word(grammar_at + 4) + word(static_cast<std::uint16_t>(grammar_at + 4 + drag.size())) + drag + kiss +
                    actions + prepositions;
    story s;
    s.version(5).header_word(0x0E, grammar_at).put(grammar_at, grammar);
    return s.dictionary(dictionary_at, "", 8, late_words);
}

struct shape_case {
    const char* what;
    story file;
    std::string report;
};

}  // namespace

TEST(InfocomGrammar, ShapesOfTheShippedGames)
{
    story third_verb = old_story();
    // A third pointer before the syntax tables: a verb whose words were all
    // given to others, sharing the first verb's table.
    bytes shifted = word(grammar_at + 6) + word(grammar_at + 6 + 17) + word(grammar_at + 6);
    third_verb.put(grammar_at, shifted)
        .put(grammar_at + 6, {2, 1, 0, 0, 0, 0, 0, 0, 5, 2, 0, 0xFF, 0, 0, 0, 0, 6})
        .put(grammar_at + 6 + 17, {2, 1, 0xEA, 0, 0, 0, 0, 0, 7, 1, 0xEF, 0, 0, 0, 0, 0, 8})
        .put(grammar_at + 6 + 34, bytes(36, 0x11) + word(3) + word(where) + word(0xEA) + word(thru) + word(0xEF) +
                                      word(with) + word(0xFF));
    const std::vector<shape_case> cases = {
        {"tables one after another", old_story(), old_report},
        {"every table padded to an even length", old_story({true}), old_report},
        {"a verb without words after the dictionary's", third_verb,
         old_report.substr(0, old_report.find("2 verbs")) + "3 verbs" +
             old_report.substr(old_report.find("2 verbs") + 7) +
             "Verb <none>\n  * noun -> 5\n  * noun 'with' / 'thru' noun -> 6\n"},
        {"one value byte, prepositions in bytes", late_story(),
         "Grammar table at offset 0100\n2 verbs\nVerb 'drag'\n  * 'out' noun -> 9\n  * noun 'with' noun -> 10\n"
         "Verb 'kiss'\n  * noun -> 11\n"},
    };
    for (const shape_case& c : cases) {
        SCOPED_TRACE(c.what);
        result r = run_on({"-g"}, c.file.write("shape.z3"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(grammar_of(r), c.report);
    }
}

TEST(InfocomGrammar, LateVerbsAreTagged)
{
    result r = run_on({"-p"}, late_story().write("late.z5"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(r.out.find("5 vocabulary entries")),
              "5 vocabulary entries\ndrag      v.....  kiss      v.....  out       .p....  with      .p....\n"
              "lamp      ..n...  \n");
}

TEST(InfocomGrammar, PaddingAndPrepositionTablesThatMustNotPass)
{
    story two_bytes = old_story({true});
    two_bytes.put(grammar_at + 2, word(grammar_at + 4 + 19));  // a second table two bytes on
    std::vector<shape_case> cases = {
        {"padding that is not zero", old_story({true, 0x01}), ""},
        {"one table padded and the last not", old_story({true, 0, false}), ""},
        {"two bytes between tables", two_bytes, ""},
        {"a preposition table entry inside an entry", old_story({false, 0, true, static_cast<std::uint16_t>(where + 1)}),
         ""},
    };
    for (const shape_case& c : cases) {
        SCOPED_TRACE(c.what);
        result r = run_on({"-g"}, c.file.write("hostile.z3"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(grammar_of(r), "No grammar table found\n");
    }
}
