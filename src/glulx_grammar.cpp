#include "grammar.hpp"

namespace lexidump {

std::optional<grammar_table> read_glulx_grammar(const dictionary&)
{
    return std::nullopt;
}

}  // namespace lexidump
