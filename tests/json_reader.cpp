/*
 * A recursive descent parser walks the text once with a single position and turns it into a tree
 * of json nodes. The first character of a value picks the method that reads it, and objects and
 * arrays call back into the value method for what they hold. A failure is returned as false and
 * passed straight up, while the first message and its position stay in the reader. parse_json
 * starts the walk and then insists that only blanks are left. The lookups on json search the
 * members in order, since they are kept as a list and not as a map.
 */
#include "json_reader.hpp"

namespace fixture {

namespace {

// Holds a reference to the text, so the string must outlive the reader. After a method returns
// false the position stays where reading stopped, and nothing rewinds it, so callers give up at
// once and do not try another reading.
struct reader {
    const std::string& s;
    std::size_t at = 0;
    std::string error;

    // Keeps the first message only, so a caller that fails again on the way up cannot hide the
    // more exact reason found deeper down. It returns false so that a method can report and leave
    // in one statement.
    bool fail(const std::string& why)
    {
        if (error.empty())
            error = why + " at " + std::to_string(at);
        return false;
    }

    void blanks()
    {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n' || s[at] == '\r'))
            ++at;
    }

    // Steps over c where it comes next.
    bool eat(char c)
    {
        if (at >= s.size() || s[at] != c)
            return false;
        ++at;
        return true;
    }

    // The comparison stops at the end of the text, so a cut word such as "tru" is unequal and is
    // not read past the end. What follows the word is not looked at: "truex" passes here and the
    // caller then refuses the x.
    bool literal(const char* word)
    {
        std::string w(word);
        if (s.compare(at, w.size(), w) != 0)
            return fail("expected " + w);
        at += w.size();
        return true;
    }

    // Expects a code point that is not a surrogate; string() sorts those out first. The shifts
    // bind tighter than the |. For example U+20AC gives 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C,
    // which is E2 82 AC.
    static void put_utf8(std::string& out, std::uint32_t c)
    {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    bool hex4(std::uint32_t& v)
    {
        if (at + 4 > s.size())
            return fail("short \\u escape");
        v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = s[at++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return fail("bad hex digit");
        }
        return true;
    }

    // One UTF-8 sequence copied to out, checked as the standard says.
    bool utf8(std::string& out)
    {
        auto c = static_cast<unsigned char>(s[at]);
        // Continuation bytes 0x80 to 0xBF also get length 2 here, but the next test refuses them
        // as a first byte. It refuses C0 and C1 as well, which could only spell ASCII in two
        // bytes, and all above F4, which would pass U+10FFFF.
        std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (c < 0xC2 || c > 0xF4 || at + n > s.size())
            return fail("invalid UTF-8");
        // Strips the length bits of the first byte: the mask is 0x1F for two bytes, 0x0F for three
        // and 0x07 for four.
        std::uint32_t v = c & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            auto d = static_cast<unsigned char>(s[at + k]);
            if ((d & 0xC0) != 0x80)
                return fail("invalid UTF-8");
            v = v << 6 | (d & 0x3F);
        }
        // A value below the least for its length is an overlong form: E0 80 80 decodes to 0, under
        // 0x800. F4 90 80 80 gives 0x110000 and fails the upper bound. The position has not moved
        // yet, so the error points at the first byte.
        std::uint32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
        if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
            return fail("invalid UTF-8");
        out.append(s, at, n);
        at += n;
        return true;
    }

    // Must be called with the position on the opening quote. Text is appended to out, so the
    // caller passes an empty string.
    bool string(std::string& out)
    {
        ++at;  // the opening quote
        while (true) {
            if (at >= s.size())
                return fail("unterminated string");
            // Unsigned, because with a signed char the bytes from 0x80 up would be negative and be
            // taken for control characters below.
            auto c = static_cast<unsigned char>(s[at]);
            if (c == '"') {
                ++at;
                return true;
            }
            if (c < 0x20)
                return fail("raw control character");
            if (c >= 0x80) {
                if (!utf8(out))
                    return false;
                continue;
            }
            ++at;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at >= s.size())
                return fail("cut escape");
            char e = s[at++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t v = 0;
                if (!hex4(v))
                    return false;
                if (v >= 0xD800 && v <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return fail("lone surrogate");
                    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                    // 0x1F600.
                    v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                } else if (v >= 0xDC00 && v <= 0xDFFF) {
                    return fail("lone surrogate");
                }
                put_utf8(out, v);
                break;
            }
            default: return fail("bad escape");
            }
        }
    }

    // Checks the grammar by hand, since stod alone would also take forms that JSON refuses, such
    // as "+1", "inf" or hexadecimal. After a leading 0 no further digit is read, so "012" leaves
    // "12" for the caller to refuse.
    bool number(json& v)
    {
        std::size_t start = at;
        if (s[at] == '-')
            ++at;
        if (at < s.size() && s[at] == '0') {
            ++at;
        } else if (at < s.size() && s[at] >= '1' && s[at] <= '9') {
            while (at < s.size() && s[at] >= '0' && s[at] <= '9')
                ++at;
        } else {
            return fail("bad number");
        }
        if (at < s.size() && s[at] == '.') {
            ++at;
            if (at >= s.size() || s[at] < '0' || s[at] > '9')
                return fail("bad fraction");
            while (at < s.size() && s[at] >= '0' && s[at] <= '9')
                ++at;
        }
        if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
            ++at;
            if (at < s.size() && (s[at] == '+' || s[at] == '-'))
                ++at;
            if (at >= s.size() || s[at] < '0' || s[at] > '9')
                return fail("bad exponent");
            while (at < s.size() && s[at] >= '0' && s[at] <= '9')
                ++at;
        }
        v.kind = json::type::number;
        v.number = std::stod(s.substr(start, at - start));
        return true;
    }

    // Expects v freshly made: null and false are read without setting every field and rely on the
    // defaults. The depth starts at 0 and grows by one per object or array, which bounds the
    // recursion on the stack.
    bool value(json& v, int depth)
    {
        if (depth > 64)
            return fail("nested too deep");
        blanks();
        if (at >= s.size())
            return fail("expected a value");
        char c = s[at];
        if (c == '{') {
            v.kind = json::type::object;
            ++at;
            blanks();
            // The empty object is settled before the loop. Inside it a key is required after each
            // comma, so {"a":1,} is refused; arrays do the same through value(), which cannot
            // start at a "]".
            if (eat('}'))
                return true;
            while (true) {
                blanks();
                if (at >= s.size() || s[at] != '"')
                    return fail("expected a key");
                std::string key;
                if (!string(key))
                    return false;
                for (const auto& m : v.members)
                    if (m.first == key)
                        return fail("duplicate key " + key);
                blanks();
                if (!eat(':'))
                    return fail("expected :");
                json member;
                if (!value(member, depth + 1))
                    return false;
                v.members.emplace_back(key, std::move(member));
                blanks();
                if (eat(','))
                    continue;
                if (eat('}'))
                    return true;
                return fail("expected , or }");
            }
        }
        if (c == '[') {
            v.kind = json::type::array;
            ++at;
            blanks();
            if (eat(']'))
                return true;
            while (true) {
                json item;
                if (!value(item, depth + 1))
                    return false;
                v.items.push_back(std::move(item));
                blanks();
                if (eat(','))
                    continue;
                if (eat(']'))
                    return true;
                return fail("expected , or ]");
            }
        }
        if (c == '"') {
            v.kind = json::type::string;
            return string(v.text);
        }
        if (c == 't') {
            v.kind = json::type::boolean;
            v.boolean = true;
            return literal("true");
        }
        if (c == 'f') {
            v.kind = json::type::boolean;
            return literal("false");
        }
        if (c == 'n')
            return literal("null");
        // Anything not recognised above lands here, so a stray letter or bracket is reported as a
        // bad number.
        return number(v);
    }
};

}  // namespace

const json& json::operator[](const std::string& key) const
{
    // One shared null value for absent keys, which lets lookups be chained: v["a"]["b"] is null,
    // not an error, when "a" is missing or v is not an object.
    static const json none;
    for (const auto& m : members)
        if (m.first == key)
            return m.second;
    return none;
}

bool json::has(const std::string& key) const
{
    for (const auto& m : members)
        if (m.first == key)
            return true;
    return false;
}

std::vector<std::string> json::keys() const
{
    std::vector<std::string> k;
    for (const auto& m : members)
        k.push_back(m.first);
    return k;
}

// On failure the half-built value is dropped and the result holds only the reason.
json_parse parse_json(const std::string& text)
{
    reader r{text, 0, {}};
    json v;
    if (!r.value(v, 0))
        return {std::nullopt, r.error};
    // Blanks may follow the value, so the newline that ends a line of the report is accepted; in
    // "{} x" the x is refused at 3.
    r.blanks();
    if (r.at != text.size())
        return {std::nullopt, "text after the value at " + std::to_string(r.at)};
    return {std::move(v), ""};
}

}  // namespace fixture
