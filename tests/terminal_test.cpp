// On a terminal, bytes from a story file are shown only as printable ASCII.

#include <gtest/gtest.h>

#include "support.hpp"

using namespace fixture;

namespace {

// Control and high bytes in every place a report takes text from the file:
// the serial, an alphabet (so a word holds 0xE9), the ten-bit escape (ESC), a
// line feed from row 2, an abbreviation string and the separators.
story hostile_story()
{
    std::string table = "abcdefghijklmnopqrstuvwxy\xE9"
                        "ABCDEFGHIJKLMNOPQRSTUVWXYZ" +
                        std::string("\0\n", 2) + "0123456789.,!?_#'\"/\\-:()";
    std::vector<std::uint16_t> macros(96, 0);
    macros[0] = 0x200 / 2;
    return story()
        .version(5)
        .put(18, {'1', 0x1B, '[', 0x07, 0x9B, 'z'})
        .alphabet(0x40, table)
        .abbreviations(0x100, macros)
        .put(0x200, zwords(zchars_of("\x1bx", 6)))
        .dictionary(0x300, ".\x1b\x7f,", 9, {{"\x1b" "ab", {}}, {"a\nb", {}}, {"z", {}}, {"plain", {}}});
}

std::string expected_report(const std::string& name, bool terminal)
{
    auto raw_or = [terminal](const std::string& raw, const std::string& safe) { return terminal ? safe : raw; };
    std::string labels;
    for (int n = 1; n < 96; ++n) {
        char l[32];
        std::snprintf(l, sizeof l, "Macro %d-%02d: ", n / 32, n % 32);
        labels += l;
    }
    return name + ":\n" +
           "Release 0 / Serial number " + raw_or("1\x1b[\x07\x9bz", "1?[??z") + "\n" +
           "Z code version 5\n"
           "Alphabet 1: abcdefghijklmnopqrstuvwxy?\n"
           "Alphabet 2: ABCDEFGHIJKLMNOPQRSTUVWXYZ\n"
           "Alphabet 3: ??0123456789.,!?_#'\"/\\-:()\n"
           "Macro 0-00: \"" + raw_or("\x1bx", "?x") + "\"\n" + labels +
           "Vocabulary table at offset 0300\n"
           "Punctuation: " + raw_or(".\x1b\x7f,", ".??,") + "\n" +
           "4 vocabulary entries\n" +
           raw_or("\x1b" "ab", "?ab") + "        " + raw_or("a\nb", "a?b") + "        " +
           raw_or("\xe9", "?") + "          plain      \n";
}

}  // namespace

TEST(Terminal, FileBytesOutsidePrintableAsciiShowAsQuestionMarks)
{
    if (auto why = skip_under_launcher("a pseudo-terminal"))
        GTEST_SKIP() << *why;
    // The name is the user's own and is written as given, even on a terminal.
    std::string f = hostile_story().write("odd\x1b" "name.z5");
    result piped = run({"-d", f});
    EXPECT_EQ(piped.out, expected_report(f, false));
    EXPECT_EQ(piped.status, 0);

    result shown = run_on_terminal({"-d", f});
    EXPECT_EQ(shown.out, expected_report(f, true));
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(shown.status, 0);
}

TEST(Terminal, FailuresAndTheUsageTextAreUnchanged)
{
    if (auto why = skip_under_launcher("a pseudo-terminal"))
        GTEST_SKIP() << *why;
    std::string f = hostile_story().truncate(0x300 + 3).write("cut.z5");
    result r = run_on_terminal({f});
    EXPECT_EQ(r.out, f + ":\nRelease 0 / Serial number 1?[??z\nVocabulary table at offset 0300\nPunctuation: .?");
    EXPECT_EQ(r.err, "\nError: Can't read file at offset 0303.\n");
    EXPECT_EQ(r.status, 1);

    result usage = run_on_terminal({});
    EXPECT_EQ(usage.out, run({}).out);
    EXPECT_EQ(usage.status, 0);
}
