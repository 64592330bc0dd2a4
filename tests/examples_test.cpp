// The shipped examples: listings held against the compiler that made them,
// and golden listings that guard against regressions.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "support.hpp"

using namespace fixture;

namespace {

// Compiles the example sources with inform6, lists the resulting stories and checks each row
// against the dictionary trace the compiler printed; a last test compares listings of the shipped
// stories with stored files. For a compiled story, run_to makes the story and its trace,
// parse_trace turns the trace into entries, and the test rebuilds from them the rows it expects.
// The Z-code test takes the entry layout from the story's bytes, the Glulx test from the
// compiler's debugging file. The compiler tests are skipped where their tools are not installed.
struct example {
    std::string source;
    std::string story;
    std::vector<std::string> switches;
};

const std::string library = "+include_path=/usr/share/inform6/library";

const std::vector<example> examples = {
    {"bare3.inf", "bare3.z3", {"-v3"}},
    {"alpha5.inf", "alpha5.z5", {"-v5", library}},
    {"abbrev8.inf", "abbrev8.z8", {"-v8", "-e", library}},
};

// Glulx stories compiled at test time, in a bare file and in a Blorb. The
// compiler writes its trace in the source's character set: UTF-8 for a -Cu
// source, Latin-1 otherwise.
struct glulx_example {
    std::string story;
    std::string source;
    std::vector<std::string> switches;
    bool utf8_trace;
};

// Trace, debugging and Blorb files are named after the story in one directory, so the names must
// differ, and each must end in a four-character extension. The switches vary the length of a word
// and the bytes per character, which change where the data bytes lie.
const std::vector<glulx_example> glulx_examples = {
    {"latin.ulx", "latin.inf", {}, false},
    {"latin6.ulx", "latin.inf", {"$DICT_WORD_SIZE=6"}, false},
    {"latin12.ulx", "latin.inf", {"$DICT_WORD_SIZE=12"}, false},
    {"latin40.ulx", "latin.inf", {"$DICT_WORD_SIZE=40"}, false},
    {"latin-wide.ulx", "latin.inf", {"$DICT_CHAR_SIZE=4"}, false},
    {"unicode.ulx", "unicode.inf", {}, true},
    {"unicode6.ulx", "unicode.inf", {"$DICT_WORD_SIZE=6"}, true},
    {"unicode40.ulx", "unicode.inf", {"$DICT_WORD_SIZE=40"}, true},
};

// Inside single quotes the shell leaves everything alone, which switches such as "$!DICT=2" need.
// A quote in the text closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string shell_quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The bytes are those of the whole entry, encoded text included, so the data bytes are found at
// the same index as in the story.
struct traced_entry {
    std::string word;
    std::vector<unsigned> bytes;
};

// The compiler's dictionary trace: a count line, then one line per entry in
// file order, the word and then every byte of the entry in hexadecimal.
std::vector<traced_entry> parse_trace(const std::string& trace, std::size_t entry_length, std::size_t& count)
{
    std::vector<traced_entry> entries;
    auto lines = lines_of(trace);
    std::size_t i = 0;
    // Stops at the line that sets count. If there is none, i runs past the end, count keeps the
    // caller's value and the result is empty, which the callers catch by requiring a count above
    // 0.
    while (i < lines.size() && std::sscanf(lines[i].c_str(), "Dictionary contains %zu entries:", &count) != 1)
        ++i;
    for (++i; i < lines.size() && !lines[i].empty() && entries.size() < count; ++i) {
        std::istringstream in(lines[i]);
        traced_entry e;
        in >> e.word;
        for (std::size_t b = 0; b < entry_length; ++b) {
            std::string hex;
            in >> hex;
            // A line with too few bytes leaves hex empty, and stoul then throws, which fails the
            // test instead of comparing half an entry.
            e.bytes.push_back(static_cast<unsigned>(std::stoul(hex, nullptr, 16)));
        }
        entries.push_back(e);
    }
    return entries;
}

bool compiler_present()
{
    return std::system("command -v inform6 >/dev/null 2>&1") == 0;
}

bool inform6_present()
{
    // The parser header stands for the whole library. The Glulx test asks only for the compiler,
    // since its switches name no library path.
    return compiler_present() && std::ifstream("/usr/share/inform6/library/parser.h").good();
}

// Runs a command, with both its output streams to the file out; true when
// it succeeded.
bool run_to(const std::vector<std::string>& words, const std::string& out)
{
    std::string cmd;
    for (const std::string& w : words)
        cmd.append(shell_quote(w)).append(" ");
    // The order matters: the error stream is sent to where standard output already points, so both
    // end up in the file.
    cmd.append(">").append(shell_quote(out)).append(" 2>&1");
    return std::system(cmd.c_str()) == 0;
}

bool plain_ascii(const std::string& word)
{
    for (unsigned char c : word)
        if (c < 0x21 || c > 0x7E)
            return false;
    // "@{" begins a character written by its code in Inform's notation, so the trace's spelling
    // would differ from the listed character.
    return word.find("@{") == std::string::npos;
}

// The number the compiler's debugging file gives right after key, as in
// "<identifier>DICT_WORD_SIZE</identifier><value>   9</value>".
std::optional<std::size_t> debug_number(const std::string& debug, const std::string& key)
{
    auto at = debug.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    // The conversion skips the spaces before the number and stops at the next tag, so "
    // 9</value>" gives 9.
    return std::strtoul(debug.c_str() + at + key.size(), nullptr, 10);
}

// One to four bytes, with the length told by the first. U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and
// its low six bits are 0x29.
std::string utf8(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | c >> 18);
        s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

std::string latin1_to_utf8(const std::string& text)
{
    std::string s;
    // A Latin-1 byte is its own code point. It must be read as unsigned, or where char is signed
    // 0xE9 would turn into a huge value.
    for (unsigned char c : text)
        s += utf8(c);
    return s;
}

std::size_t characters_in(const std::string& utf8_text)
{
    std::size_t n = 0;
    for (unsigned char c : utf8_text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Golden listings: the report after the file-name line.
struct layout {
    // Also the last part of the golden file's name, as in "bare3.z3.plain".
    std::string name;
    std::vector<std::string> options;
};

const std::vector<layout> layouts = {
    {"plain", {}}, {"numbered", {"-#"}}, {"flags", {"-f"}}, {"one-flags", {"-1f"}}, {"debug", {"-d"}},
};

std::string report_after_name(const std::vector<std::string>& options, const std::string& path)
{
    result r = run_on(options, path);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(r.status, 0);
    return r.out.substr(std::min(r.out.size(), path.size() + 2));
}

}  // namespace

TEST(Examples, ListingAgreesWithTheCompilersTrace)
{
    if (!inform6_present())
        GTEST_SKIP() << "inform6 and its library are not installed";
    for (const example& ex : examples) {
        SCOPED_TRACE(ex.source);
        auto story_path = (temp_dir() / ex.story).string();
        auto trace_path = (temp_dir() / (ex.story + ".trace")).string();
        std::vector<std::string> words = {"inform6"};
        words.insert(words.end(), ex.switches.begin(), ex.switches.end());
        words.insert(words.end(), {"$!DICT=2", std::string(EXAMPLES_DIR) + "/" + ex.source, story_path});
        ASSERT_TRUE(run_to(words, trace_path)) << slurp(trace_path);

        std::string story = slurp(story_path);
        ASSERT_GE(story.size(), 64u);
        // The header keeps the dictionary's address in bytes 8 and 9, high byte first.
        std::size_t dict = static_cast<unsigned char>(story[8]) * 256u + static_cast<unsigned char>(story[9]);
        std::size_t seps = static_cast<unsigned char>(story[dict]);
        // The table starts with the number of separators and the separators themselves; the entry
        // length follows. With three separators it is at dict + 4.
        std::size_t entry_length = static_cast<unsigned char>(story[dict + 1 + seps]);
        // Text takes 4 bytes in version 3 and 6 from version 4 on. With three data bytes a version
        // 3 entry is 7 long, so a longer one has the larger text.
        std::size_t text_bytes = entry_length > 7 ? 6 : 4;
        // Each two-byte word packs three codes, so 4 bytes give 6 columns and 6 give 9.
        std::size_t letters = text_bytes / 2 * 3;

        std::size_t count = 0;
        auto traced = parse_trace(slurp(trace_path), entry_length, count);
        ASSERT_GT(count, 0u);
        ASSERT_EQ(traced.size(), count);

        result r = run({"-1f", story_path});
        ASSERT_EQ(r.status, 0) << r.err;
        auto rows = lines_of(r.out);
        auto head = std::find(rows.begin(), rows.end(), std::to_string(count) + " vocabulary entries");
        ASSERT_NE(head, rows.end()) << r.out;
        // Everything after the count line is taken as entries, so the size check below also
        // catches stray lines at the end.
        std::vector<std::string> listed(head + 1, rows.end());
        ASSERT_EQ(listed.size(), count);

        std::size_t compared_words = 0;
        for (std::size_t i = 0; i < count; ++i) {
            SCOPED_TRACE("entry " + std::to_string(i + 1) + " " + traced[i].word);
            const std::string& row = listed[i];
            std::string text = row.substr(0, letters);
            // For a blank text the search returns npos, and adding 1 wraps to 0, which erases it
            // all.
            text.erase(text.find_last_not_of(' ') + 1);
            if (plain_ascii(traced[i].word)) {
                // An escaped last character whose low half is 5 looks like
                // padding, and goes with it.
                std::string word = traced[i].word;
                // The percent sign is such a character: 0x25 has 5 in its low five bits. The
                // length check limits the allowance to words that really came out one short.
                if (text.size() + 1 == word.size() && (word.back() & 31) == 5)
                    word.pop_back();
                EXPECT_EQ(text, word);
                ++compared_words;
            }
            std::string data;
            for (std::size_t b = text_bytes; b < entry_length; ++b) {
                data += ' ';
                for (unsigned mask = 0x80; mask; mask >>= 1)
                    data += (traced[i].bytes[b] & mask) ? '1' : '0';
            }
            // Two spaces come before the first byte: one leads the data, and one precedes each
            // byte.
            EXPECT_EQ(row.substr(letters), " " + data);
        }
        // Words that are not plain ASCII are skipped above; this keeps the test from passing with
        // hardly a word compared.
        EXPECT_GE(compared_words, count * 8 / 10);
    }
}

TEST(Examples, GlulxListingAgreesWithTheCompiler)
{
    if (!compiler_present())
        GTEST_SKIP() << "inform6 is not installed";
    for (const glulx_example& ex : glulx_examples) {
        SCOPED_TRACE(ex.story);
        auto story_path = (temp_dir() / ex.story).string();
        auto blorb_path = story_path.substr(0, story_path.size() - 4) + ".gblorb";
        auto trace_path = story_path + ".trace";
        auto debug_path = story_path + ".dbg";
        std::vector<std::string> words = {"inform6", "-G", "-k", "+debugging_name=" + debug_path};
        words.insert(words.end(), ex.switches.begin(), ex.switches.end());
        words.insert(words.end(), {"$!DICT=2", std::string(EXAMPLES_DIR) + "/" + ex.source, story_path});
        ASSERT_TRUE(run_to(words, trace_path)) << slurp(trace_path);
        ASSERT_TRUE(run_to({std::string(EXAMPLES_DIR) + "/make_blorb.sh", story_path, blorb_path}, blorb_path + ".log"))
            << slurp(blorb_path + ".log");

        std::string debug = slurp(debug_path);
        auto address = debug_number(debug, "<type>dictionary</type><address>");
        auto word_size = debug_number(debug, "<identifier>DICT_WORD_SIZE</identifier><value>");
        auto char_size = debug_number(debug, "<identifier>DICT_CHAR_SIZE</identifier><value>");
        auto entry_length = debug_number(debug, "<identifier>DICT_ENTRY_BYTES</identifier><value>");
        ASSERT_TRUE(address && word_size && char_size && entry_length) << debug;
        std::size_t data_bytes = *char_size == 1 ? 6 : 8;
        // Keeps the unsigned subtraction that finds the first data byte from wrapping round.
        ASSERT_GT(*entry_length, data_bytes);

        std::size_t count = 0;
        auto traced = parse_trace(slurp(trace_path), *entry_length, count);
        ASSERT_GT(count, 0u);
        ASSERT_EQ(traced.size(), count);

        char offset_line[48];
        // The compiler's address counts from the story's start, so the same line is expected for
        // the bare file and for the Blorb.
        std::snprintf(offset_line, sizeof offset_line, "Vocabulary table at offset %04zX", *address);
        for (const std::string& path : {story_path, blorb_path}) {
            SCOPED_TRACE(path);
            result r = run({"-1f", path});
            ASSERT_EQ(r.status, 0) << r.err;
            auto rows = lines_of(r.out);
            ASSERT_GE(rows.size(), 2u) << r.out;
            EXPECT_EQ(rows[1], "Glulx story file");
            EXPECT_TRUE(std::find(rows.begin(), rows.end(), offset_line) != rows.end()) << r.out;
            auto head = std::find(rows.begin(), rows.end(), std::to_string(count) + " vocabulary entries");
            ASSERT_NE(head, rows.end()) << r.out;
            std::vector<std::string> listed(head + 1, rows.end());
            ASSERT_EQ(listed.size(), count);

            for (std::size_t i = 0; i < count; ++i) {
                SCOPED_TRACE("entry " + std::to_string(i + 1) + " " + traced[i].word);
                std::string word = ex.utf8_trace ? traced[i].word : latin1_to_utf8(traced[i].word);
                // Padded by characters and not by bytes, so accented words line up too. A
                // four-letter "zéro" at word size 9 gets five spaces, then the one that leads the
                // data.
                std::string row = word + std::string(*word_size - characters_in(word), ' ') + " ";
                // The data bytes are the last ones of the entry, whatever the word size.
                for (std::size_t b = *entry_length - data_bytes; b < *entry_length; ++b) {
                    row += ' ';
                    for (unsigned mask = 0x80; mask; mask >>= 1)
                        row += (traced[i].bytes[b] & mask) ? '1' : '0';
                }
                EXPECT_EQ(listed[i], row);
            }
        }
    }
}

TEST(Examples, GoldenListings)
{
    std::vector<std::string> stories = {"bare3.z3",  "alpha5.z5",   "abbrev8.z8",  "alpha5.zblorb",
                                        "latin.ulx", "unicode.ulx", "latin.gblorb"};
    const char* regenerate = std::getenv("LEXIDUMP_REGENERATE_GOLDEN");
    for (const std::string& story : stories) {
        for (const layout& l : layouts) {
            SCOPED_TRACE(story + " " + l.name);
            std::string golden = std::string(GOLDEN_DIR) + "/" + story + "." + l.name;
            std::string got = report_after_name(l.options, std::string(EXAMPLES_DIR) + "/" + story);
            // An empty variable counts as unset. The temporary stream closes at the end of the
            // statement, so the comparison below reads what was just written.
            if (regenerate && *regenerate)
                std::ofstream(golden, std::ios::binary) << got;
            EXPECT_EQ(got, slurp(golden));
        }
    }
}
