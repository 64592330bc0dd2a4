// Glulx string objects read as names, the compressed ones decoded through
// the story's Huffman tree.

#include "glulx_strings.hpp"

#include <array>

#include "source.hpp"
#include "text.hpp"

namespace lexidump {

namespace {

// The string decoding table is read whole, and no compiler makes one near
// this size; a name is an identifier, and its bits are read this far.
constexpr std::uint32_t decoding_table_max = 1 << 20;
constexpr std::size_t name_max = 256;
constexpr std::size_t name_bytes = 1024;

// Most names are ASCII, added without the call.
void add_char(std::string& out, std::uint32_t c)
{
    if (c < 0x80)
        out += static_cast<char>(c);
    else
        append_utf8(out, c);
}

// Text nodes of C strings and Unicode strings run to their zero, inside the
// table; a name longer than name_max, one that needs more bits than were
// read, or one that calls or points elsewhere (no compiler makes such a
// name) has none.
std::optional<std::string> decode_compressed(const decoding_table& t, const byte* bits, std::size_t n)
{
    std::string out;
    std::size_t bit = 0;
    std::uint64_t a = t.root;
    // Every node visited takes a bit or adds to the name, unless the root
    // is a text node without text.
    const std::size_t steps_max = 8 * n + name_max;
    for (std::size_t steps = 0; out.size() <= name_max && steps <= steps_max; ++steps) {
        const byte* p = t.node(a, 1);
        if (!p)
            return std::nullopt;
        // A branch: the left node's address, then the right's.  Most steps
        // are branches, taken here without the loop's other checks.
        while (*p == 0x00) {
            if (!(p = t.node(a, 9)) || bit >= 8 * n)
                return std::nullopt;
            a = be32(p + (bits[bit / 8] >> (bit % 8) & 1 ? 5 : 1));
            ++bit;
            if (++steps > steps_max || !(p = t.node(a, 1)))
                return std::nullopt;
        }
        switch (*p) {
        case 0x01:  // the end of the string
            return out;
        case 0x02:  // a character, one byte
            if (!(p = t.node(a, 2)))
                return std::nullopt;
            add_char(out, p[1]);
            break;
        case 0x03:  // a C string, to its zero byte
            for (std::uint64_t c = a + 1;; ++c) {
                const byte* q = t.node(c, 1);
                if (!q || out.size() > name_max)
                    return std::nullopt;
                if (*q == 0)
                    break;
                add_char(out, *q);
            }
            break;
        case 0x04:  // a Unicode character, four bytes
            if (!(p = t.node(a, 5)))
                return std::nullopt;
            add_char(out, be32(p + 1));
            break;
        case 0x05:  // a Unicode string, to its zero word
            for (std::uint64_t c = a + 1;; c += 4) {
                const byte* q = t.node(c, 4);
                if (!q || out.size() > name_max)
                    return std::nullopt;
                if (be32(q) == 0)
                    break;
                add_char(out, be32(q));
            }
            break;
        default:  // references and calls (0x08 to 0x0B) lead out of the name
            return std::nullopt;
        }
        a = t.root;
    }
    return std::nullopt;
}

}  // namespace

decoding_table read_decoding_table(std::uint64_t at)
{
    decoding_table t;
    byte head[12];
    if (at == 0 || read_at(at, head, sizeof head) != sizeof head)
        return t;
    std::uint32_t length = be32(head);
    if (length < sizeof head || length > decoding_table_max)
        return t;
    t.bytes.resize(length);
    if (read_at(at, t.bytes.data(), length) != length) {
        t.bytes.clear();
        return t;
    }
    t.at = at;
    t.root = be32(head + 8);
    return t;
}

// A string object: E0, Latin-1 to a zero; E2, three zeros and four-byte
// characters to a zero; E1, compressed through the decoding table.
std::optional<std::string> read_name(const decoding_table& t, std::uint64_t at)
{
    std::array<byte, name_bytes> s;
    std::size_t n = at == 0 ? 0 : read_at(at, s.data(), s.size());
    if (n < 2)
        return std::nullopt;
    std::string out;
    if (s[0] == 0xE1)
        return t.bytes.empty() ? std::nullopt : decode_compressed(t, s.data() + 1, n - 1);
    if (s[0] == 0xE0) {
        for (std::size_t i = 1; i < n && out.size() <= name_max; ++i) {
            if (s[i] == 0)
                return out;
            add_char(out, s[i]);
        }
    } else if (s[0] == 0xE2) {
        for (std::size_t i = 4; i + 4 <= n && out.size() <= name_max; i += 4) {
            if (be32(s.data() + i) == 0)
                return out;
            add_char(out, be32(s.data() + i));
        }
    }
    return std::nullopt;
}

}  // namespace lexidump
