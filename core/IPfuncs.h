// Parsing and checking of stored server addresses ("a.b.c.d:port").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The integer conversion of the address texts: leading blanks skipped, an optional
// sign and decimal digits, or an unsigned hexadecimal number after "$", "x" or "0x";
// the value must fit 32 bits signed. No value on anything else.
std::optional<std::int32_t> TryStrToInt(const std::string &s);

// Four integer groups separated by three dots; the fourth at most three characters.
bool IsValidIP(const std::string &text);

// The four numbers of a text that IsValidIP accepts, each in 0 to 255, in order. No
// value for any other text, nor for a group outside that range.
std::optional<std::array<std::uint8_t, 4>> AddressNumbers(const std::string &text);

// The host before the first ":"; empty when there is no ":" or it stands at position 7
// or earlier. Raises EInvalidIP "ungültige IP" when the host is no dotted quad of 7
// to 15 characters.
std::string ExtractIP(const std::string &address);

// The port after the first ":" (the whole text when there is none). Raises
// EInvalidHostString "ungültiger Host" when it does not convert.
std::int32_t ExtractPort(const std::string &address);
