// Glulx games: which table is taken for the dictionary, and how it is listed.

#include <gtest/gtest.h>

#include "support.hpp"

using namespace fixture;

namespace {

const std::vector<std::u32string> fruit = {U"apple", U"banana", U"cherry"};

void put32(bytes& b, std::size_t at, std::uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Every record's last four data bytes read as a count, so that every record
// starts a table: of n records, or with rising, k + 2 after record k.
bytes self_counting(std::uint32_t count, std::size_t records, std::uint32_t n, bool rising = false)
{
    std::vector<std::u32string> words;
    for (std::size_t i = 0; i < records; ++i)
        words.push_back({static_cast<char32_t>('a' + i / 26), static_cast<char32_t>('a' + i % 26)});
    bytes t = glulx_dictionary(count, 4, words);
    for (std::size_t i = 0; i < records; ++i)
        put32(t, 4 + 11 * i + 7, rising ? static_cast<std::uint32_t>(i + 2) : n);
    return t;
}

bytes broken_at(bytes t, std::size_t record)
{
    t[4 + 11 * record] = 0x61;
    return t;
}

// Two tables of two records at one start, one of word size 1 and one of word
// size 9: the shorter records' data bytes are the longer ones' text.
bytes two_forms_at_one_start()
{
    return {0, 0, 0, 2,
            0x60, 'a', 'b', 'c', 'd', 'e', 'f', 'g',   // size 1: "a", data "bcdefg"
            0x60, 'h', 0, 0, 0, 0, 0, 0,               // size 1: "h"; size 9 ends its text "abcdefg" 0x60 "h"
            0x60, 'z', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

// A run of word size 1 whose second record also starts a longer table, of
// records twice as long, whose texts take in the shorter records' data
// bytes and the marks between them; the run breaks after its third record,
// so that its first table is whole with a count of 2 and broken with 4.
bytes longer_table_inside_a_run(std::size_t char_size, std::uint8_t first_count = 2)
{
    bytes t = {0, 0, 0, first_count};
    auto record = [&](char c, std::uint8_t fill, std::uint32_t count) {
        t.push_back(0x60);
        t.insert(t.end(), 2 * (char_size - 1), 0);
        t.push_back(static_cast<std::uint8_t>(c));
        t.insert(t.end(), char_size == 1 ? 6 : 8, fill);
        if (count != 0)
            put32(t, t.size() - 4, count);
    };
    record('a', 'q', 3);
    record('b', 'k', 0);
    record('z', 0, 0);
    record('c', 'm', 0);
    record('y', 0, 0);
    record('d', 0, 0);
    t.insert(t.end(), char_size == 1 ? 8 : 16, 0);  // the rest of the longer table's last record
    return t;
}

// A run of records of two four-byte characters that breaks before its count
// of four is reached, and whose second record's data bytes hold a table of
// one one-byte record: a count of 1, then its mark.
bytes table_in_data_bytes()
{
    bytes t = {0, 0, 0, 4};
    auto record = [&](char c, bytes data) {
        t.insert(t.end(), {0x60, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(c), 0, 0, 0, static_cast<std::uint8_t>(c)});
        t.insert(t.end(), data.begin(), data.end());
    };
    record('a', {0, 0, 0, 0, 0, 0, 0, 0});
    record('b', {0, 0, 0, 1, 0x60, 'x', 0, 0});
    record('c', {0, 0, 0, 0, 0, 0, 0, 0});
    t.insert(t.end(), 20, 0);  // room for the fourth record, which has no mark
    return t;
}

// A run of word size 4 that breaks at its third record, whose second record
// also starts a table of word size 6: that table's second mark is a
// character of the run's third record, past the run's own mark.  Put at
// 0x10F, the second record lies past the sixteen positions the scan takes
// with the first, where the run has already been.
bytes longer_table_past_a_record()
{
    return {0, 0, 0, 3,
            0x60, 'b', 0, 0, 0, 0, 0, 0, 0, 0, 2,       // its data end in a count of 2
            0x60, 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0,       // size 6: "c"
            0x60, 'a', 0x60, 'e', 0, 0, 0, 0, 0, 0, 0,  // "a`e" falls back; size 6: "e"
            0, 0, 0, 0};
}

struct finding_case {
    const char* what;
    story file;
    std::string found;  // the report after "Glulx story file"
};

std::string at(const std::string& offset, const std::string& entries)
{
    return "Vocabulary table at offset " + offset + "\n" + entries + " vocabulary entries\n";
}

}  // namespace

TEST(GlulxDictionary, TheTableWithTheMostRecordsIsTaken)
{
    bytes out_of_order = glulx_dictionary(4, {U"able", U"cable", U"bale"});
    bytes gap = glulx_dictionary(4, {U"ab", U"cd", U"ef"});
    gap[4 + 11 + 1 + 3] = 'x';  // "cd", zero, "x"
    const std::vector<finding_case> cases = {
        {"one table", glulx().put(0x100, glulx_dictionary(9, fruit)), at("0100", "3")},
        {"a tie goes to the first", glulx().put(0x100, glulx_dictionary(5, fruit)).put(0x200, glulx_dictionary(9, fruit)),
         at("0100", "3")},
        {"a smaller table before", glulx().put(0x100, glulx_dictionary(6, {U"ab", U"cd"})).put(0x200, glulx_dictionary(9, fruit)),
         at("0200", "3")},
        {"at one start, the shorter records", glulx().put(0x100, two_forms_at_one_start()), at("0100", "2") + "a\nh\n"},
        {"a broken last record", glulx().put(0x100, glulx_dictionary(9, fruit)).put(0x100 + 4 + 2 * 16, {0x61}),
         "No dictionary found\n"},
        {"texts out of order", glulx().put(0x100, out_of_order), "No dictionary found\n"},
        {"equal texts", glulx().put(0x100, glulx_dictionary(4, {U"ab", U"ab"})), "No dictionary found\n"},
        {"a character after a zero", glulx().put(0x100, gap), "No dictionary found\n"},
        {"an empty text", glulx().put(0x100, glulx_dictionary(4, {U"ab", U""})), "No dictionary found\n"},
        {"a count of zero", glulx().put(0x100, glulx_dictionary(0, 4, {U"ab", U"cd"})), "No dictionary found\n"},
        {"more claimed than the file holds", glulx().put(0x100, glulx_dictionary(4, 9, fruit)), "No dictionary found\n"},
        {"a table cut by the end", glulx().put(0x100, glulx_dictionary(9, fruit)).truncate(0x100 + 4 + 3 * 16 - 1),
         "No dictionary found\n"},
        {"fewer claimed than present", glulx().put(0x100, glulx_dictionary(2, 9, fruit)), at("0100", "2")},
        {"four-byte characters", glulx().put(0x100, glulx_dictionary(3, {U"\u03b1\u03b2", U"\u03b3"}, 4)),
         at("0100", "2") + "\u03b1\u03b2 \n\u03b3  \n"},
        // Tables that start inside a longer run of records.
        {"a count in every record", glulx().put(0x100, self_counting(40, 60, 50)), at("010B", "50")},
        {"the first of equal counts", glulx().put(0x100, self_counting(50, 60, 50)), at("0100", "50")},
        {"a run too short for any", glulx().put(0x100, self_counting(60, 59, 60)), "No dictionary found\n"},
        {"a longer table at a record of a run", glulx().put(0x108, longer_table_inside_a_run(1)), at("0110", "3")},
        {"the same with four-byte characters", glulx().put(0x100, longer_table_inside_a_run(4)), at("0110", "3")},
        {"the same where the run's table is broken", glulx().put(0x108, longer_table_inside_a_run(1, 4)),
         at("0110", "3")},
        {"a table in the data bytes of a run", glulx().put(0x100, table_in_data_bytes()), at("0124", "1")},
        {"a longer table whose second mark is in the next record", glulx().put(0x10F, longer_table_past_a_record()),
         at("011A", "2")},
        // Record k + 1 starts a table of k + 2: the longest that the run holds.
        {"rising counts", glulx().put(0x100, self_counting(2, 40, 0, true)), at("01D1", "20")},
        {"rising counts, run broken", glulx().put(0x100, broken_at(self_counting(2, 40, 0, true), 30)),
         at("019A", "15")},
    };
    for (const finding_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string f = c.file.write("find.ulx");
        result r = run_on({"-1"}, f);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string head = f + ":\nGlulx story file\n";
        ASSERT_EQ(r.out.substr(0, head.size()), head);
        std::string rest = r.out.substr(head.size());
        EXPECT_EQ(rest.substr(0, c.found.size()), c.found);
    }
}

TEST(GlulxDictionary, EntriesAreListedInTheZcodeColumns)
{
    story s = glulx();
    glulx_info(s, 7, "261223").put(0x100, glulx_dictionary(6, {U"a", U"b\u00e9", U"c", U"d", U"e", U"f", U"g", U"h",
                                                               U"i", U"j", U"k"}));
    std::string f = s.write("cols.ulx");
    const std::string head = f + ":\nGlulx story file\nRelease 7 / Serial number 261223\n";
    result r = run({f});
    EXPECT_EQ(r.out, head + at("0100", "11") +
                         "a       b\u00e9      c       d       e       f       g       h       i       j     \n"
                         "k       \n");
    r = run({"-#f", f});
    EXPECT_EQ(r.out, head + "Vocabulary table at offset 0100\n"
                            "0001 a       00 01 02 03 04 05  0002 b\u00e9      10 11 12 13 14 15\n"
                            "0003 c       20 21 22 23 24 25  0004 d       30 31 32 33 34 35\n"
                            "0005 e       40 41 42 43 44 45  0006 f       50 51 52 53 54 55\n"
                            "0007 g       60 61 62 63 64 65  0008 h       70 71 72 73 74 75\n"
                            "0009 i       80 81 82 83 84 85  0010 j       90 91 92 93 94 95\n"
                            "0011 k       a0 a1 a2 a3 a4 a5  \n");
    r = run({"-d1f", f});
    EXPECT_EQ(r.out.substr(0, head.size() + 20), head + "Glulx version 3.1.2\n");
    EXPECT_NE(r.out.find("\nb\u00e9      00010000 00010001 00010010 00010011 00010100 00010101\nc "), std::string::npos);
    EXPECT_EQ(r.status, 0);
}

TEST(GlulxDictionary, NumbersPastFiveDigitsKeepThemAll)
{
    std::vector<std::u32string> words;
    for (char32_t i = 0; i < 100001; ++i)
        words.push_back({U'a' + i / 65536 % 26, U'\u0100' + i / 256 % 256, U'\u0100' + i % 256});
    std::string f = glulx().put(0x40, glulx_dictionary(3, words, 4)).write("many.ulx");
    result r = run({"-#1", f});
    ASSERT_EQ(r.status, 0);
    auto rows = lines_of(r.out);
    ASSERT_EQ(rows.size(), 3 + words.size());
    EXPECT_EQ(rows[3 + 9998], "9999 a\u0127\u010e");
    EXPECT_EQ(rows[3 + 99999], "100000 b\u0186\u019f");
    EXPECT_EQ(rows.back(), "100001 b\u0186\u01a0");
}

TEST(GlulxDictionary, CharactersAreWrittenAsUtf8)
{
    // Latin-1 letters and controls; then what no character is.
    std::string latin = glulx().put(0x100, glulx_dictionary(4, {U"\u0001a", U"\u00ff\u0080z"})).write("latin.ulx");
    std::string wide = glulx()
                           .put(0x100, glulx_dictionary(3, {U"\u0001", U"\u044f\U0001F600", {0xD800}, {0x110000}}, 4))
                           .write("wide.ulx");
    result r = run({"-1f", latin, wide});
    EXPECT_EQ(r.out, latin + ":\nGlulx story file\n" + at("0100", "2") +
                         "\x01" "a    00000000 00000001 00000010 00000011 00000100 00000101\n"
                         "\u00ff\u0080z   00010000 00010001 00010010 00010011 00010100 00010101\n\n" +
                         wide + ":\nGlulx story file\n" + at("0100", "4") +
                         "\x01    00000000 00000001 00000010 00000011 00000100 00000101 00000110 00000111\n"
                         "\u044f\U0001F600   00010000 00010001 00010010 00010011 00010100 00010101 00010110 00010111\n"
                         "?    00100000 00100001 00100010 00100011 00100100 00100101 00100110 00100111\n"
                         "?    00110000 00110001 00110010 00110011 00110100 00110101 00110110 00110111\n");
    if (auto why = skip_under_launcher("a pseudo-terminal"))
        GTEST_SKIP() << *why;
    r = run_on_terminal({"-1", latin});
    EXPECT_EQ(r.out, latin + ":\nGlulx story file\n" + at("0100", "2") + "?a  \n\u00ff?z \n");
}

TEST(GlulxDictionary, HeaderLinesNeedTheirBytes)
{
    story cut_info = glulx();
    glulx_info(cut_info, 9, "ABC").truncate(0x3B);
    story with_info = glulx();
    glulx_info(with_info, 65535, "A\x1b" "B").truncate(0x3C);
    const std::vector<finding_case> cases = {
        {"mark only", glulx().truncate(4), "No dictionary found\n"},
        {"version cut", glulx().truncate(7), "No dictionary found\n"},
        {"version", glulx().truncate(8), "Glulx version 3.1.2\nNo dictionary found\n"},
        {"identification cut", cut_info, "Glulx version 3.1.2\nNo dictionary found\n"},
        {"identification", with_info, "Release 65535 / Serial number A\x1b" "B\nGlulx version 3.1.2\nNo dictionary found\n"},
    };
    for (const finding_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string f = c.file.write("head.ulx");
        result r = run_on({"-d"}, f);
        EXPECT_EQ(r.out, f + ":\nGlulx story file\n" + c.found);
        EXPECT_EQ(r.status, 0);
    }
}
