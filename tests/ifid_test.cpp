// The IFID (-i, and "ifid" in -j) as the Treaty of Babel's reference tool
// makes it, for Z-code, Glulx and Blorb, and the record of a Blorb's IFmd
// chunk ("bibliographic").

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "ifid.hpp"
#include "json_reader.hpp"
#include "source.hpp"
#include "support.hpp"
#include "zip.hpp"

using namespace fixture;

namespace {

void put32(bytes& b, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_text(bytes& b, const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
}

bytes text_bytes(const std::string& s)
{
    return bytes(s.begin(), s.end());
}

struct chunk {
    std::string type;
    bytes data;
};

// A Blorb file: its index, naming the story as Exec 0 when there is one,
// the story's chunk, then the other chunks in order.
bytes blorb(const std::optional<chunk>& story, const std::vector<chunk>& others)
{
    bytes index;
    put_text(index, "RIdx");
    put32(index, story ? 16 : 4);
    put32(index, story ? 1 : 0);
    if (story) {
        put_text(index, "Exec");
        put32(index, 0);
        put32(index, 12 + 24);
    }
    bytes b;
    put_text(b, "FORM");
    put32(b, 0);
    put_text(b, "IFRS");
    b.insert(b.end(), index.begin(), index.end());
    std::vector<chunk> all = others;
    if (story)
        all.insert(all.begin(), *story);
    for (const chunk& c : all) {
        put_text(b, c.type);
        put32(b, static_cast<std::uint32_t>(c.data.size()));
        b.insert(b.end(), c.data.begin(), c.data.end());
        if (c.data.size() % 2)
            b.push_back(0);
    }
    bytes size;
    put32(size, static_cast<std::uint32_t>(b.size() - 8));
    std::copy(size.begin(), size.end(), b.begin() + 4);
    return b;
}

chunk metadata(const std::string& xml)
{
    return {"IFmd", text_bytes(xml)};
}

std::string record(const std::string& ifids, const std::string& bibliographic)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ifindex version=\"1.0\" xmlns=\"http://babel.ifarchive.org/protocol/iFiction/\">\n"
           "<story><identification>" + ifids + "<format>zcode</format></identification>\n"
           "<bibliographic>" + bibliographic + "</bibliographic></story></ifindex>\n";
}

// A Z-code story with a release, a serial and a checksum.
story zcode(std::uint16_t release, const std::string& serial, std::uint16_t checksum = 0x1234)
{
    return story().release(release).serial(serial).header_word(0x1C, checksum).dictionary(0x40, 7, {"ab"});
}

story with_text(story s, std::size_t at, const std::string& text)
{
    return s.put(at, text_bytes(text));
}

std::vector<std::string> identity_lines(const std::string& out)
{
    std::vector<std::string> found;
    for (const std::string& line : lines_of(out)) {
        if (line.starts_with("IFID: ") || line.starts_with("Title: ") || line.starts_with("Author: "))
            found.push_back(line);
    }
    return found;
}

std::string ifid_lines(const std::string& file)
{
    result r = run({"-i", file});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string lines;
    for (const std::string& line : identity_lines(r.out))
        lines += line + "\n";
    return lines;
}

std::optional<json> json_of(const std::string& file)
{
    result r = run({"-j", file});
    EXPECT_EQ(r.status, 0) << r.err;
    auto parsed = parse_json(r.out);
    EXPECT_TRUE(parsed.value) << parsed.error;
    return parsed.value;
}

struct ifid_case {
    const char* what;
    bytes file;
    std::string lines;  // what -i adds
};

void check_cases(const std::vector<ifid_case>& cases)
{
    for (const ifid_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ifid_lines(write_file("case.bin", c.file)), c.lines);
    }
}

}  // namespace

TEST(Ifid, ZcodeFromTheHeader)
{
    check_cases({
        {"a serial of digits takes the checksum", zcode(3, "240101").data(), "IFID: ZCODE-3-240101-1234\n"},
        {"but not one of 8xxxxx", zcode(88, "880429", 0xABCD).data(), "IFID: ZCODE-88-880429\n"},
        {"nor of zeros", zcode(1, "000000").data(), "IFID: ZCODE-1-000000\n"},
        {"nor one that starts with a letter", zcode(1, "A12345").data(), "IFID: ZCODE-1-A12345\n"},
        {"9xxxxx does, with four hex digits", zcode(2, "950101", 0x00C).data(), "IFID: ZCODE-2-950101-000C\n"},
        {"what is no letter nor digit becomes a hyphen", zcode(7, "1 b.\xe9").data(),
         "IFID: ZCODE-7-1-b----1234\n"},
        {"a serial cut short by zeros", zcode(65535, "12").data(), "IFID: ZCODE-65535-12-----1234\n"},
    });
}

TEST(Ifid, ZcodeMarker)
{
    story plain = zcode(5, "130101");
    check_cases({
        {"the marker", with_text(plain, 0x100, "UUID://0AB-C9//x").data(), "IFID: 0AB-C9\n"},
        {"lower case breaks a marker, and the next counts",
         with_text(plain, 0x100, "UUID://abc// UUID://DEF//!").data(), "IFID: DEF\n"},
        {"one inside another's text", with_text(plain, 0x100, "UUID://ABUUID://CD//.").data(), "IFID: CD\n"},
        {"one right after another", with_text(plain, 0x100, "UUID://UUID://UUID://CD//.").data(), "IFID: CD\n"},
        {"one long text broken, then a mark", with_text(plain, 0x100, "UUID://" + std::string(100, 'A') + ":UUID://E//.").data(),
         "IFID: E\n"},
        {"a single slash is no end", with_text(plain, 0x100, "UUID://AB/.").data(), "IFID: ZCODE-5-130101-1234\n"},
        {"nor one at the very end of the story", with_text(plain, 0x100, "UUID://AB//").data(),
         "IFID: ZCODE-5-130101-1234\n"},
        {"an empty one gives no line", with_text(plain, 0x100, "UUID:////.").data(), ""},
        {"a serial of a date before 2006 is not searched", with_text(zcode(5, "051231"), 0x100, "UUID://X//.").data(),
         "IFID: ZCODE-5-051231-1234\n"},
        {"one after it is", with_text(zcode(5, "061231"), 0x100, "UUID://X//.").data(), "IFID: X\n"},
        {"a marker across two blocks", with_text(plain, 65536 - 3, "UUID://LONG-AND-ACROSS//.").data(),
         "IFID: LONG-AND-ACROSS\n"},
        {"a marker's text across two blocks", with_text(plain, 65536 - 12, "UUID://LONG-AND-ACROSS//.").data(),
         "IFID: LONG-AND-ACROSS\n"},
        {"a text too long for the tool's reply", with_text(plain, 0x100, "UUID://" + std::string(512, 'A') + "//.").data(),
         "IFID: ZCODE-5-130101-1234\n"},
        {"the longest it takes",
         with_text(plain, 0x100, "UUID://" + std::string(511, 'A') + "//.").data(),
         "IFID: " + std::string(511, 'A') + "\n"},
    });
}

TEST(Ifid, Glulx)
{
    story inform = glulx();
    glulx_info(inform, 4, "000329").put(32, {0x5C, 0x22, 0x40, 0xF3}).truncate(256);
    story small = inform;
    small.put(32, {0, 0, 0, 0x2A});
    story high = inform;
    high.put(52, {0x00, 0x80});
    story other = glulx().put(12, {0, 0, 0x12, 0x34}).put(32, {0, 0, 0xAB, 0xCD}).truncate(256);
    story marked = inform;
    marked.put(0x80, text_bytes("UUID://ABC//!"));
    check_cases({
        {"Inform's", inform.data(), "IFID: GLULX-4-000329-5C2240F3\n"},
        {"a checksum of at least four hex digits", small.data(), "IFID: GLULX-4-000329-002A\n"},
        {"a release byte read as a signed character", high.data(), "IFID: GLULX-4294967168-000329-5C2240F3\n"},
        {"another compiler's: end of RAM's start and the checksum", other.data(), "IFID: GLULX-00001234-0000ABCD\n"},
        {"the marker, whatever the serial", marked.data(), "IFID: ABC\n"},
        {"shorter than 256 bytes: none", story(inform).truncate(255).data(), ""},
    });
}

// A Glulx story's marks are noted in the dictionary's one pass, and the
// search runs on from the first: the same marks as Z-code's give the same,
// across the reads of that pass too.
TEST(Ifid, GlulxMarker)
{
    story plain = glulx();
    glulx_info(plain, 4, "000329").truncate(2 * lexidump::block_size + 1000);
    const std::string header = "IFID: GLULX-4-000329-0000\n";
    std::vector<ifid_case> cases = {
        {"lower case breaks a marker, and the next counts",
         with_text(plain, 0x100, "UUID://abc// UUID://DEF//!").data(), "IFID: DEF\n"},
        {"one inside another's text", with_text(plain, 0x100, "UUID://ABUUID://CD//.").data(), "IFID: CD\n"},
        {"one right after another", with_text(plain, 0x100, "UUID://UUID://UUID://CD//.").data(), "IFID: CD\n"},
        {"a single slash is no end", with_text(plain, 0x100, "UUID://AB/.").data(), header},
        {"a broken one, then one a block on",
         with_text(with_text(plain, 0x100, "UUID://AB:"), lexidump::block_size + 5, "UUID://GH//.").data(), "IFID: GH\n"},
        {"nor one at the very end of the story",
         with_text(plain, plain.size() - 11, "UUID://AB//").data(), header},
        {"one a byte before it is", with_text(plain, plain.size() - 12, "UUID://AB//.").data(), "IFID: AB\n"},
        {"a mark cut short by the end", with_text(plain, plain.size() - 6, "UUID:/").data(), header},
        {"a marker's text across two blocks", with_text(plain, lexidump::block_size - 12, "UUID://LONG-AND-ACROSS//.").data(),
         "IFID: LONG-AND-ACROSS\n"},
    };
    // The mark itself at each place across the first block's end.
    for (std::size_t back = 1; back <= 8; ++back)
        cases.push_back({"a marker across two blocks",
                         with_text(plain, lexidump::block_size - back, "UUID://ACROSS//.").data(), "IFID: ACROSS\n"});
    check_cases(cases);
}

// The marker rule read by read, in reads of each size, so that every
// state of the search meets the end of a read: the IFID where the whole
// story is seen, and nothing where the reads go out of order.
TEST(Ifid, MarkerSearchReadByRead)
{
    struct search_case {
        std::string text;
        std::optional<std::string> ifid;
    };
    const std::string pad(100, 'x');
    std::vector<search_case> cases = {
        {"", std::nullopt},
        {"UUID://AB//", std::nullopt},
        {"UUID://AB//.", "AB"},
        {"UUID:////.", ""},
        {"UUUID://AB//.", "AB"},
        {"UUID://ab UUID://CD//.", "CD"},
        {"UUID://ABUUID://CD//.", "CD"},
        {"UUID://UUID://UUID://CD//.", "CD"},
        {"UUID://AB/UUID://CD//.", "CD"},
        {"UUID://A:UUID://B//.", "B"},
        {"UUID://AB:/UUID://C//.", "C"},
        {"UUID://AB//", std::nullopt},
        {std::string(40, ':') + "UUID://ab UUID://CD//.", "CD"},
        {pad + "UUID://" + std::string(511, 'A') + "//." + pad, std::string(511, 'A')},
        {pad + "UUID://" + std::string(512, 'A') + "//.UUID://Z//." + pad, "Z"},
        {pad + "UUID://" + std::string(600, 'A') + "UUID://Y//." + pad, "Y"},
        {pad + "UUID://" + std::string(300, 'A') + "//", std::nullopt},
    };
    // A mark at each place across reads of each length.
    for (std::size_t at = 20; at < 40; ++at)
        cases.push_back({std::string(at, 'x') + "UUID://AB//." + std::string(20, 'x'), "AB"});
    for (const search_case& c : cases) {
        for (std::size_t length : {1, 2, 3, 5, 6, 7, 8, 13, 16, 23, 64, 97, 1000}) {
            SCOPED_TRACE(c.text.substr(0, 60) + " in reads of " + std::to_string(length));
            lexidump::marker_search search;
            for (std::size_t pos = 0; pos < c.text.size(); pos += length)
                search.see(pos, c.text.data() + pos, std::min(length, c.text.size() - pos));
            EXPECT_EQ(search.found, c.ifid);
        }
    }
    std::string text = std::string(50, 'x') + "UUID://AB//.";
    for (std::uint64_t second : {0, 10, 30}) {
        lexidump::marker_search search;
        search.see(0, text.data(), 20);
        search.see(second, text.data() + second, text.size() - second);
        EXPECT_FALSE(search.in_order) << second;
        EXPECT_FALSE(search.found) << second;
    }
}

TEST(Ifid, Blorb)
{
    bytes z = zcode(3, "240101").data();
    chunk story_chunk = {"ZCOD", z};
    std::string bib = "<title>The Title</title><author>An Author</author>";
    // A chunk of 1 MiB, and one a byte longer.
    std::string at_limit = record("<ifid>BIG</ifid>", bib);
    at_limit.resize(1 << 20, ' ');
    std::string over_limit = at_limit + " ";
    std::string two = record("<ifid>AAAA-1111</ifid><ifid>BBBB,CCCC</ifid>", bib);
    check_cases({
        {"without IFmd, the story's", blorb(story_chunk, {}), "IFID: ZCODE-3-240101-1234\n"},
        {"the record's IFIDs, title and author", blorb(story_chunk, {metadata(record("<ifid>AAAA-1111</ifid>", bib))}),
         "IFID: AAAA-1111\nTitle: The Title\nAuthor: An Author\n"},
        {"several, split at commas as the tool prints them", blorb(story_chunk, {{"Pict", bytes(3, 1)}, metadata(two)}),
         "IFID: AAAA-1111\nIFID: BBBB\nIFID: CCCC\nTitle: The Title\nAuthor: An Author\n"},
        {"an empty IFID: the record's, which gives no line",
         blorb(story_chunk, {metadata(record("<ifid></ifid>", ""))}), ""},
        {"a record without IFIDs, the story's", blorb(story_chunk, {metadata(record("", "<title>T</title>"))}),
         "IFID: ZCODE-3-240101-1234\nTitle: T\n"},
        {"an IFID too long for the tool's reply, the story's",
         blorb(story_chunk, {metadata(record("<ifid>" + std::string(512, 'A') + "</ifid>", ""))}),
         "IFID: ZCODE-3-240101-1234\n"},
        {"broken XML: the IFIDs, found as text, and no record",
         blorb(story_chunk, {metadata("<ifindex><story><ifid>X-1</ifid><bibliographic><title>T</bibliographic>")}),
         "IFID: X-1\n"},
        {"a chunk of 1 MiB is read", blorb(story_chunk, {metadata(at_limit)}),
         "IFID: BIG\nTitle: The Title\nAuthor: An Author\n"},
        {"one of more is not", blorb(story_chunk, {metadata(over_limit)}), "IFID: ZCODE-3-240101-1234\n"},
        {"a chunk cut short by the file's end is not read", [&] {
             bytes b = blorb(story_chunk, {metadata(record("<ifid>CUT</ifid>", bib))});
             b.resize(b.size() - 4);
             return b;
         }(),
         "IFID: ZCODE-3-240101-1234\n"},
        {"a Glulx story", blorb(chunk{"GLUL", glulx().put(32, {1, 2, 3, 4}).truncate(300).data()}, {}),
         "IFID: GLULX-00000000-01020304\n"},
        {"no story: nothing", blorb(std::nullopt, {metadata(record("<ifid>NONE</ifid>", bib))}), ""},
    });
}

TEST(Ifid, WhereTheLinesGo)
{
    std::string bib = "<title>T</title><author>A</author><headline>H</headline>";
    std::string packed =
        write_file("where.zblorb", blorb(chunk{"ZCOD", zcode(3, "240101").data()}, {metadata(record("<ifid>X</ifid>", bib))}));
    std::string plain = run({packed}).out;
    result r = run({"-i", packed});
    std::string head = packed + ":\nRelease 3 / Serial number 240101\n";
    ASSERT_EQ(r.out.substr(0, head.size()), head);
    EXPECT_EQ(r.out, head + "IFID: X\nTitle: T\nAuthor: A\n" + plain.substr(head.size()));
    // After the version line too.
    result d = run({"-di", packed});
    EXPECT_EQ(d.out.find("Z code version 3\nIFID: X\n"), head.size()) << d.out;

    story g = glulx();
    glulx_info(g, 4, "000329").truncate(256);
    std::string game = g.write("where.ulx");
    EXPECT_EQ(run({"-di", game}).out, game + ":\nGlulx story file\nRelease 4 / Serial number 000329\nGlulx version 3.1.2\n"
                                             "IFID: GLULX-4-000329-0000\nNo dictionary found\n");

    // A zip's members get theirs as the same files named alone.
    std::string bytes_of = slurp(packed);
    std::string archive = write_file("games.zip", zip().add("a/game.zblorb", bytes(bytes_of.begin(), bytes_of.end()))
                                                      .add("b.ulx", g.data()).build().data);
    EXPECT_EQ(identity_lines(run({"-i", archive}).out),
              (std::vector<std::string>{"IFID: X", "Title: T", "Author: A", "IFID: GLULX-4-000329-0000"}));
    // Without -i the listing is as it was.
    EXPECT_EQ(identity_lines(run({packed, game, archive}).out), std::vector<std::string>{});
}

TEST(Ifid, Json)
{
    bytes z = zcode(3, "240101").data();
    std::string bib = "<title>T &amp; U</title><headline>An &#x201C;Interactive&#x201D; Fiction</headline>"
                      "<firstpublished>2006</firstpublished>";
    std::string packed =
        write_file("j.zblorb", blorb(chunk{"ZCOD", z}, {metadata(record("<ifid>X</ifid><ifid>Y</ifid>", bib))}));
    auto v = json_of(packed);
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["bibliographic"].keys(), (std::vector<std::string>{"title", "author", "headline", "firstpublished"}));
    std::string line = run({"-j", packed}).out;
    EXPECT_NE(line.find(",\"ifid\":[\"X\",\"Y\"],\"bibliographic\":{\"title\":\"T & U\",\"author\":null,"
                        "\"headline\":\"An \u201CInteractive\u201D Fiction\",\"firstpublished\":\"2006\"}}\n"),
              std::string::npos)
        << line;

    // Broken XML: the IFIDs found as text, and no record.
    std::string broken = write_file("b.zblorb", blorb(chunk{"ZCOD", z}, {metadata("<ifid>Z</ifid><title>")}));
    v = json_of(broken);
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["ifid"].items.size(), 1u);
    EXPECT_EQ((*v)["ifid"].items[0].text, "Z");
    EXPECT_EQ((*v)["bibliographic"].kind, json::type::null);

    // Other kinds of file, a Blorb without a story among them, have neither.
    std::string empty = write_file("e.blb", blorb(std::nullopt, {metadata(record("<ifid>NONE</ifid>", bib))}));
    v = json_of(empty);
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["kind"].text, "blorb");
    EXPECT_TRUE((*v).has("ifid"));
    EXPECT_EQ((*v)["ifid"].kind, json::type::null);
    EXPECT_EQ((*v)["bibliographic"].kind, json::type::null);
}

TEST(Ifid, TerminalGetsNoControlCharacter)
{
    if (auto why = skip_under_launcher("a pseudo-terminal"))
        GTEST_SKIP() << *why;
    // The IFID sits in a comment, where the XML may hold the escape byte and
    // a search as text still finds it.
    // The author is UTF-8 with a byte that is not, and a C1 control
    // written as its bytes.
    std::string xml = record("<!-- <ifid>\x1b[2J</ifid> -->",
                             "<title>a&#x7F;b&#x9B;c</title><author>\xc3\xa9\xff\xc2\x9b</author>");
    std::string packed = write_file("t.zblorb", blorb(chunk{"ZCOD", zcode(3, "240101").data()}, {metadata(xml)}));
    EXPECT_EQ(identity_lines(run_on_terminal({"-i", packed}).out),
              (std::vector<std::string>{"IFID: ?[2J", "Title: a?b?c", "Author: \xc3\xa9\xef\xbf\xbd?"}));
    // A file or a pipe gets the bytes as they are.
    EXPECT_EQ(identity_lines(run({"-i", packed}).out),
              (std::vector<std::string>{"IFID: \x1b[2J", "Title: a\x7f" "b\xc2\x9b" "c", "Author: \xc3\xa9\xff\xc2\x9b"}));
}
