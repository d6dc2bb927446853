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

// Text that came from a game server (names, chat, console output): UTF-8 when it is
// valid UTF-8 and holds a multi-byte sequence, as current servers send it, else
// Windows-1252, as older ones do. A character cut short (a name the engine cut inside
// it) does not make UTF-8 text Windows-1252; it is left out.
QString FromServerText(const std::string &bytes);
