#include "storyfile.hpp"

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

void seek_pos(std::uint32_t pos)
{
    if (std::fseek(infile, static_cast<long>(pos), SEEK_SET) != 0)
        error("Can't seek offset %04lX.\n", static_cast<unsigned long>(pos));
}

std::size_t read_story(void* buf, std::size_t n)
{
    return std::fread(buf, 1, n, infile);
}

void read_error()
{
    auto pos = static_cast<std::uint32_t>(std::ftell(infile));
    error("Can't read file at offset %04lX.\n", static_cast<unsigned long>(pos));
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

}  // namespace

void frob_file(const char* filename)
{
    infile = open_story(filename);
    if (!infile)
        error("Can't open file \"%s\".\n", filename);
    std::printf("%s:\n", filename);

    info_header h;
    if (read_story(&h, sizeof h) != sizeof h)
        read_error();
    if (h.z_version == 'M' && h.flags == 'Z') {
        std::puts("MS-DOS Interpreter");
    } else if (h.z_version == 1) {
        word release;
        seek_pos(pix_release_offset);
        read_story(&release, sizeof release);
        std::printf("Pix release %u\n", unsigned{unzword(release)});
    } else {
        report_story(h);
    }
    std::fclose(infile);
    infile = nullptr;
}

}  // namespace lexidump
