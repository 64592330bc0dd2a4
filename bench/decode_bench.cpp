// The decoder and the listing on their own, without files or a terminal.
//
//     cmake --build --preset release --target lexidump_bench_decode
//     build/release/bench/lexidump_bench_decode

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "switches.hpp"
#include "source.hpp"
#include "vocab.hpp"
#include "ztext.hpp"

namespace {

using namespace lexidump;

// Code strings of dictionary words: two to nine letters, padded to n codes.
std::vector<std::vector<char>> words(std::size_t count, std::size_t n)
{
    std::mt19937 rng(1);
    std::vector<std::vector<char>> out;
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<char> w(n + 1, 6);
        std::size_t len = 2 + rng() % 8;
        for (std::size_t k = 0; k < len && k < n; ++k)
            w[k] = static_cast<char>(7 + rng() % 26);
        w[n] = 0;
        out.push_back(w);
    }
    return out;
}

void decode_words(benchmark::State& state)
{
    alfabets = default_alfabets;
    auto all = words(1024, static_cast<std::size_t>(state.range(0)));
    char s[10];
    std::size_t i = 0;
    for (auto _ : state) {
        // decode shortens its argument, so each call gets a fresh copy.
        std::copy(all[i].begin(), all[i].end(), s);
        i = (i + 1) % all.size();
        benchmark::DoNotOptimize(decode(s));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(decode_words)->Arg(6)->Arg(9);

// A dictionary of 700 entries of 7 bytes, listed from memory to /dev/null.
void list_dictionary(benchmark::State& state)
{
    std::vector<unsigned char> image{0, 7, 700 >> 8, 700 & 0xFF};
    std::mt19937 rng(2);
    for (const auto& w : words(700, 6)) {
        unsigned a = (w[0] - 1) << 10 | (w[1] - 1) << 5 | (w[2] - 1);
        unsigned b = 0x8000 | (w[3] - 1) << 10 | (w[4] - 1) << 5 | (w[5] - 1);
        image.insert(image.end(), {static_cast<unsigned char>(a >> 8), static_cast<unsigned char>(a),
                                   static_cast<unsigned char>(b >> 8), static_cast<unsigned char>(b),
                                   static_cast<unsigned char>(rng()), static_cast<unsigned char>(rng()),
                                   static_cast<unsigned char>(rng())});
    }
    // The report goes to the same standard output, so it is given back at the end.
    std::fflush(stdout);
    int saved = dup(1);
    if (saved < 0 || !std::freopen("/dev/null", "w", stdout)) {
        state.SkipWithError("no /dev/null");
        return;
    }
    alfabets = default_alfabets;
    show_flags = static_cast<byte>(state.range(0));
    for (auto _ : state) {
        source = story_source{image, true};
        dump_vocab(0, speech_layout::inform_zcode);
    }
    source = story_source{};
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    state.SetItemsProcessed(state.iterations() * 700);
}
BENCHMARK(list_dictionary)->Arg(0)->Arg(1);

}  // namespace
