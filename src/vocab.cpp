#include "vocab.hpp"

#include <cstdio>
#include <vector>

#include "output.hpp"
#include "storyfile.hpp"
#include "ztext.hpp"

namespace lexidump {

namespace {

constexpr int line_width = 81;

byte read_byte()
{
    byte b;
    if (read_story(&b, 1) != 1)
        read_error();
    return b;
}

}  // namespace

void dump_vocab(std::uint32_t pos)
{
    std::printf("Vocabulary table at offset %04lX\n", static_cast<unsigned long>(pos));
    seek_pos(pos);

    byte punct = read_byte();
    if (punct != 0) {
        std::fputs("Punctuation: ", stdout);
        for (int i = 0; i < punct; ++i)
            std::putchar(read_byte());
        std::putchar('\n');
    }
    byte vocab_entry_size = read_byte();
    word words;
    if (read_story(&words, sizeof words) != sizeof words)
        read_error();
    words = unzword(words);
    if (!numbers)
        std::printf("%u vocabulary entries\n", unsigned{words});

    byte zwords_per_word = vocab_entry_size > 7 ? 3 : 2;
    byte letters_per_word = 3 * zwords_per_word;
    auto flag_bytes = static_cast<byte>(vocab_entry_size - 2 * zwords_per_word);
    int entry_width = letters_per_word + 2;
    if (numbers)
        entry_width += 5;
    if (show_flags)
        entry_width += 3 * flag_bytes + 1;
    int entries_per_line = columns != 0 ? columns : line_width / entry_width;
    char format[8];
    std::snprintf(format, sizeof format, "%%-%ds", int{letters_per_word});

    std::vector<char> buf(letters_per_word + 1u);
    std::vector<byte> flags(flag_bytes);
    for (std::uint32_t count = 1; count <= words; ++count) {
        if (numbers)
            disp_str("%04d ", static_cast<int>(count));
        char* codes = buf.data();
        for (int i = 0; i < zwords_per_word; ++i) {
            z_word chars;
            if (read_story(&chars, sizeof chars) != sizeof chars)
                read_error();
            // The end mark is ignored: an entry always holds all its codes.
            const char* three = expand(unzword(chars));
            codes[3 * i] = three[0];
            codes[3 * i + 1] = three[1];
            codes[3 * i + 2] = three[2];
        }
        codes[letters_per_word] = 0;
        disp_str(format, decode(codes));
        if (read_story(flags.data(), flag_bytes) != flag_bytes)
            read_error();
        if (show_flags) {
            disp_ch(' ');
            for (byte b : flags) {
                if (columns == 1)
                    disp_bits(b);
                else
                    disp_str(" %02x", unsigned{b});
            }
        }
        if (entries_per_line > 1 && count % entries_per_line != 0)
            disp_str("  ");
        else
            newline();
    }
    if (column != 0)
        newline();
}

}  // namespace lexidump
