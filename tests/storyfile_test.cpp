// What a file's report begins with: its kind, header lines and failures to read it.

#include <gtest/gtest.h>

#include "support.hpp"
#include "zip.hpp"

using namespace fixture;

namespace {

// A story file whose dictionary is empty, so the report ends after its head.
story empty_story()
{
    // Seven bytes per entry is a nominal length here: with no entries the listing ends at the
    // count line, "0 vocabulary entries".
    return story().dictionary(0x40, 7, {});
}

// Goes through slurp(), which reads in binary, and turns each char into an unsigned byte, so a
// char of -1 becomes 0xFF. A path that cannot be opened gives empty bytes, not an error.
bytes read_file(const std::string& path)
{
    std::string s = slurp(path);
    return bytes(s.begin(), s.end());
}

// One story and the exact report it must give. The options go before the file on the command line.
struct kind_case {
    const char* what;
    story file;
    std::vector<std::string> options;
    std::string report;  // after the file-name line
};

}  // namespace

// Runs each story alone and compares the whole output. A foreign kind of file is still a
// successful run: it is named on standard output, the error stream stays empty and the status is
// 0.
TEST(FileKinds, HeaderDecidesTheReport)
{
    // The common tail of the cases built on empty_story(), whose dictionary sits at 0x40. Moving
    // that dictionary means changing the offset here as well.
    const std::string dict = "Vocabulary table at offset 0040\n0 vocabulary entries\n";
    const std::vector<kind_case> cases = {
        {"dos executable", story().put(0, {'M', 'Z'}), {}, "MS-DOS Interpreter\n"},
        {"dos executable, debug", story().put(0, {'M', 'Z'}), {"-d"}, "MS-DOS Interpreter\n"},
        {"picture file", story().version(1).put(13, {0x00, 0x2A}), {}, "Pix release 42\n"},
        {"glulx game", story().put(0, {'G', 'l', 'u', 'l', 0x00, 0x03, 0x01, 0x02}).put(8, {0x00, 0x40}),
         {"-d1f#"}, "Glulx story file\nGlulx version 3.1.2\nNo dictionary found\n"},
        {"glulx game shorter than a header", story().put(0, {'G', 'l', 'u', 'l'}).truncate(4), {"-d"},
         "Glulx story file\nNo dictionary found\n"},
        {"zip archive of no members", story().put(0, {'P', 'K', 5, 6}).truncate(22), {},
         "Zip archive without a story file\n"},
        {"tads 2 game", story().put(0, bytes{'T', 'A', 'D', 'S', '2', ' ', 'b', 'i', 'n'}), {"-d"},
         "TADS 2 game file, not Z-code\n"},
        {"tads 3 game", story().put(0, bytes{'T', '3', '-', 'i', 'm', 'a', 'g', 'e'}).truncate(8), {},
         "TADS 3 game file, not Z-code\n"},
        {"M without Z is a story", empty_story().put(0, {'M', 'X'}).put(2, {0x00, 0x58}), {},
         "Release 88 / Serial number \n" + dict},
        {"serial cut at a zero byte", empty_story().release(88).serial("8412"), {},
         "Release 88 / Serial number 8412\n" + dict},
        {"serial of six", empty_story().release(65535).serial("911103"), {},
         "Release 65535 / Serial number 911103\n" + dict},
        {"version under debug", empty_story().version(255).serial("000000").abbreviations(0x60, {}), {"-d"},
         "Release 0 / Serial number 000000\nZ code version 255\n" +
             [] {
                 // With an abbreviation table but no strings in it, the report still prints 96
                 // labels, "Macro 0-00: " to "Macro 2-31: ", with no line feed between them. The
                 // dictionary line therefore follows straight after the last label.
                 std::string labels;
                 for (int t = 0; t < 3; ++t)
                     for (int e = 0; e < 32; ++e) {
                         char l[32];
                         std::snprintf(l, sizeof l, "Macro %d-%02d: ", t, e);
                         labels += l;
                     }
                 return labels;
             }() + dict},
    };
    for (const kind_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one file name, so each write replaces the file of the case before. The
        // run must come before the next write.
        std::string f = c.file.write("kind.dat");
        result r = run_on(c.options, f);
        EXPECT_EQ(r.out, f + ":\n" + c.report);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// Several files in one run: their reports are parted by one empty line, with none after the last.
// A file that holds no story does not stop those after it or change the status.
TEST(FileKinds, EveryGameFileOfAFolderIsReported)
{
    std::string exe = story().put(0, {'M', 'Z'}).truncate(100).write("game.exe");
    std::string ulx = story().put(0, {'G', 'l', 'u', 'l'}).truncate(10).write("game.ulx");
    // Bytes 5 and 6 after "PK" mark a zip's end record, which is 22 bytes long without a comment.
    // Its zero counts make this an archive of no members.
    std::string zip = story().put(0, {'P', 'K', 5, 6}).truncate(22).write("game.zip");
    std::string gam = story().put(0, bytes{'T', 'A', 'D', 'S', '2', ' ', 'b', 'i', 'n'}).write("game.gam");
    // The release is a big-endian word, so bytes 01 00 must read as 256. The 42 of the earlier
    // test would not show whether the high byte counts.
    std::string pic = story().version(1).put(13, {0x01, 0x00}).write("game.pix");
    result r = run({exe, ulx, zip, gam, pic});
    EXPECT_EQ(r.out, exe + ":\nMS-DOS Interpreter\n\n" + ulx + ":\nGlulx story file\nNo dictionary found\n\n" + zip +
                         ":\nZip archive without a story file\n\n" + gam + ":\nTADS 2 game file, not Z-code\n\n" + pic +
                         ":\nPix release 256\n");
    EXPECT_EQ(r.status, 0);

    // A mark cut short is none, and too short for a header.
    const std::vector<std::pair<bytes, std::string>> cut = {
        {{'G', 'l', 'u'}, "0003"}, {{'P', 'K', 3}, "0003"}, {{'T', '3', '-', 'i', 'm', 'a', 'g'}, "0007"}};
    // The offset expected is the number of bytes present, that is, the first one missing: "Glu"
    // has bytes 0 to 2, so the read fails at 0003, and the seven bytes of "T3-imag" give 0007.
    for (const auto& [head, offset] : cut) {
        r = run({write_file("cut.dat", head)});
        EXPECT_EQ(r.err, "\nError: Can't read file at offset " + offset + ".\n");
        EXPECT_EQ(r.status, 1);
    }
}

// What the program has already printed when the read fails, and the complete error text that
// follows.
struct failure_case {
    const char* what;
    story file;
    std::string out;  // after the file-name line
    std::string err;
};

// Text printed before the failing read must stay in the output, even in the middle of a line, as
// with "Punctuation: .".
TEST(Failures, ShortReadsAndBadAddressesEndTheRun)
{
    // Each offset is that of the first byte not there. With three separators at 0x40, the length
    // byte is at 0x40, "." at 0x41 and "," at 0x42, so a file of 0x42 bytes prints one separator
    // and fails at 0042. With none, the count fills 0x42 and 0x43, and a file of 0x43 bytes holds
    // half of it.
    const std::vector<failure_case> cases = {
        {"empty file", story().truncate(0), "", "\nError: Can't read file at offset 0000.\n"},
        {"ten bytes", story().truncate(10), "", "\nError: Can't read file at offset 000A.\n"},
        {"short dos executable", story().put(0, {'M', 'Z'}).truncate(63), "",
         "\nError: Can't read file at offset 003F.\n"},
        {"dictionary beyond the end", story().header_word(8, 0x12C), "Release 0 / Serial number \n"
                                                                      "Vocabulary table at offset 012C\n",
         "\nError: Can't read file at offset 012C.\n"},
        {"dictionary ends in the separators", story().dictionary(0x40, ".,\"", 7, {}).truncate(0x42),
         "Release 0 / Serial number \nVocabulary table at offset 0040\nPunctuation: .",
         "\nError: Can't read file at offset 0042.\n"},
        {"dictionary ends in the count", story().dictionary(0x40, "", 7, {}).truncate(0x43),
         "Release 0 / Serial number \nVocabulary table at offset 0040\n",
         "\nError: Can't read file at offset 0043.\n"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string f = c.file.write("bad.dat");
        // The file is named twice but its name is expected once: the first failure ends the run,
        // and the second argument is not reached.
        result r = run({f, f});
        EXPECT_EQ(r.out, f + ":\n" + c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
    }
}

TEST(Failures, FilesThatCannotBeOpened)
{
    auto dir = temp_dir().string();
    // A missing file, a folder, which exists because temp_dir() creates it, and a name with a
    // printf directive, which must come back in the message letter for letter. No file-name line
    // is printed for any of them.
    for (const std::string& name : {std::string("no such file"), dir, std::string("100%s")}) {
        SCOPED_TRACE(name);
        result r = run({name});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "\nError: Can't open file \"" + name + "\".\n");
        EXPECT_EQ(r.status, 1);
    }
}

// Writing to /dev/full fails for lack of space. The loop covers a report and, with no arguments,
// the usage text, so both must notice that their output was lost.
TEST(Failures, LostOutputIsAFailure)
{
    std::string f = empty_story().write("story.z3");
    // The path is put in single quotes by hand for the shell, so it must not hold a single quote
    // itself.
    for (const std::string& args : {"'" + f + "'", std::string()}) {
        SCOPED_TRACE(args);
        result r = run_shell(program_command() + " " + args + " >/dev/full");
        EXPECT_EQ(r.err, "\nError: Can't write to standard output.\n");
        EXPECT_EQ(r.status, 1);
    }
}

// A pipe is read whole, so every kind of story lists as from the file itself.
TEST(Pipes, ListLikeTheFileItself)
{
    if (auto why = skip_under_launcher("a pipe named /dev/stdin"))
        GTEST_SKIP() << *why;
    // The list includes runs that fail: short.z3 ends at 0x48, after the four text bytes of its
    // first entry, so under -f the data bytes are missing and the error text and status are
    // compared too.
    const std::vector<std::string> files = {
        story().dictionary(0x40, 7, {"ab"}).write("story.z3"),
        story().version(1).put(13, {0, 42}).write("pix.dat"),
        story().dictionary(0x40, 7, {"ab", "cd"}).truncate(0x48).write("short.z3"),
        EXAMPLES_DIR "/alpha5.zblorb",
        EXAMPLES_DIR "/latin.gblorb",
        EXAMPLES_DIR "/unicode.ulx",
        write_file("game.zip", zip().add("a.z5", read_file(EXAMPLES_DIR "/alpha5.z5")).add("b.z3", {}, 0).build().data),
        story().put(0, {'M', 'Z'}).write("game.exe"),
        story().put(0, bytes{'T', '3', '-', 'i', 'm', 'a', 'g', 'e'}).write("game.t3"),
    };
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        result direct = run({"-f#", f});
        std::string cmd = "cat '" + f + "' | ";
        result piped = run_shell(cmd.append(program_command()).append(" -f# /dev/stdin"));
        std::string expected = direct.out;
        // The report names its file, so each mention of the path is exchanged for /dev/stdin
        // before comparing. The search starts from the front each time and ends because the new
        // name does not contain the old one.
        for (std::size_t at; (at = expected.find(f)) != std::string::npos;)
            expected.replace(at, f.size(), "/dev/stdin");
        EXPECT_EQ(piped.out, expected);
        EXPECT_EQ(piped.err, direct.err);
        EXPECT_EQ(piped.status, direct.status);
    }
}

TEST(Pipes, MoreThan64MiBIsRefused)
{
    if (auto why = skip_under_launcher("a pipe named /dev/stdin"))
        GTEST_SKIP() << *why;
    // 64 MiB is 64 * 1024 * 1024 = 67108864 bytes, so this is one byte too many. The refusal comes
    // before the file-name line, hence the empty output.
    result r = run_shell("head -c 67108865 /dev/zero | " + program_command() + " /dev/stdin");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\nError: Can't read \"/dev/stdin\": a file that cannot be positioned is read whole, and this one "
                     "holds more than 64 MiB.\n");
    EXPECT_EQ(r.status, 1);
    // Exactly the limit is accepted. In a file of zeros the dictionary address is 0 as well, so
    // the header's own zeros are read as a dictionary without separators or entries.
    result fits = run_shell("head -c 67108864 /dev/zero | " + program_command() + " /dev/stdin");
    EXPECT_EQ(fits.out, "/dev/stdin:\nRelease 0 / Serial number \nVocabulary table at offset 0000\n0 vocabulary entries\n");
    EXPECT_EQ(fits.status, 0);
}
