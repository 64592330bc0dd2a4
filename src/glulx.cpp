#include "glulx.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <queue>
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

std::uint32_t char_at(const byte* text, std::uint32_t char_size, std::uint32_t i)
{
    return char_size == 1 ? text[i] : be32(text + 4 * i);
}

// How many word sizes the text at p allows: it must not be empty, and no
// character may follow its first zero, so every size up to the first
// non-zero after that zero fits.  n is how many characters lie in reach.
std::uint32_t sizes_fitting(const byte* text, std::uint32_t char_size, std::uint32_t n)
{
    if (n == 0 || char_at(text, char_size, 0) == 0)
        return 0;
    std::uint32_t i = 1;
    while (i < n && char_at(text, char_size, i) != 0)
        ++i;
    while (i < n && char_at(text, char_size, i) == 0)
        ++i;
    return i;
}

bool has_mark(const byte* p, std::uint32_t char_size)
{
    return p[0] == record_mark && (char_size == 1 || (p[1] == 0 && p[2] == 0 && p[3] == 0));
}

bool is_record(const byte* p, const record_form& f)
{
    return has_mark(p, f.char_size) && sizes_fitting(p + f.text_at, f.char_size, f.word_size) == f.word_size;
}

// Whether the record at p is followed by one of the same form that sorts
// after it.
bool is_linked(const byte* p, const record_form& f)
{
    const byte* next = p + f.length;
    return is_record(next, f) && std::memcmp(p + f.text_at, next + f.text_at, f.text_bytes()) < 0;
}

// The bytes at p taken as eight, in memory order.
std::uint64_t load8(const byte* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t highs = 0x8080808080808080;
constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7F;

// The high bit of every byte of v that equals c.
std::uint64_t bytes_equal(std::uint64_t v, byte c)
{
    std::uint64_t t = v ^ (ones * c);
    return ~(((t & lows) + lows) | t) & highs;
}

// The high bit of every byte of v below k, for k up to 0x80.
std::uint64_t bytes_below(std::uint64_t v, unsigned k)
{
    return ~(((v & lows) + ones * (0x80 - k)) | v) & highs;
}

std::size_t first_marked(std::uint64_t m)
{
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::size_t>(std::countr_zero(m)) / 8;
    else
        return static_cast<std::size_t>(std::countl_zero(m)) / 8;
}

// A run of linked records of one form, checked one record ahead of the
// scan, with the tables that start in it and wait for it to reach their
// last record.
struct chain {
    record_form form;
    std::uint64_t last = 0;  // the run's last record so far
    struct waiting {
        std::uint64_t until;  // its last record
        table t;
    };
    std::vector<waiting> tables;  // by until
    bool live = false;
};

// Waiting tables are few in any real file; a crafted one could make a
// chain hold one for nearly every record, so past this many a new table
// that cannot beat the ones waiting is not kept.
constexpr std::size_t waiting_max = std::size_t{1} << 19;

struct finder {
    std::uint64_t end = 0;  // where the story ends, as far as the scan may know
    table best;
    std::vector<chain> chains;
    std::vector<std::size_t> free_chains;
    // The chain of each form and residue of the record position, if any.
    std::array<std::vector<std::int32_t>, 2 * max_word_size> active;
    using due = std::pair<std::uint64_t, std::size_t>;
    std::priority_queue<due, std::vector<due>, std::greater<>> schedule;
    std::size_t waiting_count = 0;
};

std::size_t form_index(const record_form& f)
{
    return (f.char_size == 1 ? 0 : max_word_size) + f.word_size - 1;
}

void found(finder& fd, const table& t)
{
    if (fd.best.entries == 0 || better(t, fd.best))
        fd.best = t;
}

void drop_chain(finder& fd, std::size_t id)
{
    chain& c = fd.chains[id];
    fd.active[form_index(c.form)][c.last % c.form.length] = -1;
    fd.waiting_count -= c.tables.size();
    c.tables.clear();
    c.live = false;
    fd.free_chains.push_back(id);
}

// Adds a table to a chain that holds its first record, unless one already
// waiting there is sure to do better: more records or as many, an earlier
// start, and a last record no further on.
void wait_for(finder& fd, chain& c, std::uint64_t until, const table& t)
{
    if (fd.best.entries != 0 && !better(t, fd.best))
        return;
    auto& w = c.tables;
    for (const auto& other : w) {
        if (other.until <= until && other.t.entries >= t.entries)
            return;
    }
    if (fd.waiting_count >= waiting_max && !w.empty() && !better(t, w.back().t))
        return;
    std::size_t before = w.size();
    std::erase_if(w, [&](const chain::waiting& other) {
        return other.until >= until && t.entries > other.t.entries;
    });
    fd.waiting_count -= before - w.size();
    auto at = std::find_if(w.begin(), w.end(), [&](const chain::waiting& o) { return o.until > until; });
    w.insert(at, {until, t});
    ++fd.waiting_count;
}

void start_chain(finder& fd, const record_form& f, std::uint64_t last, std::uint64_t until, const table& t)
{
    std::size_t id;
    if (fd.free_chains.empty()) {
        id = fd.chains.size();
        fd.chains.emplace_back();
    } else {
        id = fd.free_chains.back();
        fd.free_chains.pop_back();
    }
    chain& c = fd.chains[id];
    c.form = f;
    c.last = last;
    c.live = true;
    fd.active[form_index(f)][last % f.length] = static_cast<std::int32_t>(id);
    wait_for(fd, c, until, t);
    if (c.tables.empty()) {
        drop_chain(fd, id);
        return;
    }
    fd.schedule.push({last + f.length, id});
}

// The chain's next record is at x, whose bytes are at p.
void extend_chain(finder& fd, std::size_t id, std::uint64_t x, const byte* p)
{
    chain& c = fd.chains[id];
    const record_form f = c.form;
    if (x + f.length > fd.end || !is_linked(p - f.length, f)) {
        drop_chain(fd, id);
        return;
    }
    c.last = x;
    std::size_t done = 0;
    while (done < c.tables.size() && c.tables[done].until <= x)
        found(fd, c.tables[done++].t);
    c.tables.erase(c.tables.begin(), c.tables.begin() + static_cast<std::ptrdiff_t>(done));
    fd.waiting_count -= done;
    if (c.tables.empty())
        drop_chain(fd, id);
    else
        fd.schedule.push({x + f.length, id});
}

// The tables whose count lies just before x, and whose first record is at
// x (bytes at p); avail bytes of the story lie in reach from p.
void try_tables(finder& fd, std::uint64_t x, const byte* p, std::uint64_t avail)
{
    std::uint32_t entries = be32(p - count_size);
    for (std::uint32_t char_size : {1u, 4u}) {
        if (avail < form_of(char_size, 1).length || !has_mark(p, char_size))
            continue;
        std::uint32_t text_at = form_of(char_size, 1).text_at;
        std::uint64_t in_reach = (avail - text_at) / char_size;
        std::uint32_t sizes = sizes_fitting(p + text_at, char_size,
                                            static_cast<std::uint32_t>(std::min<std::uint64_t>(max_word_size, in_reach)));
        for (std::uint32_t w = 1; w <= sizes; ++w) {
            record_form f = form_of(char_size, w);
            if (std::uint64_t{entries} * f.length > avail)
                continue;
            table t{static_cast<std::uint32_t>(x - count_size), entries, f};
            std::int32_t id = fd.active[form_index(f)][x % f.length];
            if (id >= 0 && fd.chains[static_cast<std::size_t>(id)].last == x) {
                // A run already checked through this record.
                if (entries == 1)
                    found(fd, t);
                else
                    wait_for(fd, fd.chains[static_cast<std::size_t>(id)], x + (entries - 1) * std::uint64_t{f.length}, t);
                continue;
            }
            if (entries == 1) {
                found(fd, t);
                continue;
            }
            if (!is_linked(p, f))
                continue;
            if (entries == 2)
                found(fd, t);
            else
                start_chain(fd, f, x + f.length, x + (entries - 1) * std::uint64_t{f.length}, t);
        }
    }
}

// The scan keeps this much of the story before the position it looks at
// (a count, and the record before) and after it (a record and the next).
constexpr std::size_t keep_behind = count_size + longest_record;
constexpr std::size_t look_ahead = 2 * longest_record;
constexpr std::size_t block_size = 64 * 1024;

table find_dictionary()
{
    finder fd;
    for (std::uint32_t cs : {1u, 4u}) {
        for (std::uint32_t w = 1; w <= max_word_size; ++w) {
            record_form f = form_of(cs, w);
            fd.active[form_index(f)].assign(f.length, -1);
        }
    }
    fd.end = std::min(story_length(), address_space);

    std::vector<byte> buf(keep_behind + block_size + look_ahead);
    std::uint64_t base = 0;  // the story offset of buf[0]
    std::size_t len = 0;
    bool at_end = false;
    std::uint64_t x = count_size;  // the next record position to look at
    seek_pos(0);
    while (true) {
        // Refill, keeping what the positions still to come look back at.
        std::size_t from = x > base + keep_behind ? static_cast<std::size_t>(x - keep_behind - base) : 0;
        std::memmove(buf.data(), buf.data() + from, len - from);
        base += from;
        len -= from;
        while (!at_end && len < buf.size()) {
            std::size_t want = buf.size() - len;
            if (base + len + want > fd.end)
                want = static_cast<std::size_t>(fd.end - std::min(fd.end, base + len));
            std::size_t got = want == 0 ? 0 : read_story(buf.data() + len, want);
            len += got;
            if (got < want || want == 0)
                at_end = true;
        }
        if (at_end)
            fd.end = std::min(fd.end, base + len);
        // Positions whose look-ahead lies in the buffer, or all at the end.
        std::uint64_t limit = at_end ? base + len : base + len - look_ahead;
        // No count above this fits the story even with the shortest records;
        // its top byte lets the scan pass over most bytes eight at a time.
        std::uint64_t max_entries = (fd.end - std::min(fd.end, x)) / shortest_record;
        unsigned top = static_cast<unsigned>(std::min<std::uint64_t>(max_entries, 0xFFFFFFFF) >> 24);
        while (x < limit) {
            std::uint64_t next_due = fd.schedule.empty() ? UINT64_MAX : fd.schedule.top().first;
            std::uint64_t stop = std::min(limit, next_due);
            // The next position with the mark and a count that may fit.
            std::uint64_t y = x;
            const byte* p = buf.data() + (y - base);
            while (y + 8 <= stop) {
                std::uint64_t m = bytes_equal(load8(p), record_mark) & bytes_below(load8(p - count_size), top + 1);
                if (m != 0) {
                    y += first_marked(m);
                    break;
                }
                y += 8;
                p += 8;
            }
            p = buf.data() + (y - base);
            while (y < stop && !(*p == record_mark && *(p - count_size) <= top)) {
                ++y;
                ++p;
            }
            x = y;
            if (x >= limit)
                break;
            while (!fd.schedule.empty() && fd.schedule.top().first == x) {
                std::size_t id = fd.schedule.top().second;
                fd.schedule.pop();
                extend_chain(fd, id, x, p);
            }
            if (*p == record_mark && x < fd.end) {
                std::uint32_t entries = be32(p - count_size);
                if (entries != 0 && entries <= max_entries)
                    try_tables(fd, x, p, fd.end - x);
            }
            ++x;
        }
        if (at_end && x >= limit)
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
