// The IFID as the Treaty of Babel's reference tool makes it. Its odd places
// are kept on purpose, since catalogues hold the IFIDs it gave; each is
// named where it is kept.

#include "ifid.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform.hpp"
#include "source.hpp"
#include "text.hpp"
#include "zheader.hpp"

namespace lexidump {

namespace {

// The tool's reply area holds 512 bytes with the closing zero; it stops a
// list of IFIDs at the first that does not fit.
constexpr std::size_t longest_ifid = 511;

// The marker's IFID: the search reads on from where the pass it rode on
// stopped, and starts again where that pass did not read the story in
// order.
std::optional<std::string> marker_ifid(marker_search& search)
{
    if (!search.in_order)
        search = marker_search{};
    // Most often the pass has seen the whole story, and nothing is read.
    std::unique_ptr<byte[]> block;
    while (!search.found && search.read < story_length()) {
        if (!block)
            block.reset(new byte[block_size]);
        std::size_t got = read_at(search.read, block.get(), block_size);
        if (got == 0)
            break;
        search.see(search.read, block.get(), got);
    }
    return search.found;
}

bool alnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool digit(char c)
{
    return c >= '0' && c <= '9';
}

std::string hex(std::uint32_t n, int width)
{
    char area[9];
    std::snprintf(area, sizeof area, "%0*X", width, static_cast<unsigned>(n));
    return area;
}

constexpr std::size_t serial_size = 6;

// Six bytes of serial, each but a letter or a digit made a hyphen.
std::string ifid_serial(const byte* s)
{
    std::string serial(reinterpret_cast<const char*>(s), serial_size);
    for (char& c : serial) {
        if (!alnum(c))
            c = '-';
    }
    return serial;
}

// A serial that reads as a date of 1980 to 2005 marks a story older than
// the marks: the tool does not look for one there.
bool vintage(const byte* serial)
{
    return serial[0] == '8' || serial[0] == '9' || (serial[0] == '0' && serial[1] >= '0' && serial[1] <= '5');
}

std::vector<std::string> zcode_ifids()
{
    std::array<byte, info_header_size> raw{};
    read_at(0, raw.data(), raw.size());
    info_header h = parse_header(raw);
    const auto* rev_date = reinterpret_cast<const byte*>(h.rev_date.data());
    if (!vintage(rev_date)) {
        marker_search search;
        if (auto m = marker_ifid(search))
            return {*m};
    }
    std::string serial = ifid_serial(rev_date);
    std::string ifid = "ZCODE-" + std::to_string(h.release);
    ifid += '-';
    ifid += serial;
    // Not after a serial of 8xxxxx, though 9xxxxx and 0xxxxx get it.
    if (serial != "000000" && digit(serial[0]) && serial[0] != '8') {
        ifid += '-';
        ifid += hex(h.verify_checksum, 4);
    }
    return {ifid};
}

constexpr std::size_t glulx_least = 256;
constexpr std::size_t glulx_ext_start_at = 12;
constexpr std::size_t glulx_checksum_at = 32;
constexpr std::size_t glulx_info_at = 36;
constexpr std::size_t glulx_release_at = 52;
constexpr std::size_t glulx_serial_at = 54;

// The tool reads the release's two bytes as signed characters, as its
// compilers for x86 do: a byte of 0x80 or more makes the number that of a
// negative one, printed unsigned (0x0080 gives 4294967168).
std::uint32_t glulx_release(const byte* b)
{
    auto high = static_cast<std::int32_t>(static_cast<std::int8_t>(b[0]));
    auto low = static_cast<std::int32_t>(static_cast<std::int8_t>(b[1]));
    return static_cast<std::uint32_t>(high * 256 | low);
}

std::vector<std::string> glulx_ifids(marker_search& marks)
{
    std::array<byte, glulx_least> h{};
    if (read_at(0, h.data(), h.size()) < h.size())
        return {};
    if (auto m = marker_ifid(marks))
        return {*m};
    std::uint32_t checksum = be32(h.data() + glulx_checksum_at);
    if (std::memcmp(h.data() + glulx_info_at, "Info", 4) != 0)
        return {"GLULX-" + hex(be32(h.data() + glulx_ext_start_at), 8) + "-" + hex(checksum, 8)};
    std::string ifid = "GLULX-" + std::to_string(glulx_release(h.data() + glulx_release_at));
    ifid += '-';
    ifid += ifid_serial(h.data() + glulx_serial_at);
    ifid += '-';
    ifid += hex(checksum, 4);
    return {ifid};
}

// The IFIDs of an iFiction record as the tool lists them: the first of
// them that does not fit its reply area ends the list, and the list is
// then split at commas, with empty IFIDs left out. None at all: the
// record does not count, and the story's own is taken.
std::optional<std::vector<std::string>> record_ifids(std::string_view xml)
{
    std::size_t room = longest_ifid + 1;
    std::string joined;
    bool any = false;
    for (const std::string& ifid : ifids_in(xml)) {
        if (room <= ifid.size())
            break;
        room -= ifid.size() + 1;
        joined += ifid;
        joined += ',';
        any = true;
    }
    if (!any)
        return std::nullopt;
    std::vector<std::string> list;
    for (std::size_t at = 0; at < joined.size();) {
        std::size_t comma = joined.find(',', at);
        if (comma > at)
            list.push_back(joined.substr(at, comma - at));
        at = comma + 1;
    }
    return list;
}

constexpr std::uint64_t first_chunk = 12;
constexpr std::uint64_t chunk_header = 8;
constexpr std::uint32_t metadata_limit = 1 << 20;

// The record's text is UTF-8, so a terminal is shown its characters, each
// invalid part as U+FFFD as a browser decodes it, and no control
// character. A zero byte, which a marker may hold, is written like any
// other.
void print_line(std::string_view label, std::string_view text)
{
    std::string decoded;
    if (terminal_output)
        decode_utf8(text, false, decoded);
    std::string line = std::string(label) + (terminal_output ? controls_masked(decoded) : std::string(text)) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

// The chunks are walked from the first by their lengths, as the tool walks
// them, not found through the index; in blocks, so that a file of many
// small chunks costs one read of it.
std::optional<std::string> read_blorb_metadata()
{
    std::uint64_t end = story_length();
    std::vector<byte> block(block_size);
    std::uint64_t block_at = 0;
    std::size_t block_len = 0;
    // The step to the next chunk is worked out again only where a length
    // differs from the last one, so that a file of many chunks of one
    // length is walked without waiting for each length to arrive.
    std::uint32_t last_length = 0;
    std::uint64_t step = chunk_header;
    // The tool stops one header short of the end: a last chunk that is
    // empty is never looked at.
    for (std::uint64_t at = first_chunk; at + chunk_header < end; at += step) {
        if (at < block_at || at + chunk_header > block_at + block_len) {
            block_at = at;
            block_len = read_at(at, block.data(), block.size());
            if (block_len < chunk_header)
                return std::nullopt;
        }
        const byte* chunk = block.data() + (at - block_at);
        std::uint32_t length = be32(chunk + 4);
        if (be32(chunk) == four_of("IFmd")) {
            if (length > metadata_limit)
                return std::nullopt;
            std::string xml(length, '\0');
            if (read_at(at + chunk_header, xml.data(), length) != length)
                return std::nullopt;
            return xml;
        }
        if (length != last_length) [[unlikely]] {
            last_length = length;
            step = chunk_header + length + (length & 1);
        }
    }
    return std::nullopt;
}

story_identity identify_story(story_format format, const std::optional<std::string>& metadata, marker_search marks)
{
    story_identity id;
    std::optional<std::vector<std::string>> listed;
    if (metadata) {
        listed = record_ifids(*metadata);
        id.record = read_bibliographic(*metadata);
    }
    if (listed)
        id.ifids = std::move(*listed);
    else
        id.ifids = format == story_format::zcode ? zcode_ifids() : glulx_ifids(marks);
    // The tool prints no line for an empty IFID, as of a mark "UUID:////".
    std::erase(id.ifids, "");
    return id;
}

void print_identity(const story_identity& id)
{
    for (const std::string& ifid : id.ifids)
        print_line("IFID: ", ifid);
    if (id.record && id.record->title)
        print_line("Title: ", *id.record->title);
    if (id.record && id.record->author)
        print_line("Author: ", *id.record->author);
}

}  // namespace lexidump
