#pragma once
// The few things that differ between the platforms the program is built for.

#include <cstdint>
#include <cstdio>

namespace lexidump {

// A file read through its descriptor, in binary: a story is read through
// a window of its own, so a stdio stream would only add its buffer, its
// allocation and its code to a run. -1 if it cannot be opened.
int open_file(const char* path);
void close_file(int fd);

// Reads until n bytes have arrived or the file ends or fails, and says how
// many arrived; after a failure errno says why.
std::size_t read_bytes(int fd, void* buf, std::size_t n);

// Positions fd at an absolute byte offset, which may lie beyond 2 GiB even
// where long is 32 bits; false if it cannot.
bool seek_to(int fd, std::uint64_t at);

// The length of the file fd reads, or UINT64_MAX where it has none (a pipe).
std::uint64_t file_size(int fd);

// Whether standard output is a terminal, which must not be sent the control
// bytes a story file may hold.
bool stdout_is_terminal();

// Whether the processor has AVX2 and the system keeps its registers, as the
// GNU C library found when the program started (false without it, and in a
// build by clang): asking the processor again costs microseconds in a
// virtual machine.
bool has_avx2();

// The stream the page's build writes a text listing's JSON lines to as
// well, which the environment's LEXIDUMP_JSON_COPY names; null in every
// other build.
std::FILE* open_json_copy();

}  // namespace lexidump
