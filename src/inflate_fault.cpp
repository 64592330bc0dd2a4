// The stream is walked as zlib's inflate walks it, counting the bytes it
// would make without making them. zlib stops in three ways: it meets data
// it cannot read (damaged), it wants a byte of input or a byte of room it
// does not have (too short or too long, by whether the room is used up),
// or the last block ends. Every check below stands where zlib makes it, and
// asks for exactly the bits zlib asks for first, because a stream cut
// short in a bad code is "too short" to zlib if the cut comes before the
// code's last bit.

#include "inflate_fault.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace lexidump {

namespace {

constexpr unsigned longest_code = 15;
constexpr unsigned most_lengths = 286;  // literal/length symbols a stream may define
constexpr unsigned most_distances = 30;
constexpr unsigned fixed_lengths = 288;  // the fixed code also has symbols 286 and 287, never valid
constexpr unsigned fixed_distances = 32;
constexpr int invalid = -1;

constexpr std::array<std::uint16_t, 29> length_base{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> length_extra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> distance_base{1,    2,    3,    4,    5,    7,     9,     13,    17,    25,
                                                      33,   49,   65,   97,   129,  193,   257,   385,   513,   769,
                                                      1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> distance_extra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the code lengths' own code.
constexpr std::array<std::uint8_t, 19> length_order{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum class code_kind { lengths_code, lengths, distances };

// A canonical Huffman code, decoded a bit at a time.
struct huffman {
    std::array<std::uint16_t, longest_code + 1> count{};
    std::array<std::uint16_t, fixed_lengths> symbol{};
    // zlib's table for a code of at most one symbol, of one bit: that bit
    // is read, and a 1 (or any bit, with no symbol) is an invalid code.
    bool one_bit = false;
    int only = invalid;
};

// False where zlib refuses the lengths: an over-full code, or one not
// full, except for a literal or distance code of a single one-bit symbol.
bool build(huffman& h, const std::uint8_t* lengths, unsigned n, code_kind kind)
{
    h = {};
    for (unsigned s = 0; s < n; ++s)
        ++h.count[lengths[s]];
    unsigned longest = longest_code;
    while (longest > 0 && h.count[longest] == 0)
        --longest;
    if (longest == 0) {
        // No symbol at all: zlib makes a table that waits for a code to be
        // read before it fails (and a lengths code reads it as length 0).
        h.one_bit = true;
        return true;
    }
    int left = 1;
    for (unsigned len = 1; len <= longest_code; ++len) {
        left = left * 2 - h.count[len];
        if (left < 0)
            return false;
    }
    if (left > 0 && (kind == code_kind::lengths_code || longest != 1))
        return false;
    std::array<std::uint16_t, longest_code + 1> offset{};
    for (unsigned len = 1; len < longest_code; ++len)
        offset[len + 1] = static_cast<std::uint16_t>(offset[len] + h.count[len]);
    for (unsigned s = 0; s < n; ++s)
        if (lengths[s] != 0)
            h.symbol[offset[lengths[s]]++] = static_cast<std::uint16_t>(s);
    if (left > 0) {
        h.one_bit = true;
        h.only = h.symbol[0];
    }
    return true;
}

enum class step { go, stop, bad, end };

struct walk {
    std::span<const byte> in;
    std::size_t size;
    std::uint64_t at = 0;  // in bits
    std::size_t made = 0;

    bool has(unsigned bits) const { return in.size() * std::uint64_t{8} - at >= bits; }
    unsigned bit()
    {
        unsigned b = in[static_cast<std::size_t>(at >> 3)] >> (at & 7) & 1u;
        ++at;
        return b;
    }
    // Call only where has(n).
    unsigned bits(unsigned n)
    {
        unsigned v = 0;
        for (unsigned i = 0; i < n; ++i)
            v |= bit() << i;
        return v;
    }

    // The symbol, `invalid`, or false where the input ends inside the code.
    bool decode(const huffman& h, int& symbol)
    {
        if (h.one_bit) {
            if (!has(1))
                return false;
            symbol = bit() == 0 ? h.only : invalid;
            return true;
        }
        unsigned code = 0;
        unsigned first = 0;
        unsigned index = 0;
        for (unsigned len = 1; len <= longest_code; ++len) {
            if (!has(1))
                return false;
            code |= bit();
            unsigned count = h.count[len];
            if (code - first < count) {
                symbol = h.symbol[index + code - first];
                return true;
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        symbol = invalid;  // unreachable for a full code
        return true;
    }

    step stored()
    {
        at = (at + 7) & ~std::uint64_t{7};
        if (!has(32))
            return step::stop;
        unsigned len = bits(16);
        if (bits(16) != (len ^ 0xFFFFu))
            return step::bad;
        std::uint64_t left = in.size() - at / 8;
        std::uint64_t copy = std::min<std::uint64_t>({len, left, size - made});
        made += static_cast<std::size_t>(copy);
        at += copy * 8;
        return copy < len ? step::stop : step::go;
    }

    step codes(const huffman& lens, const huffman& dists)
    {
        for (;;) {
            int s = 0;
            if (!decode(lens, s))
                return step::stop;
            if (s == invalid || s >= static_cast<int>(most_lengths))
                return step::bad;
            if (s < 256) {
                if (made == size)
                    return step::stop;
                ++made;
                continue;
            }
            if (s == 256)
                return step::go;
            unsigned l = static_cast<unsigned>(s) - 257;
            if (!has(length_extra[l]))
                return step::stop;
            std::size_t length = length_base[l] + bits(length_extra[l]);
            int d = 0;
            if (!decode(dists, d))
                return step::stop;
            if (d == invalid || d >= static_cast<int>(most_distances))
                return step::bad;
            unsigned extra = distance_extra[static_cast<unsigned>(d)];
            if (!has(extra))
                return step::stop;
            std::size_t distance = distance_base[static_cast<unsigned>(d)] + bits(extra);
            if (made == size)
                return step::stop;
            if (distance > made)
                return step::bad;  // before the first byte made
            std::size_t copy = std::min(length, size - made);
            made += copy;
            if (copy < length)
                return step::stop;
        }
    }

    step fixed()
    {
        static const std::array<huffman, 2> fixed_codes = [] {
            std::array<std::uint8_t, fixed_lengths> l{};
            std::fill(l.begin(), l.begin() + 144, 8);
            std::fill(l.begin() + 144, l.begin() + 256, 9);
            std::fill(l.begin() + 256, l.begin() + 280, 7);
            std::fill(l.begin() + 280, l.end(), 8);
            std::array<std::uint8_t, fixed_distances> d{};
            d.fill(5);
            std::array<huffman, 2> h;
            build(h[0], l.data(), fixed_lengths, code_kind::lengths);
            build(h[1], d.data(), fixed_distances, code_kind::distances);
            return h;
        }();
        return codes(fixed_codes[0], fixed_codes[1]);
    }

    step dynamic()
    {
        if (!has(14))
            return step::stop;
        unsigned nlen = bits(5) + 257;
        unsigned ndist = bits(5) + 1;
        unsigned ncode = bits(4) + 4;
        if (nlen > most_lengths || ndist > most_distances)
            return step::bad;
        std::array<std::uint8_t, 19> code_lengths{};
        for (unsigned i = 0; i < ncode; ++i) {
            if (!has(3))
                return step::stop;
            code_lengths[length_order[i]] = static_cast<std::uint8_t>(bits(3));
        }
        huffman lc;
        if (!build(lc, code_lengths.data(), 19, code_kind::lengths_code))
            return step::bad;
        std::array<std::uint8_t, most_lengths + most_distances> lengths{};
        unsigned have = 0;
        while (have < nlen + ndist) {
            int s = 0;
            if (!decode(lc, s))
                return step::stop;
            if (s == invalid)
                s = 0;
            if (s < 16) {
                lengths[have++] = static_cast<std::uint8_t>(s);
                continue;
            }
            unsigned extra = s == 16 ? 2 : s == 17 ? 3 : 7;
            if (!has(extra))
                return step::stop;
            if (s == 16 && have == 0)
                return step::bad;  // a repeat of nothing
            std::uint8_t len = s == 16 ? lengths[have - 1] : 0;
            unsigned copy = (s == 18 ? 11 : 3) + bits(extra);
            if (have + copy > nlen + ndist)
                return step::bad;
            std::fill_n(lengths.begin() + have, copy, len);
            have += copy;
        }
        if (lengths[256] == 0)
            return step::bad;  // no end-of-block code
        huffman lens;
        huffman dists;
        if (!build(lens, lengths.data(), nlen, code_kind::lengths) ||
            !build(dists, lengths.data() + nlen, ndist, code_kind::distances))
            return step::bad;
        return codes(lens, dists);
    }

    step block()
    {
        if (!has(3))
            return step::stop;
        bool last = bit() != 0;
        step s = step::bad;
        switch (bits(2)) {
        case 0: s = stored(); break;
        case 1: s = fixed(); break;
        case 2: s = dynamic(); break;
        default: break;
        }
        return s == step::go && last ? step::end : s;
    }
};

}  // namespace

inflate_end inflate_fault(std::span<const byte> packed, std::size_t size)
{
    walk w{packed, size};
    step s = step::go;
    while (s == step::go)
        s = w.block();
    switch (s) {
    case step::end:
        if (w.made != size)
            return inflate_end::too_short;
        return (w.at + 7) / 8 != packed.size() ? inflate_end::damaged : inflate_end::done;
    case step::stop: return w.made == size ? inflate_end::too_long : inflate_end::too_short;
    default: return inflate_end::damaged;
    }
}

}  // namespace lexidump
