#include "story.hpp"

#include <algorithm>

namespace fixture {

bytes word(std::uint16_t w)
{
    return {static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)};
}

bytes operator+(bytes a, const bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

namespace {

// A character's index plus 6 is its Z-character, so '0' at index 2 becomes 8. The first two places
// only hold the count; the explicit length 2 keeps the leading zero byte from ending the string.
const std::string row2 = std::string("\0\n", 2) + "0123456789.,!?_#'\"/\\-:()";

}  // namespace

bytes zwords(const std::vector<int>& zchars)
{
    std::vector<int> z = zchars;
    // Pads with 5 to whole words; an empty list still gives one word, 0x94A5.
    while (z.empty() || z.size() % 3 != 0)
        z.push_back(5);
    bytes out;
    for (std::size_t i = 0; i < z.size(); i += 3) {
        int w = (z[i] << 10) | (z[i + 1] << 5) | z[i + 2];
        // The top bit of the last word marks the end of the string: 6, 7, 8 ("abc") pack to 0x18E8
        // and come out as 0x98E8.
        if (i + 3 == z.size())
            w |= 0x8000;
        out.push_back(static_cast<std::uint8_t>(w >> 8));
        out.push_back(static_cast<std::uint8_t>(w));
    }
    return out;
}

std::vector<int> zchars_of(const std::string& text, std::size_t n)
{
    std::vector<int> z;
    for (unsigned char c : text) {
        if (c >= 'a' && c <= 'z') {
            z.push_back(c - 'a' + 6);
        } else if (c >= 'A' && c <= 'Z') {
            z.insert(z.end(), {4, c - 'A' + 6});
        } else if (c == ' ') {
            z.push_back(0);
        } else if (auto k = row2.find(static_cast<char>(c), 2); k != std::string::npos) {
            z.insert(z.end(), {5, static_cast<int>(k) + 6});
        } else {
            // Other characters are spelled out as two five-bit halves: '@' (64) becomes 5, 6, 2,
            // 0.
            z.insert(z.end(), {5, 6, c >> 5, c & 31});
        }
    }
    // Pads or cuts to exactly n, so "lamp" with n = 3 keeps "lam"; a cut can also fall inside a
    // shifted or spelled-out character.
    z.resize(n, 5);
    return z;
}

story::story() : image(64, 0)
{
    image[0] = 3;
}

story& story::version(std::uint8_t v)
{
    image[0] = v;
    return *this;
}

story& story::release(std::uint16_t r)
{
    return put_word(2, r);
}

story& story::serial(const std::string& s)
{
    // A shorter serial is filled up with zero bytes, a longer one cut to six.
    bytes b(6, 0);
    std::copy_n(s.begin(), std::min<std::size_t>(6, s.size()), b.begin());
    return put(18, b);
}

story& story::put(std::size_t pos, const bytes& data)
{
    // The image grows but never shrinks here, and a gap before pos reads as zeros.
    if (image.size() < pos + data.size())
        image.resize(pos + data.size(), 0);
    std::copy(data.begin(), data.end(), image.begin() + static_cast<std::ptrdiff_t>(pos));
    return *this;
}

story& story::put_word(std::size_t pos, std::uint16_t w)
{
    return put(pos, {static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)});
}

story& story::alphabet(std::size_t pos, const std::string& table78)
{
    put_word(52, static_cast<std::uint16_t>(pos));
    return put(pos, bytes(table78.begin(), table78.end()));
}

story& story::abbreviations(std::size_t pos, const std::vector<std::uint16_t>& word_addresses)
{
    // The addresses are stored as given, in words: a string at byte 0x200 is passed as 0x100.
    put_word(24, static_cast<std::uint16_t>(pos));
    for (std::size_t i = 0; i < word_addresses.size(); ++i)
        put_word(pos + 2 * i, word_addresses[i]);
    return *this;
}

story& story::dictionary(std::size_t pos, const std::string& separators, std::uint8_t entry_length,
                         const std::vector<entry>& entries)
{
    // Lengths up to 7 hold 4 bytes of text, longer ones 6. The entry length decides this, not the
    // version byte.
    std::size_t letters = entry_length > 7 ? 9 : 6;
    std::vector<coded_entry> coded;
    for (const entry& e : entries)
        coded.push_back({zchars_of(e.text, letters), e.data});
    return coded_dictionary(pos, separators, entry_length, coded);
}

story& story::coded_dictionary(std::size_t pos, const std::string& separators, std::uint8_t entry_length,
                               const std::vector<coded_entry>& entries)
{
    put_word(8, static_cast<std::uint16_t>(pos));
    bytes d{static_cast<std::uint8_t>(separators.size())};
    d.insert(d.end(), separators.begin(), separators.end());
    d.push_back(entry_length);
    d.push_back(static_cast<std::uint8_t>(entries.size() >> 8));
    d.push_back(static_cast<std::uint8_t>(entries.size()));
    std::size_t text_bytes = entry_length > 7 ? 6 : 4;
    for (const coded_entry& e : entries) {
        std::vector<int> z = e.zchars;
        // Fixes the text at 6 or 9 Z-characters, so that the end mark falls on the entry's last
        // text word.
        z.resize(text_bytes / 2 * 3, 5);
        bytes text = zwords(z);
        bytes data = e.data;
        data.resize(static_cast<std::uint8_t>(entry_length - text_bytes), 0);
        d.insert(d.end(), text.begin(), text.end());
        d.insert(d.end(), data.begin(), data.end());
    }
    return put(pos, d);
}

story& story::dictionary(std::size_t pos, std::uint8_t entry_length, const std::vector<std::string>& words)
{
    std::vector<entry> entries;
    for (const std::string& w : words)
        entries.push_back({w, {}});
    return dictionary(pos, "", entry_length, entries);
}

// The signature overwrites the version byte set by story(); the image stays 64 bytes long.
story glulx()
{
    story s;
    s.put(0, {'G', 'l', 'u', 'l', 0x00, 0x03, 0x01, 0x02});
    return s;
}

story& glulx_info(story& s, std::uint16_t release, const std::string& serial)
{
    bytes b = {'I', 'n', 'f', 'o'};
    // Zeros fill the space up to 0x34, where the release goes; the serial follows at 0x36 in its
    // full length.
    b.resize(0x34 - 0x24, 0);
    b.push_back(static_cast<std::uint8_t>(release >> 8));
    b.push_back(static_cast<std::uint8_t>(release));
    b.insert(b.end(), serial.begin(), serial.end());
    return s.put(0x24, b);
}

namespace {

void put_be(bytes& b, std::uint32_t v, std::size_t n)
{
    for (std::size_t i = n; i-- > 0;)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

// count is written as given and may differ from the number of records that follow.
bytes glulx_dictionary(std::uint32_t count, std::size_t word_size, const std::vector<std::u32string>& words,
                       std::size_t char_size)
{
    bytes b;
    put_be(b, count, 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The marker is 60 in the one-byte form and 60 00 00 00 in the four-byte form.
        put_be(b, 0x60u << (8 * (char_size - 1)), char_size);
        for (std::size_t c = 0; c < word_size; ++c)
            put_be(b, c < words[i].size() ? words[i][c] : 0, char_size);
        // Gives each record recognisable data: record 2 gets 0x20, 0x21 and so on.
        for (std::size_t d = 0; d < (char_size == 1 ? 6 : 8); ++d)
            b.push_back(static_cast<std::uint8_t>(i * 16 + d));
    }
    return b;
}

bytes glulx_dictionary(std::size_t word_size, const std::vector<std::u32string>& words, std::size_t char_size)
{
    return glulx_dictionary(static_cast<std::uint32_t>(words.size()), word_size, words, char_size);
}

story& story::truncate(std::size_t size)
{
    // A size beyond the present end lengthens the image with zeros instead.
    image.resize(size, 0);
    return *this;
}

}  // namespace fixture
