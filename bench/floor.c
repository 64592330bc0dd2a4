/*
 * The least any dictionary lister must do for the same files: open each one,
 * read its header, read its dictionary in one piece and write as many bytes
 * as the real listing has.  Nothing is decoded, so the time it takes is the
 * cost of the I/O alone, which the benchmark divides lexidump's time by.  It
 * is C, so that it loads no C++ runtime: a process start-up that lexidump
 * pays and the floor does not is part of what the benchmark is to show.
 *
 *     lexidump_floor BYTES file...
 *
 * BYTES is the size of lexidump's whole output for these files; it is spread
 * evenly over them.
 */

/* pread is POSIX, not C. */
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* As big as stdout's buffer is in lexidump, so both make as many writes. */
#define OUT_SIZE 4096
static char out[OUT_SIZE];
static size_t out_len = 0;

static void put(size_t n)
{
    while (n > 0) {
        size_t k = n < OUT_SIZE - out_len ? n : OUT_SIZE - out_len;
        out_len += k;
        n -= k;
        if (out_len == OUT_SIZE) {
            if (write(1, out, out_len) < 0)
                exit(1);
            out_len = 0;
        }
    }
}

static unsigned be16(const unsigned char* p)
{
    return (unsigned)p[0] << 8 | p[1];
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s BYTES file...\n", argv[0]);
        return 2;
    }
    memset(out, ' ', sizeof out);
    unsigned long long bytes = strtoull(argv[1], NULL, 10);
    int files = argc - 2;
    unsigned char* dict = NULL;
    size_t dict_size = 0;
    for (int i = 2; i < argc; ++i) {
        int fd = open(argv[i], O_RDONLY);
        if (fd < 0)
            return 1;
        unsigned char header[64];
        if (read(fd, header, sizeof header) != sizeof header)
            return 1;
        /* The separators, entry length and count say how long the rest is. */
        unsigned char pre[259];
        off_t at = be16(header + 8);
        ssize_t got = pread(fd, pre, sizeof pre, at);
        if (got < 1 || got < pre[0] + 4)
            return 1;
        size_t head = pre[0] + 4u;
        size_t len = (size_t)pre[head - 3] * be16(pre + head - 2);
        if (len > dict_size) {
            dict = realloc(dict, len);
            if (!dict)
                return 1;
            dict_size = len;
        }
        if (pread(fd, dict, len, at + (off_t)head) != (ssize_t)len)
            return 1;
        close(fd);
        put(bytes / files + (i == argc - 1 ? bytes % files : 0));
    }
    if (out_len > 0 && write(1, out, out_len) < 0)
        return 1;
    free(dict);
    return 0;
}
