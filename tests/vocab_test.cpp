// The dictionary listing: layout, numbering, data bytes, and where it stops.

#include <gtest/gtest.h>

#include "support.hpp"

using namespace fixture;

namespace {

// Two-letter words whose first letter changes fastest: 0 is "aa", 1 is "ba", 26 is "ab", 27 is
// "bb". They repeat after 26 * 26 = 676 words, so a long list holds duplicates.
std::vector<std::string> letters(int n)
{
    std::vector<std::string> words;
    for (int i = 0; i < n; ++i)
        words.push_back({static_cast<char>('a' + i % 26), static_cast<char>('a' + i / 26 % 26)});
    return words;
}

// The listing part of a report: what follows the header lines.
std::string listing(const result& r, const std::string& after)
{
    // Takes the first match in the whole output, file name included. Callers pass "0040\n" with
    // its line feed, so that it matches at the end of the address line.
    auto at = r.out.find(after);
    // If the text is missing, the marker is returned in place of a listing, so a comparison fails
    // and shows what was looked for.
    return at == std::string::npos ? "<missing " + after + ">" : r.out.substr(at + after.size());
}

// A cell is the padded text, 6 characters for entry lengths 4 and 7, or 9 for 9 and 30. -# adds 5
// for the number and its space, and -f adds 1 plus 3 for each data byte.
struct width_case {
    std::uint8_t entry_length;
    std::vector<std::string> options;
    std::size_t per_row;
    std::size_t cell;  // characters of one entry before the separator
};

}  // namespace

TEST(Listing, EntriesPerRowFollowTheEntryWidth)
{
    // Length 7 with both options: 5 + 6 + 1 + 3 * 3 = 21 a cell. Three cells and two gaps of 2
    // make 67, while a fourth would make 90. The widest full row that fits here is 9 * 7 + 8 * 2 =
    // 79, and the narrowest that does not is 82. -1 and -4 set the number per row themselves.
    const std::vector<width_case> cases = {
        {7, {}, 10, 6},
        {7, {"-#"}, 6, 11},
        {7, {"-f"}, 4, 16},
        {7, {"-f", "-#"}, 3, 21},
        {9, {}, 7, 9},
        {9, {"-f"}, 3, 19},
        {9, {"-#"}, 5, 14},
        {7, {"-1"}, 1, 6},
        {9, {"-4"}, 4, 9},
        {4, {"-f"}, 9, 7},
        {30, {"-f"}, 1, 82},  // 24 data bytes: wider than the line, one a row
    };
    for (const width_case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options) + " entry length " + std::to_string(c.entry_length));
        std::string f = story().dictionary(0x40, c.entry_length, letters(30)).write("w.z5");
        result r = run_on(c.options, f);
        ASSERT_EQ(r.status, 0);
        auto rows = lines_of(listing(r, "0040\n"));
        // The count line is not printed under -#, so it is dropped only where it is present,
        // leaving nothing but rows to count.
        if (rows.front() == "30 vocabulary entries")
            rows.erase(rows.begin());
        // Rounds up for a last row that is not full: 30 entries at 7 a row give (30 + 6) / 7 = 5
        // rows.
        EXPECT_EQ(rows.size(), (30 + c.per_row - 1) / c.per_row);
        // Two spaces stand between cells and none after the last of a full row: 10 * 6 + 2 * 9 =
        // 78. Only the first row is measured, because a last row that is not full ends with the
        // two spaces.
        std::size_t full = c.per_row * c.cell + (c.per_row > 1 ? 2 * (c.per_row - 1) : 0);
        EXPECT_EQ(rows.front().size(), full);
    }
}

// The body must match to the last space, padding and separators included.
struct listing_case {
    const char* what;
    story file;
    std::vector<std::string> options;
    std::string body;  // after the dictionary-address line
};

TEST(Listing, ExactRows)
{
    // One full row of three cells. The entry given without data bytes lists as zeros, and the word
    // "5%d" must come out as it is, not be taken as a format.
    std::string hex_flags = "0001 lamp       80 00 1f  0002 5%d        00 00 00  0003 b          ff 01 02\n";
    std::string wrap(255 * 3, ' ');
    // Each call writes three characters and a zero byte, which the next call overwrites. The last
    // zero falls on the string's own terminator, so no room beyond the 765 characters is needed.
    for (int i = 0; i < 255; ++i)
        std::snprintf(wrap.data() + 3 * i, 4, " %02x", i);
    wrap.resize(255 * 3);
    std::vector<std::uint8_t> data255;
    for (int i = 0; i < 255; ++i)
        data255.push_back(static_cast<std::uint8_t>(i));

    // Strings with a zero byte are given an explicit length, since they would otherwise end there:
    // 13 for "Punctuation: ", 4 separators and the line feed make 18. An entry length of 3 is one
    // less than the 4 text bytes, and -1 held in one byte is 255, hence the 255 data bytes. The
    // rows of 25 and 20 words show a part-filled last row keeping its separator and a full one
    // dropping it.
    const std::vector<listing_case> cases = {
        {"no entries, no separators", story().dictionary(0x40, 7, {}), {}, "0 vocabulary entries\n"},
        {"no entries, numbered", story().dictionary(0x40, 7, {}), {"-#"}, ""},
        {"separators as read", story().dictionary(0x40, std::string("\0\n\xff%", 4), 7, {}), {},
         std::string("Punctuation: \0\n\xff%\n", 18) + "0 vocabulary entries\n"},
        {"25 entries at 10 a row", story().dictionary(0x40, 7, letters(25)), {},
         "25 vocabulary entries\n"
         "aa      ba      ca      da      ea      fa      ga      ha      ia      ja    \n"
         "ka      la      ma      na      oa      pa      qa      ra      sa      ta    \n"
         "ua      va      wa      xa      ya      \n"},
        {"20 entries at 10 a row", story().dictionary(0x40, 7, letters(20)), {},
         "20 vocabulary entries\n"
         "aa      ba      ca      da      ea      fa      ga      ha      ia      ja    \n"
         "ka      la      ma      na      oa      pa      qa      ra      sa      ta    \n"},
        {"long text and hex data bytes",
         story().dictionary(0x40, "", 9,
                            {{"lamp", {0x80, 0x00, 0x1f}}, {"5%d", {}}, {"b", {0xff, 0x01, 0x02}}}),
         {"-f", "-#"}, hex_flags},
        {"entry length 4 has no data bytes", story().dictionary(0x40, 4, {"ab", "cd"}), {"-1f"},
         "2 vocabulary entries\nab     \ncd     \n"},
        {"entry length 3 takes 255 data bytes",
         story().dictionary(0x40, "", 3, {{"ab", data255}}).truncate(0x45 + 4 + 255), {"-f"},
         "1 vocabulary entries\nab     " + wrap + "\n"},
        {"words longer than an entry are cut", story().dictionary(0x40, 9, {"abcdefghijkl", "Lamp", "x.y"}), {},
         "3 vocabulary entries\nabcdefghi  Lamp       x.y        \n"},
    };
    for (const listing_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string f = c.file.write("l.z5");
        result r = run_on(c.options, f);
        EXPECT_EQ(r.out, f + ":\nRelease 0 / Serial number \nVocabulary table at offset 0040\n" + c.body);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// The listing is printed as it is read, so whatever came before the missing byte must be in the
// output, with the failure's offset on the error stream.
TEST(Listing, FileThatEndsInsideTheEntries)
{
    // The third entry's text is there, its data bytes are not.
    story s = story().dictionary(0x40, "", 7, {{"ab", {1, 2, 3}}, {"cd", {}}, {"ef", {}}});
    // Entries start at 0x44 and take 7 bytes, so the third fills 0x52 to 0x58. Two bytes less
    // leaves its four text bytes and one data byte, and the first missing byte is 0x57. Its text
    // is printed before the data bytes are read, which is why "ef" appears without a line feed.
    std::string f = s.truncate(s.size() - 2).write("cut.z3");
    result r = run({"-1", f});
    EXPECT_EQ(r.out, f + ":\nRelease 0 / Serial number \nVocabulary table at offset 0040\n"
                         "3 vocabulary entries\nab    \ncd    \nef    ");
    EXPECT_EQ(r.err, "\nError: Can't read file at offset 0057.\n");
    EXPECT_EQ(r.status, 1);

    // An entry count beyond the entries present.
    f = story().dictionary(0x40, 7, {"ab"}).put_word(0x42, 2).write("count.z3");
    // The single entry fills 0x44 to 0x4A, while the count at 0x42 now promises two. The second
    // read fails at 0x4B, after the first cell and its separator are out.
    r = run({f});
    EXPECT_EQ(listing(r, "0040\n"), "2 vocabulary entries\nab      ");
    EXPECT_EQ(r.err, "\nError: Can't read file at offset 004B.\n");
}

// The entry count is a 16-bit word, so 65535 is the most a dictionary can claim.
TEST(Listing, NumbersRunToTheLargestCount)
{
    std::string f = story().dictionary(0x40, 4, letters(65535)).write("big.z3");
    result r = run({"-1#", f});
    ASSERT_EQ(r.status, 0);
    auto rows = lines_of(listing(r, "0040\n"));
    // Stops the test here on a wrong count, since the fixed indexes below would otherwise read
    // past the end.
    ASSERT_EQ(rows.size(), 65535u);
    EXPECT_EQ(rows[0], "0001 aa    ");
    // Numbers are padded to four digits but not cut, so a fifth widens the row. For index 9999,
    // 9999 % 26 = 15 gives "p" and 9999 / 26 % 26 = 20 gives "u".
    EXPECT_EQ(rows[9999], "10000 pu    ");
    EXPECT_EQ(rows[65534], "65535 oy    ");
}

TEST(Alphabets, TablesFromTheFileAndTheDefault)
{
    // Both letter rows run backwards, so a word stored as "ab" in the default alphabet must be
    // shown as "zy" when this table is used.
    std::string table = "zyxwvutsrqponmlkjihgfedcba"
                        "ZYXWVUTSRQPONMLKJIHGFEDCBA";
    // The third row must also have 26 places: two control bytes, ten digits and 14 signs. "1" is
    // stored as place 3, counted from 0, where this table has "8", so "A1" is shown as "Z8".
    table += std::string("\0\r", 2) + "9876543210.,!?_#'\"/\\-:()";
    std::string own = story().alphabet(0x100, table).abbreviations(0x200, {}).dictionary(0x40, 7, {"ab", "A1"}).write("own.z5");
    std::string plain = story().abbreviations(0x200, {}).dictionary(0x40, 7, {"ab", "A1"}).write("plain.z5");
    // Both files go through one run, the one with its own table first, to show that the table does
    // not carry over: the second prints no alphabet lines and lists its words unchanged.
    result r = run({"-d", own, plain});
    std::string no_macros;
    for (int t = 0; t < 3; ++t)
        for (int e = 0; e < 32; ++e) {
            char l[32];
            std::snprintf(l, sizeof l, "Macro %d-%02d: ", t, e);
            no_macros += l;
        }
    EXPECT_EQ(r.out, own + ":\nRelease 0 / Serial number \nZ code version 3\n"
                           "Alphabet 1: zyxwvutsrqponmlkjihgfedcba\n"
                           "Alphabet 2: ZYXWVUTSRQPONMLKJIHGFEDCBA\n"
                           "Alphabet 3: ??9876543210.,!?_#'\"/\\-:()\n" +
                         no_macros + "Vocabulary table at offset 0040\n2 vocabulary entries\nzy      Z8      \n\n" +
                         plain + ":\nRelease 0 / Serial number \nZ code version 3\n" + no_macros +
                         "Vocabulary table at offset 0040\n2 vocabulary entries\nab      A1      \n");
    EXPECT_EQ(r.status, 0);
}

TEST(Alphabets, ShortTableInTheFirstFileLeavesZeroBytes)
{
    // Only row 0 and two letters of row 1 are in the file.
    std::string cut = story()
                          .dictionary(0x40, 7, {"ab", "Ab", "Zb"})
                          .abbreviations(0x200, {})
                          .alphabet(0x60, "abcdefghijklmnopqrstuvwxyzAB")
                          .truncate(0x60 + 28)
                          .write("cut.z5");
    std::string f = story().abbreviations(0x200, {}).dictionary(0x40, 7, {"ab", "Ab", "Zb"}).write("plain.z5");
    // The first file ends at 0x7C, 28 bytes into its table, so "A" and "B" are the last letters it
    // supplies. Missing places count as zero bytes and do not fail the run.
    result r = run({"-d", cut, f});
    EXPECT_NE(r.out.find("Alphabet 2: AB????????????????????????\nAlphabet 3: ??????????????????????????\n"),
              std::string::npos);
    // "Z" falls on a missing place, and the zero byte there ends the word: the third cell is
    // blank, although the "b" after it has its letter in the table.
    EXPECT_NE(r.out.find("3 vocabulary entries\nab      Ab              \n"), std::string::npos);
    // The next file has no table and gets the built-in one back.
    EXPECT_NE(r.out.find("3 vocabulary entries\nab      Ab      Zb      \n"), std::string::npos);
    EXPECT_EQ(r.status, 0);
}
