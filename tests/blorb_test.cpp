// Story files packaged in Blorb: the report of the story inside, or a name.

#include <fstream>

#include <gtest/gtest.h>

#include "support.hpp"

using namespace fixture;

namespace {

// Packs stories and filler chunks into Blorb images, runs the lister on them and compares its
// output, errors and exit status with those for the bare story or with fixed text. The blorb
// function turns a list of resources into bytes, and report_of drops the file-name line so that
// reports of two differently named files can be compared. Several tests then overwrite single
// bytes of a finished image at offsets that follow from the layout blorb writes, so a change to
// that layout or to the picture's length must be carried into those offsets.
struct resource {
    std::string usage;  // "Exec", "Pict", ...
    std::uint32_t number;
    std::string type;   // chunk type, "ZCOD", "GLUL", "PNG "
    bytes data;
};

// Most significant byte first, the order in which Blorb stores its numbers.
void put32(bytes& b, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Adds no padding of its own: an identifier must already have four characters, as "PNG " has with
// its trailing space, or the fields after it shift.
void put4(bytes& b, const std::string& id)
{
    b.insert(b.end(), id.begin(), id.end());
}

// A Blorb file: the index first, then each resource's chunk in order.
bytes blorb(const std::vector<resource>& resources)
{
    // Where the first chunk will lie: 12 bytes of FORM header, 12 of RIdx header with the entry
    // count, and 12 per index entry. With two resources that is 48.
    std::uint32_t at = 12 + 12 + 12 * static_cast<std::uint32_t>(resources.size());
    bytes index;
    bytes chunks;
    for (const resource& r : resources) {
        put4(index, r.usage);
        put32(index, r.number);
        // The start recorded is that of the chunk's own header, not of its data. After a 37-byte
        // picture at 48, which takes 8 + 37 + 1 bytes, the next chunk starts at 94.
        put32(index, at + static_cast<std::uint32_t>(chunks.size()));
        put4(chunks, r.type);
        put32(chunks, static_cast<std::uint32_t>(r.data.size()));
        chunks.insert(chunks.end(), r.data.begin(), r.data.end());
        // Chunks start at even offsets; the pad byte is left out of the size written above but
        // counts towards the next start.
        if (r.data.size() % 2)
            chunks.push_back(0);
    }
    bytes b;
    put4(b, "FORM");
    // The FORM size leaves out the eight bytes of "FORM" and the size itself: 4 are for "IFRS" and
    // 12 for the index header.
    put32(b, static_cast<std::uint32_t>(4 + 12 + index.size() + chunks.size()));
    put4(b, "IFRS");
    put4(b, "RIdx");
    put32(b, static_cast<std::uint32_t>(4 + index.size()));
    put32(b, static_cast<std::uint32_t>(resources.size()));
    b.insert(b.end(), index.begin(), index.end());
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

// What follows the file-name line.
std::string report_of(const result& r, const std::string& name)
{
    // The line is the name, a colon and a newline. The min keeps substr from throwing when a
    // failed run printed less than that.
    return r.out.substr(std::min(r.out.size(), name.size() + 2));
}

// An odd length, so that blorb has to add a pad byte and the chunk after the picture lies one byte
// further on.
const bytes picture(37, 0x89);

}  // namespace

TEST(Blorb, ReportIsTheStoryInside)
{
    std::string story_path = std::string(EXAMPLES_DIR) + "/abbrev8.z8";
    std::string text = slurp(story_path);
    bytes story(text.begin(), text.end());
    ASSERT_FALSE(story.empty());
    // A picture first, so the story does not start at a fixed place.
    std::string packed = write_file("game.zblorb", blorb({{"Pict", 1, "PNG ", picture}, {"Exec", 0, "ZCOD", story}}));
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{{}, {"-d"}, {"-1f#"}}) {
        SCOPED_TRACE(::testing::PrintToString(options));
        result bare = run_on(options, story_path);
        result inside = run_on(options, packed);
        EXPECT_EQ(inside.out.substr(0, packed.size() + 2), packed + ":\n");
        // Equal text also means that the offsets in the report count from the story's start, not
        // from the package's.
        EXPECT_EQ(report_of(inside, packed), report_of(bare, story_path));
        EXPECT_EQ(inside.status, 0);
    }

    // An index that claims 2^32-1 entries still leads to the story named
    // before the claim runs past the file.
    bytes claiming = blorb({{"Pict", 1, "PNG ", picture}, {"Exec", 0, "ZCOD", story}});
    // Bytes 20 to 23 hold the entry count, after the FORM header and the identifier and size of
    // RIdx.
    std::fill(claiming.begin() + 20, claiming.begin() + 24, 0xFF);
    std::string f = write_file("claims.zblorb", claiming);
    result r = run({f});
    EXPECT_EQ(report_of(r, f), report_of(run({story_path}), story_path));
    EXPECT_EQ(r.status, 0);
}

TEST(Blorb, GlulxStoryIsListedFromItsChunk)
{
    story game = glulx();
    glulx_info(game, 2, "261224").put(0x80, glulx_dictionary(9, {U"lamp", U"z\u00e9ro"}));
    std::string bare = game.write("game.ulx");
    // The chunk ends before the file does: what follows it is no story.
    bytes after = glulx_dictionary(9, {U"a", U"b", U"c"});
    // The trailing picture chunk holds a well-formed dictionary, so reading past the story's chunk
    // would find plausible entries instead of failing.
    bytes packed = blorb({{"Pict", 1, "PNG ", picture}, {"Exec", 0, "GLUL", game.data()}, {"Pict", 2, "PNG ", after}});
    std::string f = write_file("game.gblorb", packed);
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{{}, {"-d1f#"}}) {
        SCOPED_TRACE(::testing::PrintToString(options));
        result inside = run_on(options, f);
        EXPECT_EQ(report_of(inside, f), report_of(run_on(options, bare), bare));
        // 0080 is where the dictionary was put within the story; in the package it lies further
        // on.
        EXPECT_NE(inside.out.find("Vocabulary table at offset 0080\n"), std::string::npos);
        EXPECT_EQ(inside.status, 0);
    }
}

TEST(Blorb, ShippedExampleMatchesItsStory)
{
    std::string dir = EXAMPLES_DIR;
    result packed = run({"-d", dir + "/alpha5.zblorb"});
    result bare = run({"-d", dir + "/alpha5.z5"});
    EXPECT_EQ(report_of(packed, dir + "/alpha5.zblorb"), report_of(bare, dir + "/alpha5.z5"));
    EXPECT_EQ(packed.status, 0);
}

struct named_case {
    const char* what;
    bytes file;
};

// A package with nothing to list is no failure: the run says so, goes on to the next file and
// exits with 0. An executable counts only as number 0 and with a chunk type the lister knows.
TEST(Blorb, WithoutAZcodeStoryIsNamed)
{
    const std::vector<named_case> cases = {
        {"tads executable", blorb({{"Exec", 0, "TAD2", bytes(80, 1)}})},
        {"no executable", blorb({{"Pict", 1, "PNG ", picture}})},
        {"executable number 1 only", blorb({{"Exec", 1, "ZCOD", bytes(80, 3)}})},
        {"empty index", blorb({})},
    };
    for (const named_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string f = write_file("x.blb", c.file);
        // A story with an empty dictionary, which gives the shortest report that still proves the
        // second file was read.
        std::string next = story().dictionary(0x40, 7, {}).write("next.z3");
        result r = run({f, next});
        EXPECT_EQ(r.out, f + ":\nBlorb file without a Z-code or Glulx story\n\n" + next +
                             ":\nRelease 0 / Serial number \nVocabulary table at offset 0040\n0 vocabulary entries\n");
        EXPECT_EQ(r.status, 0);
    }
}

struct damaged_case {
    const char* what;
    bytes file;
    std::string out;  // after the file-name line
    std::string err;
};

TEST(Blorb, DamagedFilesFailAsBareFilesWould)
{
    story small = story().release(9).dictionary(0x40, 7, {"ab", "cd"});
    bytes whole = blorb({{"Pict", 1, "PNG ", picture}, {"Exec", 0, "ZCOD", small.data()}});
    // Where the story's data starts: the headers, two index entries, the picture's chunk header,
    // its 37 bytes with the pad, and the story's chunk header, 102 in all.
    const std::size_t zcod_data = 12 + 12 + 24 + 8 + 38 + 8;

    // The chunk says it ends inside the second entry's text, though the file
    // goes on.
    bytes short_chunk = whole;
    // The byte before the data is the low byte of the chunk size. The story's table at 0x40 has a
    // 4-byte header and two 7-byte entries, so it ends at 0x52; six bytes less is 0x4C, one byte
    // into the second entry.
    short_chunk[zcod_data - 1] = static_cast<std::uint8_t>(small.size() - 6);

    // The index names more entries than it holds.
    bytes long_index = blorb({{"Pict", 1, "PNG ", picture}});
    // Keeps the headers, the one real entry and four bytes more, which are then read as the start
    // of a second entry. The file ends at 40, the 0028 of the expected error.
    long_index.resize(24 + 12 + 4);
    long_index[23] = 9;

    bytes far_start = whole;
    // The third byte of the start field in the second index entry. The start was 94, or 0x5E, and
    // becomes 0x705E.
    far_start[12 + 12 + 12 + 8 + 2] = 0x70;  // the Exec start, now past the end

    const std::vector<damaged_case> cases = {
        {"chunk shorter than its story", short_chunk,
         "Release 9 / Serial number \nVocabulary table at offset 0040\n2 vocabulary entries\nab      ",
         "\nError: Can't read file at offset 004C.\n"},
        {"chunk shorter than a header", [&] {
             bytes b = whole;
             // 40 bytes are fewer than a story header's 64, so the failure comes before anything
             // of the report is printed.
             b[zcod_data - 1] = 40;
             return b;
         }(),
         "", "\nError: Can't read file at offset 0028.\n"},
        {"index runs off the file", long_index, "", "\nError: Can't read file at offset 0028.\n"},
        {"executable beyond the end", far_start, "", "\nError: Can't read file at offset 705E.\n"},
        {"index cut short", bytes(whole.begin(), whole.begin() + 20), "",
         "\nError: Can't read file at offset 0014.\n"},
        {"glulx chunk shorter than the Glulx mark", blorb({{"Exec", 0, "GLUL", {'G', 'l', 'u'}}}), "",
         "\nError: Can't read file at offset 0003.\n"},
        {"index claims more entries than the file holds, without the story", [&] {
             bytes b = long_index;
             std::fill(b.begin() + 20, b.begin() + 24, 0xFF);
             return b;
         }(),
         "", "\nError: Can't read file at offset 0028.\n"},
    };
    for (const damaged_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string f = write_file("bad.zblorb", c.file);
        // The same file is named twice, but its name is expected once: the first failure ends the
        // run.
        result r = run({f, f});
        EXPECT_EQ(r.out, f + ":\n" + c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
    }
}

TEST(Blorb, StoryBeyondTwoGigabytes)
{
    // Where long has 32 bits, a plain fseek cannot reach the chunk. The file
    // is sparse: only the index and the chunk take room on disk.
    const std::uint32_t at = 0x80000010;
    std::string bare = std::string(EXAMPLES_DIR) + "/bare3.z3";
    std::string text = slurp(bare);
    bytes chunk;
    put4(chunk, "ZCOD");
    put32(chunk, static_cast<std::uint32_t>(text.size()));
    chunk.insert(chunk.end(), text.begin(), text.end());
    // The empty resource serves only for its index; cutting to 36 bytes removes its chunk header
    // and leaves the two headers and one entry.
    bytes index = blorb({{"Exec", 0, "ZCOD", {}}});
    index.resize(36);
    auto set32 = [&](std::size_t i, std::uint32_t v) {
        bytes b;
        put32(b, v);
        std::copy(b.begin(), b.end(), index.begin() + static_cast<std::ptrdiff_t>(i));
    };
    // The file's length without the first eight bytes, as the FORM size is defined.
    set32(4, at + static_cast<std::uint32_t>(chunk.size()) - 8);  // the FORM size
    set32(32, at);                                                 // the Exec start
    std::string f = (temp_dir() / "far.zblorb").string();
    {
        // The inner block closes the stream, so the data is flushed before the lister opens the
        // file.
        std::ofstream out(f, std::ios::binary);
        out.write(reinterpret_cast<const char*>(index.data()), static_cast<std::streamsize>(index.size()));
        // Seeking past the end and writing there leaves the hole that makes the file sparse.
        out.seekp(at);
        out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    }
    result r = run({"-d", f});
    std::filesystem::remove(f);
    EXPECT_EQ(report_of(r, f), report_of(run({"-d", bare}), bare));
    EXPECT_EQ(r.status, 0);
}
