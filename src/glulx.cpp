#include "glulx.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "output.hpp"
#include "storyfile.hpp"
#include "vocab.hpp"

namespace lexidump {

namespace {

constexpr std::size_t version_offset = 4;
constexpr std::size_t info_offset = 0x24;
constexpr std::size_t release_offset = 0x34;
constexpr std::size_t serial_offset = 0x36;
constexpr std::size_t serial_size = 6;

constexpr byte record_mark = 0x60;
constexpr std::uint32_t max_word_size = 40;  // the compiler's limit
constexpr std::uint32_t count_size = 4;
// Glulx addresses are 32 bits: nothing past them belongs to the story.
constexpr std::uint64_t address_space = std::uint64_t{1} << 32;

// One of the two record shapes, for one word size.
struct record_form {
    std::uint32_t char_size;  // 1 (Latin-1) or 4 (Unicode)
    std::uint32_t word_size;  // W, in characters
    std::uint32_t length;     // L
    std::uint32_t text_at;
    std::uint32_t text_bytes() const { return char_size * word_size; }
};

constexpr record_form form_of(std::uint32_t char_size, std::uint32_t word_size)
{
    return char_size == 1 ? record_form{1, word_size, 7 + word_size, 1}
                          : record_form{4, word_size, 12 + 4 * word_size, 4};
}

constexpr std::uint32_t longest_record = form_of(4, max_word_size).length;
constexpr std::uint32_t shortest_record = form_of(1, 1).length;

// A table the finding rule accepts: its count's offset, its records' form.
struct table {
    std::uint32_t offset = 0;
    std::uint32_t entries = 0;
    record_form form{};
};

// The most records; then the first start; then the shorter records.
bool better(const table& a, const table& b)
{
    if (a.entries != b.entries)
        return a.entries > b.entries;
    if (a.offset != b.offset)
        return a.offset < b.offset;
    return a.form.length < b.form.length;
}

template <std::uint32_t char_size>
std::uint32_t char_at(const byte* text, std::uint32_t i)
{
    if constexpr (char_size == 1)
        return text[i];
    else
        return be32(text + 4 * i);
}

std::uint32_t char_at(const byte* text, std::uint32_t char_size, std::uint32_t i)
{
    return char_size == 1 ? char_at<1>(text, i) : char_at<4>(text, i);
}

// The bytes at p taken as eight, in memory order.
std::uint64_t load8(const byte* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The high bit of every byte of v that is not zero.
std::uint64_t nonzero_bytes(std::uint64_t v)
{
    constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7F;
    return (((v & lows) + lows) | v) & ~lows;
}

// The index of the first byte of m that is not zero.
std::size_t first_marked(std::uint64_t m)
{
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::size_t>(std::countr_zero(m)) / 8;
    else
        return static_cast<std::size_t>(std::countl_zero(m)) / 8;
}

// How many word sizes the text at p allows: it must not be empty, and no
// character may follow its first zero, so every size up to the first
// non-zero after that zero fits.  n is how many characters lie in reach.
template <std::uint32_t char_size>
std::uint32_t sizes_fitting(const byte* text, std::uint32_t n)
{
    if (n == 0 || char_at<char_size>(text, 0) == 0)
        return 0;
    std::uint32_t i = 1;
    if constexpr (char_size == 1) {
        // Eight at a time: the scan's buffer holds bytes past any text.
        for (;; i += 8) {
            if (i >= n)
                return n;
            std::uint64_t zeros = ~nonzero_bytes(load8(text + i)) & 0x8080808080808080;
            if (zeros != 0) {
                i += static_cast<std::uint32_t>(first_marked(zeros));
                break;
            }
        }
        for (;; i += 8) {
            if (i >= n)
                return n;
            std::uint64_t others = nonzero_bytes(load8(text + i));
            if (others != 0)
                return std::min(n, i + static_cast<std::uint32_t>(first_marked(others)));
        }
    } else {
        while (i < n && char_at<char_size>(text, i) != 0)
            ++i;
        while (i < n && char_at<char_size>(text, i) == 0)
            ++i;
        return i;
    }
}

std::uint32_t sizes_fitting(const byte* text, std::uint32_t char_size, std::uint32_t n)
{
    return char_size == 1 ? sizes_fitting<1>(text, n) : sizes_fitting<4>(text, n);
}

bool has_mark(const byte* p, std::uint32_t char_size)
{
    return p[0] == record_mark && (char_size == 1 || (p[1] == 0 && p[2] == 0 && p[3] == 0));
}

bool is_record(const byte* p, const record_form& f)
{
    return has_mark(p, f.char_size) && sizes_fitting(p + f.text_at, f.char_size, f.word_size) == f.word_size;
}

// Whether the n bytes at a sort before those at b.
bool text_before(const byte* a, const byte* b, std::uint32_t n)
{
    std::uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x = load8(a + i);
        std::uint64_t y = load8(b + i);
        if (x != y) {
            std::size_t at = first_marked(nonzero_bytes(x ^ y));
            return a[i + at] < b[i + at];
        }
    }
    for (; i < n; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i];
    }
    return false;
}

// Whether the record at p is followed by one of the same form that sorts
// after it.
bool is_linked(const byte* p, const record_form& f)
{
    const byte* next = p + f.length;
    return is_record(next, f) && text_before(p + f.text_at, next + f.text_at, f.text_bytes());
}

// Whether the byte at p may start a table's first record: the mark, after a
// count that is not zero and whose top byte is at most top.
bool may_start(const byte* p, unsigned top)
{
    return p[0] == record_mark && p[-4] <= top && (p[-4] | p[-3] | p[-2] | p[-1]) != 0;
}

using lanes = byte __attribute__((vector_size(16)));

lanes load_lanes(const byte* p)
{
    lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// How many of the n bytes from p on come before the first mark; n if none
// does.  The bytes up to sixteen past p lie in reach.
std::uint32_t next_mark(const byte* p, std::uint32_t n)
{
    const lanes mark = lanes{} + record_mark;
    std::uint32_t i = 0;
    for (; i < n; i += sizeof(lanes)) {
        lanes hit = load_lanes(p + i) == mark;
        std::uint64_t half[2];
        std::memcpy(half, &hit, sizeof half);
        std::uint32_t at = half[0] != 0 ? static_cast<std::uint32_t>(first_marked(half[0]))
                           : half[1] != 0 ? 8 + static_cast<std::uint32_t>(first_marked(half[1]))
                                          : static_cast<std::uint32_t>(sizeof(lanes));
        if (at < sizeof(lanes))
            return std::min(n, i + at);
    }
    return n;
}

// How many bytes from p on cannot start a table, up to n: sixteen are
// tested at a time, since in most of a file none can.
std::size_t skip_to_start(const byte* p, std::size_t n, unsigned top)
{
    const lanes mark = lanes{} + record_mark;
    const lanes most = lanes{} + static_cast<byte>(top);
    std::size_t i = 0;
    for (; i + sizeof(lanes) <= n; i += sizeof(lanes)) {
        const byte* q = p + i;
        lanes count_top = load_lanes(q - 4);
        lanes count_any = count_top | load_lanes(q - 3) | load_lanes(q - 2) | load_lanes(q - 1);
        lanes hit = (load_lanes(q) == mark) & (count_top <= most) & (count_any != lanes{});
        std::uint64_t half[2];
        std::memcpy(half, &hit, sizeof half);
        if (half[0] != 0)
            return i + first_marked(half[0]);
        if (half[1] != 0)
            return i + 8 + first_marked(half[1]);
    }
    while (i < n && !may_start(p + i, top))
        ++i;
    return i;
}

// A run of linked records of one form, checked ahead of the scan as far as
// the tables that start in it need, so that no record is checked twice for
// one form however many tables start in the run.
struct chain {
    record_form form;
    std::uint64_t first = 0;  // the run's first record
    std::uint64_t last = 0;   // its last record checked so far
    // The first of its records at or after the scan's last question, which
    // tells whether a position holds one of them without a division.
    std::uint64_t cursor = 0;
    bool ended = false;       // the record after last is none of the run
    // The tables waiting for the run to reach their last record, by that
    // record.  None is sure to lose to another, so their counts never fall
    // as their last records lie further on.
    std::map<std::uint64_t, table> tables;
};

// Waiting tables are few in any real file; a crafted one could make a run
// hold one for nearly every record, so past this many no new one is kept.
constexpr std::size_t waiting_max = std::size_t{1} << 18;

constexpr std::size_t form_count = 2 * max_word_size;

std::size_t form_index(const record_form& f)
{
    return (f.char_size == 1 ? 0 : max_word_size) + f.word_size - 1;
}

struct finder {
    std::uint64_t end = 0;  // where the story ends, as far as the scan knows
    // The story bytes from base on, filled bytes of them; at_end when
    // nothing follows.
    const byte* buf = nullptr;
    std::uint64_t base = 0;
    std::uint64_t filled = 0;
    bool at_end = false;

    table best;
    std::vector<chain> chains;
    std::vector<std::size_t> free_chains;
    // The runs of each form that the scan has not passed.
    std::array<std::vector<std::size_t>, form_count> live;
    std::vector<std::size_t> running;  // runs with tables waiting
    std::size_t waiting_count = 0;
};

void found(finder& fd, const table& t)
{
    if (fd.best.entries == 0 || better(t, fd.best))
        fd.best = t;
}

// Adds a table to its run, unless one already waiting there is sure to do
// better: as many records or more, an earlier start, a last record no
// further on.  The ones it is sure to beat in turn go.
void wait_for(finder& fd, chain& c, std::uint64_t until, const table& t)
{
    if (fd.best.entries != 0 && !better(t, fd.best))
        return;
    auto& w = c.tables;
    auto after = w.upper_bound(until);
    if (after != w.begin()) {
        auto before = std::prev(after);
        if (before->second.entries >= t.entries)
            return;
        if (before->first == until) {
            w.erase(before);
            --fd.waiting_count;
        }
    }
    while (after != w.end() && after->second.entries < t.entries) {
        after = w.erase(after);
        --fd.waiting_count;
    }
    if (fd.waiting_count >= waiting_max)
        return;
    w.emplace_hint(after, until, t);
    ++fd.waiting_count;
}

void drop_tables(finder& fd, chain& c)
{
    fd.waiting_count -= c.tables.size();
    c.tables.clear();
}

// Checks the run on while its tables wait and the story bytes in reach
// hold its next record; false when it has nothing more to wait for.
bool run_on(finder& fd, chain& c)
{
    const record_form f = c.form;
    while (!c.tables.empty()) {
        std::uint64_t next = c.last + f.length;
        if (next + f.length > fd.base + fd.filled) {
            if (!fd.at_end)
                return true;
            c.ended = true;
        } else if (!is_linked(fd.buf + (c.last - fd.base), f)) {
            c.ended = true;
        }
        if (c.ended) {
            drop_tables(fd, c);
            break;
        }
        c.last = next;
        while (!c.tables.empty() && c.tables.begin()->first <= c.last) {
            found(fd, c.tables.begin()->second);
            c.tables.erase(c.tables.begin());
            --fd.waiting_count;
        }
    }
    return false;
}

std::size_t new_chain(finder& fd)
{
    if (fd.free_chains.empty()) {
        fd.chains.emplace_back();
        return fd.chains.size() - 1;
    }
    std::size_t id = fd.free_chains.back();
    fd.free_chains.pop_back();
    return id;
}

// The run of form f that holds a record at x, if the scan has not passed
// it; runs it has passed are let go on the way.
chain* run_holding(finder& fd, std::uint64_t x, const record_form& f)
{
    auto& live = fd.live[form_index(f)];
    for (std::size_t i = 0; i < live.size();) {
        chain& c = fd.chains[live[i]];
        if (c.last < x) {
            fd.free_chains.push_back(live[i]);
            live[i] = live.back();
            live.pop_back();
            continue;
        }
        while (c.cursor < x)
            c.cursor += f.length;
        if (c.cursor == x)
            return &c;
        ++i;
    }
    return nullptr;
}

// A table whose first record is one of the run's.
void join_run(finder& fd, chain& c, std::uint64_t until, const table& t)
{
    if (until <= c.last) {
        found(fd, t);
    } else if (!c.ended) {
        bool idle = c.tables.empty();
        wait_for(fd, c, until, t);
        if (idle && run_on(fd, c))
            fd.running.push_back(static_cast<std::size_t>(&c - fd.chains.data()));
    }
}

// A table whose first record, one of form f, is at x and in no run.
void start_run(finder& fd, std::uint64_t x, std::uint64_t until, const table& t)
{
    std::size_t id = new_chain(fd);
    fd.live[form_index(t.form)].push_back(id);
    chain& c = fd.chains[id];
    c.form = t.form;
    c.first = x;
    c.last = x;
    c.cursor = x;
    c.ended = false;
    drop_tables(fd, c);
    wait_for(fd, c, until, t);
    if (run_on(fd, c))
        fd.running.push_back(id);
}

// The tables of one character size whose count lies just before x, and
// whose first record is at x (bytes at p); avail bytes of the story lie in
// reach from p.
template <std::uint32_t char_size>
void try_tables(finder& fd, std::uint64_t x, const byte* p, std::uint32_t entries, std::uint64_t avail)
{
    constexpr record_form shortest = form_of(char_size, 1);
    if (!has_mark(p, char_size) || std::uint64_t{entries} * shortest.length > avail)
        return;
    // The best table so far starts earlier: only more records can beat it.
    if (entries <= fd.best.entries)
        return;
    std::uint64_t in_reach = (std::min<std::uint64_t>(avail, longest_record) - shortest.text_at) / char_size;
    auto reach = static_cast<std::uint32_t>(std::min<std::uint64_t>(max_word_size, in_reach));
    // One record fits every size it allows, and the first size has the
    // shortest records.
    if (entries == 1) {
        if (sizes_fitting<char_size>(p + shortest.text_at, reach) != 0)
            found(fd, {static_cast<std::uint32_t>(x - count_size), 1, shortest});
        return;
    }
    // Which sizes the first record allows is worked out only for a size
    // that no run already vouches for.
    std::uint32_t sizes = 0;
    bool sized = false;
    for (std::uint32_t w = 1; w <= reach; ++w) {
        // A second record needs its mark, which most sizes miss.
        if constexpr (char_size == 1)
            w += next_mark(p + shortest.length + (w - 1), reach - w + 1);
        if (w > reach)
            break;
        std::uint32_t length = shortest.length + (w - 1) * char_size;
        if (std::uint64_t{entries} * length > avail)
            break;
        if (p[length] != record_mark)
            continue;
        table t{static_cast<std::uint32_t>(x - count_size), entries, form_of(char_size, w)};
        std::uint64_t until = x + (entries - 1) * std::uint64_t{length};
        if (chain* held = run_holding(fd, x, t.form)) {
            join_run(fd, *held, until, t);
            continue;
        }
        if (!sized) {
            sizes = sizes_fitting<char_size>(p + shortest.text_at, reach);
            sized = true;
        }
        if (w > sizes)
            break;
        if (is_linked(p, t.form))
            start_run(fd, x, until, t);
    }
}

// The scan keeps this much of the story before the position it looks at
// (a count, and the record before) and after it (two records).
constexpr std::size_t keep_behind = count_size + longest_record;
constexpr std::size_t look_ahead = 2 * longest_record;
constexpr std::size_t block_size = 64 * 1024;
constexpr std::size_t lane_slack = 64;

// Moves up the story bytes in buf, keeping what the positions from x on
// look back at, and reads on until buf is full or the story ends.
void refill(finder& fd, std::vector<byte>& buf, std::uint64_t x)
{
    std::size_t from = x > fd.base + keep_behind ? static_cast<std::size_t>(x - keep_behind - fd.base) : 0;
    std::memmove(buf.data(), buf.data() + from, static_cast<std::size_t>(fd.filled) - from);
    fd.base += from;
    fd.filled -= from;
    while (!fd.at_end && fd.filled < buf.size() - lane_slack) {
        std::size_t want = buf.size() - lane_slack - static_cast<std::size_t>(fd.filled);
        if (fd.base + fd.filled + want > fd.end)
            want = static_cast<std::size_t>(fd.end - std::min(fd.end, fd.base + fd.filled));
        std::size_t got = want == 0 ? 0 : read_story(buf.data() + fd.filled, want);
        fd.filled += got;
        if (got < want || want == 0)
            fd.at_end = true;
    }
    if (fd.at_end)
        fd.end = std::min(fd.end, fd.base + fd.filled);
}

table find_dictionary()
{
    finder fd;
    fd.end = std::min(story_length(), address_space);

    // Lane loads may reach a little past the bytes filled.
    std::vector<byte> buf(keep_behind + block_size + look_ahead + lane_slack);
    fd.buf = buf.data();
    std::uint64_t x = count_size;  // the next record position to look at
    seek_pos(0);
    while (true) {
        refill(fd, buf, x);
        std::erase_if(fd.running, [&](std::size_t id) { return !run_on(fd, fd.chains[id]); });

        // Positions whose look-ahead lies in the buffer, or all at the end.
        std::uint64_t limit = fd.at_end ? fd.base + fd.filled : fd.base + fd.filled - look_ahead;
        // No count above this fits the story even with the shortest records;
        // its top byte lets the scan pass over most bytes.
        std::uint64_t max_entries = (fd.end - std::min(fd.end, x)) / shortest_record;
        unsigned top = static_cast<unsigned>(std::min<std::uint64_t>(max_entries, 0xFFFFFFFF) >> 24);
        while (x < limit) {
            x += skip_to_start(buf.data() + (x - fd.base), static_cast<std::size_t>(limit - x), top);
            if (x >= limit)
                break;
            const byte* p = buf.data() + (x - fd.base);
            std::uint32_t entries = be32(p - count_size);
            try_tables<1>(fd, x, p, entries, fd.end - x);
            try_tables<4>(fd, x, p, entries, fd.end - x);
            ++x;
        }
        if (fd.at_end)
            break;
    }
    return fd.best;
}

std::string serial_of(const byte* header)
{
    const byte* s = header + serial_offset;
    std::size_t n = static_cast<std::size_t>(std::find(s, s + serial_size, 0) - s);
    return shown(std::string_view(reinterpret_cast<const char*>(s), n));
}

// Appends code point c as UTF-8; what is no character, and on a terminal
// a control character, is written as a question mark.
std::size_t put_utf8(char* out, std::uint32_t c)
{
    bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF || (terminal_output && control))
        c = '?';
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | c >> 6);
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | c >> 12);
        out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | c >> 18);
    out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

void disp_record_text(const byte* text, const record_form& f)
{
    std::array<char, 4 * max_word_size> area;
    std::size_t n = 0;
    std::size_t chars = 0;
    for (; chars < f.word_size; ++chars) {
        std::uint32_t c = char_at(text, f.char_size, static_cast<std::uint32_t>(chars));
        if (c == 0)
            break;
        n += put_utf8(area.data() + n, c);
    }
    disp_chars(area.data(), n, chars, static_cast<int>(f.word_size));
}

constexpr std::size_t list_block = 8192;

void list_entries(const table& t)
{
    const record_form f = t.form;
    std::uint32_t text_end = f.text_at + f.text_bytes();
    column_layout layout = start_layout(static_cast<int>(f.word_size), f.length - text_end);
    std::size_t per_block = std::max<std::size_t>(1, list_block / f.length);
    std::unique_ptr<byte[]> block(new byte[per_block * f.length]);
    seek_pos(t.offset + count_size);
    std::size_t have = 0;
    const byte* record = block.get();
    for (std::uint32_t count = 1; count <= t.entries; ++count) {
        if (have == 0) {
            std::size_t want = std::min<std::size_t>(t.entries - count + 1, per_block) * f.length;
            have = read_story(block.get(), want);
            if (have < want)
                read_error();
            record = block.get();
        }
        entry_number(count);
        disp_record_text(record + f.text_at, f);
        entry_flags(record + text_end, f.length - text_end);
        end_entry(layout);
        record += f.length;
        have -= f.length;
    }
    end_layout();
}

}  // namespace

void report_glulx(const byte* header, std::size_t got)
{
    std::puts("Glulx story file");
    if (got >= serial_offset + serial_size && std::memcmp(header + info_offset, "Info", 4) == 0)
        std::printf("Release %u / Serial number %s\n", unsigned{be16(header + release_offset)},
                    serial_of(header).c_str());
    if (debug_info && got >= version_offset + 4)
        std::printf("Glulx version %u.%u.%u\n", unsigned{be16(header + version_offset)},
                    unsigned{header[version_offset + 2]}, unsigned{header[version_offset + 3]});
    table t = find_dictionary();
    if (t.entries == 0) {
        std::puts("No dictionary found");
        return;
    }
    std::printf("Vocabulary table at offset %04lX\n", static_cast<unsigned long>(t.offset));
    if (!numbers)
        std::printf("%u vocabulary entries\n", unsigned{t.entries});
    list_entries(t);
}

}  // namespace lexidump
