// Zip archives built byte by byte, each part where the tests can find it.

#include "zip.hpp"

#include <cstdio>

#include <zlib.h>

namespace fixture {

namespace {

void add16(bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void add32(bytes& b, std::uint32_t v)
{
    add16(b, v & 0xFFFF);
    add16(b, v >> 16);
}

std::uint32_t crc_of(const bytes& data)
{
    return static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

}  // namespace

bytes deflated(const bytes& data, int level, int strategy)
{
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, strategy);
    bytes out(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

void put_le16(bytes& b, std::size_t at, std::uint16_t v)
{
    b.at(at) = static_cast<std::uint8_t>(v);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

void put_le32(bytes& b, std::size_t at, std::uint32_t v)
{
    put_le16(b, at, static_cast<std::uint16_t>(v));
    put_le16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

std::string hex4(std::size_t at)
{
    char s[32];
    std::snprintf(s, sizeof s, "%04lX", static_cast<unsigned long>(at));
    return s;
}

std::size_t zip_file::data_at(std::size_t i) const
{
    return local.at(i) + 30 + name_sizes.at(i);
}

zip& zip::add(const std::string& name, const bytes& data, std::uint16_t method)
{
    zip_member m;
    m.name = name;
    m.data = data;
    m.method = method;
    return add(m);
}

zip& zip::add(const zip_member& m)
{
    members.push_back(m);
    return *this;
}

zip& zip::comment(const std::string& c)
{
    note = c;
    return *this;
}

zip_file zip::build() const
{
    zip_file z;
    bytes directory;
    for (const zip_member& m : members) {
        bytes packed = m.packed ? *m.packed : m.method == 8 ? deflated(m.data) : m.data;
        std::uint32_t crc = m.crc.value_or(crc_of(m.data));
        std::uint32_t packed_size = m.packed_size.value_or(static_cast<std::uint32_t>(packed.size()));
        std::uint32_t size = m.size.value_or(static_cast<std::uint32_t>(m.data.size()));
        std::size_t local = m.shares ? z.local.at(*m.shares) : z.data.size();
        z.local.push_back(local);
        z.name_sizes.push_back(m.shares ? z.name_sizes.at(*m.shares) : m.name.size());
        if (!m.shares) {
            add32(z.data, 0x04034B50);
            add16(z.data, 20);
            add16(z.data, m.flags);
            add16(z.data, m.method);
            add32(z.data, 0);  // time and date
            add32(z.data, crc);
            add32(z.data, packed_size);
            add32(z.data, size);
            add16(z.data, static_cast<std::uint32_t>(m.name.size()));
            add16(z.data, 0);
            z.data.insert(z.data.end(), m.name.begin(), m.name.end());
            z.data.insert(z.data.end(), packed.begin(), packed.end());
        }
        z.entry.push_back(directory.size());
        add32(directory, 0x02014B50);
        add16(directory, 20);
        add16(directory, 20);
        add16(directory, m.flags);
        add16(directory, m.method);
        add32(directory, 0);
        add32(directory, crc);
        add32(directory, packed_size);
        add32(directory, size);
        add16(directory, static_cast<std::uint32_t>(m.name.size()));
        add16(directory, 0);  // extra field
        add16(directory, 0);  // comment
        add16(directory, 0);  // disk
        add16(directory, 0);  // internal attributes
        add32(directory, 0);  // external attributes
        add32(directory, static_cast<std::uint32_t>(local));
        directory.insert(directory.end(), m.name.begin(), m.name.end());
    }
    z.directory = z.data.size();
    for (std::size_t& e : z.entry)
        e += z.directory;
    z.data.insert(z.data.end(), directory.begin(), directory.end());
    z.end = z.data.size();
    add32(z.data, 0x06054B50);
    add16(z.data, 0);
    add16(z.data, 0);
    add16(z.data, static_cast<std::uint32_t>(members.size()));
    add16(z.data, static_cast<std::uint32_t>(members.size()));
    add32(z.data, static_cast<std::uint32_t>(directory.size()));
    add32(z.data, static_cast<std::uint32_t>(z.directory));
    add16(z.data, static_cast<std::uint32_t>(note.size()));
    z.data.insert(z.data.end(), note.begin(), note.end());
    return z;
}

}  // namespace fixture
