#include "storyfile.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "output.hpp"
#include "vocab.hpp"
#include "ztext.hpp"

namespace lexidump {

word unzword(word z)
{
    byte b[2];
    std::memcpy(b, &z, sizeof b);
    return static_cast<word>(b[0] << 8 | b[1]);
}

namespace {

// A Blorb file holds its story inside one chunk: positions count from the
// chunk's data, and the story ends where the chunk ends.
std::uint64_t story_start = 0;
std::uint64_t story_end = UINT64_MAX;
std::uint32_t story_pos = 0;

}  // namespace

void seek_pos(std::uint32_t pos)
{
    if (std::fseek(infile, static_cast<long>(story_start + pos), SEEK_SET) != 0)
        error("Can't seek offset %04lX.\n", static_cast<unsigned long>(pos));
    story_pos = pos;
}

std::size_t read_story(void* buf, std::size_t n)
{
    std::uint64_t at = story_start + story_pos;
    std::size_t room = at < story_end ? static_cast<std::size_t>(std::min<std::uint64_t>(n, story_end - at)) : 0;
    std::size_t got = std::fread(buf, 1, room, infile);
    story_pos += static_cast<std::uint32_t>(got);
    return got;
}

void read_error()
{
    error("Can't read file at offset %04lX.\n", static_cast<unsigned long>(story_pos));
}

namespace {

std::FILE* open_story(const char* filename)
{
    // Opening a directory succeeds here and only the read would fail, with a
    // misleading offset.
    std::error_code ec;
    if (std::filesystem::is_directory(filename, ec))
        return nullptr;
    return std::fopen(filename, "rb");
}

void read_header(info_header& h)
{
    if (read_story(&h, sizeof h) != sizeof h)
        read_error();
}

std::uint32_t be32(const byte* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Twelve bytes tell a Blorb file, which may well be shorter than a header.
bool is_blorb(const info_header& h, std::size_t got)
{
    const auto* b = reinterpret_cast<const byte*>(&h);
    return got >= 12 && std::memcmp(b, "FORM", 4) == 0 && std::memcmp(b + 8, "IFRS", 4) == 0;
}

// Finds the Z-code story of a Blorb file and makes it the file being read.
bool enter_blorb()
{
    byte chunk[12];
    seek_pos(blorb_index_offset);
    if (read_story(chunk, sizeof chunk) != sizeof chunk)
        read_error();
    if (std::memcmp(chunk, "RIdx", 4) != 0)
        return false;
    std::uint32_t count = be32(chunk + 8);
    std::uint32_t start = 0;
    bool found = false;
    for (std::uint32_t i = 0; i < count && !found; ++i) {
        byte entry[12];
        if (read_story(entry, sizeof entry) != sizeof entry)
            read_error();
        found = std::memcmp(entry, "Exec", 4) == 0 && be32(entry + 4) == 0;
        start = be32(entry + 8);
    }
    if (!found)
        return false;
    seek_pos(start);
    if (read_story(chunk, 8) != 8)
        read_error();
    if (std::memcmp(chunk, "ZCOD", 4) != 0)
        return false;
    story_start = std::uint64_t{start} + 8;
    story_end = story_start + be32(chunk + 4);
    seek_pos(0);
    return true;
}

void report_story(const info_header& h)
{
    std::printf("Release %u / Serial number %.6s\n", unsigned{unzword(h.release)}, h.rev_date);
    if (debug_info)
        std::printf("Z code version %d\n", int{h.z_version});
    read_alfabets(unzword(h.alfabet_offset));
    if (debug_info)
        read_macros(unzword(h.macro_offset));
    dump_vocab(unzword(h.vocab_offset));
}

void report(const info_header& h)
{
    if (h.z_version == 'M' && h.flags == 'Z') {
        std::puts("MS-DOS Interpreter");
    } else if (h.z_version == 1) {
        word release = 0;
        seek_pos(pix_release_offset);
        read_story(&release, sizeof release);
        std::printf("Pix release %u\n", unsigned{unzword(release)});
    } else {
        report_story(h);
    }
}

}  // namespace

void frob_file(const char* filename)
{
    infile = open_story(filename);
    if (!infile)
        error("Can't open file \"%s\".\n", filename);
    std::printf("%s:\n", filename);
    story_start = 0;
    story_end = UINT64_MAX;
    story_pos = 0;

    info_header h;
    std::size_t got = read_story(&h, sizeof h);
    if (!is_blorb(h, got)) {
        if (got != sizeof h)
            read_error();
        report(h);
    } else if (enter_blorb()) {
        read_header(h);
        report(h);
    } else {
        std::puts("Blorb file without a Z-code story");
    }
    std::fclose(infile);
    infile = nullptr;
}

}  // namespace lexidump
