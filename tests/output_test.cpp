// The listing primitives: the hand-made pieces give the bytes of their printf
// formats, and every piece keeps count of the line.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include "output.hpp"
#include "support.hpp"

using namespace lexidump;

namespace {

// What the given calls write to standard output, and how far they move column.
std::pair<std::string, int> captured(const std::function<void()>& calls)
{
    auto path = fixture::temp_dir() / "stdout";
    // Empties what stdio already holds into the real output first; otherwise earlier text would
    // land in the capture file.
    std::fflush(stdout);
    int saved = dup(1);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // From here descriptor 1 is the file, so fd itself can be closed; saved keeps the real output
    // for the way back.
    dup2(fd, 1);
    close(fd);
    column = 0;
    calls();
    int moved = column;
    // Runs while descriptor 1 is still the file, and after moved was taken, so it can't disturb
    // the measured column.
    check_output();
    dup2(saved, 1);
    close(saved);
    return {fixture::slurp(path), moved};
}

// snprintf returns the full length even when it cuts the text, so results must stay below 1024
// characters; the longest asked for here has 511.
std::string printed(const char* fmt, auto... args)
{
    char area[1024];
    int n = std::snprintf(area, sizeof area, fmt, args...);
    return std::string(area, static_cast<std::size_t>(n));
}

}  // namespace

TEST(Output, HandMadePiecesMatchTheirFormats)
{
    for (int width : {6, 9}) {
        const std::vector<std::string> texts = {"", "a", "abcdef", "abcdefghi", "5%d%s", std::string(15, 'x'),
                                                std::string(16, 'y'), std::string(511, 'z')};
        for (const std::string& text : texts) {
            SCOPED_TRACE(text + " in " + std::to_string(width));
            auto [out, moved] = captured([&] { disp_text(text.c_str(), width); });
            EXPECT_EQ(out, printed("%-*s", width, text.c_str()));
            EXPECT_EQ(moved, static_cast<int>(out.size()));
        }
    }
    for (unsigned n : {1u, 42u, 9999u, 10000u, 65535u}) {
        auto [out, moved] = captured([&] { disp_number(n); });
        EXPECT_EQ(out, printed("%04d ", static_cast<int>(n)));
        EXPECT_EQ(moved, static_cast<int>(out.size()));
    }
    for (unsigned b : {0x00u, 0x1fu, 0x80u, 0xffu}) {
        auto [out, moved] = captured([&] { disp_hex(static_cast<byte>(b)); });
        EXPECT_EQ(out, printed(" %02x", b));
        EXPECT_EQ(moved, 3);
    }
    const std::uint64_t values[] = {0, 7, 0x1d1a, 0xabcde, 65535, 4294967295, UINT64_MAX};
    for (std::uint64_t n : values) {
        EXPECT_EQ(captured([&] { put_decimal(n); }).first, printed("%llu", static_cast<unsigned long long>(n)));
        EXPECT_EQ(captured([&] { put_hex(n, 4); }).first, printed("%04llX", static_cast<unsigned long long>(n)));
    }
    EXPECT_EQ(captured([] { put_hex(0xab, 0); }).first, "AB");
}

TEST(Output, PiecesKeepCountOfTheLine)
{
    EXPECT_EQ(captured([] { disp_bits(0x05); }), std::make_pair(std::string(" 00000101"), 9));
    EXPECT_EQ(captured([] { disp_bits(0xff); }), std::make_pair(std::string(" 11111111"), 9));
    EXPECT_EQ(captured([] { disp_bits(0x00); }), std::make_pair(std::string(" 00000000"), 9));
    EXPECT_EQ(captured([] { disp_str("%s", "100%"); }), std::make_pair(std::string("100%"), 4));
    // The text has 25 characters in a field of 9: nothing is cut or padded, and the column must
    // move by 25, not 9.
    EXPECT_EQ(captured([] { disp_str("%-9s", "long text of many letters"); }),
              std::make_pair(std::string("long text of many letters"), 25));
    // The letter moves the column to 1 and the first newline sets it back to 0; the second is
    // still written although the line is empty.
    EXPECT_EQ(captured([] {
                  disp_ch('a');
                  newline();
                  newline();
              }),
              std::make_pair(std::string("a\n\n"), 0));
    // A line longer than any buffer still arrives whole.
    std::string wide(10000, 'w');
    EXPECT_EQ(captured([&] { disp_text(wide.c_str(), 6); }).first, wide);
}
