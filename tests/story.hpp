#pragma once
// Story files built byte by byte, for the tests, the fuzz seeds and the
// worst cases alike.

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

using bytes = std::vector<std::uint8_t>;

// A big-endian word's two bytes, and two runs of bytes one after the other:
// how grammar tables are written out.
bytes word(std::uint16_t w);
bytes operator+(bytes a, const bytes& b);

// Packs Z-characters three to a word, marking the last word as the end.
bytes zwords(const std::vector<int>& zchars);
// Z-characters of a dictionary word in the default alphabet (lower case,
// digits, the punctuation of row 2; anything else through the ten-bit
// escape), padded with 5s or cut to n.
std::vector<int> zchars_of(const std::string& text, std::size_t n);

struct entry {
    std::string text;
    bytes data;
};

// An entry whose text is given as Z-characters, for what plain text cannot
// spell: abbreviation references, dangling shifts, cut-off escapes.
struct coded_entry {
    std::vector<int> zchars;
    bytes data;
};

// A story file under construction; positions are absolute byte addresses.
class story {
public:
    story();
    story& version(std::uint8_t v);
    story& release(std::uint16_t r);
    story& serial(const std::string& s);
    story& put(std::size_t pos, const bytes& data);
    story& put_word(std::size_t pos, std::uint16_t w);
    story& header_word(std::size_t offset, std::uint16_t w) { return put_word(offset, w); }
    // Writes the table and points the header at it.
    story& alphabet(std::size_t pos, const std::string& table78);
    story& abbreviations(std::size_t pos, const std::vector<std::uint16_t>& word_addresses);
    story& dictionary(std::size_t pos, const std::string& separators, std::uint8_t entry_length,
                      const std::vector<entry>& entries);
    story& dictionary(std::size_t pos, std::uint8_t entry_length, const std::vector<std::string>& words);
    // Each entry's Z-characters are padded with 5s or cut to the entry's text.
    story& coded_dictionary(std::size_t pos, const std::string& separators, std::uint8_t entry_length,
                            const std::vector<coded_entry>& entries);
    story& truncate(std::size_t size);
    std::size_t size() const { return image.size(); }
    const bytes& data() const { return image; }
    // Writes the file into the test's temporary folder and returns its path
    // (defined with the test support, which owns that folder).
    std::string write(const std::string& name) const;

private:
    bytes image;
};

// A Glulx game: the mark and version 3.1.2, then zeros to a Z-code header's
// size, for put() to fill.
story glulx();
// The Inform identification block, with a release and a serial.
story& glulx_info(story& s, std::uint16_t release, const std::string& serial);

// A Glulx dictionary table: the count, then a record per word as given
// (not sorted), of one-byte characters (Latin-1) or four-byte ones. Record
// i's data bytes are i*16, i*16+1, ...
bytes glulx_dictionary(std::size_t word_size, const std::vector<std::u32string>& words, std::size_t char_size = 1);
// The same with a count of one's own choosing.
bytes glulx_dictionary(std::uint32_t count, std::size_t word_size, const std::vector<std::u32string>& words,
                       std::size_t char_size = 1);

}  // namespace fixture
