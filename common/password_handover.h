// How the console hands the rcon password to the companion: never on the command line,
// where every user of the machine can read it, but through a pipe that the companion
// inherits as a descriptor of its own.
#pragma once

#include <string>

// The value of the companion's fourth argument ("-" and this) when the password waits
// on kPasswordDescriptor. It holds blanks, so no rcon password that works can equal it:
// the server splits a request at its blanks.
inline const std::string kHandedOverPassword = "(password on descriptor 3)";

// The read end of the pipe, in the companion; the pipe holds the password's bytes and
// ends there.
constexpr int kPasswordDescriptor = 3;
