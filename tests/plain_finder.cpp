/*
 * Searches a byte image for the best run of Glulx dictionary records by brute force. Each offset
 * whose four bytes give a non-zero count is tried with both character sizes and with word sizes 1
 * to 40; record_at judges a record alone, and the search then compares neighbours for order.
 * find_in_memory hands the same kind of image to the real finder through a read callback, so that
 * the two results can be compared.
 */
#include "plain_finder.hpp"

#include <algorithm>
#include <cstring>

namespace {

std::uint32_t be32_at(std::span<const std::uint8_t> s, std::uint64_t at)
{
    return std::uint32_t{s[at]} << 24 | std::uint32_t{s[at + 1]} << 16 | std::uint32_t{s[at + 2]} << 8 | s[at + 3];
}

std::uint32_t char_of(std::span<const std::uint8_t> s, std::uint64_t text, std::uint32_t char_size, std::uint32_t i)
{
    return char_size == 1 ? s[text + i] : be32_at(s, text + 4 * i);
}

bool record_at(std::span<const std::uint8_t> s, std::uint64_t at, std::uint32_t char_size, std::uint32_t word_size)
{
    if (s[at] != 0x60 || (char_size == 4 && (s[at + 1] != 0 || s[at + 2] != 0 || s[at + 3] != 0)))
        return false;
    std::uint64_t text = at + char_size;
    if (char_of(s, text, char_size, 0) == 0)
        return false;
    // After the first zero character the rest must be zero too: "ab" with two zeros passes, "a",
    // zero, "b", zero doesn't.
    bool zero_seen = false;
    for (std::uint32_t i = 0; i < word_size; ++i) {
        bool zero = char_of(s, text, char_size, i) == 0;
        if (zero_seen && !zero)
            return false;
        zero_seen = zero_seen || zero;
    }
    return true;
}

}  // namespace

lexidump::glulx_table plain_find_glulx_table(std::span<const std::uint8_t> s)
{
    // Keeps offsets within 32 bits, so the cast of a below loses nothing.
    const std::uint64_t end = std::min<std::uint64_t>(s.size(), std::uint64_t{1} << 32);
    lexidump::glulx_table best;
    for (std::uint64_t a = 0; a + 4 <= end; ++a) {
        std::uint32_t n = be32_at(s, a);
        if (n == 0)
            continue;
        for (std::uint32_t char_size : {1U, 4U}) {
            for (std::uint32_t w = 1; w <= 40; ++w) {
                // Marker, text and data bytes: 1 + w + 6 or 4 + 4w + 8. For w = 9 that is 16 or
                // 48.
                std::uint32_t length = char_size == 1 ? 7 + w : 12 + 4 * w;
                // The product needs 64 bits, since n can be close to 2^32. Passing this check
                // keeps the reads below inside the image.
                if (a + 4 + std::uint64_t{n} * length > end)
                    continue;
                bool whole = true;
                for (std::uint64_t k = 0; k < n && whole; ++k) {
                    std::uint64_t at = a + 4 + k * length;
                    // Characters are stored high byte first, so memcmp orders them by value;
                    // demanding less than 0 also rejects duplicates.
                    whole = record_at(s, at, char_size, w) &&
                            (k == 0 ||
                             std::memcmp(&s[at - length + char_size], &s[at + char_size], char_size * w) < 0);
                }
                if (!whole)
                    continue;
                lexidump::glulx_table t{static_cast<std::uint32_t>(a), n, char_size, w, length};
                // The most records, then the first start, then the shorter records.
                bool wins = best.entries == 0 || n > best.entries ||
                            (n == best.entries &&
                             (t.offset < best.offset || (t.offset == best.offset && length < best.length)));
                if (wins)
                    best = t;
            }
        }
    }
    return best;
}

lexidump::glulx_table find_in_memory(std::span<const std::uint8_t> s, std::size_t block)
{
    return lexidump::find_glulx_table(s.size(), block, [s](std::uint64_t pos, void* buf, std::size_t n) {
        // A read at or past the end gives 0 bytes, and one that crosses it is cut to what remains.
        if (pos >= s.size())
            return std::size_t{0};
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, s.size() - pos));
        std::memcpy(buf, s.data() + pos, n);
        return n;
    });
}
