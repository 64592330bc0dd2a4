// The least any dictionary lister must do for the same files: open each one,
// read its header, read its dictionary in one piece and write as many bytes
// as the real listing has.  Nothing is decoded, so the time it takes is the
// cost of the I/O alone, which the benchmark divides lexidump's time by.
//
//     lexidump_floor BYTES file...
//
// BYTES is the size of lexidump's whole output for these files; it is spread
// evenly over them.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// As big as stdout's buffer is in lexidump, so both make as many writes.
constexpr std::size_t out_size = 4096;
char out[out_size];
std::size_t out_len = 0;

void put(std::size_t n)
{
    while (n > 0) {
        std::size_t k = std::min(n, out_size - out_len);
        out_len += k;
        n -= k;
        if (out_len == out_size) {
            if (write(1, out, out_len) < 0)
                std::exit(1);
            out_len = 0;
        }
    }
}

unsigned be16(const unsigned char* p)
{
    return p[0] << 8 | p[1];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s BYTES file...\n", argv[0]);
        return 2;
    }
    std::memset(out, ' ', sizeof out);
    unsigned long long bytes = std::strtoull(argv[1], nullptr, 10);
    int files = argc - 2;
    std::vector<unsigned char> dict;
    for (int i = 2; i < argc; ++i) {
        int fd = open(argv[i], O_RDONLY);
        if (fd < 0)
            return 1;
        unsigned char header[64];
        if (read(fd, header, sizeof header) != sizeof header)
            return 1;
        // The separators, entry length and count say how long the rest is.
        unsigned char pre[259];
        off_t at = be16(header + 8);
        ssize_t got = pread(fd, pre, sizeof pre, at);
        if (got < 1 || got < pre[0] + 4)
            return 1;
        std::size_t head = pre[0] + 4u;
        std::size_t len = std::size_t{pre[head - 3]} * be16(pre + head - 2);
        dict.resize(len);
        if (pread(fd, dict.data(), len, at + static_cast<off_t>(head)) != static_cast<ssize_t>(len))
            return 1;
        close(fd);
        put(bytes / files + (i == argc - 1 ? bytes % files : 0));
    }
    if (out_len > 0 && write(1, out, out_len) < 0)
        return 1;
    return 0;
}
