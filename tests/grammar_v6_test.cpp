// The grammar of Infocom's version 6 games (the new parser), built byte by
// byte in the shape the real games have: verb records from the static base,
// the action tables up to the dictionary, and the lists of lines after it;
// what -g, -p and -j give of it, tables that must not be shown, and the real
// games themselves where LEXIDUMP_CORPUS names them.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "json_reader.hpp"
#include "support.hpp"

using namespace fixture;

namespace {

constexpr std::size_t records_at = 0x100;
constexpr std::size_t record_count = 4;  // the third one no word leads to
constexpr std::size_t action_count = 10;
constexpr std::size_t dictionary_at = records_at + 8 * record_count + 4 * action_count;
constexpr std::uint8_t entry_length = 9;  // six text bytes, a value word, a class byte
constexpr std::size_t lists_at = 0x1B0;

void set(bytes& b, std::size_t pos, std::size_t w)
{
    b[pos] = static_cast<std::uint8_t>(w >> 8);
    b[pos + 1] = static_cast<std::uint8_t>(w);
}

std::uint16_t entry_address(std::size_t i)
{
    return static_cast<std::uint16_t>(dictionary_at + 4 + i * entry_length);
}

std::uint16_t record(std::size_t v)
{
    return static_cast<std::uint16_t>(records_at + 8 * v);
}

bytes value(std::uint16_t v, std::uint8_t classes)
{
    return word(v) + bytes{classes};
}

// Classes as Zork Zero numbers them: $01 verb, $02 noun, $10 preposition,
// $80 the other family.
std::vector<entry> new_parser_words()
{
    return {
        {"take", value(record(0), 0x01)},       {"get", value(record(0), 0x01)},
        {"look", value(record(1), 0x01)},       {"wait", value(record(3), 0x01)},
        {"in", value(0, 0x10)},                 {"inside", value(entry_address(4), 0)},
        {"took", value(entry_address(0), 0x01)}, {"lamp", value(0, 0x02)},
        {"the", value(0, 0x90)},                {"on", value(0, 0x18)},
    };
}

// take: one-object lines, two-object lines; look: alone, and take's
// one-object list; the third record is unused; wait: alone.
struct tables {
    bytes records = word(0xFFFF) + word(0) + word(lists_at) + word(lists_at + 14) +  //
                    word(8) + word(0) + word(lists_at) + word(0) +                     //
                    word(0xFFFF) + word(0) + word(0) + word(0) +                       //
                    word(9) + word(0) + word(0) + word(0);
    bytes one = word(2) + word(5) + word(0) + bytes{0, 0x0F} + word(6) + word(entry_address(4)) + bytes{0x2F, 0x80};
    bytes two = word(1) + word(7) + word(0) + bytes{0, 0x0F} + word(entry_address(9)) + bytes{0, 0x0C};
};

story new_parser(const tables& t = {}, const std::vector<entry>& words = new_parser_words())
{
    story s;
    s.version(6).header_word(0x0E, records_at).put(records_at, t.records);
    s.dictionary(dictionary_at, "", entry_length, words);
    return s.put(lists_at, t.one).put(lists_at + 14, t.two);
}

const std::string report = "Grammar table at offset 0100\n"
                           "4 verbs\n"
                           "Verb 'take' 'get'\n"
                           "  * noun -> 5\n"
                           "  * 'in' / 'inside' noun -> 6\n"
                           "  * noun 'on' noun -> 7\n"
                           "Verb 'look'\n"
                           "  * -> 8\n"
                           "  * noun -> 5\n"
                           "  * 'in' / 'inside' noun -> 6\n"
                           "Verb <none>\n"
                           "Verb 'wait'\n"
                           "  * -> 9\n";

}  // namespace

TEST(NewParser, GrammarTagsAndJson)
{
    std::string f = new_parser().write("new.z6");
    result g = run_on({"-g"}, f);
    EXPECT_EQ(g.status, 0) << g.err;
    EXPECT_EQ(grammar_of(g), report);

    // Three places: verb, noun, adjective; the other family has none.
    result p = run_on({"-p"}, f);
    EXPECT_NE(p.out.find("take      v..  get       v..  look      v..  wait      v..  in        ...\n"
                         "inside    ...  took      v..  lamp      .n.  the       ...  on        ...\n"),
              std::string::npos)
        << p.out;

    result j = run_on({"-j"}, f);
    ASSERT_EQ(j.status, 0) << j.err;
    json_parse parsed = parse_json(j.out);
    ASSERT_TRUE(parsed.value) << parsed.error;
    const json& v = *parsed.value;
    const json& gr = v["grammar"];
    EXPECT_EQ(gr["version"].number, -3);
    EXPECT_EQ(gr["offset"].number, 0x100);
    ASSERT_EQ(gr["verbs"].items.size(), 4u);
    EXPECT_EQ(gr["verbs"][2]["words"].items.size(), 0u);
    const json& line = gr["verbs"][0]["lines"][2];
    ASSERT_EQ(line["tokens"].items.size(), 3u);
    EXPECT_EQ(line["tokens"][1].text, "'on'");
    EXPECT_EQ(line["action"].number, 7);
    const json& take = v["dictionary"]["entries"][0];
    ASSERT_EQ(take["pos"].items.size(), 1u);
    EXPECT_EQ(take["pos"][0].text, "verb");
    EXPECT_FALSE(take.has("verb"));  // the entry holds a record's address, not a number
}

// The same bytes in version 5 are Infocom's old layout, which they do not fit.
TEST(NewParser, OnlyInVersion6)
{
    result r = run_on({"-g", "-p"}, new_parser().version(5).write("new.z5"));
    EXPECT_EQ(grammar_of(r), "No grammar table found\n");
    EXPECT_NE(r.out.find("take      ......"), std::string::npos) << r.out;
}

TEST(NewParser, HostileTablesAreNotShown)
{
    auto with = [](auto change) {
        tables t;
        change(t);
        return new_parser(t);
    };
    auto words_with = [](auto change) {
        std::vector<entry> w = new_parser_words();
        change(w);
        return new_parser({}, w);
    };
    const std::vector<std::pair<const char*, story>> cases = {
        {"a record's second word not zero", with([](tables& t) { t.records[3] = 1; })},
        {"a list of no lines", with([](tables& t) { t.two[1] = 0; })},
        {"an action past the action tables", with([](tables& t) { t.two[3] = action_count; })},
        {"a verb alone past the action tables", with([](tables& t) { t.records[25] = action_count; })},
        {"an attribute past the last", with([](tables& t) { t.one[12] = 48; })},
        {"a preposition inside an entry", with([](tables& t) { t.two[9] += 1; })},
        {"a preposition of no class", with([](tables& t) { set(t.one, 10, entry_address(5)); })},
        {"a list inside the dictionary", with([](tables& t) { set(t.records, 4, dictionary_at + 8); })},
        {"lists that overlap", with([](tables& t) { set(t.records, 6, lists_at + 12); })},
        {"one list read with one and two objects", with([](tables& t) { set(t.records, 6, lists_at); })},
        {"a list that runs into the next", with([](tables& t) { t.one[1] = 3; })},
        {"a record between two", words_with([](std::vector<entry>& w) { w[2].data = value(record(1) + 4, 1); })},
        {"records that leave no room for the actions",
         words_with([](std::vector<entry>& w) { w[3].data = value(dictionary_at - 8, 1); })},
        {"records past the dictionary", words_with([](std::vector<entry>& w) { w[3].data = value(dictionary_at, 1); })},
        {"a list past the story's end", new_parser().truncate(lists_at + 20)},
    };
    for (const auto& [what, file] : cases) {
        SCOPED_TRACE(what);
        result r = run_on({"-g"}, file.write("hostile.z6"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(grammar_of(r), "No grammar table found\n");
    }
}

// ---- The real games ----

namespace {

struct real_game {
    const char* file;
    const char* sha1;
    const char* head;         // the grammar's first lines
    std::vector<const char*> lines;  // some of its lines, in full
};

// Checked by hand against the files' bytes and against infodump -g, which
// agrees on every verb, word, action and preposition of both games.
const std::vector<real_game> real_games = {
    {"zorkzero__zork0.zip", "9bad793fe741cb7849fbed2074ccf553a246b6a1", "Grammar table at offset 7D86\n151 verbs\n",
     {"Verb 'hello' 'hi'\n  * -> 87\n  * noun -> 87\n",
      "  * 'below' / 'beneath' / 'under' / 'underneat' noun -> 47\n"}},
    {"shogun__a5.zip", "ef70d2aa0c18832f18436e6a7df4ee57d013a4c7", "Grammar table at offset 5385\n251 verbs\n",
     {"Verb 'cavort' 'caper' 'dance'\n  * -> 74\n  * 'using' / 'with' noun -> 74\n"}},
    // The old parser in version 6: the verb table at the static base.
    {"zork-german__zork1.z6", "0127d7910397f292a4245f2d97c8045821d699f5", "Grammar table at offset 3DAB\n133 verbs\n",
     {"Verb 'betret' 'betrete'\n  * 'durch' noun -> 36\n  * -> 56\n"}},
    // Journey's parser is its menus: no verbs.
    {"journey__journey.z6", "7b11663e346091fee722c06c6d49436ce1d04b96", "No grammar table found\n", {}},
};

std::string sha1_of(const std::string& path)
{
    std::string sum;
    if (std::FILE* p = popen(("sha1sum '" + path + "'").c_str(), "r")) {
        char buf[41] = {};
        if (std::fgets(buf, sizeof buf, p))
            sum = buf;
        pclose(p);
    }
    return sum;
}

}  // namespace

TEST(NewParser, RealGames)
{
    const char* corpus = std::getenv("LEXIDUMP_CORPUS");
    if (!corpus)
        GTEST_SKIP() << "LEXIDUMP_CORPUS is not set";
    for (const real_game& g : real_games) {
        SCOPED_TRACE(g.file);
        std::string path = std::string(corpus) + "/" + g.file;
        if (!std::filesystem::exists(path)) {
            ADD_FAILURE() << "missing from the corpus";
            continue;
        }
        EXPECT_EQ(sha1_of(path), g.sha1);
        result r = run_on({"-g"}, path);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string grammar = grammar_of(r);
        EXPECT_EQ(grammar.substr(0, std::string(g.head).size()), g.head);
        for (const char* line : g.lines)
            EXPECT_NE(grammar.find(line), std::string::npos) << line;
    }
}
