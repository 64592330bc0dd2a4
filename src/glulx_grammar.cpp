// The Glulx grammar, found back from the dictionary through the order in
// which the compiler writes its tables, with the action names it keeps.

#include "glulx.hpp"
#include "glulx_strings.hpp"
#include "grammar.hpp"
#include "grammar_tokens.hpp"
#include "lanes.hpp"
#include "speech.hpp"

// No Glulx header field points to the grammar. Inform writes, one after
// another at the end of RAM: the identifier names (eight words that give
// where the property, attribute and action names lie and how many, the
// names' string addresses, then a count and the array names), the grammar
// table (a count of verbs, a word per verb giving its entry, the entries),
// the actions table (a count and a routine address per action), zeros up to
// a multiple of four where the dictionary has four-byte characters, and the
// dictionary.  So the grammar is searched for back from the dictionary, and
// taken only where every part of that order holds.  Glulx stories have
// grammar version 2 only: the compiler refuses any other, or in its older
// releases writes version 2 instead.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "source.hpp"
#include "types.hpp"

namespace lexidump {

namespace {

constexpr std::uint32_t header_size = 36;

// Real actions are numbered below the fake ones, which start here.
constexpr std::uint32_t actions_max = 4096;
// A verb number is sixteen bits.
constexpr std::uint64_t verbs_max = 65536;
// Far beyond any compiled grammar, and a bound on what the model of a
// crafted one takes.
constexpr std::uint64_t grammar_bytes_max = 4 << 20;

constexpr std::uint32_t identifier_header = 32;
constexpr std::size_t action_names_pair = 3;  // of the eight words' four pairs

// Left unfilled: every byte read from one is read from the story first.
using buffer = std::unique_ptr<byte[]>;
buffer unfilled(std::size_t n)
{
    return buffer(new byte[n]);
}

// Reads in pieces of a story, counting every byte it fetches against what
// the whole search may spend.  The search moves back through the story, so
// a piece reaches back more than forward, and the next try below mostly
// finds its bytes already there.
struct piece_reader {
    std::uint64_t& spent;
    static constexpr std::size_t size = 4096;
    buffer piece = unfilled(size);
    std::uint64_t at = 0;
    std::size_t len = 0;

    bool get(std::uint64_t pos, byte* out, std::size_t n)
    {
        if (pos < at || pos + n > at + len) {
            constexpr std::uint64_t back = 3072;
            at = pos > back ? pos - back : 0;
            len = read_at(at, piece.get(), size);
            spent += size;
            if (pos + n > at + len)
                return false;
        }
        std::memcpy(out, piece.get() + (pos - at), n);
        return true;
    }
    bool get32(std::uint64_t pos, std::uint64_t& v)
    {
        byte b[4];
        if (!get(pos, b, 4))
            return false;
        v = be32(b);
        return true;
    }
};

// Room for a block of the story and the few bytes the scans read past it.
constexpr std::size_t scan_slack = 32;

// What a scan reads first: what it looks for mostly lies a few KiB from
// where it starts, and each later block is twice the last, up to block_size.
constexpr std::uint64_t first_span = 4096;

// Calls f(x, p) for x = hi, hi - step, ... down to lo, with the need bytes
// (at most scan_slack) at x at p, until f returns true; the story is read
// backwards in blocks into buf.
template <class F>
bool scan_back(byte* buf, std::uint64_t lo, std::uint64_t hi, std::uint32_t step, std::size_t need, F&& f)
{
    if (hi < lo)
        return false;
    for (std::uint64_t x = hi, span = first_span;; span = std::min<std::uint64_t>(2 * span, block_size)) {
        std::uint64_t first = x - std::min<std::uint64_t>((x - lo) / step, span / step) * step;
        std::size_t len = static_cast<std::size_t>(x - first) + need;
        if (read_at(first, buf, len) != len)
            return false;
        for (std::uint64_t y = x;; y -= step) {
            if (f(y, buf + (y - first)))
                return true;
            if (y == first)
                break;
        }
        if (first - lo < step)
            return false;
        x = first - step;
    }
}

// Which of the sixteen positions from p on may hold a verb count from 1 to
// 65536 (the first byte zero, the second at most one, not all four zero):
// bit i for position i.
std::uint32_t count_positions(const byte* p)
{
    const lanes second = load(p + 1);
    return mask_of((load(p) == 0) & (second <= 1) & ((second | load(p + 2) | load(p + 3)) != 0));
}

// scan_back for every position whose first four bytes could be a verb
// count, with eight bytes at p: most bytes of a story are no such count, and
// sixteen positions are ruled out at a time.  f holds the whole rule.
template <class F>
bool scan_counts_back(byte* buf, std::uint64_t lo, std::uint64_t hi, F&& f)
{
    if (hi < lo)
        return false;
    for (std::uint64_t x = hi, span = first_span;; span = std::min<std::uint64_t>(2 * span, block_size)) {
        std::uint64_t first = x - std::min<std::uint64_t>(x - lo, span - 1);
        std::size_t len = static_cast<std::size_t>(x - first) + 1;
        // Past the eight bytes of the last position, zeros for the loads.
        if (read_at(first, buf, len + 8) != len + 8)
            return false;
        std::memset(buf + len + 8, 0, scan_slack - 8);
        for (std::size_t q = (len + 15) / 16 * 16; q > 0;) {
            q -= 16;
            const byte* p = buf + q;
            std::uint32_t mask = count_positions(p);
            if (q + 16 > len)
                mask &= (1u << (len - q)) - 1;
            while (mask != 0) {
                int i = 31 - std::countl_zero(mask);
                mask &= ~(1u << i);
                if (f(first + q + static_cast<std::uint64_t>(i), p + i))
                    return true;
            }
        }
        if (first == lo)
            return false;
        x = first - 1;
    }
}

// An actions table that ends where the dictionary starts.
struct actions_table {
    std::uint64_t at;
    std::uint32_t count;
};

struct search {
    const dictionary& d;
    std::uint64_t ram_start = 0;
    std::uint64_t lowest = header_size;  // where the tables may start
    std::uint32_t verbs_needed = 0;      // the highest verb number in the dictionary, plus one
    bool any_verb = false;
    bool wide = false;                   // four-byte characters, and so the padding before the dictionary
    std::uint64_t spent = 0;
    std::uint64_t may_spend = 0;
    std::vector<std::uint32_t> entry_at = {};      // the entries' addresses, rising
    std::vector<speech> said = {};                 // the entries' parts of speech, in the same order
    std::vector<actions_table> actions = {};       // rising
    // One for each stretch that a try reads: the verb addresses, the verb
    // entries, and the names.
    piece_reader addresses{spent};
    piece_reader entries{spent};
    piece_reader names{spent};
    // The search for verb counts, and the search for identifier names
    // that a count it finds starts while it still reads its block.
    buffer counts_block = unfilled(block_size + scan_slack);
    buffer names_block = unfilled(block_size + scan_slack);

    bool in_code(std::uint64_t a) const { return a >= header_size && a < ram_start; }
    bool over_budget() const { return spent > may_spend; }
    const actions_table* actions_at(std::uint64_t e) const
    {
        for (const actions_table& t : actions)
            if (t.at == e)
                return &t;
        return nullptr;
    }
};

// Every actions table that ends at the dictionary, or at the zeros before
// it: since a count is at most 4096, they lie in the last 16 KiB, read once.
void find_actions_tables(search& s)
{
    const std::uint64_t d = s.d.offset;
    const std::uint64_t reach = 3 + 4 + 4 * std::uint64_t{actions_max};
    const std::uint64_t from = d - std::min(reach, d - s.lowest);
    const std::size_t size = static_cast<std::size_t>(d - from);
    const byte* buf = s.counts_block.get();
    if (read_at(from, s.counts_block.get(), size) != size)
        return;
    auto word_at = [&](std::uint64_t a) { return be32(buf + (a - from)); };
    for (std::uint64_t padding = 0; padding <= (s.wide && d % 4 == 0 ? 3 : 0); ++padding) {
        if (padding != 0 && buf[size - padding] != 0)
            break;
        // The routines are the n words before the padding: count how many
        // of those in reach point into the code, from the end back.
        std::uint64_t end = d - padding;
        // Once a word is not in the code, no longer table can hold.
        for (std::uint32_t n = 0; n <= actions_max && end >= from + 4 + 4 * std::uint64_t{n}; ++n) {
            std::uint64_t a = end - 4 - 4 * std::uint64_t{n};
            if (word_at(a) == n)
                s.actions.push_back({a, n});
            if (!s.in_code(word_at(a)))
                break;
        }
    }
    std::sort(s.actions.begin(), s.actions.end(), [](const actions_table& a, const actions_table& b) { return a.at < b.at; });
}

// A preposition token's value is a dictionary entry's address, and a
// routine token's a function in the code.  Glulx leaves the number of
// attributes to the compiler's settings, so any attribute number may be one.
bool preposition_value(const void* context, std::uint32_t value, std::string* text)
{
    const auto& s = *static_cast<const search*>(context);
    const std::vector<std::uint32_t>& at = s.entry_at;
    // The entries lie evenly spaced, so the one a value names is mostly
    // where the first two entries' spacing puts it.
    std::uint32_t spacing = at.size() > 1 ? at[1] - at[0] : 0;
    std::size_t i = spacing != 0 && value >= at[0] ? (value - at[0]) / spacing : at.size();
    if (i >= at.size() || at[i] != value)
        i = static_cast<std::size_t>(std::lower_bound(at.begin(), at.end(), value) - at.begin());
    if (i == at.size() || at[i] != value)
        return false;
    if (text) {
        text->assign(1, '\'');
        text->append(s.d.entries[i].word);
        text->push_back('\'');
    }
    return true;
}

bool routine_value(const void* context, std::uint32_t value)
{
    return static_cast<const search*>(context)->in_code(value);
}

// The grammar table at g of v verbs, read into t up to an actions table
// before the dictionary, whose count every line's action is below.
const actions_table* read_table(search& s, std::uint64_t g, std::uint32_t v, grammar_table& t)
{
    std::uint64_t pos = g + 4 + 4 * std::uint64_t{v};
    const std::uint64_t limit = std::min(s.actions.back().at, g + grammar_bytes_max);
    std::uint32_t top_action = 0;  // the highest action, plus one
    const inform_tokens::value_rules rules{preposition_value, routine_value, &s, std::nullopt};
    // A line's tokens are read here, then copied to the line at their size.
    std::vector<std::string> tokens;
    t.verbs.reserve(v);
    for (std::uint32_t i = 0; i < v; ++i) {
        std::uint64_t a;
        byte lines;
        if (s.over_budget() || !s.addresses.get32(g + 4 + 4 * std::uint64_t{i}, a) || a != pos || pos >= limit ||
            !s.entries.get(pos++, &lines, 1))
            return nullptr;
        grammar_verb& verb = t.verbs.emplace_back();
        verb.number = i;
        verb.lines.reserve(lines);
        for (byte l = 0; l < lines; ++l) {
            byte head[3];
            if (pos + 3 > limit || !s.entries.get(pos, head, 3) || head[2] > 1)
                return nullptr;
            pos += 3;
            grammar_line& line = verb.lines.emplace_back();
            top_action = std::max<std::uint32_t>(top_action, be16(head) + 1u);
            line.action = be16(head);
            line.reverse = head[2] == 1;
            tokens.clear();
            inform_tokens::line_reading reading{&tokens};
            for (;;) {
                byte kind;
                if (pos >= limit || !s.entries.get(pos++, &kind, 1))
                    return nullptr;
                if (kind == inform_tokens::end_of_line)
                    break;
                std::uint64_t value;
                if (pos + 4 > limit || !s.entries.get32(pos, value) ||
                    !inform_tokens::read_token(rules, kind, static_cast<std::uint32_t>(value), reading))
                    return nullptr;
                pos += 4;
            }
            if (reading.open)
                return nullptr;
            line.tokens.assign(std::make_move_iterator(tokens.begin()), std::make_move_iterator(tokens.end()));
        }
    }
    const actions_table* actions = s.actions_at(pos);
    return actions && top_action <= actions->count ? actions : nullptr;
}

// The address of the identifier names' action names, where those names end
// just before the grammar table at g and hold at least n names.
std::optional<std::uint64_t> action_names_at(search& s, std::uint64_t g, std::uint32_t n)
{
    if (g < s.lowest + identifier_header + 4)
        return std::nullopt;
    std::optional<std::uint64_t> found;
    scan_back(s.names_block.get(), s.lowest, g - identifier_header - 4, 4, identifier_header, [&](std::uint64_t x, const byte* p) {
        s.spent += 4;
        if (s.over_budget())
            return true;
        std::uint64_t next = x + identifier_header;
        for (std::size_t pair = 0; pair < 4; ++pair) {
            if (be32(p + 8 * pair) != next)
                return false;
            next += 4 * std::uint64_t{be32(p + 8 * pair + 4)};
        }
        // Then a count of array names, and those names, up to the grammar.
        byte b[4];
        if (next + 4 > g || read_at(next, b, 4) != 4 || next + 4 + 4 * std::uint64_t{be32(b)} != g ||
            be32(p + 8 * action_names_pair + 4) < n)
            return false;
        found = be32(p + 8 * action_names_pair);
        return true;
    });
    return s.over_budget() ? std::nullopt : found;
}

// The names of the actions below n, from their string addresses at names.
void name_glulx_actions(search& s, grammar_table& t, std::uint64_t names, std::uint32_t n)
{
    glulx_header h = read_glulx_header();
    if (h.got < header_size)
        return;
    decoding_table table = read_decoding_table(h.decoding_table);
    name_actions(t, [&](std::uint32_t a) -> std::optional<std::string> {
        std::uint64_t at;
        if (a >= n || !s.names.get32(names + 4 * std::uint64_t{a}, at))
            return std::nullopt;
        return read_name(table, at);
    });
}

// The whole report of a table that holds, its verbs read: their words,
// the names.
grammar_table made_table(search& s, grammar_table t, const actions_table& actions, std::optional<std::uint64_t> names)
{
    // The search took no table of fewer verbs than the words name.
    attach_verb_words(t, s.d, s.said);
    if (names)
        name_glulx_actions(s, t, *names, actions.count);
    return t;
}

}  // namespace

std::optional<grammar_table> read_glulx_grammar(const dictionary& d)
{
    search s{d};
    glulx_header h = read_glulx_header();
    if (d.entries.empty() || h.got < header_size)
        return std::nullopt;
    s.ram_start = h.ram_start;
    s.lowest = std::max<std::uint64_t>(s.ram_start, header_size);
    s.wide = d.entries.front().data.size() == 8;
    s.may_spend = 2 * std::uint64_t{d.offset} + (1 << 20);
    s.entry_at.reserve(d.entries.size());
    s.said.reserve(d.entries.size());
    for (const dict_entry& e : d.entries) {
        if (e.data.size() < 4)
            return std::nullopt;
        s.entry_at.push_back(e.address);
        // The verb numbers as the other reports read them, in either
        // compiler's form.
        const speech& sp = s.said.emplace_back(speech_of(e.data.data(), e.data.size(), speech_layout::inform_glulx));
        if (sp.verb) {
            s.any_verb = true;
            s.verbs_needed = std::max<std::uint32_t>(s.verbs_needed, *sp.verb + 1);
        }
    }
    if (d.offset < s.lowest + 8)
        return std::nullopt;
    find_actions_tables(s);
    if (s.actions.empty())
        return std::nullopt;

    // A table of no verbs is a zero count right before an actions table,
    // too slight to go by without the identifier names before it.
    if (!s.any_verb) {
        for (auto t = s.actions.rbegin(); t != s.actions.rend(); ++t) {
            byte count[4];
            std::uint64_t g = t->at - 4;
            if (t->at < s.lowest + 4 || read_at(g, count, 4) != 4 || be32(count) != 0)
                continue;
            if (auto names = action_names_at(s, g, t->count))
                return made_table(s, grammar_table{static_cast<std::uint32_t>(g), 2, {}}, *t, names);
            if (s.over_budget())
                return std::nullopt;
        }
    }

    // The count, an address, a verb's line count and the actions count fit
    // before the last actions table.
    const std::uint64_t last = s.actions.back().at;
    if (last < s.lowest + 9)
        return std::nullopt;
    std::optional<grammar_table> found;
    scan_counts_back(s.counts_block.get(), s.lowest, last - 9, [&](std::uint64_t g, const byte* p) {
        std::uint64_t v = be32(p);
        if (v == 0 || v < s.verbs_needed || v > verbs_max || g + 4 + 5 * v > last || be32(p + 4) != g + 4 + 4 * v)
            return false;
        // Every try costs, so that crowded false starts end the search.
        s.spent += 256;
        // The table is made as it is checked: a try that gets this far
        // mostly holds, and reading it twice cost a tenth of the search.
        grammar_table t{static_cast<std::uint32_t>(g), 2, {}};
        if (const actions_table* actions = read_table(s, g, static_cast<std::uint32_t>(v), t)) {
            auto names = action_names_at(s, g, actions->count);
            found = made_table(s, std::move(t), *actions, names);
            return true;
        }
        return s.over_budget();
    });
    return found;
}

}  // namespace lexidump
