#include "grammar.hpp"

#include <cstdio>

namespace lexidump {

std::optional<grammar_table> read_zcode_grammar(const dictionary&)
{
    return std::nullopt;
}

void print_grammar(const std::optional<grammar_table>& g, story_format)
{
    if (!g)
        std::puts("No grammar table found");
}

}  // namespace lexidump
