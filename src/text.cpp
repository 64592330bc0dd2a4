// Text made safe to write: masking for a terminal and UTF-8.

#include "text.hpp"

namespace lexidump {

[[gnu::hot]] std::string shown(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = shown(c);
    return out;
}

std::string controls_masked(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto b = static_cast<byte>(utf8[i]);
        // A C1 control is the two bytes C2 80 to C2 9F.
        if (b == 0xC2 && i + 1 < utf8.size() && control(static_cast<byte>(utf8[i + 1]))) {
            out += '?';
            ++i;
        } else {
            out += control(b) ? '?' : utf8[i];
        }
    }
    return out;
}

std::string shown_utf8(std::string_view utf8)
{
    return terminal_output ? controls_masked(utf8) : std::string(utf8);
}

std::size_t utf8_of(char* out, std::uint32_t c)
{
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = '?';
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | c >> 6);
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | c >> 12);
        out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | c >> 18);
    out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

std::size_t shown_utf8_of(char* out, std::uint32_t c)
{
    return utf8_of(out, terminal_output && control(c) ? '?' : c);
}

utf8_sequence utf8_at(std::string_view s, std::size_t i)
{
    auto c = static_cast<byte>(s[i]);
    std::size_t needed = 0;
    // The second byte's range is narrower after some leading bytes: that
    // is what rules out overlong forms, surrogates and values past U+10FFFF.
    byte lower = 0x80;
    byte upper = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        needed = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        lower = c == 0xE0 ? 0xA0 : 0x80;
        upper = c == 0xED ? 0x9F : 0xBF;
        needed = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
        lower = c == 0xF0 ? 0x90 : 0x80;
        upper = c == 0xF4 ? 0x8F : 0xBF;
        needed = 3;
    } else {
        return {1, false};
    }
    for (std::size_t k = 1; k <= needed; ++k) {
        if (i + k >= s.size())
            return {k, false};
        auto b = static_cast<byte>(s[i + k]);
        // The byte that broke the sequence starts afresh.
        if (b < lower || b > upper)
            return {k, false};
        lower = 0x80;
        upper = 0xBF;
    }
    return {needed + 1, true};
}

bool decode_utf8(std::string_view in, bool strict, std::string& out)
{
    constexpr char32_t replacement = 0xFFFD;
    if (in.substr(0, 3) == "\xEF\xBB\xBF")
        in.remove_prefix(3);
    for (std::size_t i = 0; i < in.size();) {
        if (static_cast<byte>(in[i]) < 0x80) {
            out += in[i++];
            continue;
        }
        utf8_sequence s = utf8_at(in, i);
        if (s.valid)
            out.append(in.substr(i, s.length));
        else if (strict)
            return false;
        else
            append_utf8(out, replacement);
        i += s.length;
    }
    return true;
}

}  // namespace lexidump
