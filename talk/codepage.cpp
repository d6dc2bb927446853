/*
 * Converts between code page 1252 bytes and QString one unit per byte: most values pass straight
 * through, while 0x80..0x9F go through a 32-entry table that the reverse direction searches.
 */
#include "codepage.h"

namespace talk {
namespace {

// 0x80..0x9F; the undefined 0x81, 0x8D, 0x8F, 0x90, 0x9D keep their own value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

QString FromCp1252(const std::string &bytes)
{
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // Example: byte 0x41 stays U+0041; byte 0x85 takes table entry 5.
        out += QChar(c >= 0x80 && c <= 0x9F ? kHigh[c - 0x80] : char16_t(c));
    }
    return out;
}

std::string ToCp1252(const QString &text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // These values are the same byte in both encodings; units 0x80..0x9F come back only
        // through the table search.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out += static_cast<char>(u);
            continue;
        }
        // A unit found nowhere in the table becomes "?".
        char mapped = '?';
        for (int k = 0; k < 32; ++k)
            if (kHigh[k] == u) {
                mapped = static_cast<char>(0x80 + k);
                break;
            }
        // A surrogate is never in the table, so the high half gives "?" and its low half is
        // skipped.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;  // one "?" for the whole pair
        out += mapped;
    }
    return out;
}

}  // namespace talk
