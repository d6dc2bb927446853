/*
 * Parses the integers and "a.b.c.d:port" texts of stored server addresses. IsValidIP checks the
 * dotted shape through TryStrToInt, and AddressNumbers reads the groups again once that check
 * passes and bounds each to a byte. ExtractIP and ExtractPort split a trimmed address at its first
 * colon and raise an exception when the host or the port does not hold.
 */
#include "IPfuncs.h"

#include "mytypes.h"
#include "stdfuncs.h"

#include <climits>

std::optional<std::int32_t> TryStrToInt(const std::string &s)
{
    std::size_t i = 0;
    // Only blanks are skipped; an empty or all-blank text has no value, which is how IsValidIP
    // rejects a group left empty.
    while (i < s.size() && s[i] == ' ')
        ++i;
    if (i == s.size())
        return std::nullopt;

    const auto hexDigit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };

    std::size_t hexStart = std::string::npos;
    if (s[i] == '$' || s[i] == 'x' || s[i] == 'X')
        hexStart = i + 1;
    else if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X'))
        hexStart = i + 2;

    if (hexStart != std::string::npos) {
        if (hexStart == s.size())
            return std::nullopt;
        std::int64_t value = 0;
        for (std::size_t k = hexStart; k < s.size(); ++k) {
            const int d = hexDigit(s[k]);
            if (d < 0)
                return std::nullopt;
            value = value * 16 + d;
            // Checking after every digit keeps the 64-bit value from overflowing: "$7FFFFFFF"
            // converts, "$80000000" does not.
            if (value > INT32_MAX)
                return std::nullopt;
        }
        return static_cast<std::int32_t>(value);
    }
    return ParseDecimal(s.substr(i));
}

bool IsValidIP(const std::string &text)
{
    std::string w = text;
    std::string groups[4];
    for (int g = 0; g < 3; ++g) {
        const std::size_t dot = w.find('.');
        if (dot == std::string::npos)
            continue;  // the group stays empty and w unchanged
        groups[g] = w.substr(0, dot);
        w.erase(0, dot + 1);
    }
    // At most three characters go to the last group, and anything after them fails, so
    // "1.2.3.1234" leaves "4" and is rejected.
    groups[3] = w.substr(0, 3);
    w.erase(0, groups[3].size());
    if (!w.empty())
        return false;
    for (const std::string &g : groups)
        if (!TryStrToInt(g))
            return false;
    return true;
}

std::optional<std::array<std::uint8_t, 4>> AddressNumbers(const std::string &text)
{
    if (!IsValidIP(text))
        return std::nullopt;
    // Valid means three dots and four groups that convert.
    std::array<std::uint8_t, 4> numbers{};
    std::size_t from = 0;
    for (int g = 0; g < 4; ++g) {
        const std::size_t dot = g < 3 ? text.find('.', from) : text.size();
        const auto value = TryStrToInt(text.substr(from, dot - from));
        // The range check is needed because IsValidIP accepts any 32-bit group, such as "300".
        if (!value || *value < 0 || *value > 255)
            return std::nullopt;
        numbers[static_cast<std::size_t>(g)] = static_cast<std::uint8_t>(*value);
        from = dot + 1;
    }
    return numbers;
}

std::string ExtractIP(const std::string &address)
{
    const std::string a = Trim(address);
    const std::size_t colon = a.find(':');
    if (colon == std::string::npos || colon < 7)
        return std::string();
    const std::string host = RemoveSpaces(a.substr(0, colon));
    if (IsValidIP(host) && host.size() >= 7 && host.size() <= 15)
        return host;
    throw EInvalidIP("ung\xFCltige IP");
}

std::int32_t ExtractPort(const std::string &address)
{
    const std::string a = Trim(address);
    const std::size_t colon = a.find(':');
    // Without a colon the whole trimmed text is the port, so "27015" alone yields 27015.
    const std::string portText = Trim(colon == std::string::npos ? a : a.substr(colon + 1));
    if (auto port = TryStrToInt(portText))
        return *port;
    throw EInvalidHostString("ung\xFCltiger Host");
}
