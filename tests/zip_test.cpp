// Zip archives: the table of archives listed and refused, and a game's
// archive listed exactly as its files are.

#include <filesystem>

#include <gtest/gtest.h>

#include "support.hpp"
#include "zip.hpp"
#include "zip_cases.hpp"

using namespace fixture;

namespace {

bytes read_bytes(const std::string& path)
{
    std::string s = slurp(path);
    return bytes(s.begin(), s.end());
}

std::string quoted(const std::string& s)
{
    return "'" + s + "'";
}

}  // namespace

TEST(Zip, TableOfArchivesListedAndRefused)
{
    for (const zip_case& c : zip_cases()) {
        SCOPED_TRACE(c.what);
        write_file(c.file, c.zip);
        result r = run_shell("cd " + quoted(temp_dir().string()) + " && " + program_command() + " " + quoted(c.file));
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

// A game's archive as a user gets it: the report is that of its story
// files named one after another, under archive/path.
TEST(Zip, ListsLikeTheFilesInside)
{
    const std::string z5 = EXAMPLES_DIR "/alpha5.z5";
    const std::string gblorb = EXAMPLES_DIR "/latin.gblorb";
    std::string archive = write_file("game.zip", zip().add("readme.txt", bytes(500, 'x'))
                                                     .add("game/", {}, 0)
                                                     .add("game/alpha5.z5", read_bytes(z5))
                                                     .add("game/pics/", {}, 0)
                                                     .add("latin.gblorb", read_bytes(gblorb), 0)
                                                     .build()
                                                     .data);
    // The report for programs too: a line per story.
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-d1f#"}, {"-j"}}) {
        SCOPED_TRACE(options.empty() ? "" : options[0]);
        std::vector<std::string> bare = options;
        bare.insert(bare.end(), {z5, gblorb});
        result files = run(bare);
        result zipped = run_on(options, archive);
        std::string expected = files.out;
        for (const auto& [file, member] : {std::pair{z5, "/game/alpha5.z5"}, std::pair{gblorb, "/latin.gblorb"}}) {
            std::size_t at = expected.find(file);
            ASSERT_NE(at, std::string::npos);
            expected.replace(at, file.size(), archive + member);
        }
        EXPECT_EQ(zipped.out, expected);
        EXPECT_EQ(zipped.err, "");
        EXPECT_EQ(zipped.status, 0);
    }
}

// A member's name reaches a terminal as printable ASCII, as story text does.
TEST(Zip, NamesOnATerminalAreShown)
{
    if (auto why = skip_under_launcher("a pseudo-terminal"))
        GTEST_SKIP() << *why;
    bytes story = fixture::story().dictionary(0x40, 7, {}).data();
    std::string archive = write_file("t.zip", zip().add("a\x1B[2J\xC3\xA9.z5", story).build().data);
    result r = run_on_terminal({archive});
    EXPECT_EQ(r.out.substr(0, archive.size() + 12), archive + "/a?[2J??.z5:");
    EXPECT_EQ(r.status, 0);
    // A JSON line escapes the name itself, the same on a terminal as in a file.
    EXPECT_EQ(run_on_terminal({"-j", archive}).out, run({"-j", archive}).out);
}

// Story paths of thousands of parts, all sharing one member's data: each
// folder is looked up among the paths rather than held, so a path costs no
// more than its length (it once cost the square, a GiB for one such name).
TEST(Zip, DeepPathsCostTheirLength)
{
    if (auto why = skip_under_launcher("a memory limit set by the shell"))
        GTEST_SKIP() << *why;
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more memory than the limit allows";
#endif
    bytes story = fixture::story().dictionary(0x40, 7, {"ab"}).data();
    zip z;
    z.add("x.z5", story, 0);
    for (char part : {'a', 'b', 'c', 'd'}) {
        zip_member m;
        while (m.name.size() < 65000)
            m.name += std::string{part, '/'};
        m.name += "x.z5";
        m.data = story;
        m.method = 0;
        m.shares = 0;
        z.add(m);
    }
    const std::string archive = write_file("deep.zip", z.build().data);
    result r = run_shell("ulimit -v 262144 && " + program_command() + " " + quoted(archive) + " | grep -c '^Release'");
    EXPECT_EQ(r.out, "5\n");
    EXPECT_EQ(r.err, "");
}

// A zero byte in a member's name is written like any other byte: cut there,
// two members would be listed under one name, and not under the name whose
// ending made each a story.
TEST(Zip, NamesWithAZeroByteAreWrittenWhole)
{
    bytes story = fixture::story().dictionary(0x40, 7, {}).data();
    const std::string x("a\0x.z5", 6);
    const std::string y("a\0y.z5", 6);
    const std::string archive = write_file("zero.zip", zip().add(x, story).add(y, story).build().data);
    std::vector<std::string> names;
    for (const std::string& line : lines_of(run({archive}).out))
        if (!line.empty() && line.back() == ':')
            names.push_back(line);
    EXPECT_EQ(names, (std::vector<std::string>{archive + "/" + x + ":", archive + "/" + y + ":"}));
    std::string json = run({"-j", archive}).out;
    EXPECT_NE(json.find("\"file\":\"" + archive + "/a\\u0000x.z5\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"file\":\"" + archive + "/a\\u0000y.z5\""), std::string::npos) << json;
}
