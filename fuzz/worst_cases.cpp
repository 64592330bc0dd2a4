// Writes story files built to make the program work as hard as a file of at
// most 512 KiB can make it: deep abbreviation chains, strings without an end
// mark, the largest dictionaries. fuzz/measure.sh times the program on them.
//
//   worst_cases OUTDIR

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "story.hpp"

namespace {

using fixture::bytes;
using fixture::story;
constexpr std::size_t max_size = 512 * 1024;
const std::string separators = ".,\"";

story header(std::uint8_t version)
{
    return story().version(version).release(1).serial("000000");
}

// The dictionary's fixed part, claiming count entries: what follows stands for
// them.  Returns the position of the first entry.
std::size_t dictionary_head(story& s, std::size_t pos, std::uint8_t len, unsigned count)
{
    s.dictionary(pos, separators, len, std::vector<fixture::entry>{});
    s.put_word(pos + 1 + separators.size() + 1, std::uint16_t(count));
    return pos + 1 + separators.size() + 3;
}

// 96 zero entries at 0x40, so that the debug option lists the dictionary too.
// The dictionary then goes at 0x200.
void no_abbreviations(story& s)
{
    s.abbreviations(0x40, std::vector<std::uint16_t>(96, 0)).truncate(0x200);
}

void write(const std::string& dir, const std::string& name, const story& s)
{
    std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fwrite(s.data().data(), 1, s.size(), f);
    std::fclose(f);
}

// 96 strings, each 170 references to the one before it (the first is plain
// letters), so every string decodes to the full 511 characters.
void chained_abbreviations(story& s, std::size_t table)
{
    std::vector<std::uint16_t> starts;
    std::size_t str = table + 192;
    for (int n = 0; n < 96; ++n) {
        starts.push_back(std::uint16_t(str / 2));
        std::vector<int> zchars;
        for (int i = 0; i < 170; ++i) {
            // One reference and a space per word: every word expands.
            if (n == 0)
                zchars.insert(zchars.end(), {6 + i % 26, 7, 8});
            else
                zchars.insert(zchars.end(), {1 + (n - 1) / 32, (n - 1) % 32, 0});
        }
        bytes z = fixture::zwords(zchars);
        s.put(str, z);
        str += z.size();
    }
    s.abbreviations(table, starts);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];

    {  // chains, and 65535 four-byte entries each three references to the last
        story s = header(5);
        chained_abbreviations(s, 0x40);
        std::vector<fixture::coded_entry> entries(65535, {{3, 31, 3, 31, 3, 31}, {}});
        s.coded_dictionary((s.size() + 1) & ~std::size_t{1}, separators, 4, entries);
        write(dir, "chain_dict65535", s);
    }
    {  // 96 strings, none ended before the last word of a 512 KiB file
        story s = header(5);
        // Both words of the one entry carry the end mark.
        s.coded_dictionary(0x40, separators, 7, {{{0, 0, 0, 0, 0, 0}, {}}}).put(0x47, {0x80});
        std::vector<std::uint16_t> starts;
        for (int n = 0; n < 96; ++n)
            starts.push_back(std::uint16_t(0x100 + n));  // starts spread a little
        s.abbreviations(0x80, starts);
        s.truncate(max_size).put_word(max_size - 2, 0x8000);
        write(dir, "unended_strings", s);
    }
    {  // 65535 entries of length 255, cut at 512 KiB
        story s = header(5);
        no_abbreviations(s);
        std::size_t at = dictionary_head(s, 0x200, 255, 65535);
        s.put(at, bytes(max_size - at, 0x21));
        write(dir, "dict255_65535", s);
    }
    {  // entry length 3: 255 data bytes each, as many as 512 KiB holds
        story s = header(3);
        no_abbreviations(s);
        std::size_t at = dictionary_head(s, 0x200, 3, (max_size - 0x207) / 259);
        s.put(at, bytes(max_size - at, 0xA5));
        write(dir, "len3_wrap", s);
    }
    {  // the most entries a file can count, four bytes each
        story s = header(3);
        no_abbreviations(s);
        std::size_t at = dictionary_head(s, 0x200, 4, 65535);
        s.put(at, bytes(65535 * 4, 0x35));
        write(dir, "len4_65535", s);
    }
    {  // a Blorb index that claims 4294967295 entries and fills 512 KiB
        const std::string head("FORM\0\0\0\0IFRSRIdx\0\0\0\0\xff\xff\xff\xff", 24);
        story s;
        s.put(0, bytes(head.begin(), head.end())).truncate(max_size);
        write(dir, "blorb_index", s);
    }
    return 0;
}
