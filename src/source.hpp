#pragma once
// The story being read: one buffered source, a file or bytes in memory, and
// positioned reads that never go past the story's end.

#include <cstddef>
#include <cstdint>
#include <span>

#include "types.hpp"

namespace lexidump {

// The story file's descriptor, -1 when none is open.
inline int infile = -1;

// Where the story being read lies. A Blorb file holds its story inside one
// chunk: positions count from the chunk's data, and the story ends where
// the chunk ends. A story that cannot be read where it lies, such as one
// from a pipe or a zip member, is read from memory.
struct story_source {
    std::span<const byte> held;  // the bytes, when in_memory
    bool in_memory = false;
    std::uint64_t start = 0;
    std::uint64_t end = UINT64_MAX;
    std::uint64_t pos = 0;  // the current position, counted from start
};

// The story being read: a story held in memory swaps in with one
// assignment, and the file's story comes back with another.
inline story_source source;

// What a reader that goes through a table in blocks takes at a time.
constexpr std::size_t block_size = 64 * 1024;

// Opens infile as a bare story, with nothing read yet; infile stays -1
// when the file cannot be opened.
void open_story(const char* filename);
void close_story();

// Reads up to n bytes of the story from pos on, never past its end; returns
// how many arrived.
std::size_t read_at(std::uint64_t pos, void* buf, std::size_t n);
// The same from the current position, which moves on past what was read.
void seek_pos(std::uint32_t pos);
std::size_t read_story(void* buf, std::size_t n);
[[noreturn]] void read_error();
// How many bytes the story being read holds, or UINT64_MAX where that is
// not known.
std::uint64_t story_length();

}  // namespace lexidump
