#include "output.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lexidump {

namespace {

// The run has one thread, so the stream's lock is only overhead on a path
// taken for every character of the listing.
void put(char c)
{
    putc_unlocked(c, stdout);
}

void put(const char* s, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        putc_unlocked(s[i], stdout);
}

}  // namespace

void newline()
{
    put('\n');
    column = 0;
}

void disp_ch(char x)
{
    put(x);
    ++column;
}

void disp_str(const char* fmt, ...)
{
    // The separator between entries has nothing to convert; formatting it
    // would cost more than writing it.
    if (!std::strchr(fmt, '%')) {
        std::size_t n = std::strlen(fmt);
        put(fmt, n);
        column = static_cast<std::int16_t>(column + n);
        return;
    }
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

void disp_text(const char* s, int width)
{
    std::size_t n = std::strlen(s);
    put(s, n);
    for (std::size_t i = n; i < static_cast<std::size_t>(width); ++i)
        put(' ');
    column = static_cast<std::int16_t>(column + std::max<std::size_t>(n, static_cast<std::size_t>(width)));
}

void disp_number(unsigned n)
{
    char area[6];
    std::size_t len = n > 9999 ? 5 : 4;
    area[len] = ' ';
    for (std::size_t i = len; i-- > 0; n /= 10)
        area[i] = static_cast<char>('0' + n % 10);
    put(area, len + 1);
    column = static_cast<std::int16_t>(column + len + 1);
}

void disp_hex(byte b)
{
    static constexpr char digits[] = "0123456789abcdef";
    put(' ');
    put(digits[b >> 4]);
    put(digits[b & 0xF]);
    column = static_cast<std::int16_t>(column + 3);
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
