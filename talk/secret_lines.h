// Which lines of the log stream must never be shown or saved.
#pragma once

#include <string>

namespace talk {

// True when the raw log line records a remote-console request: the engine logs each one,
// password included, as `Rcon: "rcon <challenge> <password> <command>" from "<ip:port>"`,
// and a refused one as `Bad Rcon: ...`.
bool RecordsRconRequest(const std::string &rawLine);

// True when what a line shows (its name and message) holds the password. The time stamp,
// Steam id and team of the raw line are not looked at: a password that occurs there
// would hide every line. An empty password is held by no text.
bool ShowsPassword(const std::string &shown, const std::string &password);

}  // namespace talk
