// The story being read: one buffered source, from a file or from memory.

#include "source.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "output.hpp"
#include "platform.hpp"

namespace lexidump {

namespace {

// The last bytes read from infile, so that the many small reads and seeks
// of a report cost no system call while they stay inside it. infile stands
// at the window's end.
std::array<byte, 4096> window;
std::uint64_t window_at = 0;
std::size_t window_len = 0;

[[gnu::hot]] bool in_window(std::uint64_t at)
{
    return source.in_memory || (at >= window_at && at <= window_at + window_len);
}

// Moves the file to at, story position pos, unless the window holds it.
[[gnu::hot]] void seek_file(std::uint64_t at, std::uint64_t pos)
{
    if (in_window(at))
        return;
    if (!seek_to(infile, at))
        error("Can't seek offset %04lX.\n", static_cast<unsigned long>(pos));
    window_at = at;
    window_len = 0;
}

// Reads from the file itself, which stands at the window's end.
[[gnu::hot]] std::size_t read_file(std::uint64_t at, byte* out, std::size_t n)
{
    std::size_t got = 0;
    while (got < n) {
        std::size_t offset = static_cast<std::size_t>(at + got - window_at);
        if (offset < window_len) {
            std::size_t part = std::min(n - got, window_len - offset);
            std::memcpy(out + got, window.data() + offset, part);
            got += part;
            continue;
        }
        // Past the window: a large read goes straight into the caller's
        // buffer, a small one refills the window.
        window_at += window_len;
        window_len = 0;
        if (n - got >= window.size()) {
            std::size_t part = read_bytes(infile, out + got, n - got);
            window_at += part;
            got += part;
            break;
        }
        window_len = read_bytes(infile, window.data(), window.size());
        if (window_len == 0)
            break;
    }
    return got;
}

constexpr std::uint64_t memory_limit = std::uint64_t{64} << 20;

// Reads what cannot be positioned, such as a pipe, whole into memory, up to
// memory_limit: its story is then read like any other.
void read_whole(const char* filename)
{
    // Made when first needed, so that a run of files alone never destroys it
    // at exit, in code a run would otherwise not touch.
    static std::vector<byte> memory;
    memory.clear();
    std::array<byte, 65536> chunk;
    std::size_t got;
    while ((got = read_bytes(infile, chunk.data(), chunk.size())) > 0) {
        if (memory.size() + got > memory_limit)
            error("Can't read \"%s\": a file that cannot be positioned is read whole, and this one holds more than 64 MiB.\n",
                  filename);
        memory.insert(memory.end(), chunk.data(), chunk.data() + got);
    }
    source.held = memory;
    source.in_memory = true;
}

}  // namespace

[[gnu::hot]] void open_story(const char* filename)
{
    infile = open_file(filename);
    source = story_source{};
    window_at = 0;
    window_len = 0;
    if (infile < 0)
        return;
    // Only a regular file is sure to go where a seek sends it: on Windows a
    // seek on a pipe may even report success.
    if (file_size(infile) == UINT64_MAX)
        read_whole(filename);
}

[[gnu::hot]] void close_story()
{
    close_file(infile);
    infile = -1;
}

[[gnu::hot]] void seek_pos(std::uint32_t pos)
{
    seek_file(source.start + pos, pos);
    source.pos = pos;
}

[[gnu::hot]] std::size_t read_at(std::uint64_t pos, void* buf, std::size_t n)
{
    std::uint64_t at = source.start + pos;
    n = at < source.end ? static_cast<std::size_t>(std::min<std::uint64_t>(n, source.end - at)) : 0;
    auto* out = static_cast<byte*>(buf);
    if (source.in_memory) {
        const std::span<const byte>& held = source.held;
        n = at < held.size() ? static_cast<std::size_t>(std::min<std::uint64_t>(n, held.size() - at)) : 0;
        if (n != 0)
            std::memcpy(out, held.data() + at, n);
        return n;
    }
    seek_file(at, pos);
    return read_file(at, out, n);
}

[[gnu::hot]] std::size_t read_story(void* buf, std::size_t n)
{
    std::size_t got = read_at(source.pos, buf, n);
    source.pos += got;
    return got;
}

std::uint64_t story_length()
{
    if (source.end != UINT64_MAX)
        return source.end - source.start;
    std::uint64_t size = source.in_memory ? source.held.size() : file_size(infile);
    return size == UINT64_MAX ? size : size - std::min(size, source.start);
}

void read_error()
{
    error("Can't read file at offset %04lX.\n", static_cast<unsigned long>(source.pos));
}

}  // namespace lexidump
