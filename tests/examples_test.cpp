// The shipped examples: listings held against the compiler that made them,
// and golden listings that guard against regressions.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support.hpp"

using namespace fixture;

namespace {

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

std::string shell_quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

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
    while (i < lines.size() && std::sscanf(lines[i].c_str(), "Dictionary contains %zu entries:", &count) != 1)
        ++i;
    for (++i; i < lines.size() && !lines[i].empty() && entries.size() < count; ++i) {
        std::istringstream in(lines[i]);
        traced_entry e;
        in >> e.word;
        for (std::size_t b = 0; b < entry_length; ++b) {
            std::string hex;
            in >> hex;
            e.bytes.push_back(static_cast<unsigned>(std::stoul(hex, nullptr, 16)));
        }
        entries.push_back(e);
    }
    return entries;
}

bool inform6_present()
{
    return std::system("command -v inform6 >/dev/null 2>&1") == 0 &&
           std::ifstream("/usr/share/inform6/library/parser.h").good();
}

bool plain_ascii(const std::string& word)
{
    for (unsigned char c : word)
        if (c < 0x21 || c > 0x7E)
            return false;
    return word.find("@{") == std::string::npos;
}

// Golden listings: the report after the file-name line.
struct layout {
    std::string name;
    std::vector<std::string> options;
};

const std::vector<layout> layouts = {
    {"plain", {}}, {"numbered", {"-#"}}, {"flags", {"-f"}}, {"one-flags", {"-1f"}}, {"debug", {"-d"}},
};

std::string report_after_name(const std::vector<std::string>& options, const std::string& path)
{
    result r = run_on(options, path);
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
        std::string cmd;
        for (const std::string& w : words)
            cmd.append(shell_quote(w)).append(" ");
        cmd.append(">").append(shell_quote(trace_path)).append(" 2>&1");
        ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(trace_path);

        std::string story = slurp(story_path);
        ASSERT_GE(story.size(), 64u);
        std::size_t dict = static_cast<unsigned char>(story[8]) * 256u + static_cast<unsigned char>(story[9]);
        std::size_t seps = static_cast<unsigned char>(story[dict]);
        std::size_t entry_length = static_cast<unsigned char>(story[dict + 1 + seps]);
        std::size_t text_bytes = entry_length > 7 ? 6 : 4;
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
        std::vector<std::string> listed(head + 1, rows.end());
        ASSERT_EQ(listed.size(), count);

        std::size_t compared_words = 0;
        for (std::size_t i = 0; i < count; ++i) {
            SCOPED_TRACE("entry " + std::to_string(i + 1) + " " + traced[i].word);
            const std::string& row = listed[i];
            std::string text = row.substr(0, letters);
            text.erase(text.find_last_not_of(' ') + 1);
            if (plain_ascii(traced[i].word)) {
                // An escaped last character whose low half is 5 looks like
                // padding, and goes with it.
                std::string word = traced[i].word;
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
            EXPECT_EQ(row.substr(letters), " " + data);
        }
        EXPECT_GE(compared_words, count * 8 / 10);
    }
}

TEST(Examples, GoldenListings)
{
    std::vector<std::string> stories = {"bare3.z3", "alpha5.z5", "abbrev8.z8", "alpha5.zblorb"};
    const char* regenerate = std::getenv("LEXIDUMP_REGENERATE_GOLDEN");
    for (const std::string& story : stories) {
        for (const layout& l : layouts) {
            SCOPED_TRACE(story + " " + l.name);
            std::string golden = std::string(GOLDEN_DIR) + "/" + story + "." + l.name;
            std::string got = report_after_name(l.options, std::string(EXAMPLES_DIR) + "/" + story);
            if (regenerate && *regenerate)
                std::ofstream(golden, std::ios::binary) << got;
            EXPECT_EQ(got, slurp(golden));
        }
    }
}
