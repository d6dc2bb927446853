// The refusals that servers send to a remote-console command, for the tables of the
// console's exchange, the companion and the core's reading of a refusal: only the
// stale challenge (the server restarted) is answered with a new challenge and the
// command once more.
#pragma once

#include "fake_game_server.h"

#include <ostream>
#include <string>
#include <vector>

namespace fake {

struct RefusalCase {
    const char *name;
    std::string text;                // the text of the refusal's reply
    std::vector<std::string> lines;  // its lines, as the Admin page shows them
    bool staleChallenge;
};
inline void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

inline const RefusalCase kRefusalCases[] = {
    {"EngineStaleChallenge", kEngineStaleChallenge, {"Bad rcon_password.", "Bad challenge."}, true},
    {"BareStaleChallenge", kBareStaleChallenge, {"Bad challenge."}, true},
    {"WrongPassword", "Bad rcon_password.\n", {"Bad rcon_password."}, false},
    {"EngineNoPrivilege", "Bad rcon_password.\nNo privilege.\n", {"Bad rcon_password.", "No privilege."}, false},
    {"EngineNoPasswordSet", "Bad rcon_password.\nNo password set for this server.\n",
     {"Bad rcon_password.", "No password set for this server."}, false},
    {"BareNoPrivilege", "No privilege.\n", {"No privilege."}, false},
    {"BanNotice", "You have been banned from this server.\n", {"You have been banned from this server."}, false},
};

}  // namespace fake
