// The native build inflates with libdeflate and names a refused member's
// fault itself; the Windows build and the earlier native one asked zlib.
// Both must give the same answer on every stream, so each case here is
// put to zlib as well: streams whole, cut at every length, with bits
// flipped or bytes changed, and given a size too small or too large.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "inflate.hpp"
#include "inflate_fault.hpp"
#include "zip.hpp"

using fixture::bytes;
using fixture::deflated;
using lexidump::inflate_end;

namespace {


inflate_end zlib_end(const bytes& packed, std::size_t size, bytes* made = nullptr)
{
    bytes out(size);
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return inflate_end::damaged;
    lexidump::byte none = 0;
    z.next_in = packed.empty() ? &none : const_cast<lexidump::byte*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = out.empty() ? &none : out.data();
    z.avail_out = static_cast<uInt>(out.size());
    inflate_end how = inflate_end::damaged;
    switch (inflate(&z, Z_FINISH)) {
    case Z_STREAM_END:
        how = z.avail_out != 0 ? inflate_end::too_short
              : z.avail_in != 0 ? inflate_end::damaged
                                : inflate_end::done;
        break;
    case Z_BUF_ERROR: how = z.avail_out == 0 ? inflate_end::too_long : inflate_end::too_short; break;
    default: break;
    }
    inflateEnd(&z);
    if (made)
        *made = out;
    return how;
}

// How much zlib makes of the stream, with room to spare.
std::size_t zlib_total(const bytes& packed)
{
    bytes out(1 << 20);
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    lexidump::byte none = 0;
    z.next_in = packed.empty() ? &none : const_cast<lexidump::byte*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_FINISH);
    std::size_t total = z.total_out;
    inflateEnd(&z);
    return total;
}

std::vector<bytes> plain_texts(std::mt19937& rng)
{
    std::vector<bytes> texts;
    texts.push_back({});
    texts.push_back({'a'});
    std::string words;
    for (int i = 0; i < 400; ++i)
        words += std::string("lamp brass door north take ").substr(rng() % 20, 1 + rng() % 8);
    texts.emplace_back(words.begin(), words.end());
    bytes noise(3000);
    for (auto& b : noise)
        b = static_cast<lexidump::byte>(rng());
    texts.push_back(noise);
    bytes runs(70000, 0x41);  // more than one stored block, and long matches
    for (std::size_t i = 0; i < runs.size(); i += 1 + rng() % 500)
        runs[i] = static_cast<lexidump::byte>(rng() % 4);
    texts.push_back(runs);
    return texts;
}

// Deflate's bits, least significant first; a Huffman code's bits go in
// from its most significant.
struct bit_writer {
    bytes out;
    unsigned used = 0;
    void put(unsigned value, unsigned n)
    {
        for (unsigned i = 0; i < n; ++i) {
            if (used % 8 == 0)
                out.push_back(0);
            out.back() = static_cast<lexidump::byte>(out.back() | (value >> i & 1u) << (used % 8));
            ++used;
        }
    }
    void code(unsigned code, unsigned len)
    {
        for (unsigned i = len; i-- > 0;)
            put(code >> i & 1u, 1);
    }
};

// A full code over `symbols` of the n given, no code longer than longest.
std::vector<unsigned> full_code(std::mt19937& rng, unsigned n, unsigned symbols, unsigned longest)
{
    std::vector<unsigned> depths{0};
    while (depths.size() < symbols) {
        std::size_t i = rng() % depths.size();
        if (depths[i] == longest)
            continue;
        ++depths[i];
        depths.push_back(depths[i]);
    }
    std::vector<unsigned> lengths(n, 0);
    std::vector<unsigned> order(n);
    for (unsigned i = 0; i < n; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (std::size_t i = 0; i < depths.size(); ++i)
        lengths[order[i]] = depths[i];
    return lengths;
}

// The canonical codes of the lengths (0 where a symbol has none).
std::vector<unsigned> canonical(const std::vector<unsigned>& lengths)
{
    std::vector<unsigned> count(16, 0);
    std::vector<unsigned> next(16, 0);
    for (unsigned l : lengths)
        if (l)
            ++count[l];
    for (unsigned l = 1, code = 0; l < 16; ++l) {
        code = (code + count[l - 1]) << 1;
        next[l] = code;
    }
    std::vector<unsigned> codes(lengths.size(), 0);
    for (std::size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s])
            codes[s] = next[lengths[s]]++;
    return codes;
}

// A dynamic block's header made at random, most of it well formed, so that
// each of the header's checks is met, then symbols or bits at random.
bytes dynamic_block(std::mt19937& rng)
{
    static const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    bit_writer w;
    w.put(rng() % 4 != 0, 1);
    w.put(2, 2);
    unsigned nlen = 257 + (rng() % 8 ? rng() % 30 : rng() % 32);
    unsigned ndist = 1 + (rng() % 8 ? rng() % 30 : rng() % 32);
    unsigned ncode = 4 + rng() % 16;
    w.put(nlen - 257, 5);
    w.put(ndist - 1, 5);
    w.put(ncode - 4, 4);
    std::vector<unsigned> pre(19, 0);
    switch (rng() % 6) {
    case 0: for (unsigned i = 0; i < ncode; ++i) pre[order[i]] = rng() % 8; break;
    case 1: break;  // no code at all
    case 2: pre[order[rng() % ncode]] = 1; break;
    default: {
        std::vector<unsigned> sub = full_code(rng, ncode, 2 + rng() % (ncode - 1), 7);
        for (unsigned i = 0; i < ncode; ++i)
            pre[order[i]] = sub[i];
    }
    }
    for (unsigned i = 0; i < ncode; ++i)
        w.put(pre[order[i]], 3);
    std::vector<unsigned> pre_codes = canonical(pre);
    unsigned n = std::min(nlen, 286u) + std::min(ndist, 30u);
    std::vector<unsigned> lengths(n, 0);
    unsigned lit = std::min(nlen, 286u);
    std::vector<unsigned> lits(lit, 0);
    switch (rng() % 6) {
    case 0: lits.assign(lit, rng() % 16); break;
    case 1: lits[256] = 1; break;  // a code of one symbol, the end of the block
    default: lits = full_code(rng, lit, 2 + rng() % (lit - 1), 15);
    }
    auto some = std::find_if(lits.begin(), lits.end(), [](unsigned l) { return l != 0; });
    if (rng() % 3 && some != lits.end())
        std::swap(lits[256], *some);
    std::copy(lits.begin(), lits.end(), lengths.begin());
    unsigned dist = n - lit;
    std::vector<unsigned> dists(dist, 0);
    switch (rng() % 4) {
    case 0: break;  // no distance code
    case 1: dists[rng() % dist] = 1; break;
    default:
        if (dist > 1)
            dists = full_code(rng, dist, 2 + rng() % (dist - 1), 15);
    }
    std::copy(dists.begin(), dists.end(), lengths.begin() + lit);
    for (unsigned i = 0; i < n; ++i) {
        unsigned v = lengths[i];
        if (rng() % (i == 0 ? 6 : 40) == 0) {
            unsigned r = 16 + rng() % 3;
            if (pre[r]) {
                w.code(pre_codes[r], pre[r]);
                w.put(rng(), r == 16 ? 2 : r == 17 ? 3 : 7);
                continue;
            }
        }
        if (pre[v])
            w.code(pre_codes[v], pre[v]);
        else
            w.put(rng(), 1 + rng() % 7);
    }
    std::vector<unsigned> lit_codes = canonical(lits);
    std::vector<unsigned> dist_codes = canonical(dists);
    for (unsigned k = rng() % 200; k > 0; --k) {
        unsigned s = rng() % (rng() % 4 ? 256 : lit);
        if (rng() % 30 == 0 || !lits[s]) {
            w.put(rng(), 1 + rng() % 8);
            continue;
        }
        w.code(lit_codes[s], lits[s]);
        if (s > 256 && s - 257 < 29) {
            w.put(rng(), s < 265 ? 0 : (s - 261) / 4 % 6);
            unsigned d = rng() % dist;
            if (dists[d])
                w.code(dist_codes[d], dists[d]);
            w.put(rng(), d < 4 ? 0 : d / 2 - 1);
        }
    }
    if (lits[256] && rng() % 4)
        w.code(lit_codes[256], lits[256]);
    return w.out;
}

struct checked {
    int cases = 0;
    std::array<int, 4> ends{};
};

void expect_as_zlib(const bytes& packed, std::size_t size, const std::string& what, checked& c)
{
    bytes by_zlib;
    inflate_end want = zlib_end(packed, size, &by_zlib);
    ++c.cases;
    ++c.ends[static_cast<std::size_t>(want)];
    ASSERT_EQ(lexidump::inflate_fault(packed, size), want) << what;
    bytes out(size);
    inflate_end got = lexidump::inflate_member(packed, out);
    ASSERT_EQ(got, want) << what << " (inflate_member)";
    if (got == inflate_end::done) {
        ASSERT_EQ(out, by_zlib) << what;
    }
}

}  // namespace

TEST(InflateFault, NamesEveryStreamAsZlibDoes)
{
    std::mt19937 rng(1234);
    checked c;
    const int levels[][2] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {9, Z_DEFAULT_STRATEGY},
                             {6, Z_FIXED},            {6, Z_HUFFMAN_ONLY},     {6, Z_RLE}};
    for (const bytes& text : plain_texts(rng)) {
        for (const auto& l : levels) {
            bytes whole = deflated(text, l[0], l[1]);
            std::string name = std::to_string(text.size()) + " bytes, level " + std::to_string(l[0]) + "/" +
                               std::to_string(l[1]);
            for (std::size_t size : {text.size(), text.size() + 1, text.size() ? text.size() - 1 : 0})
                expect_as_zlib(whole, size, name + ", size " + std::to_string(size), c);
            bytes after = whole;
            after.push_back(0);
            expect_as_zlib(after, text.size(), name + ", a byte after", c);
            std::size_t step = whole.size() > 600 ? whole.size() / 300 : 1;
            for (std::size_t cut = 0; cut < whole.size(); cut += step)
                expect_as_zlib(bytes(whole.begin(), whole.begin() + static_cast<long>(cut)), text.size(),
                               name + ", cut at " + std::to_string(cut), c);
            for (int i = 0; i < 300 && !whole.empty(); ++i) {
                bytes bad = whole;
                std::size_t at = rng() % bad.size();
                if (i % 2)
                    bad[at] ^= static_cast<lexidump::byte>(1u << (rng() % 8));
                else
                    bad[at] = static_cast<lexidump::byte>(rng());
                if (i % 3 == 0)
                    bad.resize(at + 1 + rng() % (bad.size() - at));
                expect_as_zlib(bad, text.size(), name + ", changed at " + std::to_string(at), c);
            }
        }
    }
    // Bytes that are no stream at all, most of them refused early.
    for (int i = 0; i < 3000; ++i) {
        bytes noise(rng() % 64);
        for (auto& b : noise)
            b = static_cast<lexidump::byte>(rng());
        expect_as_zlib(noise, rng() % 300, "noise " + std::to_string(i), c);
    }
    for (int i = 0; i < 20000; ++i) {
        bytes block = dynamic_block(rng);
        std::size_t total = zlib_total(block);
        for (std::size_t size : {total, total + 1, total ? total - 1 : 0})
            expect_as_zlib(block, size, "dynamic block " + std::to_string(i), c);
        // A cut where zlib has not yet met a fault that comes later.
        block.resize(rng() % (block.size() + 1));
        expect_as_zlib(block, total, "dynamic block " + std::to_string(i) + " cut", c);
    }
    // Every end is met often, so the comparison above is not one-sided.
    for (int n : c.ends)
        EXPECT_GT(n, 200);
}
