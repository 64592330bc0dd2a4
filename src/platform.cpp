// What differs between POSIX, Windows and the page: positioning, file size,
// terminals, the processor.

#include "platform.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif
// The C library's header of processor features is C's, which clang does
// not take as C++.
#if defined(__x86_64__) && defined(__GLIBC__) && !defined(__clang__)
#include <sys/platform/x86.h>
#endif

namespace lexidump {

#if defined(_WIN32)

[[gnu::hot]] int open_file(const char* path)
{
    return _open(path, _O_RDONLY | _O_BINARY);
}

[[gnu::hot]] void close_file(int fd)
{
    _close(fd);
}

[[gnu::hot]] std::size_t read_bytes(int fd, void* buf, std::size_t n)
{
    auto* out = static_cast<char*>(buf);
    std::size_t got = 0;
    while (got < n) {
        int part = _read(fd, out + got, static_cast<unsigned>(std::min<std::size_t>(n - got, INT_MAX)));
        if (part <= 0)
            break;
        got += static_cast<std::size_t>(part);
    }
    return got;
}

[[gnu::hot]] bool seek_to(int fd, std::uint64_t at)
{
    return at <= INT64_MAX && _lseeki64(fd, static_cast<__int64>(at), SEEK_SET) >= 0;
}

[[gnu::hot]] std::uint64_t file_size(int fd)
{
    struct _stat64 st;
    if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)
        return UINT64_MAX;
    return static_cast<std::uint64_t>(st.st_size);
}

[[gnu::hot]] bool stdout_is_terminal()
{
    return _isatty(_fileno(stdout)) != 0;
}

#else

[[gnu::hot]] int open_file(const char* path)
{
    return open(path, O_RDONLY);
}

[[gnu::hot]] void close_file(int fd)
{
    close(fd);
}

[[gnu::hot]] std::size_t read_bytes(int fd, void* buf, std::size_t n)
{
    auto* out = static_cast<char*>(buf);
    std::size_t got = 0;
    while (got < n) {
        // A pipe hands over what it has, a signal may cut a read short.
        ssize_t part = read(fd, out + got, n - got);
        if (part < 0 && errno == EINTR)
            continue;
        if (part <= 0)
            break;
        got += static_cast<std::size_t>(part);
    }
    return got;
}

[[gnu::hot]] bool seek_to(int fd, std::uint64_t at)
{
    static_assert(sizeof(off_t) >= sizeof(std::int64_t));
    return at <= INT64_MAX && lseek(fd, static_cast<off_t>(at), SEEK_SET) >= 0;
}

[[gnu::hot]] std::uint64_t file_size(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return UINT64_MAX;
    return static_cast<std::uint64_t>(st.st_size);
}

[[gnu::hot]] bool stdout_is_terminal()
{
#if defined(__EMSCRIPTEN__)
    // The page takes the exact bytes, for its download, and makes them safe
    // for display itself.
    return false;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

#endif

[[gnu::hot]] std::FILE* open_json_copy()
{
#if defined(__EMSCRIPTEN__)
    const char* path = std::getenv("LEXIDUMP_JSON_COPY");
    return path ? std::fopen(path, "wb") : nullptr;
#else
    return nullptr;
#endif
}

bool has_avx2()
{
#if defined(__x86_64__) && defined(__GLIBC__) && !defined(__clang__)
    return CPU_FEATURE_ACTIVE(AVX2);
#else
    return false;
#endif
}

}  // namespace lexidump
