#pragma once
// The commands a story understands: its verbs and their grammar lines.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dictionary.hpp"
#include "speech.hpp"

namespace lexidump {

struct grammar_line {
    // Each as the text report prints it: "noun", "'in' / 'into'", "attr=5".
    std::vector<std::string> tokens;
    std::uint32_t action = 0;
    // Where the story keeps action names; one copy for all of an action's
    // lines, which are many more than the actions.
    std::shared_ptr<const std::string> name;
    bool reverse = false;
};

struct grammar_verb {
    std::uint32_t number = 0;
    std::vector<std::string> words;  // in dictionary order
    bool meta = false;
    std::vector<grammar_line> lines;
};

// grammar_table::version of Infocom's two layouts, which have no numbers
// of their own; Inform's versions are 1 to 3.
constexpr int infocom_fixed_grammar = -1;     // eight bytes a line
constexpr int infocom_variable_grammar = -2;  // two, four or seven bytes a line
constexpr int infocom_new_parser_grammar = -3;  // version 6: verb records from the dictionary

struct grammar_table {
    std::uint32_t offset = 0;
    int version = 0;
    std::vector<grammar_verb> verbs;
};

// The story's grammar, found from its header and its dictionary; none where
// no known layout fits. The Z-code reader reads the story being reported on,
// with its alphabet already read (read_alfabets), and takes Inform's layouts
// or Infocom's by d.inform.
std::optional<grammar_table> read_zcode_grammar(const dictionary& d);

// Whether the Z-code story being reported on, whose header names no
// compiler, is Inform's all the same: the compilers before Inform 6 wrote
// no version there, but their grammar at the static base reads in the
// first version's shape, with the words numbered as only Inform numbers
// them. No read of it can fail.
bool early_inform();
std::optional<grammar_table> read_glulx_grammar(const dictionary& d);

// What the readers share once a table holds.
//
// Gives each verb the words whose speech (said, the dictionary entries', in
// their order) names it, in dictionary order, and the meta mark of any of
// them; false where a word names a verb the table lacks.
bool attach_verb_words(grammar_table& g, const dictionary& d, const std::vector<speech>& said);
// Names every line's action through name_of, asked once an action, or none:
// names from a table that fails for one action are not trusted for others.
void name_actions(grammar_table& g, const std::function<std::optional<std::string>(std::uint32_t)>& name_of);

// Whether the story being reported on is one of Infocom's version 6 games
// whose dictionary leads to the new parser's grammar, which decides what its
// entries' data bytes mean; it reads the story's first 64 KiB, and no read
// of it can fail.
bool new_parser_story();

// The text report's grammar lines.
void print_grammar(const std::optional<grammar_table>& g, story_format format);

}  // namespace lexidump
