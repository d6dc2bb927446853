// Windows-1252, the code page of every text in datagrams and files, against Unicode.
// The five bytes the code page leaves undefined map to the control characters of the
// same number, so every byte survives a round trip.
#pragma once

#include <string>
#include <string_view>

char32_t Cp1252ToUnicode(unsigned char c);
// '?' for a character the code page does not have.
char UnicodeToCp1252(char32_t u);

std::string Cp1252ToUtf8(std::string_view cp1252);
// Malformed sequences and characters outside the code page become '?'.
std::string Utf8ToCp1252(std::string_view utf8);
