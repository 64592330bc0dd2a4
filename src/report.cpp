// The one report of a file: its kind, a Blorb's story entered, and the
// report of that kind, of a file or of a story held in memory.

#include "report.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive.hpp"
#include "glulx.hpp"
#include "glulx_find.hpp"
#include "ifid.hpp"
#include "json.hpp"
#include "output.hpp"
#include "source.hpp"
#include "switches.hpp"
#include "zcode.hpp"
#include "zheader.hpp"
#include "ztext.hpp"

namespace lexidump {

namespace {

constexpr std::uint32_t pix_release_offset = 13;
constexpr std::uint32_t blorb_index_offset = 12;

// The first bytes of a file, as many as a Z-code header.
using header_bytes = std::array<byte, info_header_size>;

// short_file: too short for a Z-code header and marked as nothing else;
// zip_without_story: an archive named on the command line that holds none.
enum class file_kind { zcode, dos_executable, picture, glulx, blorb, zip, zip_without_story, tads2, tads3, short_file };

bool starts_with(const byte* b, std::size_t got, std::string_view magic)
{
    return got >= magic.size() && std::memcmp(b, magic.data(), magic.size()) == 0;
}

// Whether a header whose first byte is 1 is a version 1 story's rather than
// a picture file's: its tables lie in the file in the order a story has them,
// objects, globals, static memory, the dictionary (whole), high memory. A
// story so laid out lists without a read that falls short.
bool sound_v1_header(const info_header& h)
{
    std::uint32_t objects = h.object_offset;
    std::uint32_t globals = h.variable_offset;
    std::uint32_t static_base = h.static_base;
    std::uint32_t dict = h.vocab_offset;
    std::uint32_t high = h.resident_size;
    if (objects < info_header_size || objects >= globals || globals >= static_base || static_base > dict ||
        dict >= high)
        return false;
    byte b[4];
    if (read_at(high, b, 1) != 1 || read_at(dict, b, 1) != 1)
        return false;
    // After the separators: the entry length, the entry count, the entries.
    std::uint32_t length_at = dict + 1 + b[0];
    if (length_at + 3 > high || read_at(length_at, b, 3) != 3)
        return false;
    std::uint32_t entry_length = b[0];
    return entry_length >= 4 && length_at + 3 + entry_length * be16(b + 1) <= high;
}

// What a whole Z-code header says the file is.
file_kind header_kind(const info_header& h)
{
    if (h.z_version == 'M' && h.flags == 'Z')
        return file_kind::dos_executable;
    if (h.z_version == 1 && !sound_v1_header(h))
        return file_kind::picture;
    return file_kind::zcode;
}

// The other game files of a downloaded folder tell themselves by a few
// bytes, even in a file shorter than a header; a Z-code story has no such
// mark and needs the whole header, so a shorter file is a read that fell
// short.
file_kind kind_of(const header_bytes& raw, std::size_t got)
{
    const byte* b = raw.data();
    if (starts_with(b, got, "Glul"))
        return file_kind::glulx;
    if (got >= 12 && starts_with(b, got, "FORM") && std::memcmp(b + 8, "IFRS", 4) == 0)
        return file_kind::blorb;
    // An archive opens with its first member, or, with none, with its end
    // record.
    if (starts_with(b, got, "PK\x03\x04") || starts_with(b, got, "PK\x05\x06"))
        return file_kind::zip;
    if (starts_with(b, got, "TADS2 bin"))
        return file_kind::tads2;
    if (starts_with(b, got, "T3-image"))
        return file_kind::tads3;
    if (got != raw.size())
        return file_kind::short_file;
    return header_kind(parse_header(raw));
}

constexpr std::size_t index_entry_size = 12;

void read_header(header_bytes& raw)
{
    if (read_story(raw.data(), raw.size()) != raw.size())
        read_error();
}

// Finds the story of a Blorb file and makes it the file being read: the
// kind of that story, its header in raw; blorb when it holds none.
file_kind enter_blorb(header_bytes& raw)
{
    byte chunk[12];
    seek_pos(blorb_index_offset);
    if (read_story(chunk, sizeof chunk) != sizeof chunk)
        read_error();
    if (std::memcmp(chunk, "RIdx", 4) != 0)
        return file_kind::blorb;
    // The count is only the file's claim: the index is read in blocks, so a
    // false one costs no more than reading the file once.
    std::vector<byte> block(block_size / index_entry_size * index_entry_size);
    std::uint32_t left = be32(chunk + 8);
    std::uint32_t start = 0;
    bool found = false;
    while (left > 0 && !found) {
        std::size_t want = std::min<std::size_t>(left, block.size() / index_entry_size) * index_entry_size;
        std::size_t got = read_story(block.data(), want);
        for (std::size_t i = 0; i + index_entry_size <= got && !found; i += index_entry_size) {
            const byte* entry = block.data() + i;
            found = std::memcmp(entry, "Exec", 4) == 0 && be32(entry + 4) == 0;
            start = be32(entry + 8);
        }
        if (!found && got < want)
            read_error();
        left -= static_cast<std::uint32_t>(want / index_entry_size);
    }
    if (!found)
        return file_kind::blorb;
    seek_pos(start);
    if (read_story(chunk, 8) != 8)
        read_error();
    bool zcode = std::memcmp(chunk, "ZCOD", 4) == 0;
    if (!zcode && std::memcmp(chunk, "GLUL", 4) != 0)
        return file_kind::blorb;
    source.start = std::uint64_t{start} + 8;
    source.end = source.start + be32(chunk + 4);
    seek_pos(0);
    if (!zcode) {
        // A bare file too short for the Glulx mark is no Glulx game but a
        // read that fell short, and so is such a chunk.
        byte mark[4];
        if (read_story(mark, sizeof mark) != sizeof mark)
            read_error();
        seek_pos(0);
        return file_kind::glulx;
    }
    // The chunk tells a Z-code story: only its header decides the report.
    read_header(raw);
    return header_kind(parse_header(raw));
}

word picture_release()
{
    word release = 0;
    seek_pos(pix_release_offset);
    read_story(&release, sizeof release);
    return unzword(release);
}

void report_picture()
{
    std::printf("Pix release %u\n", unsigned{picture_release()});
}

void report(file_kind kind, const info_header& h, const story_identity& id, const glulx_table& table)
{
    switch (kind) {
    case file_kind::zcode: report_zcode(h, id); break;
    case file_kind::dos_executable: std::puts("MS-DOS Interpreter"); break;
    case file_kind::picture: report_picture(); break;
    case file_kind::glulx: report_glulx(id, table); break;
    case file_kind::blorb: std::puts("Blorb file without a Z-code or Glulx story"); break;
    case file_kind::zip: std::puts("Zip archive, not a story file"); break;
    case file_kind::zip_without_story: std::puts("Zip archive without a story file"); break;
    case file_kind::tads2: std::puts("TADS 2 game file, not Z-code"); break;
    case file_kind::tads3: std::puts("TADS 3 game file, not Z-code"); break;
    case file_kind::short_file: read_error();
    }
}

// Every read for the line is made before any of it is written.
void report_json(file_kind kind, const info_header& h, std::string_view filename, std::FILE* out,
                 const story_identity& id, const glulx_table& table)
{
    story_facts f;
    f.file = filename;
    if (kind == file_kind::zcode || kind == file_kind::glulx) {
        f.ifid = id.ifids;
        f.record = id.record;
    }
    switch (kind) {
    case file_kind::zcode: zcode_facts(h, f); break;
    case file_kind::dos_executable: f.kind = "dos"; break;
    case file_kind::picture:
        f.kind = "picture";
        f.release = picture_release();
        break;
    case file_kind::glulx: glulx_facts(f, table); break;
    case file_kind::blorb: f.kind = "blorb"; break;
    case file_kind::zip:
    case file_kind::zip_without_story: f.kind = "zip"; break;
    case file_kind::tads2:
        f.kind = "tads";
        f.version = std::uint32_t{2};
        break;
    case file_kind::tads3:
        f.kind = "tads";
        f.version = std::uint32_t{3};
        break;
    case file_kind::short_file: read_error();
    }
    write_json_line(f, out);
}

// The JSON line a run of -j would write: with the decoding tables as that
// run's own reports would have left them, since a story may lean on what
// the file before it read (the listing reads abbreviations that -j does not).
void copy_json(file_kind kind, const info_header& h, std::string_view name, const story_identity& id,
               const glulx_table& table)
{
    static decltype(alfabets) json_alfabets{};
    static decltype(text_version) json_text_version = text_version;
    static decltype(macros) json_macros;
    auto swap_tables = [] {
        std::swap(alfabets, json_alfabets);
        std::swap(text_version, json_text_version);
        std::swap(macros, json_macros);
    };
    swap_tables();
    json_report = 1;
    report_json(kind, h, name, json_copy, id, table);
    json_report = 0;
    swap_tables();
}

// A Glulx story's dictionary, found once a report, in one pass over the
// story from its start; where marks says, that pass is the IFID's marker
// search too, so that the story is read once.
glulx_table glulx_dictionary(marker_search* marks)
{
    if (!marks)
        return find_glulx_table();
    return find_glulx_table(story_length(), block_size, [marks](std::uint64_t pos, void* buf, std::size_t n) {
        std::size_t got = read_at(pos, buf, n);
        marks->see(pos, buf, got);
        return got;
    });
}

// The one report of a story, whether a file or a zip member: its name line,
// then what its kind gives. A zip is opened only when named itself: a member
// that is an archive is named, so that no archive can hold itself. A
// member's name may hold a zero byte, which is written like any other.
void report_named(std::string_view name, header_bytes& raw, std::size_t got, bool open_zip)
{
    file_kind kind = kind_of(raw, got);
    if (kind == file_kind::zip && open_zip) {
        if (report_zip(std::string(name).c_str(), report_held))
            return;
        kind = file_kind::zip_without_story;
    }
    if (!json_report) {
        std::fwrite(name.data(), 1, name.size(), stdout);
        std::fputs(":\n", stdout);
    }
    // The page's copy of the report for programs has them too.
    bool identify = show_ifid || json_report || json_copy;
    std::optional<std::string> metadata;
    if (kind == file_kind::blorb && identify)
        metadata = read_blorb_metadata();
    if (kind == file_kind::blorb)
        kind = enter_blorb(raw);
    info_header h = parse_header(raw);
    story_identity id;
    glulx_table table;
    if (kind == file_kind::glulx) {
        marker_search marks;
        table = glulx_dictionary(identify ? &marks : nullptr);
        if (identify)
            id = identify_story(story_format::glulx, metadata, std::move(marks));
    } else if (kind == file_kind::zcode && identify) {
        id = identify_story(story_format::zcode, metadata);
    }
    if (json_report) {
        report_json(kind, h, name, stdout, id, table);
        return;
    }
    report(kind, h, id, table);
    if (json_copy)
        copy_json(kind, h, name, id, table);
}

}  // namespace

[[gnu::hot]] void frob_file(const char* filename)
{
    // Opening a directory succeeds here and only its first read fails, the
    // one failure that leaves EISDIR.
    errno = 0;
    open_story(filename);
    header_bytes raw{};
    std::size_t got = infile >= 0 ? read_story(raw.data(), raw.size()) : 0;
    if (infile < 0 || (got == 0 && errno == EISDIR))
        error("Can't open file \"%s\".\n", filename);
    report_named(filename, raw, got, true);
    close_story();
}

void report_held(std::string_view name, std::span<const byte> story)
{
    // The archive's own source comes back afterwards, for its next member.
    story_source archive = std::exchange(source, story_source{story, true});
    header_bytes raw{};
    std::size_t got = read_story(raw.data(), raw.size());
    report_named(name, raw, got, false);
    source = archive;
}

}  // namespace lexidump
