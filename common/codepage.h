// The one place where the texts of the core, the files and the datagrams (bytes)
// meet QString, for both programs.
#pragma once

#include <QString>

#include <string>

// Every byte becomes one character; the five bytes that code page 1252 leaves
// undefined become the control characters of the same value, so texts round-trip.
QString FromCp1252(const std::string &bytes);

// Characters that the code page cannot carry become "?".
std::string ToCp1252(const QString &text);
