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

namespace {

using bytes = std::vector<std::uint8_t>;
constexpr std::size_t max_size = 512 * 1024;

struct image {
    bytes b = bytes(64, 0);
    image(std::uint8_t version)
    {
        b[0] = version;
        b[3] = 1;
        for (int i = 0; i < 6; ++i)
            b[18 + i] = '0';
    }
    void put(std::size_t pos, const bytes& d)
    {
        if (b.size() < pos + d.size())
            b.resize(pos + d.size(), 0);
        for (std::size_t i = 0; i < d.size(); ++i)
            b[pos + i] = d[i];
    }
    void word(std::size_t pos, unsigned w) { put(pos, {std::uint8_t(w >> 8), std::uint8_t(w)}); }
};

unsigned zword(int a, int b, int c, bool end = false)
{
    return unsigned(a) << 10 | unsigned(b) << 5 | unsigned(c) | (end ? 0x8000u : 0u);
}

// Header field 8 and the dictionary's fixed part; entries follow at the
// returned position.
std::size_t dictionary_head(image& s, std::size_t pos, std::uint8_t len, unsigned count)
{
    s.word(8, unsigned(pos));
    s.put(pos, {3, '.', ',', '"', len, std::uint8_t(count >> 8), std::uint8_t(count)});
    return pos + 7;
}

// 96 zero entries at 0x40, so that the debug option lists the dictionary too.
// The dictionary then goes at 0x200.
void no_abbreviations(image& s)
{
    s.b.resize(0x200, 0);
    s.word(24, 0x40);
}

void write(const std::string& dir, const std::string& name, const image& s)
{
    std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fwrite(s.b.data(), 1, s.b.size(), f);
    std::fclose(f);
}

// 96 strings, each 170 references to the one before it (the first is plain
// letters), so every string decodes to the full 511 characters.
void chained_abbreviations(image& s, std::size_t table)
{
    s.word(24, unsigned(table));
    std::size_t str = table + 192;
    for (int n = 0; n < 96; ++n) {
        s.word(table + 2 * n, unsigned(str / 2));
        bytes z;
        for (int i = 0; i < 170; ++i) {
            // One reference and a space per word: every word expands.
            unsigned w = n == 0 ? zword(6 + i % 26, 7, 8) : zword(1 + (n - 1) / 32, (n - 1) % 32, 0);
            if (i == 169)
                w |= 0x8000;
            z.push_back(std::uint8_t(w >> 8));
            z.push_back(std::uint8_t(w));
        }
        s.put(str, z);
        str += z.size();
    }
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
        image s(5);
        chained_abbreviations(s, 0x40);
        std::size_t at = dictionary_head(s, (s.b.size() + 1) & ~std::size_t{1}, 4, 65535);
        s.b.resize(at + 65535 * 4);
        for (std::size_t i = 0; i < 65535; ++i) {
            s.word(at + 4 * i, zword(3, 31, 3));
            s.word(at + 4 * i + 2, zword(31, 3, 31, true));
        }
        write(dir, "chain_dict65535", s);
    }
    {  // 96 strings, none ended before the last word of a 512 KiB file
        image s(5);
        std::size_t at = dictionary_head(s, 0x40, 7, 1);
        s.put(at, {0x80, 0, 0x80, 0, 0, 0, 0});
        s.word(24, 0x80);
        for (int n = 0; n < 96; ++n)
            s.word(0x80 + 2 * n, 0x100 + unsigned(n));  // starts spread a little
        s.b.resize(max_size, 0);
        s.word(max_size - 2, 0x8000);
        write(dir, "unended_strings", s);
    }
    {  // 65535 entries of length 255, cut at 512 KiB
        image s(5);
        no_abbreviations(s);
        std::size_t at = dictionary_head(s, 0x200, 255, 65535);
        s.b.resize(max_size, 0x21);
        (void)at;
        write(dir, "dict255_65535", s);
    }
    {  // entry length 3: 255 data bytes each, as many as 512 KiB holds
        image s(3);
        no_abbreviations(s);
        std::size_t at = dictionary_head(s, 0x200, 3, (max_size - 0x207) / 259);
        s.b.resize(max_size, 0xA5);
        (void)at;
        write(dir, "len3_wrap", s);
    }
    {  // the most entries a file can count, four bytes each
        image s(3);
        no_abbreviations(s);
        std::size_t at = dictionary_head(s, 0x200, 4, 65535);
        s.b.resize(at + 65535 * 4, 0x35);
        write(dir, "len4_65535", s);
    }
    {  // a Blorb index that claims 4294967295 entries and fills 512 KiB
        image s(0);
        s.b.assign(max_size, 0);
        const char head[] = "FORM\0\0\0\0IFRSRIdx\0\0\0\0\xff\xff\xff\xff";
        for (std::size_t i = 0; i < sizeof head - 1; ++i)
            s.b[i] = std::uint8_t(head[i]);
        write(dir, "blorb_index", s);
    }
    return 0;
}
