#include "output.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace lexidump {

void newline()
{
    std::putchar('\n');
    column = 0;
}

void disp_ch(char x)
{
    std::putchar(x);
    ++column;
}

void disp_str(const char* fmt, ...)
{
    // Every listing piece fits this area; only an entry text lengthened by
    // abbreviations needs the second pass, and it is written whole.
    char area[16];
    std::va_list args;
    va_start(args, fmt);
    std::va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(area, sizeof area, fmt, args);
    va_end(args);
    if (n < 0)
        n = 0;
    if (static_cast<std::size_t>(n) < sizeof area) {
        std::fwrite(area, 1, static_cast<std::size_t>(n), stdout);
    } else {
        std::vector<char> longer(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(longer.data(), longer.size(), fmt, again);
        std::fwrite(longer.data(), 1, static_cast<std::size_t>(n), stdout);
    }
    va_end(again);
    column = static_cast<std::int16_t>(column + n);
}

void disp_bits(byte c)
{
    disp_ch(' ');
    for (unsigned mask = 0x80; mask != 0; mask >>= 1)
        disp_ch((c & mask) ? '1' : '0');
}

void error(const char* fmt, ...)
{
    std::fflush(stdout);
    std::fputs("\nError: ", stderr);
    std::va_list args;
    va_start(args, fmt);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
    std::exit(1);
}

void check_output()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::clearerr(stdout);
        error("Can't write to standard output.\n");
    }
}

}  // namespace lexidump
