// The one place where the companion's Windows-1252 texts meet the window's QString.
#pragma once

#include <QString>

#include <string>

namespace talk {

// Every byte becomes one character; the five bytes that code page 1252 leaves
// undefined become the control characters of the same value, so texts round-trip.
QString FromCp1252(const std::string &bytes);

// Characters that the code page cannot carry become "?".
std::string ToCp1252(const QString &text);

}  // namespace talk
