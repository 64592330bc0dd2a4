// The grammar report: the text notation every format prints from the
// shared model.

#include "grammar.hpp"

#include <cstdio>
#include <string>
#include <string_view>

#include "text.hpp"

namespace lexidump {

namespace {

// Text from the story as the rest of the report writes it: Z-code text
// byte by byte, Glulx text as UTF-8.
std::string story_text(std::string_view s, story_format format)
{
    return format == story_format::zcode ? shown(s) : shown_utf8(s);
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

bool attach_verb_words(grammar_table& g, const dictionary& d, const std::vector<speech>& said)
{
    // Room for each verb's words first, so that a verb's list is made once.
    std::vector<std::uint32_t> count(g.verbs.size());
    for (std::size_t i = 0; i < d.entries.size() && i < said.size(); ++i)
        if (said[i].verb && *said[i].verb < count.size())
            ++count[*said[i].verb];
    for (std::size_t v = 0; v < count.size(); ++v)
        g.verbs[v].words.reserve(g.verbs[v].words.size() + count[v]);
    for (std::size_t i = 0; i < d.entries.size() && i < said.size(); ++i) {
        const speech& s = said[i];
        if (!s.verb)
            continue;
        if (*s.verb >= g.verbs.size())
            return false;
        grammar_verb& v = g.verbs[*s.verb];
        v.words.push_back(d.entries[i].word);
        v.meta = v.meta || (s.parts & part_meta);
    }
    return true;
}

void name_actions(grammar_table& g, const std::function<std::optional<std::string>(std::uint32_t)>& name_of)
{
    // An action's place in names, plus one, by its number; zero where no
    // line has it.  Every layout keeps an action in at most sixteen bits,
    // and no story names one beyond them.
    constexpr std::uint32_t actions_max = 0xFFFF;
    std::vector<std::uint32_t> place;
    for (const grammar_verb& v : g.verbs) {
        for (const grammar_line& line : v.lines) {
            if (line.action > actions_max)
                return;
            if (line.action >= place.size())
                place.resize(line.action + 1);
            place[line.action] = 1;
        }
    }
    std::vector<std::shared_ptr<const std::string>> names;
    for (std::uint32_t a = 0; a < place.size(); ++a) {
        if (place[a] == 0)
            continue;
        auto name = name_of(a);
        if (!name)
            return;
        names.push_back(std::make_shared<const std::string>(std::move(*name)));
        place[a] = static_cast<std::uint32_t>(names.size());
    }
    for (grammar_verb& v : g.verbs)
        for (grammar_line& line : v.lines)
            line.name = names[place[line.action] - 1];
}

}  // namespace lexidump
