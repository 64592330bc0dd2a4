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

#include "grammar.hpp"
#include "lexidump.hpp"
#include "output.hpp"
#include "platform.hpp"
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

std::uint64_t low_bits(std::uint32_t n)
{
    return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// Which of the first n bytes at p, n at most 48, equal v: bit i for byte i.
std::uint64_t equal_bits(const byte* p, byte v, std::uint32_t n)
{
    std::uint64_t bits = lanes_equal(p, v);
    for (std::uint32_t i = 16; i < n; i += 16)
        bits |= std::uint64_t{lanes_equal(p + i, v)} << i;
    return bits & low_bits(n);
}

// How many word sizes a text allows, given which of its first n characters
// are zero (bit i for character i): it must not be empty, and no character
// may follow its first zero, so every size up to the first non-zero after
// that zero fits.
std::uint32_t sizes_allowed(std::uint64_t zeros, std::uint32_t n)
{
    if (zeros & 1)
        return 0;
    std::uint64_t after = ~zeros & ~low_bits(static_cast<std::uint32_t>(std::countr_zero(zeros))) & low_bits(n);
    return after != 0 ? static_cast<std::uint32_t>(std::countr_zero(after)) : n;
}

// The same for the one-byte text at p.
std::uint32_t all_narrow_sizes(const byte* text)
{
    return sizes_allowed(equal_bits(text, 0, max_word_size), max_word_size);
}

// The same, read sixteen characters at first, since they most often decide.
inline std::uint32_t narrow_sizes(const byte* text)
{
    std::uint32_t sizes = sizes_allowed(lanes_equal(text, 0), 16);
    return sizes < 16 ? sizes : all_narrow_sizes(text);
}

// The same for a text of four-byte characters, n of which lie in reach.
std::uint32_t wide_sizes_allowed(const byte* text, std::uint32_t n)
{
    if (n == 0 || char_at<4>(text, 0) == 0)
        return 0;
    std::uint32_t i = 1;
    while (i < n && char_at<4>(text, i) != 0)
        ++i;
    while (i < n && char_at<4>(text, i) == 0)
        ++i;
    return i;
}

bool has_mark(const byte* p, std::uint32_t char_size)
{
    return p[0] == record_mark && (char_size == 1 || (p[1] == 0 && p[2] == 0 && p[3] == 0));
}

// The one-byte texts of a record are read up to 48 bytes at a time; the
// scan's buffer holds that many past any record.
bool is_record(const byte* p, record_form f)
{
    if (!has_mark(p, f.char_size))
        return false;
    if (f.char_size == 1)
        return narrow_sizes(p + f.text_at) >= f.word_size;
    return wide_sizes_allowed(p + f.text_at, f.word_size) == f.word_size;
}

// Whether the bytes at a sort before those at b, of the first sixteen
// those in mask (bit i for byte i) from the first on.
bool short_text_before(const byte* a, const byte* b, std::uint32_t mask)
{
    std::uint32_t differ = ~lanes_same(a, b) & mask;
    return (differ & (0U - differ) & lanes_not_above(a, b)) != 0;
}

// Whether the n bytes at a sort before those at b.
bool text_before(const byte* a, const byte* b, std::uint32_t n)
{
    for (std::uint32_t i = 0; i < n; i += 16) {
        std::uint32_t differ = ~lanes_same(a + i, b + i) & static_cast<std::uint32_t>(low_bits(std::min(16U, n - i)));
        if (differ != 0) {
            std::uint32_t at = i + static_cast<std::uint32_t>(std::countr_zero(differ));
            return a[at] < b[at];
        }
    }
    return false;
}

// Whether the record at p is followed by one of the same form that sorts
// after it.
bool is_linked(const byte* p, record_form f)
{
    const byte* next = p + f.length;
    return is_record(next, f) && text_before(p + f.text_at, next + f.text_at, f.text_bytes());
}

// A run of linked records of one form, checked ahead of the scan as far as
// the tables that start in it need, so that no record is checked twice for
// one form however many tables start in the run.
struct chain {
    record_form form;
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

std::size_t form_index(record_form f)
{
    return (f.char_size == 1 ? 0 : max_word_size) + f.word_size - 1;
}

// Records a run has stood in for that hold no other mark, one after the
// other: the scan passes them by, so they need no handled bit while they
// are here.
struct clean_span {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::uint32_t length = 0;  // of each record
};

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
    // The positions from handled_base on where a run has stood in for the
    // scan, but for the clean ones, one bit each, eight to a byte.  The scan
    // takes positions sixteen at a time, counted from the first a record can
    // start at, so that each sixteen are two whole bytes here.
    std::vector<byte> handled;
    std::uint64_t handled_base = count_size;
    clean_span clean;
    std::uint64_t scan_at = 0;  // the position the scan has reached
};

// Which of the sixteen positions that the scan takes from x on a run has
// stood in for.
std::uint32_t handled_at(const finder& fd, std::uint64_t x)
{
    std::uint64_t i = (x - fd.handled_base) / 8;
    return std::uint32_t{fd.handled[i]} | std::uint32_t{fd.handled[i + 1]} << 8;
}

// Which of the sixteen positions from x on are clean.
std::uint32_t clean_at(const finder& fd, std::uint64_t x)
{
    const clean_span& s = fd.clean;
    if (s.to <= x || s.from >= x + 16)
        return 0;
    std::uint64_t from = s.from > x ? s.from - x : 0;
    std::uint64_t to = std::min<std::uint64_t>(s.to - x, 16);
    return static_cast<std::uint32_t>(low_bits(static_cast<std::uint32_t>(to)) & ~low_bits(static_cast<std::uint32_t>(from)));
}

// Lets go of the bits of the positions before x, sixteen at a time.
void pass_handled(finder& fd, std::uint64_t x)
{
    auto bytes = static_cast<std::ptrdiff_t>((x - fd.handled_base) / 16 * 2);
    std::copy(fd.handled.begin() + bytes, fd.handled.end(), fd.handled.begin());
    std::fill(fd.handled.end() - bytes, fd.handled.end(), 0);
    fd.handled_base += 8 * static_cast<std::uint64_t>(bytes);
}

// The count a table must be above to beat the best table so far: at a
// later start, one with as many records loses too.
struct beat_bar {
    std::uint32_t early = 0;
    std::uint32_t late = 0;
    std::uint64_t late_from = 0;
    std::uint32_t at(std::uint64_t x) const { return x >= late_from ? late : early; }
};

beat_bar bar_of(const finder& fd)
{
    if (fd.best.entries == 0)
        return {};
    return {fd.best.entries - 1, fd.best.entries, std::uint64_t{fd.best.offset} + count_size + 1};
}

void found(finder& fd, const table& t)
{
    if (fd.best.entries == 0 || better(t, fd.best))
        fd.best = t;
}

// Adds a table to its run, unless one already waiting there is sure to do
// better: as many records or more, an earlier start, a last record no
// further on.  The ones it is sure to beat in turn go.
void add_waiting(finder& fd, chain& c, std::uint64_t until, const table& t)
{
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

// Whether the first table waiting in the run is sure to do better than one
// of n records whose last is at until, as it most often is.
bool outdone(const chain& c, std::uint64_t until, std::uint32_t n)
{
    return !c.tables.empty() && c.tables.begin()->first <= until && c.tables.begin()->second.entries >= n;
}

void wait_for(finder& fd, chain& c, std::uint64_t until, const table& t)
{
    if ((fd.best.entries == 0 || better(t, fd.best)) && !outdone(c, until, t.entries))
        add_waiting(fd, c, until, t);
}

void drop_tables(finder& fd, chain& c)
{
    fd.waiting_count -= c.tables.size();
    c.tables.clear();
}

// How far past the start of a record the scan may look, for the tables
// that start there.
constexpr std::uint32_t scan_reach(std::uint32_t char_size)
{
    return char_size == 1 ? form_of(1, 1).length + 48 : longest_record + 4;
}

// Which word sizes have a second record's mark where a first record at p
// of that size would end: bit W - 1 for size W, up to sizes.
template <std::uint32_t char_size>
std::uint64_t second_marks(const byte* p, std::uint32_t sizes)
{
    if constexpr (char_size == 1) {
        const byte* marks = p + form_of(1, 1).length;
        return sizes <= 16 ? lanes_equal(marks, record_mark) & low_bits(sizes) : equal_bits(marks, record_mark, sizes);
    }
    std::uint64_t marked = 0;
    for (std::uint32_t w = 1; w <= sizes; ++w) {
        if (has_mark(p + form_of(4, w).length, 4))
            marked |= std::uint64_t{1} << (w - 1);
    }
    return marked;
}

// Whether a byte of the record at p after its mark is a mark too, where
// the scan would have to stop; inside gives the bytes after the mark when
// the record is at most 33 bytes, as one of a short text is.
template <bool short_text>
bool marks_inside(const byte* p, std::uint32_t length, std::uint32_t inside)
{
    if constexpr (short_text)
        return ((lanes_equal(p + 1, record_mark) | lanes_equal(p + 17, record_mark) << 16) & inside) != 0;
    for (std::uint32_t i = 1; i < length; i += 16) {
        if ((lanes_equal(p + i, record_mark) & low_bits(std::min(16U, length - i))) != 0)
            return true;
    }
    return false;
}

// The table whose count lies before the run's record x, where the run
// stands in for the scan, when the first waiting table is not sure to do
// better: true if it has changed the best table or the run's tables.
template <std::uint32_t char_size>
bool table_at(finder& fd, chain& c, std::uint64_t x, std::uint32_t entries, bool second_record)
{
    auto offset = static_cast<std::uint32_t>(x - count_size);
    if (entries == 1) {
        found(fd, {offset, 1, form_of(char_size, 1)});
        return true;
    }
    const record_form f = c.form;
    if (!second_record || std::uint64_t{entries} * f.length > fd.end - x)
        return false;
    std::uint64_t until = x + (entries - 1) * std::uint64_t{f.length};
    if (outdone(c, until, entries))
        return false;
    wait_for(fd, c, until, {offset, entries, f});
    return true;
}

// The tables of the run whose last record it has reached.
void found_due(finder& fd, chain& c)
{
    while (!c.tables.empty() && c.tables.begin()->first <= c.last) {
        found(fd, c.tables.begin()->second);
        c.tables.erase(c.tables.begin());
        --fd.waiting_count;
    }
}

// What a run's walk needs of its form and of the bytes in reach.
struct walk_bounds {
    record_form form;
    std::uint64_t in_reach;
    bool at_end;
    // The run stands in for the scan only where all that the scan would
    // look at has been read.
    std::uint64_t stand_in_to;
    std::uint64_t own_size;     // the form's word size W as bit W - 1
    std::uint32_t text_mask;    // the bytes of a short text
    std::uint32_t inside;       // the bytes of a short record after its mark
    // Records of one-byte words of at most ten letters, the dictionary of
    // nearly every game, are walked plainly while they are what a run most
    // often meets: two loads of sixteen bytes from each mark tell its text,
    // whether it is clean, and whether another word size shares it.
    bool plain;
    std::uint64_t plain_to;
};

template <std::uint32_t char_size>
walk_bounds bounds_of(const finder& fd, const chain& c)
{
    const record_form f = form_of(char_size, c.form.word_size);
    walk_bounds b{f, fd.base + fd.filled, fd.at_end, 0, std::uint64_t{1} << (f.word_size - 1),
                  static_cast<std::uint32_t>(low_bits(f.text_bytes())), static_cast<std::uint32_t>(low_bits(f.length - 1)),
                  char_size == 1 && f.length <= 17, 0};
    b.stand_in_to = b.at_end ? UINT64_MAX : b.in_reach - scan_reach(char_size);
    b.plain_to = std::min(b.stand_in_to, b.in_reach >= f.length ? b.in_reach - f.length : 0);
    return b;
}

// Where a run's walk has got to, and what it reads at every record, copied
// out of the finder and the run: the handled bits are stored as bytes, and
// as far as the compiler knows such a store could change any of these.
struct walk {
    std::uint64_t x;  // the last record checked
    const byte* p;    // its bytes
    clean_span clean;
    std::uint64_t due;            // the last record of the first waiting table
    std::uint32_t first_entries;  // that table's records
    byte* handled;
    std::uint64_t handled_base;
    std::uint64_t scan_at;
};

void set_handled(walk& w, std::uint64_t x)
{
    std::uint64_t i = x - w.handled_base;
    w.handled[i / 8] = static_cast<byte>(w.handled[i / 8] | 1 << (i % 8));
}

// Adds the record at x to the clean records.  Those of another stretch
// lose their place there, and the ones the scan has still to reach take
// their handled bits instead.
void add_clean(walk& w, std::uint64_t x, std::uint32_t length)
{
    clean_span& s = w.clean;
    if (s.to != x || s.length != length) {
        if (s.to > w.scan_at) {
            std::uint64_t r = s.from;
            if (r < w.scan_at)
                r += (w.scan_at - r + s.length - 1) / s.length * s.length;
            for (; r < s.to; r += s.length)
                set_handled(w, r);
        }
        s = {x, x, length};
    }
    s.to = x + length;
}

// Walks on over the records that need no more than the link check and a
// count that loses to the first waiting table, up to the first that needs
// more.  The bytes from a record's mark to six past the next one's tell
// the rest.  When its text is followed by a zero before the next mark,
// that zero ends every text the scan could try there, and the second
// records of other word sizes would start within those bytes; when none
// of them is a mark but the next record's, no other size shares the
// record, and the scan has nothing to stop at in it.
void walk_plainly(walk& w, const walk_bounds& b)
{
    const std::uint32_t length = b.form.length;
    const auto marks_seen = static_cast<std::uint32_t>(low_bits(length + 7));
    const std::uint32_t marks_wanted = 1U | 1U << length;
    const auto before_next = static_cast<std::uint32_t>(low_bits(length - 1));
    // The record the first waiting table ends at is left to walk_one.
    const std::uint64_t last = std::min(b.plain_to, w.due - 1);
    if (last < w.x + length)
        return;
    const byte* p = w.p;
    const byte* const end = p + (last - w.x) / length * length;
    // A record's count loses when its table would end at the first waiting
    // one's last record or later: counts above this many from the record on.
    std::uint64_t to_due = (w.due - w.x + length - 1) / length;
    while (p != end) {
        const byte* next = p + length;
        --to_due;
        std::uint32_t marks = lanes_equal(next, record_mark) | lanes_equal(next + 16, record_mark) << 16;
        // Bit i for character i + 1.
        std::uint32_t zeros = lanes_equal(next + 1, 0);
        if ((marks & marks_seen) != marks_wanted || (zeros & 1) != 0 || (zeros << 1 & ~zeros & b.text_mask) != 0 ||
            (zeros & before_next) == 0 || !short_text_before(p + 1, next + 1, b.text_mask))
            break;
        std::uint32_t entries = be32(next - count_size);
        if (entries != 0 && (entries > w.first_entries || entries <= to_due))
            break;
        p = next;
    }
    auto walked = static_cast<std::uint64_t>(p - w.p);
    if (walked == 0)
        return;
    // The records walked are clean, one after the other.
    const std::uint64_t first = w.x + length;
    if (w.clean.length != length || w.clean.to != first)
        add_clean(w, first, length);
    w.x += walked;
    w.p = p;
    w.clean.to = w.x + length;
}

enum class walked { on, news, out_of_reach, broken };

// Checks the run's next record and, where no other form of its character
// size could start a table there, stands in for the scan at it: takes the
// table whose count lies before it, and marks it clean or handled, so that
// the scan passes it by.  In a file of linked records nearly every record
// is such a place, and the run has already read most of what the scan
// would.  "news" when the run's tables have changed or one is due.
template <std::uint32_t char_size, bool short_text>
walked walk_one(finder& fd, chain& c, walk& w, const walk_bounds& b)
{
    const record_form f = form_of(char_size, b.form.word_size);
    const std::uint64_t next_x = w.x + f.length;
    const bool whole = next_x + f.length <= b.in_reach;
    if (!whole && !b.at_end)
        return walked::out_of_reach;
    const byte* next = w.p + f.length;
    std::uint32_t sizes = 0;
    if (whole && has_mark(next, char_size)) {
        if constexpr (char_size == 1) {
            sizes = narrow_sizes(next + f.text_at);
        } else {
            std::uint64_t chars = next_x <= b.stand_in_to ? (b.in_reach - next_x - f.text_at) / char_size : f.word_size;
            sizes = wide_sizes_allowed(next + f.text_at, static_cast<std::uint32_t>(std::min<std::uint64_t>(chars, max_word_size)));
        }
    }
    bool rising = short_text ? short_text_before(w.p + f.text_at, next + f.text_at, b.text_mask)
                             : text_before(w.p + f.text_at, next + f.text_at, f.text_bytes());
    if (sizes < f.word_size || !rising)
        return walked::broken;
    w.p = next;
    w.x = next_x;
    if (next_x <= b.stand_in_to) {
        std::uint64_t marked = second_marks<char_size>(next, sizes);
        if ((marked & ~b.own_size) == 0) {
            if (marks_inside<short_text>(next, f.length, b.inside))
                set_handled(w, next_x);
            else
                add_clean(w, next_x, f.length);
            std::uint32_t entries = be32(next - count_size);
            bool loses = entries <= w.first_entries && next_x + (entries - 1) * std::uint64_t{f.length} >= w.due;
            if (entries != 0 && !loses && table_at<char_size>(fd, c, next_x, entries, marked != 0))
                return walked::news;
        }
    }
    return next_x >= w.due ? walked::news : walked::on;
}

// Checks the run on while its tables wait and the story bytes in reach
// hold its next record; false when it has nothing more to wait for.
template <std::uint32_t char_size, bool short_text>
bool run_sized_on(finder& fd, chain& c)
{
    const walk_bounds b = bounds_of<char_size>(fd, c);
    while (!c.tables.empty()) {
        walk w{c.last, fd.buf + (c.last - fd.base), fd.clean, c.tables.begin()->first,
               c.tables.begin()->second.entries, fd.handled.data(), fd.handled_base, fd.scan_at};
        walked how = walked::on;
        while (how == walked::on) {
            if constexpr (char_size == 1 && short_text) {
                if (b.plain)
                    walk_plainly(w, b);
            }
            how = walk_one<char_size, short_text>(fd, c, w, b);
        }
        c.last = w.x;
        fd.clean = w.clean;
        if (how == walked::out_of_reach)
            return true;
        if (how == walked::broken) {
            c.ended = true;
            drop_tables(fd, c);
            return false;
        }
        found_due(fd, c);
    }
    return false;
}

bool run_on(finder& fd, chain& c)
{
    // Most texts take one compare; the walk is built for them apart.
    if (c.form.text_bytes() <= 16)
        return c.form.char_size == 1 ? run_sized_on<1, true>(fd, c) : run_sized_on<4, true>(fd, c);
    return c.form.char_size == 1 ? run_sized_on<1, false>(fd, c) : run_sized_on<4, false>(fd, c);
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
chain* run_holding(finder& fd, std::uint64_t x, record_form f)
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
    c.last = x;
    c.cursor = x;
    c.ended = false;
    drop_tables(fd, c);
    wait_for(fd, c, until, t);
    if (run_on(fd, c))
        fd.running.push_back(id);
}

// The table of form f whose count lies just before x, whose first record
// (bytes at p) is at x.
void try_table(finder& fd, std::uint64_t x, const byte* p, std::uint32_t entries, record_form f)
{
    table t{static_cast<std::uint32_t>(x - count_size), entries, f};
    std::uint64_t until = x + (entries - 1) * std::uint64_t{f.length};
    if (chain* held = run_holding(fd, x, f))
        join_run(fd, *held, until, t);
    else if (is_linked(p, f))
        start_run(fd, x, until, t);
}

// The tables of one character size whose first record is at x (bytes at
// p), avail bytes before the story ends.
template <std::uint32_t char_size>
void try_sized(finder& fd, std::uint64_t x, const byte* p, std::uint32_t entries, std::uint64_t avail)
{
    constexpr record_form shortest = form_of(char_size, 1);
    if (std::uint64_t{entries} * shortest.length > avail)
        return;
    std::uint32_t sizes = 0;
    if constexpr (char_size == 1) {
        sizes = narrow_sizes(p + shortest.text_at);
    } else {
        std::uint64_t in_reach = (std::min<std::uint64_t>(avail, longest_record) - shortest.text_at) / char_size;
        sizes = wide_sizes_allowed(p + shortest.text_at,
                                   static_cast<std::uint32_t>(std::min<std::uint64_t>(max_word_size, in_reach)));
    }
    if (sizes == 0)
        return;
    // One record fits every size it allows, and the first size has the
    // shortest records.
    if (entries == 1) {
        found(fd, {static_cast<std::uint32_t>(x - count_size), 1, shortest});
        return;
    }
    // A second record needs its mark, which most sizes miss.
    for (std::uint64_t marked = second_marks<char_size>(p, sizes); marked != 0; marked &= marked - 1) {
        record_form f = form_of(char_size, static_cast<std::uint32_t>(std::countr_zero(marked)) + 1);
        if (std::uint64_t{entries} * f.length > avail)
            break;
        try_table(fd, x, p, entries, f);
    }
}

// The tables whose first record may be at x.
void try_start(finder& fd, std::uint64_t x)
{
    const byte* p = fd.buf + (x - fd.base);
    std::uint32_t entries = be32(p - count_size);
    if (entries <= bar_of(fd).at(x))
        return;
    std::uint64_t avail = fd.end - x;
    if (std::uint64_t{entries} * shortest_record > avail)
        return;
    if (p[1] != 0)
        try_sized<1>(fd, x, p, entries, avail);
    else if (p[2] == 0 && p[3] == 0)
        try_sized<4>(fd, x, p, entries, avail);
}

// Looks for tables whose first record is at a position from x up to limit,
// all of whose bytes lie in the buffer, sixteen at a time: those of a
// sixteen that goes past limit are left to the next call, but at the end
// of the story, where the bytes after it read as zeros, which are no mark.
// Returns the first position it has not looked at.
std::uint64_t scan(finder& fd, std::uint64_t x, std::uint64_t limit, byte top)
{
    if (x >= limit)
        return x;
    // From the start of x's sixteen, without the positions before x.
    const std::uint64_t from = x;
    auto skip = static_cast<std::uint32_t>((x - fd.handled_base) % 16);
    x -= skip;
    auto wanted = ~static_cast<std::uint32_t>(low_bits(skip));
    const std::uint64_t to = fd.at_end ? limit : x + (limit - x) / 16 * 16;
    const byte* q = fd.buf + (x - fd.base);
    beat_bar bar = bar_of(fd);
    for (; x < to; x += 16, q += 16, wanted = ~0U) {
        // Most positions fail on the mark, most others on the count's top
        // byte.  In a file of linked records most others have a count too
        // low to beat the best table so far, or are clean.
        std::uint32_t hits = lanes_equal(q, record_mark) & wanted;
        if (hits == 0 || (hits &= lanes_at_most(q - count_size, top)) == 0)
            continue;
        // Checked for the sixteen's first position, which the others start
        // no earlier than.
        std::uint32_t least = bar.at(x);
        std::uint32_t worth = 0;
        for (; hits != 0; hits &= hits - 1) {
            auto i = static_cast<std::uint32_t>(std::countr_zero(hits));
            if (be32(q + i - count_size) > least)
                worth |= 1U << i;
        }
        if (worth == 0)
            continue;
        if (x >= fd.clean.from && x + 16 <= fd.clean.to) {
            // On to the sixteen that hold the first position past them.
            std::uint64_t to = fd.clean.to - (fd.clean.to - fd.handled_base) % 16;
            q += to - 16 - x;
            x = to - 16;
            continue;
        }
        if ((worth &= ~handled_at(fd, x) & ~clean_at(fd, x)) == 0)
            continue;
        for (; worth != 0; worth &= worth - 1) {
            fd.scan_at = x + static_cast<std::uint32_t>(std::countr_zero(worth));
            try_start(fd, fd.scan_at);
        }
        bar = bar_of(fd);
    }
    return std::max(x, from);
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
    if (fd.at_end) {
        fd.end = std::min(fd.end, fd.base + fd.filled);
        // What the scan's last sixteen reads past the end is no mark.
        std::memset(buf.data() + fd.filled, 0, lane_slack);
    }
}

table find_dictionary()
{
    finder fd;
    fd.end = std::min(story_length(), address_space);

    // Lane loads may reach a little past the bytes filled.
    std::vector<byte> buf(keep_behind + block_size + look_ahead + lane_slack);
    fd.buf = buf.data();
    fd.handled.resize(buf.size() / 8 + 8);
    std::uint64_t x = count_size;  // the next record position to look at
    seek_pos(0);
    while (true) {
        pass_handled(fd, x);
        refill(fd, buf, x);
        fd.scan_at = x;
        std::erase_if(fd.running, [&](std::size_t id) { return !run_on(fd, fd.chains[id]); });

        // Positions whose look-ahead lies in the buffer, or all at the end.
        std::uint64_t limit = fd.at_end ? fd.base + fd.filled : fd.base + fd.filled - look_ahead;
        // No count above this fits the story even with the shortest records;
        // its top byte lets the scan pass over most bytes.
        std::uint64_t max_entries = (fd.end - std::min(fd.end, x)) / shortest_record;
        auto top = static_cast<byte>(std::min<std::uint64_t>(max_entries, 0xFFFFFFFF) >> 24);
        x = scan(fd, x, limit, top);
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

// Writes code point c as UTF-8; what is no character is written as a
// question mark.
std::size_t utf8_of(char* out, std::uint32_t c)
{
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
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

// The same, and on a terminal a control character is a question mark too.
std::size_t put_utf8(char* out, std::uint32_t c)
{
    bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    return utf8_of(out, terminal_output && control ? '?' : c);
}

// The text is read sixteen bytes at a time, which the block it is in
// holds past its last record.
template <std::uint32_t char_size>
void disp_record_text(const byte* text, std::uint32_t word_size)
{
    if constexpr (char_size == 1) {
        // Most words are plain letters, which need none of the character
        // rules; a short one is taken whole.
        if (word_size <= 16) {
            auto chars = static_cast<std::uint32_t>(
                std::countr_zero(lanes_equal(text, 0) | ~static_cast<std::uint32_t>(low_bits(word_size))));
            std::uint32_t plain = lanes_at_most(text, 0x7E) & ~lanes_at_most(text, 0x1F);
            auto all = static_cast<std::uint32_t>(low_bits(chars));
            if ((plain & all) == all) {
                disp_chars(reinterpret_cast<const char*>(text), chars, chars, static_cast<int>(word_size));
                return;
            }
        }
    }
    std::array<char, 4 * max_word_size> area;
    std::size_t n = 0;
    std::uint32_t chars = 0;
    for (; chars < word_size; ++chars) {
        std::uint32_t c = char_at<char_size>(text, chars);
        if (c == 0)
            break;
        if (c >= 0x20 && c < 0x7F)
            area[n++] = static_cast<char>(c);
        else
            n += put_utf8(area.data() + n, c);
    }
    disp_chars(area.data(), n, chars, static_cast<int>(word_size));
}

constexpr std::size_t list_block = 8192;

void list_entries(const table& t)
{
    const record_form f = t.form;
    std::uint32_t text_end = f.text_at + f.text_bytes();
    column_layout layout =
        start_layout(static_cast<int>(f.word_size), f.length - text_end, speech_layout::inform_glulx);
    std::size_t per_block = std::max<std::size_t>(1, list_block / f.length);
    std::unique_ptr<byte[]> block(new byte[per_block * f.length + 16]());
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
        if (f.char_size == 1)
            disp_record_text<1>(record + f.text_at, f.word_size);
        else
            disp_record_text<4>(record + f.text_at, f.word_size);
        entry_tag(layout, record + text_end, f.length - text_end);
        entry_flags(record + text_end, f.length - text_end);
        end_entry(layout);
        record += f.length;
        have -= f.length;
    }
    end_layout();
}

}  // namespace

void report_glulx()
{
    byte header[serial_offset + serial_size];
    std::size_t got = read_at(0, header, sizeof header);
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
        if (show_grammar)
            print_grammar(std::nullopt, story_format::glulx);
        return;
    }
    std::printf("Vocabulary table at offset %04lX\n", static_cast<unsigned long>(t.offset));
    if (!numbers)
        std::printf("%u vocabulary entries\n", unsigned{t.entries});
    list_entries(t);
    if (show_grammar) {
        auto dict = read_glulx_dictionary();
        print_grammar(dict ? read_glulx_grammar(*dict) : std::nullopt, story_format::glulx);
    }
}

void glulx_facts(story_facts& facts)
{
    byte header[serial_offset + serial_size];
    std::size_t got = read_at(0, header, sizeof header);
    facts.kind = "glulx";
    if (got >= serial_offset + serial_size && std::memcmp(header + info_offset, "Info", 4) == 0) {
        facts.release = be16(header + release_offset);
        const byte* s = header + serial_offset;
        facts.serial.emplace(reinterpret_cast<const char*>(s),
                             static_cast<std::size_t>(std::find(s, s + serial_size, 0) - s));
    }
    if (got >= version_offset + 4)
        facts.version = std::to_string(be16(header + version_offset)) + "." +
                        std::to_string(header[version_offset + 2]) + "." + std::to_string(header[version_offset + 3]);
    facts.dict = read_glulx_dictionary();
    if (facts.dict)
        facts.grammar = read_glulx_grammar(*facts.dict);
}

std::optional<dictionary> read_glulx_dictionary()
{
    table t = find_dictionary();
    if (t.entries == 0)
        return std::nullopt;
    const record_form f = t.form;
    std::uint32_t text_end = f.text_at + f.text_bytes();
    dictionary d;
    d.format = story_format::glulx;
    d.offset = t.offset;
    d.entries.reserve(t.entries);
    std::vector<byte> record(f.length);
    std::uint32_t at = t.offset + count_size;
    for (std::uint32_t n = 0; n < t.entries; ++n, at += f.length) {
        if (read_at(at, record.data(), f.length) != f.length)
            read_error();
        dict_entry e;
        e.address = at;
        const byte* text = record.data() + f.text_at;
        for (std::uint32_t i = 0; i < f.word_size; ++i) {
            std::uint32_t c = f.char_size == 1 ? text[i] : be32(text + 4 * i);
            if (c == 0)
                break;
            char area[4];
            e.word.append(area, utf8_of(area, c));
        }
        e.data.assign(record.begin() + text_end, record.end());
        d.entries.push_back(std::move(e));
    }
    return d;
}

}  // namespace lexidump
