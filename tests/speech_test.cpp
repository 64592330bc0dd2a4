// Parts of speech in the listing (-p): each entry's tag, the columns it
// widens, and where a failure lands with it.

#include <gtest/gtest.h>

#include "support.hpp"

using namespace fixture;

namespace {

// The compiler's version in the header's last bytes marks a story as
// Inform's; without it the data bytes follow Infocom's layout.
story inform_story()
{
    return story().put(0x3C, {'6', '.', '4', '1'});
}

struct tag_case {
    const char* what;
    story file;
    std::vector<std::string> options;
    std::string body;  // after the dictionary-address line
};

// A Glulx table of one-byte characters whose records' data bytes are given.
bytes glulx_table(std::size_t word_size, const std::vector<std::pair<std::u32string, bytes>>& records)
{
    std::vector<std::u32string> words;
    for (const auto& r : records)
        words.push_back(r.first);
    bytes t = glulx_dictionary(word_size, words);
    for (std::size_t i = 0; i < records.size(); ++i) {
        bytes data = records[i].second;
        data.resize(6, 0);
        std::copy(data.begin(), data.end(), t.begin() + static_cast<std::ptrdiff_t>(4 + i * (7 + word_size) + 1 + word_size));
    }
    return t;
}

}  // namespace

TEST(PartsOfSpeech, TagsFollowTheStorysLayout)
{
    const std::vector<entry> inform = {
        {"take", {0x41, 0xff, 0x00}}, {"i", {0x43, 0xfd, 0x00}}, {"lamps", {0x84, 0x00, 0x00}},
        {"in", {0x08, 0x00, 0xff}},   {"xyzzy", {0x00, 0x00, 0x00}}, {"all", {0xff, 0xff, 0xff}},
    };
    // Infocom: object, verb, adjective, direction, preposition, buzzword;
    // the low two bits only say where a value lies.
    const std::vector<entry> infocom = {
        {"take", {0x41, 0xff, 0x00}}, {"in", {0x08, 0xfe, 0x00}}, {"lamp", {0x80, 0x00, 0x00}},
        {"red", {0x22, 0xff, 0x00}},  {"north", {0x13, 0x1f, 0x00}}, {"the", {0x04, 0xff, 0x00}},
        {"all", {0xff, 0xff, 0xff}},
    };
    story glulx_game = glulx();
    glulx_game.put(0x100, glulx_table(4, {{U"go", {0x00, 0x41, 0xff, 0xfe}},
                                          {U"lamp", {0x00, 0x80}},
                                          {U"on", {0x00, 0x08}},
                                          {U"pots", {0x00, 0x84}},
                                          {U"save", {0x00, 0x43, 0xff, 0xff}}}));
    const std::vector<tag_case> cases = {
        {"Inform flags", inform_story().dictionary(0x40, "", 7, inform), {},
         "6 vocabulary entries\n"
         "take   v....  i      vm...  lamps  ..s.n  in     ...p.  xyzzy  .....\n"
         "all    vmspn  \n"},
        {"Inform, numbered, with data bytes", inform_story().dictionary(0x40, "", 7, {inform[0], inform[3]}), {"-#f"},
         "0001 take   v....  41 ff 00  0002 in     ...p.  08 00 ff\n"},
        {"Inform, one column in binary", inform_story().dictionary(0x40, "", 9, {inform[1]}), {"-1f"},
         "1 vocabulary entries\ni         vm...  01000011 11111101 00000000\n"},
        {"Inform without data bytes", inform_story().dictionary(0x40, 4, {"ab", "cd"}), {"-1"},
         "2 vocabulary entries\nab     .....\ncd     .....\n"},
        {"Infocom byte", story().dictionary(0x40, "", 7, infocom), {},
         "7 vocabulary entries\n"
         "take   v.....  in     .p....  lamp   ..n...  red    ...a..  north  ....d.\n"
         "the    .....b  all    vpnadb  \n"},
        {"Infocom byte in a layout of other length", story().dictionary(0x40, "", 6, {{"all", {0xff, 0xff}}}), {"-1"},
         "1 vocabulary entries\nall    ......\n"},
        {"Glulx flags in the second byte", glulx_game, {"-2"},
         "5 vocabulary entries\ngo   v....  lamp ....n\non   ...p.  pots ..s.n\nsave vm...  \n"},
    };
    for (const tag_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string f = c.file.write("tags.z3");
        std::vector<std::string> options = c.options;
        options.insert(options.begin(), "-p");
        result r = run_on(options, f);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string at = r.out.find("Glulx") != std::string::npos ? "0100\n" : "0040\n";
        EXPECT_EQ(r.out.substr(r.out.find(at) + at.size()), c.body);
    }
}

TEST(PartsOfSpeech, TagWidensTheEntry)
{
    std::vector<std::string> words;
    for (int i = 0; i < 30; ++i)
        words.push_back({static_cast<char>('a' + i % 26), static_cast<char>('a' + i / 26)});
    struct width_case {
        story file;
        std::vector<std::string> options;
        std::size_t per_row;
    };
    // Inform's tag has five places, Infocom's six, each after a space.
    const std::vector<width_case> cases = {
        {inform_story().dictionary(0x40, 7, words), {"-p"}, 5},         // 6 + 6 + 2
        {story().dictionary(0x40, 7, words), {"-p"}, 5},                // 6 + 7 + 2
        {inform_story().dictionary(0x40, 9, words), {"-p"}, 4},         // 9 + 6 + 2
        {story().dictionary(0x40, 9, words), {"-p"}, 4},                // 9 + 7 + 2
        {inform_story().dictionary(0x40, 7, words), {"-p#f"}, 2},       // 6 + 6 + 5 + 10 + 2
        {story().dictionary(0x40, 9, words), {"-pf"}, 2},               // 9 + 7 + 10 + 2
    };
    for (const width_case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options) + " " + std::to_string(c.per_row));
        result r = run_on(c.options, c.file.write("w.z5"));
        ASSERT_EQ(r.status, 0);
        auto rows = lines_of(r.out.substr(r.out.find("0040\n") + 5));
        if (rows.front() == "30 vocabulary entries")
            rows.erase(rows.begin());
        EXPECT_EQ(rows.size(), (30 + c.per_row - 1) / c.per_row);
    }
}

TEST(PartsOfSpeech, FailureLandsWhereItDoesWithoutTags)
{
    // The third entry's text is there, its data bytes are not: the text is
    // listed, its tag is not.
    story s = inform_story().dictionary(0x40, "", 7, {{"ab", {0x80}}, {"cd", {}}, {"ef", {}}});
    std::string f = s.truncate(s.size() - 2).write("cut.z3");
    result r = run({"-1p", f});
    EXPECT_EQ(r.out, f + ":\nRelease 0 / Serial number \nVocabulary table at offset 0040\n"
                         "3 vocabulary entries\nab     ....n\ncd     .....\nef    ");
    EXPECT_EQ(r.err, "\nError: Can't read file at offset 0057.\n");
    EXPECT_EQ(r.status, 1);
}
