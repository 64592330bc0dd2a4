// The verbs and their grammar lines (-g) of Z-code stories: Inform's three
// versions and Infocom's two layouts built byte by byte, tables that must
// not be shown, and stories compiled here held against the compiler's own
// grammar trace.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>

#include "support.hpp"

using namespace fixture;

namespace {

constexpr std::size_t grammar_at = 0x100;
constexpr std::size_t dictionary_at = 0x200;
constexpr std::uint8_t inform_entry = 9;   // six text bytes and three data bytes
constexpr std::uint8_t infocom_entry = 7;  // four text bytes and three data bytes

// Where entry i of a dictionary without separators lies.
std::uint16_t entry_address(std::size_t i, std::uint8_t entry_length)
{
    return static_cast<std::uint16_t>(dictionary_at + 4 + i * entry_length);
}

// A version 5 story that Inform compiled, with the grammar table at the
// static-memory base and the dictionary after it.
story inform(const bytes& grammar, const std::vector<entry>& words)
{
    story s;
    s.version(5).put(0x3C, {'6', '.', '4', '1'}).header_word(0x0E, grammar_at).put(grammar_at, grammar);
    return s.dictionary(dictionary_at, "", inform_entry, words);
}

// A version 3 story of Infocom's: no compiler's version in the header.
story infocom(const bytes& grammar, const std::vector<entry>& words)
{
    story s;
    s.version(3).header_word(0x0E, grammar_at).put(grammar_at, grammar);
    return s.dictionary(dictionary_at, "", infocom_entry, words);
}

// Inform's dictionary: prepositions, a verb and a meta verb of two words.
const std::vector<entry> inform_words = {
    {"in", {0x08, 0, 0xFF}}, {"into", {0x08, 0, 0xFE}}, {"put", {0x41, 0xFF, 0}},
    {"i", {0x43, 0xFE, 0}},  {"inv", {0x43, 0xFE, 0}},
};
const std::uint16_t in = entry_address(0, inform_entry);
const std::uint16_t into = entry_address(1, inform_entry);

const std::string inform_report = "Grammar table at offset 0100\n"
                                  "2 verbs\n"
                                  "Verb 'put'\n"
                                  "  * multiexcept 'in' / 'into' noun -> 5\n"
                                  "  * held 'in' noun=ROUTINE -> 6 (reversed)\n"
                                  "Verb meta 'i' 'inv'\n"
                                  "  * attr=5 scope=ROUTINE routine=ROUTINE topic -> 7\n";

// Version 2: an action word, three bytes a token, an end byte.
bytes v2_grammar(std::uint16_t second_verb = 0x120)
{
    bytes put_lines = bytes{2} + word(5) + bytes{0x01, 0, 4, 0x62} + word(in) + bytes{0x52} + word(into) +
                      bytes{0x01, 0, 0, 0x0F} + word(0x406) + bytes{0x01, 0, 1, 0x42} + word(in) +
                      bytes{0x83, 0x12, 0x34, 0x0F};
    bytes i_lines = bytes{1} + word(7) + bytes{0x04, 0, 5, 0x85, 0, 0x10, 0x86, 0, 0x11, 0x01, 0, 9, 0x0F};
    return word(0x104) + word(second_verb) + put_lines + i_lines;
}

// Version 1: eight bytes a line, with the prepositions numbered in the
// dictionary's third data byte.
bytes v1_grammar()
{
    bytes put_lines = {3, 2, 4, 0xFF, 0, 0, 0, 0, 5, 0, 0xFF, 0, 0, 0, 0, 0, 3, 2, 0, 0, 0, 0, 0, 0, 2};
    bytes i_lines = {1, 4, 0x10, 0x85, 0x50, 0x30, 0, 0, 1};
    return word(0x104) + word(0x104 + 25) + put_lines + i_lines;
}

const std::string v1_report = "Grammar table at offset 0100\n"
                              "2 verbs\n"
                              "Verb 'put'\n"
                              "  * multiexcept 'in' noun -> 5\n"
                              "  * 'in' -> 3\n"
                              "  * noun noun -> 2\n"
                              "Verb meta 'i' 'inv'\n"
                              "  * noun=ROUTINE attr=5 scope=ROUTINE routine=ROUTINE -> 1\n";

// Version 3: the token count in the action word's top bits, two bytes a
// token, prepositions by their place in a table just before the dictionary.
story v3_story()
{
    bytes put_lines = bytes{2} + word(0x2005) + bytes{0x01, 4, 0x62, 0, 0x52, 1, 0x01, 0} + word(0x1C06) +
                      bytes{0x01, 1, 0x42, 0, 0x83, 3};
    bytes i_lines = bytes{1} + word(0x2007) + bytes{0x04, 5, 0x85, 0, 0x86, 1, 0x01, 9};
    bytes grammar = word(0x104) + word(static_cast<std::uint16_t>(0x104 + put_lines.size())) + put_lines + i_lines;
    return inform(grammar, inform_words).put(dictionary_at - 6, word(2) + word(in) + word(into));
}

// Infocom's dictionary: two words of verb 255, one of verb 254, two
// prepositions of one value, one that is a direction too, and an object.
const std::vector<entry> infocom_words = {
    {"take", {0x41, 0xFF, 0}}, {"get", {0x41, 0xFF, 0}},  {"look", {0x41, 0xFE, 0}},
    {"in", {0x08, 0xF0, 0}},   {"inside", {0x08, 0xF0, 0}}, {"on", {0x18, 0xEF, 0x05}},
    {"lamp", {0x80, 0, 0}},
};

const std::string infocom_report = "Grammar table at offset 0100\n"
                                   "2 verbs\n"
                                   "Verb 'take' 'get'\n"
                                   "  * noun -> 5\n"
                                   "  * noun 'in' / 'inside' noun -> 6\n"
                                   "Verb 'look'\n"
                                   "  * 'on' -> 7\n"
                                   "  * -> 8\n";

// Eight bytes a line: objects, two prepositions, two search flags, two
// search options, the action.
bytes fixed_grammar(std::uint16_t second_verb = 0x115)
{
    bytes take = {2, 1, 0, 0, 0x10, 0, 0x22, 0, 5, 2, 0, 0xF0, 0x10, 0x20, 0x04, 0x08, 6};
    bytes look = {2, 0, 0xEF, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 8};
    return word(0x104) + word(second_verb) + take + look;
}

// Two, four or seven bytes a line: the object count and the first
// preposition in one byte, then the action and each object's flag and
// options, the second after its preposition.
bytes variable_grammar()
{
    bytes take = {2, 0x40, 5, 0x10, 0x22, 0x80, 6, 0x10, 0x04, 0x30, 0x20, 0x08};
    bytes look = {2, 0x2F, 7, 0, 8};
    return word(0x104) + word(0x104 + 12) + take + look;
}

struct grammar_case {
    const char* what;
    story file;
    std::string report;
};

}  // namespace

TEST(Grammar, EachLayout)
{
    const std::vector<grammar_case> cases = {
        {"Inform, version 2", inform(v2_grammar(), inform_words), inform_report},
        {"Inform, version 1", inform(v1_grammar(), inform_words), v1_report},
        {"Inform, version 3", v3_story(), inform_report},
        {"Infocom, fixed", infocom(fixed_grammar(), infocom_words), infocom_report},
        {"Infocom, variable", infocom(variable_grammar(), infocom_words), infocom_report},
        // Verbs that lead to no verb records: the old parser in version 6.
        {"Infocom, fixed, version 6", infocom(fixed_grammar(), infocom_words).version(6), infocom_report},
        {"Infocom, two verbs of one syntax table", infocom(fixed_grammar(0x104), infocom_words),
         "Grammar table at offset 0100\n2 verbs\nVerb 'take' 'get'\n  * noun -> 5\n  * noun 'in' / 'inside' noun -> 6\n"
         "Verb 'look'\n  * noun -> 5\n  * noun 'in' / 'inside' noun -> 6\n"},
    };
    for (const grammar_case& c : cases) {
        SCOPED_TRACE(c.what);
        result r = run_on({"-g"}, c.file.write("layout.z5"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(grammar_of(r), c.report);
    }
}

namespace {

// An Inform before version 6 wrote no version into the header, and only the
// grammar at the static base, in the first version's shape, tells the story
// from Infocom's.
story early_inform(const bytes& grammar, const std::vector<entry>& words = inform_words)
{
    story s = inform(grammar, words);
    return s.put(0x3C, {0, 0, 0, 0});
}

}  // namespace

TEST(Grammar, EarlyInformToldByItsGrammar)
{
    result r = run_on({"-g"}, early_inform(v1_grammar()).write("early.z5"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(grammar_of(r), v1_report);
    result tags = run_on({"-p"}, early_inform(v1_grammar()).write("early.z5"));
    EXPECT_NE(tags.out.find("in        ...p.  into      ...p.  put       v....  i         vm...\ninv       vm...  \n"),
              std::string::npos)
        << tags.out;
    // The words and the grammar as those of a story that names its compiler.
    for (const char* option : {"-p", "-j"}) {
        SCOPED_TRACE(option);
        result early = run_on({option}, early_inform(v1_grammar()).write("story.z5"));
        result stamped = run_on({option}, inform(v1_grammar(), inform_words).write("story.z5"));
        EXPECT_EQ(early.out, stamped.out);
    }
    // Version 2's shape is no early compiler's, and Infocom's fixed lines
    // that search for nothing have version 1's, but Infocom numbers a
    // preposition in the first value byte: both stories stay Infocom's.
    std::vector<entry> first_byte = inform_words;
    first_byte[0].data = {0x08, 0xFF, 0};
    first_byte[1].data = {0x08, 0xFE, 0};
    for (const story& s : {early_inform(v2_grammar()), early_inform(v1_grammar(), first_byte)}) {
        result infocom = run_on({"-p", "-g"}, s.write("early.z5"));
        EXPECT_NE(infocom.out.find("put       v....."), std::string::npos) << infocom.out;
        EXPECT_EQ(grammar_of(infocom), "No grammar table found\n");
    }
}

namespace {

// The compiler's identifier table, which no header field points to: after
// the last object's properties and the class table come the property names
// (their count first), 48 attribute names and the action names, each the
// packed address of a string. A class keeps after its properties the block
// its instances inherit: six attribute bytes and properties.
story with_names(story s, const std::vector<std::string>& property_1_and_actions_5_to_7, bool a_class = false)
{
    constexpr std::size_t objects = 0x240, strings = 0x400;
    std::size_t tree = objects + 63 * 2;
    std::size_t props = tree + 14;
    s.header_word(0x0A, objects).put_word(tree + 12, static_cast<std::uint16_t>(props));
    s.put(props, {0, 0x05, 0, 0});  // no short name, property 5, the end
    std::size_t classes = props + 4;
    if (a_class) {
        s.put(classes, {0, 0, 0, 0, 0, 0, 0x42, 0, 1, 0});  // property 2, the end
        classes += 10;
        s.put_word(classes, 1);
        classes += 2;
    }
    s.put_word(classes, 0);
    std::size_t ids = classes + 2;
    s.put_word(ids, 2);  // property names up to property 1
    std::size_t at = strings;
    for (std::size_t i = 0; i < property_1_and_actions_5_to_7.size(); ++i) {
        const std::string& name = property_1_and_actions_5_to_7[i];
        std::size_t slot = i == 0 ? ids + 2 : ids + 4 + 96 + 2 * (4 + i);
        if (name.empty())
            continue;
        // A leading '*' stands for abbreviation 0, "Invent".
        std::vector<int> z = name[0] == '*' ? std::vector<int>{1, 0} : std::vector<int>{};
        std::vector<int> rest = zchars_of(name.substr(name[0] == '*'), 60);
        z.insert(z.end(), rest.begin(), rest.end());
        s.put(at, zwords(z)).put_word(slot, static_cast<std::uint16_t>(at / 4));
        at += 48;
    }
    s.put(at, zwords(zchars_of("Invent", 30)));
    return s.abbreviations(0x3F0, {static_cast<std::uint16_t>(at / 2)});
}

}  // namespace

TEST(Grammar, ActionNamesFromTheIdentifierTable)
{
    story plain = inform(v2_grammar(), inform_words);
    std::string named = inform_report;
    for (auto [number, name] : {std::pair{"-> 5", "-> Insert"}, {"-> 6", "-> Take_All"}, {"-> 7", "-> Inventory"}})
        named.replace(named.find(number), 4, name);
    // A story with its own alphabet writes the letters it lacks as escapes;
    // this one's halves, 2 and 9, are those of an abbreviation reference.
    std::vector<int> escaped_i = {5, 6, 73 >> 5, 73 & 31};
    std::vector<int> nsert = zchars_of("nsert", 56);
    escaped_i.insert(escaped_i.end(), nsert.begin(), nsert.end());
    story escaped = with_names(plain, {"name", "Insert", "Take_All", "*ory"});
    escaped.put(0x430, zwords(escaped_i));
    const std::vector<grammar_case> cases = {
        {"every action named", with_names(plain, {"name", "Insert", "Take_All", "*ory"}), named},
        {"a letter written as an escape", escaped, named},
        {"the last object a class", with_names(plain, {"name", "Insert", "Take_All", "*ory"}, true), named},
        {"one action without a name", with_names(plain, {"name", "Insert", "", "*ory"}), inform_report},
        {"a name that is no identifier", with_names(plain, {"name", "Insert", "Take All", "*ory"}), inform_report},
        {"property 1 not called name", with_names(plain, {"nom", "Insert", "Take_All", "*ory"}), inform_report},
    };
    for (const grammar_case& c : cases) {
        SCOPED_TRACE(c.what);
        result r = run_on({"-g"}, c.file.write(std::string(c.what) + ".z5"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(grammar_of(r), c.report);
    }
}

TEST(Grammar, OneVerbIsNotPlural)
{
    bytes grammar = word(0x102) + bytes{1} + word(3) + bytes{0x0F};
    result r = run_on({"-g"}, inform(grammar, {{"wait", {0x01, 0xFF, 0}}}).write("one.z5"));
    EXPECT_EQ(grammar_of(r), "Grammar table at offset 0100\n1 verb\nVerb 'wait'\n  * -> 3\n");
}

TEST(Grammar, ListingWithoutTheOptionIsUnchanged)
{
    story s = inform(v2_grammar(), inform_words);
    std::string f = s.write("plain.z5");
    result plain = run_on({}, f);
    result with = run_on({"-g"}, f);
    EXPECT_EQ(plain.out.find("Verb"), std::string::npos);
    EXPECT_EQ(with.out.substr(0, plain.out.size()), plain.out);
    EXPECT_EQ(with.out.substr(plain.out.size()), inform_report);
}

// A table that fails a check is not shown in part.
TEST(Grammar, HostileTablesAreNotShown)
{
    std::vector<entry> past_count = inform_words;
    past_count[2].data[1] = 0xF0;  // verb 15 of 2
    std::vector<entry> not_a_preposition = inform_words;
    not_a_preposition[0].data[0] = 0x80;
    bytes no_end = v2_grammar();
    no_end.back() = 0x01;  // the last line runs on in noun tokens up to the dictionary
    while (no_end.size() < dictionary_at - grammar_at)
        no_end.push_back(no_end.size() % 3 == 2 ? 0x01 : 0);
    bytes bad_token = v2_grammar();
    bad_token[0x120 - grammar_at + 3] = 0x07;
    bytes pointing_inside = v2_grammar();
    pointing_inside[12] = static_cast<std::uint8_t>(in + 1);  // a preposition token inside its entry
    bytes huge_count = v2_grammar();
    huge_count[0] = 0xFF;  // 32,000 verbs, past the file
    bytes many_lines = v2_grammar();
    many_lines[4] = 0xFF;
    bytes fixed_spare = fixed_grammar();
    fixed_spare[4 + 17 + 5] = 1;  // a search flag for an object the line does not have
    bytes three_objects = fixed_grammar();
    three_objects[5] = 3;
    // The compiler puts a '/' between prepositions only: 0x20 on the token
    // before it, 0x10 on the token after it.
    bytes slash_before_noun = v2_grammar();
    slash_before_noun[13] = 0x72;  // 'into', then a '/' and the noun
    slash_before_noun[16] = 0x11;
    bytes slash_left_open = v2_grammar();
    slash_left_open[13] = 0x72;
    bytes slash_without_first = v2_grammar();
    slash_without_first[10] = 0x42;  // 'in' is not followed by a '/', but 'into' is after one
    bytes attribute_past_48 = v2_grammar();
    attribute_past_48[0x25] = 48;
    const std::vector<grammar_case> cases = {
        {"verb entries that loop back", inform(v2_grammar(0x104), inform_words), ""},
        {"a verb entry that skips bytes", inform(v2_grammar(0x121), inform_words), ""},
        {"a verb pointer outside the file", inform(v2_grammar(0xFFF0), inform_words), ""},
        {"more verbs than the file holds", inform(huge_count, inform_words), ""},
        {"more lines than the entry holds", inform(many_lines, inform_words), ""},
        {"a line without its end byte", inform(no_end, inform_words), ""},
        {"a token of no known type", inform(bad_token, inform_words), ""},
        {"a preposition inside an entry", inform(pointing_inside, inform_words), ""},
        {"a preposition without its flag", inform(v2_grammar(), not_a_preposition), ""},
        {"a '/' before a noun", inform(slash_before_noun, inform_words), ""},
        {"a '/' that nothing follows", inform(slash_left_open, inform_words), ""},
        {"a token after a '/' that is not there", inform(slash_without_first, inform_words), ""},
        {"attribute 48", inform(attribute_past_48, inform_words), ""},
        {"a verb word past the count", inform(v2_grammar(), past_count), ""},
        {"no table at the static base", inform(bytes(64, 0xFF), inform_words), ""},
        {"Infocom: a syntax table in the header", infocom(fixed_grammar(0x0010), infocom_words), ""},
        {"Infocom: syntax tables that overlap", infocom(fixed_grammar(0x104 + 9), infocom_words), ""},
        {"Infocom: three objects", infocom(three_objects, infocom_words), ""},
        {"Infocom: a flag without its object", infocom(fixed_spare, infocom_words), ""},
        {"Infocom: a preposition no word has",
         infocom(fixed_grammar(), {infocom_words.begin(), infocom_words.begin() + 3}), ""},
    };
    for (const grammar_case& c : cases) {
        SCOPED_TRACE(c.what);
        result r = run_on({"-g"}, c.file.write("hostile.z5"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(grammar_of(r), "No grammar table found\n");
    }
}

TEST(Grammar, StoryTextOnATerminalIsPrintableAscii)
{
    if (auto why = skip_under_launcher("a pseudo-terminal"))
        GTEST_SKIP() << *why;
    std::vector<entry> words = inform_words;
    words[0].text = "i\x1bn";
    words[2].text = "p\x07t";
    std::string f = inform(v2_grammar(), words).write("escapes.z5");
    std::string report = inform_report;
    report.replace(report.find("'put'"), 5, "'p?t'");
    for (std::size_t at; (at = report.find("'in'")) != std::string::npos;)
        report.replace(at, 4, "'i?n'");
    EXPECT_EQ(grammar_of(run_on_terminal({"-g", f})), report);
    EXPECT_NE(grammar_of(run_on({"-g"}, f)).find("Verb 'p\x07t'"), std::string::npos);
}

TEST(Grammar, BlorbGivesTheStorysGrammar)
{
    std::string dir = EXAMPLES_DIR;
    result packed = run({"-g", dir + "/alpha5.zblorb"});
    result bare = run({"-g", dir + "/alpha5.z5"});
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(grammar_of(packed).substr(0, 29), "Grammar table at offset 145F\n");
    EXPECT_EQ(grammar_of(packed), grammar_of(bare));
}

// ---- Against the compiler ----

namespace {

std::string quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool compiler_present()
{
    return std::system("command -v inform6 >/dev/null 2>&1") == 0;
}

struct compiled {
    std::string name;
    std::string source;
    std::vector<std::string> switches;
};

const std::string library = "+include_path=/usr/share/inform6/library";

const std::vector<compiled> compiled_stories = {
    {"gv1.z3", GRAMMAR_DIR "/verbs.inf", {"-v3", "$#GV=1"}},
    {"gv1.z5", GRAMMAR_DIR "/verbs.inf", {"-v5", "$#GV=1"}},
    {"gv1.z8", GRAMMAR_DIR "/verbs.inf", {"-v8", "$#GV=1"}},
    {"gv2.z3", GRAMMAR_DIR "/verbs.inf", {"-v3", "$#GV=2"}},
    {"gv2.z5", GRAMMAR_DIR "/verbs.inf", {"-v5", "$#GV=2"}},
    {"gv2.z8", GRAMMAR_DIR "/verbs.inf", {"-v8", "$#GV=2"}},
    {"library.z5", EXAMPLES_DIR "/alpha5.inf", {"-v5", library}},
    {"library.z8", EXAMPLES_DIR "/abbrev8.inf", {"-v8", "-e", library}},
};

// The -g report the compiler's traces call for: its grammar trace with
// the routine numbers left out, version 1's preposition numbers and the
// Verb lines' words taken from its dictionary trace, which lists every
// word with its verb or preposition number, in dictionary order.
std::string expected_report(const std::string& trace, unsigned long address)
{
    std::map<unsigned, std::vector<std::string>> verb_words;
    std::map<unsigned, bool> meta;
    std::map<std::string, std::string> prepositions;
    std::vector<std::string> lines = lines_of(trace);
    std::size_t i = 0;
    while (i < lines.size() && lines[i].rfind("Dictionary contains", 0) != 0)
        ++i;
    for (++i; i < lines.size() && !lines[i].empty(); ++i) {
        std::istringstream in(lines[i]);
        std::string word, field;
        in >> word;
        while (in >> field) {
            auto colon = field.find(':');
            std::string kind = field.substr(0, colon);
            if (colon == std::string::npos)
                continue;
            unsigned n = static_cast<unsigned>(std::stoul(field.substr(colon + 1)));
            if (kind == "verb" || kind == "metaverb") {
                verb_words[255 - n].push_back(word);
                meta[255 - n] = meta[255 - n] || kind == "metaverb";
            } else if (kind == "preposition") {
                prepositions["prep=" + std::to_string(n)] = "'" + word + "'";
            }
        }
    }
    while (i < lines.size() && lines[i].rfind("Grammar table: ", 0) != 0)
        ++i;
    if (i == lines.size())
        return "<no grammar trace>";
    unsigned verbs = static_cast<unsigned>(std::stoul(lines[i].substr(15)));
    char head[64];
    std::snprintf(head, sizeof head, "Grammar table at offset %04lX\n%u verb%s\n", address, verbs,
                  verbs == 1 ? "" : "s");
    std::string report = head;
    const std::regex routine(R"((noun|scope|routine)=\d+)");
    const std::regex preposition(R"(prep=\d+)");
    unsigned verb = 0;
    for (++i; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("Verb ", 0) == 0) {
            report += meta[verb] ? "Verb meta" : "Verb";
            for (const std::string& w : verb_words[verb])
                report += " '" + w + "'";
            report += "\n";
            ++verb;
        } else if (line.rfind("  *", 0) == 0) {
            std::string l = std::regex_replace(line, routine, "$1=ROUTINE");
            std::smatch m;
            while (std::regex_search(l, m, preposition))
                l = m.prefix().str() + prepositions[m.str()] + m.suffix().str();
            report += l + "\n";
        } else {
            break;
        }
    }
    return report;
}

}  // namespace

TEST(Grammar, AgreesWithTheCompilersTrace)
{
    if (!compiler_present())
        GTEST_SKIP() << "inform6 is not installed";
    for (const compiled& c : compiled_stories) {
        SCOPED_TRACE(c.name);
        std::string story = (temp_dir() / c.name).string();
        std::string debug = story + ".dbg";
        std::vector<std::string> words = {"inform6", "-k", "+debugging_name=" + debug};
        words.insert(words.end(), c.switches.begin(), c.switches.end());
        words.insert(words.end(), {"$!VERBS", "$!DICT=2", c.source, story});
        // Not through run_shell, which expects the program's own line ends.
        std::string trace = story + ".trace";
        std::string cmd;
        for (const std::string& w : words)
            cmd.append(quote(w)).append(" ");
        cmd.append(">").append(quote(trace)).append(" 2>&1");
        ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(trace);

        // The debugging file's address of the table, as in
        // "<type>grammar table</type><address>1325</address>".
        std::string dbg = slurp(debug);
        std::string key = "<type>grammar table</type><address>";
        auto at = dbg.find(key);
        ASSERT_NE(at, std::string::npos);
        unsigned long address = std::strtoul(dbg.c_str() + at + key.size(), nullptr, 10);

        result r = run({"-g", story});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(grammar_of(r), expected_report(slurp(trace), address));
    }
}
