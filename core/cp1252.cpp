#include "cp1252.h"

namespace {

constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

char32_t Cp1252ToUnicode(unsigned char c)
{
    return c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
}

char UnicodeToCp1252(char32_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<char>(u);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u)
            return static_cast<char>(0x80 + i);
    return '?';
}

std::string Cp1252ToUtf8(std::string_view cp1252)
{
    std::string out;
    out.reserve(cp1252.size() * 2);
    for (unsigned char c : cp1252) {
        const char32_t u = Cp1252ToUnicode(c);
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::u32string Utf8CodePoints(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    const std::size_t n = utf8.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        int extra = 0;
        char32_t u = 0;
        if (b < 0x80) {
            u = b;
        } else if ((b & 0xE0) == 0xC0) {
            u = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            u = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            u = b & 0x07;
            extra = 3;
        } else {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || (static_cast<unsigned char>(utf8[j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            u = (u << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3F);
        }
        out += ok ? u : U'\uFFFD';
        i = ok ? j : i + 1;
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8)
{
    std::string out;
    for (const char32_t u : Utf8CodePoints(utf8))
        out += UnicodeToCp1252(u);  // U+FFFD, as every character outside the code page, is '?'
    return out;
}

namespace {

// The UTF-8 sequence that starts at s[i]: how many bytes its lead byte asks for (0 for
// a byte that leads none: a continuation byte, an overlong form's lead, a value past
// U+10FFFF) and how many of them are there, the lead included (an overlong form, a
// surrogate or a cut stops the count early).
struct Sequence {
    std::size_t need = 0, have = 0;
};

Sequence sequenceAt(std::string_view s, std::size_t i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
        return {1, 1};
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return {};
    }
    std::size_t k = 1;
    for (; k < len && i + k < s.size(); ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
            break;
    }
    return {len, k};
}

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// What the bytes at s[i] are: a whole character, a character cut short (its lead byte
// and fewer continuation bytes than it needs, then the end of the text or a byte that
// continues nothing, as cutting a text leaves it), or neither.
enum class Kind { Whole, Cut, Invalid };

Kind kindAt(std::string_view s, std::size_t i, std::size_t &len)
{
    const Sequence q = sequenceAt(s, i);
    len = q.have;
    if (q.need == 0)
        return Kind::Invalid;
    if (q.have == q.need)
        return Kind::Whole;
    if (i + q.have == s.size() || !isContinuation(static_cast<unsigned char>(s[i + q.have])))
        return Kind::Cut;
    return Kind::Invalid;
}

}  // namespace

bool IsUtf8Text(std::string_view bytes)
{
    bool multiByte = false;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t len = 0;
        const Kind kind = kindAt(bytes, i, len);
        if (kind == Kind::Invalid)
            return false;
        multiByte = multiByte || (kind == Kind::Whole && len > 1);
        i += len;
    }
    return multiByte;
}

std::string WithoutCutCharacters(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t len = 0;
        if (kindAt(utf8, i, len) != Kind::Cut)
            out.append(utf8.substr(i, len ? len : 1));
        i += len ? len : 1;
    }
    return out;
}

std::string CutText(std::string_view bytes, std::size_t max)
{
    if (bytes.size() <= max)
        return std::string(bytes);
    std::size_t cut = max;
    if (IsUtf8Text(bytes))
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut;
    return std::string(bytes.substr(0, cut));
}
