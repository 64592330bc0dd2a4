#include "marker.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "lanes.hpp"
#include "platform.hpp"

namespace lexidump {

namespace {

constexpr std::string_view marker = "UUID://";
// How much of the marker is still matched when a byte fails it: only its
// "UU" holds a shorter start of it.
constexpr std::array<std::size_t, 7> border = {0, 1, 0, 0, 0, 0, 0};
// The tool's reply area holds 512 bytes with the closing zero; it copies a
// longer IFID past its end, and here such a mark counts as none.
constexpr std::size_t longest_ifid = 511;

bool ifid_char(byte c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Whether the whole mark stands at p: two loads of four bytes that overlap.
[[gnu::always_inline]] inline bool marker_at(const byte* p)
{
    return be32(p) == four_of(marker) && be32(p + 3) == four_of(marker.substr(3));
}

// Where the run of an IFID's characters from i ends, or n.
template <typename L = lanes>
[[gnu::always_inline]] inline std::size_t run_end(const byte* b, std::size_t i, std::size_t n)
{
    for (; i + sizeof(L) <= n; i += sizeof(L)) {
        L v = load<L>(b + i);
        auto in = (v - '0' < 10) | (v - 'A' < 26) | (v == '-');
        std::uint32_t out = ~mask_of(in) & static_cast<std::uint32_t>((std::uint64_t{1} << sizeof(L)) - 1);
        if (out != 0)
            return i + static_cast<std::size_t>(std::countr_zero(out));
    }
    while (i < n && ifid_char(b[i]))
        ++i;
    return i;
}

// Places from the last one the fast search takes to the end of a read,
// for its widest loads; they are stepped through one by one.
constexpr std::size_t margin = 2 * sizeof(wide_lanes) + 16;

// The first place from x up to limit where a mark stands that gives the
// IFID or that these n bytes cannot decide, or limit. As many places as L
// has lanes are tested at once, most of them failing on the first two
// tests. A mark followed at once by another fails, its text "UUID" ended
// by the other's ':', and is passed by: so that a file of nothing but
// marks costs a few tests for each run of places too.
template <typename L = lanes>
[[gnu::always_inline]] inline std::size_t next_marker(const byte* b, std::size_t x, std::size_t limit, std::size_t n)
{
    for (; x < limit; x += sizeof(L)) {
        const byte* p = b + x;
        auto colons = load<L>(p + 4) == ':';
        auto hits = (load<L>(p) == 'U') & colons;
        if (mask_of(hits) == 0) {
            // Most of a story holds no ':' at all: where these places and
            // the next ones hold none, on to the next ':' at once.
            constexpr std::size_t clear = 2 * sizeof(L) + 4;
            if (mask_of(colons) == 0 && mask_of(load<L>(p + 4 + sizeof(L)) == ':') == 0 && x + clear < limit + 4) {
                const void* colon = std::memchr(p + clear, ':', limit + 4 - (x + clear));
                x = colon ? static_cast<std::size_t>(static_cast<const byte*>(colon) - b) - 4 : limit;
                x -= sizeof(L);
            }
            continue;
        }
        hits &= (load<L>(p + 1) == 'U') & (load<L>(p + 2) == 'I') & (load<L>(p + 3) == 'D') & (load<L>(p + 5) == '/') &
                (load<L>(p + 6) == '/');
        std::uint32_t marks = mask_of(hits);
        marks &= ~(marks >> marker.size());
        for (; marks != 0; marks &= marks - 1) {
            std::size_t at = x + static_cast<std::size_t>(std::countr_zero(marks));
            if (at >= limit)
                return limit;
            if (marker_at(b + at + marker.size()))
                continue;
            // A mark that fails here leaves the next places to the search,
            // not the end of its text: none starts inside it but 4 before
            // its end, and the next places do not wait for where it ends.
            std::size_t text = at + marker.size();
            std::size_t end = run_end<L>(b, text, n);
            if (end + 3 > n || (b[end] == '/' && b[end + 1] == '/' && end - text <= longest_ifid))
                return at;
        }
    }
    return limit;
}

#if defined(__x86_64__) && defined(__GLIBC__) && !defined(__clang__)
[[gnu::target("avx2")]] std::size_t wide_next_marker(const byte* b, std::size_t x, std::size_t limit, std::size_t n)
{
    return next_marker<wide_lanes>(b, x, limit, n);
}
#endif

std::size_t find_next_marker(const byte* b, std::size_t x, std::size_t limit, std::size_t n)
{
#if defined(__x86_64__) && defined(__GLIBC__) && !defined(__clang__)
    if (has_avx2())
        return wide_next_marker(b, x, limit, n);
#endif
    return next_marker(b, x, limit, n);
}

}  // namespace

// Most of a read goes by at the fast search's pace. What it leaves, the
// places near the read's end and a mark that runs past it, is taken a
// byte at a time, carried over to the next read. Where a mark fails, or
// one begun is not yet whole, the search looks at it again from its start
// where that is in this read, so that a file thick with marks goes by at
// the fast search's pace too.
void marker_search::see(std::uint64_t pos, const void* buf, std::size_t n)
{
    if (found || !in_order)
        return;
    if (pos != read) {
        in_order = false;
        return;
    }
    read += n;
    const auto* b = static_cast<const byte*>(buf);
    for (std::size_t i = 0; i < n && !found;) {
        if (at == state::text) {
            i = take_text(b, i, n);
        } else if (at == state::after) {
            around[4 + after_size++] = b[i++];
            if (after_size == 3 && !taken()) {
                if (i >= around.size())
                    i -= around.size();
                else
                    again();
            }
        } else if (n - i <= margin || matched > i) {
            step(b[i++]);
        } else {
            i -= matched;
            matched = 0;
            std::size_t limit = n - margin;
            std::size_t mark = find_next_marker(b, i, limit, n);
            i = mark;
            if (mark < limit) {
                start_text();
                i += marker.size();
            }
        }
    }
}

void marker_search::step(byte c)
{
    switch (at) {
    case state::scan:
        while (matched > 0 && c != static_cast<byte>(marker[matched]))
            matched = border[matched - 1];
        if (c == static_cast<byte>(marker[matched]) && ++matched == marker.size())
            start_text();
        break;
    case state::text:
        take_text(&c, 0, 1);
        if (at == state::after)
            step(c);
        break;
    case state::after:
        around[4 + after_size++] = c;
        if (after_size == 3 && !taken())
            again();
        break;
    }
}

// The text's bytes from i up to its end or n, whichever comes first.
std::size_t marker_search::take_text(const byte* b, std::size_t i, std::size_t n)
{
    std::size_t end = run_end(b, i, n);
    std::size_t size = end - i;
    if (text_size + size <= longest_ifid)
        text.append(reinterpret_cast<const char*>(b + i), size);
    text_size += size;
    if (size >= 4) {
        std::memcpy(around.data(), b + end - 4, 4);
    } else {
        std::memmove(around.data(), around.data() + size, 4 - size);
        std::memcpy(around.data() + 4 - size, b + i, size);
    }
    if (end < n) {
        at = state::after;
        after_size = 0;
    }
    return end;
}

void marker_search::start_text()
{
    at = state::text;
    matched = 0;
    text.clear();
    text_size = 0;
    std::memcpy(around.data(), marker.data() + marker.size() - 4, 4);
}

// Whether the mark gives the IFID; if not, the search goes on 4 bytes
// before its text's end, the first place where another mark can stand,
// ending the text with its ':'.
bool marker_search::taken()
{
    if (around[4] == '/' && around[5] == '/' && text_size <= longest_ifid) {
        found = std::move(text);
        return true;
    }
    at = state::scan;
    matched = 0;
    return false;
}

// The search from 4 bytes before the failed text's end, where those bytes
// are no longer at hand. They hold one mark at most, so no other is
// decided here.
void marker_search::again()
{
    std::array<byte, 7> seven = around;
    for (byte c : seven)
        step(c);
}

}  // namespace lexidump
