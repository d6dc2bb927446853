// Windows-1252, the code page of every text in datagrams and files, against Unicode.
// The five bytes the code page leaves undefined map to the control characters of the
// same number, so every byte survives a round trip.
#pragma once

#include <string>
#include <cstddef>
#include <string_view>

char32_t Cp1252ToUnicode(unsigned char c);
// '?' for a character the code page does not have.
char UnicodeToCp1252(char32_t u);

std::string Cp1252ToUtf8(std::string_view cp1252);
// The characters of UTF-8 text; a byte that starts no whole sequence reads as U+FFFD.
std::u32string Utf8CodePoints(std::string_view utf8);
// Malformed sequences and characters outside the code page become '?'.
std::string Utf8ToCp1252(std::string_view utf8);

// The rule for text from a server: true when the bytes are valid UTF-8 apart from
// characters cut short (a lead byte and fewer continuation bytes than it needs, as the
// engine's cut of a long name leaves) and hold at least one whole multi-byte sequence
// (current servers); anything else is Windows-1252.
bool IsUtf8Text(std::string_view bytes);

// The text without the characters cut short that IsUtf8Text lets pass.
std::string WithoutCutCharacters(std::string_view utf8);

// The first `max` bytes at most; a text that IsUtf8Text is never cut inside a
// character, so what is kept stays UTF-8.
std::string CutText(std::string_view bytes, std::size_t max);
