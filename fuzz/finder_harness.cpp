// Fuzz target: the Glulx finder against the rule written plainly
// (tests/plain_finder.cpp); aborts when they find different tables.
//
// Input layout: byte 0 picks the block size the finder reads in, 32 to 287
// bytes, so that even small inputs take many blocks and tables straddle
// them; the remaining bytes are the story.  Stories past 64 KiB are cut
// there, since the plain rule takes time quadratic in a run's length.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "plain_finder.hpp"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s INPUT\n", argv[0]);
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::perror(argv[1]);
        return 2;
    }
    std::vector<std::uint8_t> input(1 + 65536);
    input.resize(std::fread(input.data(), 1, input.size(), f));
    std::fclose(f);
    if (input.empty())
        return 0;
    std::span<const std::uint8_t> story(input.data() + 1, input.size() - 1);
    lexidump::glulx_table fast = find_in_memory(story, 32 + std::size_t{input[0]});
    lexidump::glulx_table plain = plain_find_glulx_table(story);
    if (!(fast == plain)) {
        std::fprintf(stderr, "finder: offset %u, %u entries, length %u; plain rule: offset %u, %u entries, length %u\n",
                     fast.offset, fast.entries, fast.length, plain.offset, plain.entries, plain.length);
        std::abort();
    }
    return 0;
}
