// Z-character decoding, the alphabet table and the abbreviation table.

#include "ztext.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "output.hpp"
#include "source.hpp"
#include "switches.hpp"
#include "text.hpp"

namespace lexidump {

std::array<std::array<std::string, 32>, 3> macros;

namespace {

constexpr char code_space = 1;
constexpr char code_first_shift = 3;  // versions 1 and 2
constexpr char code_last_macro = 4;
constexpr char code_shift_upper = 5;
constexpr char code_shift_punct = 6;
constexpr char code_escape = 7;  // after a shift to row 2
constexpr char code_first_letter = 7;
constexpr std::size_t alfabet_size = 78;
constexpr std::size_t macro_count = 96;

std::array<char, decoded_max + 1> decoded;

struct text_out {
    std::size_t len = 0;
    void put(char c)
    {
        if (len < decoded_max)
            decoded[len++] = c;
    }
    void put(const std::string& s)
    {
        std::size_t n = std::min(s.size(), decoded_max - len);
        std::memcpy(decoded.data() + len, s.data(), n);
        len += n;
    }
};

// A scan for an end mark: where it started and the word that held the mark.
// Every string lies on a word boundary, so a string that starts inside a
// span ends at its mark, and 96 strings without marks share one pass over
// the file instead of making 96.
struct span {
    std::uint64_t from;
    std::uint64_t mark;
};

// The offset of the first word of block[0, n) whose end mark is set, or n.
std::size_t first_mark(const byte* block, std::size_t n)
{
    static constexpr byte high_bytes[8] = {0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0};
    std::uint64_t marks;
    std::memcpy(&marks, high_bytes, sizeof marks);
    std::size_t i = 0;
    // Four words at a time: a file without marks is scanned about as fast
    // as it is read.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t four;
        std::memcpy(&four, block + i, sizeof four);
        if (four & marks)
            break;
    }
    for (; i + 2 <= n; i += 2)
        if (block[i] & 0x80)
            return i;
    return n;
}

// Reads on from the current position, pos, to the first word with the end
// mark; a file that ends first fails as reading it word by word would.
void find_mark(std::uint64_t pos, std::vector<span>& spans)
{
    for (const span& s : spans)
        if (s.from <= pos && pos <= s.mark)
            return;
    // Reaching a span found earlier means reaching its mark.
    span ahead{UINT64_MAX, 0};
    for (const span& s : spans)
        if (s.from > pos && s.from < ahead.from)
            ahead = s;
    // Made at the first call, on the heap: as a static array it would lie
    // among the variables every listing writes, a page apart from the rest.
    static std::vector<byte> block(1 << 16);
    // Small first, since most marks are near: a whole block after each of 96
    // strings would read a small file many times over.
    std::size_t block_size = 512;
    for (std::uint64_t at = pos;; block_size = std::min(2 * block_size, block.size())) {
        if (at == ahead.from) {
            spans.push_back({pos, ahead.mark});
            return;
        }
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block_size, ahead.from - at));
        std::size_t got = read_story(block.data(), want);
        std::size_t mark = first_mark(block.data(), got);
        if (mark + 2 <= got) {
            spans.push_back({pos, at + mark});
            return;
        }
        if (got < want)
            read_error();
        at += got;
    }
}

// Appends the codes of the string at pos: its first 170 words.  The words
// after them only say where the end mark lies, or where the file ends first.
void read_macro(std::uint32_t pos, std::string& macro, std::vector<span>& spans)
{
    seek_pos(pos);
    std::array<z_word, macro_zwords_max> head;
    std::size_t got = read_story(head.data(), sizeof head);
    for (std::size_t i = 0; i < got / sizeof(z_word); ++i) {
        z_word chars = unzword(head[i]);
        macro += expand(chars);
        if (end_of_text(chars))
            return;
    }
    if (got < sizeof head)
        read_error();
    find_mark(pos + sizeof head, spans);
}

// "Macro %d-%02d: " by hand: through printf, the 96 labels cost a -d
// listing more than its dictionary.
void write_label(int table, int elem)
{
    char label[] = "Macro 0-00: ";
    label[6] = static_cast<char>('0' + table);
    label[8] = static_cast<char>('0' + elem / 10);
    label[9] = static_cast<char>('0' + elem % 10);
    std::fwrite(label, 1, sizeof label - 1, stdout);
}

// The character of a ten-bit escape from its two codes: only the low two
// bits of the high half count.
char escaped(char hi, char lo)
{
    return static_cast<char>(((hi - 1) & 3) * 32 + (lo - 1));
}

// Versions 1 and 2: Z-characters 2 and 3 shift the next character one row up
// or down from the locked row, 4 and 5 move the lock itself, and a shift with
// nothing to shift shows nothing. Z-character 1 is a line end in version 1,
// an abbreviation of row 0 in version 2.
void decode_shifting(const char* p, text_out& out)
{
    int lock = 0;
    int row = 0;
    while (*p) {
        char c = *p++;
        if (c >= code_first_shift && c < code_first_letter) {
            bool up = (c - code_first_shift) % 2 == 0;
            row = (lock + (up ? 1 : 2)) % 3;
            if (c >= code_shift_upper)
                lock = row;
            continue;
        }
        if (row == 2 && c == code_escape) {
            // An escape cut off by the end of the string appends nothing.
            if (!p[0] || !p[1])
                break;
            out.put(escaped(p[0], p[1]));
            p += 2;
        } else if (c >= code_first_letter) {
            out.put(alfabets[row][c - code_first_letter]);
        } else if (c == code_space) {
            out.put(' ');
        } else if (text_version == 1) {
            out.put('\n');
        } else {
            if (!*p)
                break;
            out.put(macros[0][*p++ - 1]);
        }
        row = lock;
    }
}

// Versions 3 on: Z-characters 1 to 3 refer to abbreviations, 4 and 5 shift
// one character.
[[gnu::hot]] void decode_single(const char* s, text_out& out)
{
    for (const char* p = s; *p;) {
        char c = *p++;
        // Letters of row 0 first: nearly every code of a dictionary word is one.
        if (c >= code_first_letter) {
            out.put(alfabets[0][c - code_first_letter]);
        } else if (c == code_space) {
            out.put(' ');
        } else if (c <= code_last_macro) {
            // A reference cut off by the end of the string appends nothing.
            if (*p)
                out.put(macros[c - 2][*p++ - 1]);
        } else if (*p < code_first_letter) {
            out.put('?');  // a shift with nothing to shift
        } else if (c == code_shift_punct && *p == code_escape) {
            // An escape cut off by the end of the string appends nothing.
            if (!p[1] || !p[2])
                break;
            out.put(escaped(p[1], p[2]));
            p += 3;
        } else {
            out.put(alfabets[c - code_shift_upper + 1][*p++ - code_first_letter]);
        }
    }
}

}  // namespace

[[gnu::hot]] int end_of_text(z_word chars)
{
    return (chars & 0x8000) ? 1 : 0;
}

[[gnu::hot]] const char* expand(z_word chars)
{
    static char area[4];  // its last stays 0
    expand_into(area, chars);
    return area;
}

[[gnu::hot]] const char* decode(char* s)
{
    std::size_t n = std::strlen(s);
    while (n > 0 && s[n - 1] == code_shift_punct)
        s[--n] = 0;

    text_out out;
    if (text_version < 3)
        decode_shifting(s, out);
    else
        decode_single(s, out);
    decoded[out.len] = 0;
    return decoded.data();
}

[[gnu::hot]] void read_alfabets(std::uint32_t pos, int version)
{
    text_version = version;
    if (pos == 0) {
        alfabets = version == 1 ? v1_alfabets : default_alfabets;
        return;
    }
    seek_pos(pos);
    // Unchecked: what a short table leaves out keeps its earlier value.
    std::array<char, alfabet_size> raw;
    std::size_t got = read_story(raw.data(), raw.size());
    for (std::size_t i = 0; i < got; ++i)
        alfabets[i / 26][i % 26] = raw[i];
    if (!debug_info || json_report)
        return;
    for (int r = 0; r < 3; ++r) {
        std::printf("Alphabet %d: ", r + 1);
        for (char ch : alfabets[r])
            std::putchar(ch >= 0x20 && ch <= 0x7E ? ch : '?');
        std::putchar('\n');
    }
}

void read_macros(std::uint32_t pos)
{
    int rows = pos == 0 || text_version == 1 ? 0 : text_version == 2 ? 1 : 3;
    // Rows the story does not have hold nothing, whatever an earlier file
    // left there.
    for (int table = rows; table < 3; ++table)
        for (std::string& m : macros[table])
            m.clear();
    if (rows == 0)
        return;
    seek_pos(pos);
    // Unchecked: entries a short table leaves out read as 0, no string.
    std::array<word, macro_count> macro_offsets{};
    read_story(macro_offsets.data(), static_cast<std::size_t>(rows) * 32 * sizeof(word));

    std::string macro;
    std::vector<span> spans;
    for (int table = 0; table < rows; ++table) {
        for (int elem = 0; elem < 32; ++elem) {
            // Cleared one at a time, so a reference to a later entry still
            // sees the string an earlier file left there.
            macros[table][elem].clear();
            write_label(table, elem);
            word entry = unzword(macro_offsets[table * 32 + elem]);
            if (entry == 0)
                continue;
            macro.clear();
            read_macro(2u * entry, macro, spans);
            const char* text = decode(macro.data());
            macros[table][elem] = text;
            std::printf("\"%s\"\n", shown(text).c_str());
        }
    }
}

}  // namespace lexidump
