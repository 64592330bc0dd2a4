// The grammar of ZILF's games: Infocom's tables, after the dictionary,
// found through the four globals the parser reads them by, in each order
// and shape the compiler writes them; and the tables that must not pass.

#include <gtest/gtest.h>

#include "support.hpp"

using namespace fixture;

namespace {

constexpr std::uint16_t globals_at = 0x40;
constexpr std::uint16_t dictionary_at = 0x220;  // after 240 globals
constexpr std::uint16_t tables_at = 0x280;
constexpr std::uint8_t entry_length = 7;

std::uint16_t entry_address(std::size_t i)
{
    return static_cast<std::uint16_t>(dictionary_at + 4 + i * entry_length);
}

// As ZILF writes them: a preposition's value first (the low two bits 0), a
// verb's first where they are 1; a buzzword and an object have values too.
// "about" is a preposition and a verb; "into" a synonym of "in", which the
// preposition table leaves out.
const std::vector<entry> words = {
    {"about", {0x48, 0xFD, 0xFD}}, {"in", {0x08, 0xFF, 0}},   {"into", {0x08, 0xFF, 0}},
    {"l", {0x41, 0xFF, 0}},        {"lamp", {0x80, 0x01, 0}}, {"look", {0x41, 0xFF, 0}},
    {"on", {0x08, 0xFE, 0}},       {"put", {0x41, 0xFE, 0}},  {"the", {0x04, 0xFF, 0}},
};
constexpr std::size_t put_entry = 7;

struct zilf_shape {
    bool prepositions_last = false;  // as the first compilers wrote them
    bool compact_syntaxes = false;   // the variable layout
    bool compact_preactions = false;
    bool byte_values = false;        // the preposition table's values in bytes
    std::size_t gap = 0;             // bytes before the syntax tables
};

// Where the tables of a story went.
struct zilf_story {
    story file;
    std::uint16_t prepositions, verbs, actions, preactions, syntax;
};

// Three verbs: look (255), put (254) and about (253), four actions; the
// lines last first, as the compiler writes them, and for an object a line
// does not take the default search options.
zilf_story make(const zilf_shape& z = {})
{
    bytes prepositions = word(3);
    const std::pair<std::size_t, std::uint8_t> listed[] = {{1, 0xFF}, {6, 0xFE}, {0, 0xFD}};
    for (auto [entry, value] : listed)
        prepositions = prepositions + word(entry_address(entry)) +
                       (z.byte_values ? bytes{value} : word(value));
    bytes actions = word(0x400) + word(0x410) + word(0x420) + word(0x430);
    bytes preactions = z.compact_preactions ? word(1) + word(0x440) + word(3) + word(0x450) + word(0xFFFF) + word(0)
                                            : word(0) + word(0x440) + word(0) + word(0x450);
    std::vector<bytes> syntax;
    if (z.compact_syntaxes)
        syntax = {{2, 0x7F, 1, 0, 0xF0, 0x00, 0}, {1, 0x80, 2, 0, 0xC4, 0x3E, 0x0B, 0xF0}, {1, 0x40, 3, 0, 0xF0}};
    else
        syntax = {{2, 1, 0xFF, 0, 0, 0, 0xF0, 0xF0, 1, 0, 0, 0, 0, 0, 0xF0, 0xF0, 0},
                  {1, 2, 0, 0xFE, 0, 0x0B, 0xC4, 0xF0, 2},
                  {1, 1, 0, 0, 0, 0, 0xF0, 0xF0, 3}};
    std::uint16_t verbs_size = 2 * 3;
    zilf_story s;
    std::uint16_t at = tables_at;
    auto place = [&](std::uint16_t size) {
        std::uint16_t here = at;
        at = static_cast<std::uint16_t>(at + size);
        return here;
    };
    if (!z.prepositions_last)
        s.prepositions = place(static_cast<std::uint16_t>(prepositions.size()));
    s.verbs = place(verbs_size);
    s.actions = place(static_cast<std::uint16_t>(actions.size()));
    s.preactions = place(static_cast<std::uint16_t>(preactions.size()));
    if (z.prepositions_last)
        s.prepositions = place(static_cast<std::uint16_t>(prepositions.size()));
    s.syntax = place(static_cast<std::uint16_t>(z.gap));
    bytes verb_table;
    for (const bytes& t : syntax)
        verb_table = verb_table + word(place(static_cast<std::uint16_t>(t.size())));
    s.file.version(3)
        .header_word(0x0C, globals_at)
        .header_word(0x0E, dictionary_at)
        .put(globals_at, bytes(2 * 240, 0))
        .put(globals_at, word(7) + word(0x300) + word(s.prepositions) + word(s.actions) + word(s.preactions) +
                             word(s.verbs))
        .dictionary(dictionary_at, "", entry_length, words)
        .put(s.prepositions, prepositions)
        .put(s.verbs, verb_table)
        .put(s.actions, actions)
        .put(s.preactions, preactions)
        .put(s.syntax, bytes(z.gap, 0));
    std::uint16_t table = static_cast<std::uint16_t>(s.syntax + z.gap);
    for (const bytes& t : syntax) {
        s.file.put(table, t);
        table = static_cast<std::uint16_t>(table + t.size());
    }
    s.file.put(table, bytes(16, 0));
    return s;
}

std::string report(std::uint16_t verbs, const char* put_line = "  * noun 'on' noun -> 2\n")
{
    char head[40];
    std::snprintf(head, sizeof head, "Grammar table at offset %04X\n", verbs);
    return std::string(head) + "3 verbs\nVerb 'l' 'look'\n  * 'in' / 'into' noun -> 1\n  * -> 0\nVerb 'put'\n" +
           put_line + "Verb 'about'\n  * noun -> 3\n";
}

}  // namespace

TEST(ZilfGrammar, EveryOrderAndShapeTheCompilerWrites)
{
    struct shape_case {
        const char* what;
        zilf_shape shape;
    };
    const shape_case cases[] = {
        {"the preposition table first, as now", {}},
        {"the preposition table last, as at first", {.prepositions_last = true}},
        {"compact syntaxes", {.compact_syntaxes = true}},
        {"compact pre-actions", {.compact_preactions = true}},
        {"preposition values in bytes", {.byte_values = true}},
        {"preposition values in bytes, last", {.prepositions_last = true, .byte_values = true}},
    };
    for (const shape_case& c : cases) {
        SCOPED_TRACE(c.what);
        zilf_story s = make(c.shape);
        result r = run_on({"-g"}, s.file.write("zilf.z3"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(grammar_of(r), report(s.verbs));
    }
}

TEST(ZilfGrammar, TagsAndReportForPrograms)
{
    zilf_story s = make();
    std::string file = s.file.write("zilf.z3");
    result tags = run_on({"-p"}, file);
    ASSERT_EQ(tags.status, 0) << tags.err;
    EXPECT_EQ(tags.out.substr(tags.out.find("9 vocabulary entries")),
              "9 vocabulary entries\n"
              "about  vp....  in     .p....  into   .p....  l      v.....  lamp   ..n...\n"
              "look   v.....  on     .p....  put    v.....  the    .....b  \n");
    result json = run_on({"-j"}, file);
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("{\"word\":\"about\",\"data\":[72,253,253],\"pos\":[\"verb\",\"preposition\"],"
                            "\"verb\":2,\"preposition\":2}"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"grammar\":{\"offset\":" + std::to_string(s.verbs) +
                            ",\"version\":-1,\"verbs\":[{\"number\":0,\"words\":[\"l\",\"look\"],\"meta\":false,"
                            "\"lines\":[{\"tokens\":[\"'in' / 'into'\",\"noun\"],\"action\":1,\"name\":null,"
                            "\"reverse\":false},{\"tokens\":[],\"action\":0,\"name\":null,\"reverse\":false}]},"),
              std::string::npos)
        << json.out;
    result compact = run_on({"-j"}, make({.compact_syntaxes = true}).file.write("compact.z3"));
    EXPECT_NE(compact.out.find(",\"version\":-2,"), std::string::npos) << compact.out;
}

TEST(ZilfGrammar, TablesThatMustNotPass)
{
    struct hostile_case {
        const char* what;
        story file;
    };
    auto changed = [](zilf_shape shape, auto change) {
        zilf_story s = make(shape);
        change(s);
        return s.file;
    };
    std::uint16_t look_lines = 0;
    std::uint16_t about_action = 0;
    {
        zilf_story s = make();
        look_lines = static_cast<std::uint16_t>(s.syntax + 1);
        about_action = static_cast<std::uint16_t>(s.syntax + 17 + 9 + 8);
    }
    std::vector<hostile_case> cases = {
        {"a preposition table that ends before the verb table",
         changed({}, [](zilf_story& s) { s.file.put_word(s.prepositions, 2); })},
        {"a byte between the pre-action table and the syntax tables", make({.gap = 1}).file},
        {"a line's action beyond the action table",
         changed({}, [&](zilf_story& s) { s.file.put(look_lines + 7, {4}); })},
        {"an action that no line names", changed({}, [&](zilf_story& s) { s.file.put(about_action, {2}); })},
        {"an action without a routine", changed({}, [](zilf_story& s) { s.file.put_word(s.actions + 2, 0); })},
        {"a preposition table entry inside an entry",
         changed({}, [](zilf_story& s) { s.file.put_word(s.prepositions + 2, entry_address(1) + 1); })},
        {"a preposition value of 0", changed({}, [](zilf_story& s) { s.file.put_word(s.prepositions + 4, 0); })},
        {"the action and pre-action globals swapped",
         changed({}, [](zilf_story& s) {
             s.file.put_word(globals_at + 6, s.preactions).put_word(globals_at + 8, s.actions);
         })},
        {"a verb word beyond the verb table",
         changed({}, [](zilf_story& s) { s.file.put(entry_address(put_entry) + 5, {0xFC}); })},
        {"a search flag for an object the line does not take",
         changed({}, [&](zilf_story& s) { s.file.put(look_lines + 8 + 3, {1}); })},
        {"compact pre-actions without their end",
         changed({.compact_preactions = true}, [](zilf_story& s) { s.file.put_word(s.preactions + 8, 2); })},
    };
    for (const hostile_case& c : cases) {
        SCOPED_TRACE(c.what);
        result r = run_on({"-g"}, c.file.write("hostile.z3"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(grammar_of(r), "No grammar table found\n");
    }
}
