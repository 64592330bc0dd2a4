// Writes the generated part of the seed corpus: small story files, each
// prefixed with the byte that picks the harness's command line. Each one
// reaches a different corner of the tables so the fuzzer starts from inputs
// that already get past the header.
//
//   make_seeds OUTDIR

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// Command-line selectors, in the harness's order.
enum : std::uint8_t { opt_d, opt_f, opt_1fn, opt_4, opt_none, opt_d1fn, opt_d_twice, opt_mixed };

struct image {
    bytes b = bytes(64, 0);
    void put(std::size_t pos, const bytes& d)
    {
        if (b.size() < pos + d.size())
            b.resize(pos + d.size(), 0);
        for (std::size_t i = 0; i < d.size(); ++i)
            b[pos + i] = d[i];
    }
    void word(std::size_t pos, unsigned w) { put(pos, {std::uint8_t(w >> 8), std::uint8_t(w)}); }
};

// Z-characters to z_words, padded with 5s, end mark on the last word.
bytes pack(std::vector<int> z, std::size_t min_chars = 0)
{
    while (z.size() < min_chars || z.empty() || z.size() % 3 != 0)
        z.push_back(5);
    bytes out;
    for (std::size_t i = 0; i < z.size(); i += 3) {
        unsigned w = unsigned(z[i]) << 10 | unsigned(z[i + 1]) << 5 | unsigned(z[i + 2]);
        if (i + 3 == z.size())
            w |= 0x8000;
        out.push_back(std::uint8_t(w >> 8));
        out.push_back(std::uint8_t(w));
    }
    return out;
}

std::vector<int> letters(const std::string& s)
{
    std::vector<int> z;
    for (char c : s)
        z.push_back(c == ' ' ? 0 : c - 'a' + 6);
    return z;
}

image story(std::uint8_t version)
{
    image s;
    s.b[0] = version;
    s.word(2, 42);
    s.put(18, {'2', '4', '0', '1', '0', '1'});
    return s;
}

// A dictionary of entries whose text is given as Z-characters.
void dictionary(image& s, std::size_t pos, const std::string& seps, std::uint8_t len,
                const std::vector<std::vector<int>>& words, std::uint8_t data = 0)
{
    s.word(8, unsigned(pos));
    bytes d{std::uint8_t(seps.size())};
    d.insert(d.end(), seps.begin(), seps.end());
    d.push_back(len);
    d.push_back(std::uint8_t(words.size() >> 8));
    d.push_back(std::uint8_t(words.size()));
    std::size_t text = len > 7 ? 6 : 4;
    for (const auto& w : words) {
        bytes e = pack(w, text / 2 * 3);
        e.resize(text);
        e[text - 2] |= 0x80;
        for (int i = 0; e.size() < std::size_t(len == 3 ? 259 : len); ++i)
            e.push_back(std::uint8_t(data + i));
        d.insert(d.end(), e.begin(), e.end());
    }
    s.put(pos, d);
}

// An abbreviation table of 96 zero entries at the end, for the debug option.
void no_abbreviations(image& s)
{
    std::size_t pos = s.b.size();
    s.word(24, unsigned(pos));
    s.put(pos, bytes(192, 0));
}

void be32(bytes& b, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(std::uint8_t(v >> shift));
}

// A Blorb file whose index names one chunk of the given kind holding the story.
image blorb(const image& story, const char* kind, std::uint32_t resource = 0)
{
    bytes b{'F', 'O', 'R', 'M'};
    be32(b, 0);
    b.insert(b.end(), {'I', 'F', 'R', 'S', 'R', 'I', 'd', 'x'});
    be32(b, 4 + 12);
    be32(b, 1);
    b.insert(b.end(), {'E', 'x', 'e', 'c'});
    be32(b, resource);
    be32(b, std::uint32_t(b.size() + 4));
    b.insert(b.end(), kind, kind + 4);
    be32(b, std::uint32_t(story.b.size()));
    b.insert(b.end(), story.b.begin(), story.b.end());
    image out;
    out.b = b;
    return out;
}

void write(const std::string& dir, const std::string& name, std::uint8_t opt, const image& s)
{
    std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fputc(opt, f);
    std::fwrite(s.b.data(), 1, s.b.size(), f);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    const std::vector<std::vector<int>> plain = {
        letters("a"), letters("bed"), letters("lantern"), {4, 13, 6, 7},  // Ha
        {5, 8, 5, 10},                                                     // "\n0"
        {5, 6, 1, 1},                                                      // escape of 0x21
        {6, 5, 6, 7},                                                      // cut-off escape
    };

    {  // v3, default alphabet, separators, seven-byte entries
        image s = story(3);
        dictionary(s, 0x40, ".,\"", 7, plain, 0x10);
        write(dir, "v3_plain", opt_none, s);
        write(dir, "v3_flags", opt_f, s);
        write(dir, "v3_binary", opt_1fn, s);
        write(dir, "blorb", opt_f, blorb(s, "ZCOD"));
        write(dir, "blorb_other", opt_none, blorb(s, "GLUL"));
        write(dir, "blorb_pict", opt_none, blorb(s, "ZCOD", 1));
        image cut = s;
        cut.b.resize(40);
        write(dir, "blorb_short", opt_none, blorb(cut, "ZCOD"));
    }
    {  // v5, own alphabet table, nine-byte entries
        image s = story(5);
        std::string table = "zyxwvutsrqponmlkjihgfedcba"
                            "ZYXWVUTSRQPONMLKJIHGFEDCBA";
        table += std::string("\0\n", 2) + "9876543210$%!?_#'\"/\\-:()";
        s.word(52, 0x40);
        s.put(0x40, bytes(table.begin(), table.end()));
        dictionary(s, 0x90, "", 9, plain, 0x80);
        no_abbreviations(s);
        write(dir, "v5_alphabet", opt_d, s);
        write(dir, "v5_four", opt_4, s);
    }
    {  // v8, abbreviations that refer to each other, dictionary words that use them
        image s = story(8);
        s.word(24, 0x40);
        std::size_t str = 0x100;
        std::vector<std::vector<int>> strings = {
            letters("the "), {1, 0, 6, 7, 8}, {1, 1, 1, 0, 2, 1}, {2, 31, 1, 31}, letters("x"),
        };
        for (std::size_t i = 0; i < 96; ++i) {
            if (i % 7 == 3)
                continue;  // an empty entry now and then
            const auto& z = strings[i % strings.size()];
            s.word(0x40 + 2 * i, unsigned(str / 2));
            bytes p = pack(z);
            s.put(str, p);
            str += p.size() + (p.size() & 1);
        }
        dictionary(s, str + 2, ";", 9,
                   {{1, 0, 1, 1}, {2, 5, 6, 7}, {3, 31, 1, 0, 2, 0, 3, 0}, letters("west"), {1}});
        write(dir, "v8_abbrev", opt_d, s);
        write(dir, "v8_abbrev_twice", opt_d_twice, s);
        write(dir, "v8_abbrev_mixed", opt_mixed, s);
        write(dir, "blorb_abbrev", opt_d, blorb(s, "ZCOD"));
    }
    {  // entry length 3: data bytes wrap to 255
        image s = story(3);
        dictionary(s, 0x40, "", 3, {letters("ab"), letters("cd")});
        no_abbreviations(s);
        write(dir, "len3", opt_d1fn, s);
    }
    {  // entry length 4: no data bytes
        image s = story(4);
        dictionary(s, 0x40, ",", 4, plain);
        write(dir, "len4", opt_f, s);
    }
    {  // a count larger than the entries present
        image s = story(3);
        dictionary(s, 0x40, "", 7, plain);
        s.b[0x43] = 0x40;
        write(dir, "short_dict", opt_none, s);
    }
    {  // the two file kinds that are only named
        image dos;
        dos.b[0] = 'M';
        dos.b[1] = 'Z';
        write(dir, "dos", opt_none, dos);
        image pix;
        pix.b[0] = 1;
        pix.b[14] = 7;
        write(dir, "pix", opt_none, pix);
    }
    return 0;
}
