// Which lines of the log stream must never be shown or saved.
#pragma once

#include <string>

namespace talk {

// True when the text records a remote-console request (the engine logs each one,
// password included, as `Rcon: "rcon <challenge> <password> <command>" from "<ip:port>"`,
// and a refused one as `Bad Rcon: ...`), or when it holds the password itself. An empty
// password is held by no text.
bool HoldsSecret(const std::string &text, const std::string &password);

}  // namespace talk
