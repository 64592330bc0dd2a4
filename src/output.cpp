// Listing output that keeps count of the current line, and the one failure path.

#include "output.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "switches.hpp"
#include "text.hpp"

namespace lexidump {

namespace {

// The listing line being written, handed to stdio whole by newline(): a
// stdio call per character or per piece costs more than the rest of the
// listing.  Whatever writes to standard output directly does so after a
// newline(), as every report line does, or goes through flush_line().
constexpr std::size_t line_size = 4096;
// Spaces are stored this many at a time, past the line's end if need be.
constexpr std::size_t spaces_at_once = 16;
char line[line_size + spaces_at_once];
std::size_t line_len = 0;

[[gnu::hot]] void flush_line()
{
    std::fwrite(line, 1, line_len, stdout);
    line_len = 0;
}

[[gnu::hot]] void put(char c)
{
    if (line_len == line_size)
        flush_line();
    line[line_len++] = c;
}

[[gnu::hot]] void put(const char* s, std::size_t n)
{
    if (n > line_size - line_len) {
        flush_line();
        if (n > line_size) {
            std::fwrite(s, 1, n, stdout);
            return;
        }
    }
    std::memcpy(line + line_len, s, n);
    line_len += n;
}

void count(std::size_t n)
{
    column = static_cast<std::int16_t>(column + n);
}

[[gnu::hot]] void put_spaces(std::size_t n)
{
    if (n > spaces_at_once) {
        for (std::size_t i = 0; i < n; ++i)
            put(' ');
        return;
    }
    if (n > line_size - line_len)
        flush_line();
    std::memcpy(line + line_len, "                ", spaces_at_once);
    line_len += n;
}

}  // namespace

[[gnu::hot]] void newline()
{
    put('\n');
    flush_line();
    column = 0;
}

void between_reports()
{
    // A JSON line stands on its own.
    if (!json_report)
        newline();
}

void disp_ch(char x)
{
    put(x);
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
        put(area, static_cast<std::size_t>(n));
    } else {
        std::vector<char> longer(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(longer.data(), longer.size(), fmt, again);
        put(longer.data(), static_cast<std::size_t>(n));
    }
    va_end(again);
    count(static_cast<std::size_t>(n));
}

[[gnu::hot]] void disp_text(const char* s, int width)
{
    // A dictionary word is short: it is padded in a small area and copied
    // in one fixed-size move, where a copy of its own length would cost a
    // call for a handful of bytes.
    constexpr std::size_t area_size = 16;
    char area[area_size];
    std::memset(area, ' ', area_size);
    std::size_t n = 0;
    for (; n < area_size && s[n]; ++n)
        area[n] = s[n];
    if (terminal_output) {
        for (std::size_t i = 0; i < n; ++i)
            area[i] = shown(area[i]);
    }
    if (n < area_size && width <= static_cast<int>(area_size)) {
        std::size_t cell = std::max(n, static_cast<std::size_t>(width));
        if (area_size > line_size - line_len)
            flush_line();
        std::memcpy(line + line_len, area, area_size);
        line_len += cell;
        count(cell);
        return;
    }
    n = std::strlen(s);
    if (terminal_output)
        put(shown(std::string_view(s, n)).data(), n);
    else
        put(s, n);
    for (std::size_t i = n; i < static_cast<std::size_t>(width); ++i)
        put(' ');
    count(std::max(n, static_cast<std::size_t>(width)));
}

void disp_chars(const char* s, std::size_t n, std::size_t chars, int width)
{
    std::size_t pad = chars < static_cast<std::size_t>(width) ? static_cast<std::size_t>(width) - chars : 0;
    put(s, n);
    put_spaces(pad);
    count(chars + pad);
}

[[gnu::hot]] void disp_spaces(std::size_t n)
{
    put_spaces(n);
    count(n);
}

void disp_number(unsigned n)
{
    char area[12];
    std::size_t len = 4;
    for (unsigned rest = n / 10000; rest != 0; rest /= 10)
        ++len;
    area[len] = ' ';
    for (std::size_t i = len; i-- > 0; n /= 10)
        area[i] = static_cast<char>('0' + n % 10);
    put(area, len + 1);
    count(len + 1);
}

void disp_hex(byte b)
{
    static constexpr char digits[] = "0123456789abcdef";
    const char area[3] = {' ', digits[b >> 4], digits[b & 0xF]};
    put(area, sizeof area);
    count(sizeof area);
}

void disp_bits(byte c)
{
    disp_ch(' ');
    for (unsigned mask = 0x80; mask != 0; mask >>= 1)
        disp_ch((c & mask) ? '1' : '0');
}

[[gnu::hot]] void put_decimal(std::uint64_t n)
{
    char area[20];  // the digits of UINT64_MAX
    std::size_t i = sizeof area;
    do {
        area[--i] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    std::fwrite(area + i, 1, sizeof area - i, stdout);
}

[[gnu::hot]] void put_hex(std::uint64_t n, std::size_t min_digits)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    char area[16];
    std::size_t i = sizeof area;
    do {
        area[--i] = digits[n & 0xF];
        n >>= 4;
    } while (n != 0 || (sizeof area - i < min_digits && i > 0));
    std::fwrite(area + i, 1, sizeof area - i, stdout);
}

void error(const char* fmt, ...)
{
    flush_line();
    std::fflush(stdout);
    std::fputs("\nError: ", stderr);
    std::va_list args;
    va_start(args, fmt);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
    std::exit(1);
}

[[gnu::hot]] void check_output()
{
    flush_line();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::clearerr(stdout);
        error("Can't write to standard output.\n");
    }
}

}  // namespace lexidump
