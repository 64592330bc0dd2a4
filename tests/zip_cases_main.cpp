// Writes the zip table for the page's test: each archive under its name in
// DIR, and DIR/zip_cases.json, a list of {what, file, stdout, stderr,
// status}, the texts the UTF-8 of their strings.
//
//   lexidump_zip_cases DIR

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "zip_cases.hpp"

namespace {

// A JSON string of pure ASCII: every other character escaped, so that no
// reader can take the bytes for another encoding.
std::string json(const std::string& s)
{
    std::string out = "\"";
    auto escape = [&](unsigned c) {
        char e[16];
        std::snprintf(e, sizeof e, "\\u%04x", c);
        out += e;
    };
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        unsigned c = len == 1 ? b : b & (0x7F >> len);
        for (int k = 1; k < len && i + k < s.size(); ++k)
            c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += len;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (c >= 0x10000) {
            escape(0xD800 | (c - 0x10000) >> 10);
            escape(0xDC00 | ((c - 0x10000) & 0x3FF));
        } else {
            escape(c);
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    std::ofstream list(dir / "zip_cases.json", std::ios::binary);
    list << "[\n";
    const auto cases = fixture::zip_cases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const fixture::zip_case& c = cases[i];
        std::ofstream(dir / c.file, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.zip.data()), static_cast<std::streamsize>(c.zip.size()));
        list << "  {\"what\": " << json(c.what) << ", \"file\": " << json(c.file) << ", \"stdout\": " << json(c.out)
             << ", \"stderr\": " << json(c.err) << ", \"status\": " << c.status << "}"
             << (i + 1 < cases.size() ? ",\n" : "\n");
    }
    list << "]\n";
    return list ? 0 : 1;
}
