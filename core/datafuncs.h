// Decoders of the server's replies. None reads at or beyond Len; a reply cut short
// yields what was decoded up to the cut, and a list's Count equals its entries.
#pragma once

#include "mytypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Details reply ('m'): overwrites Info; any other reply leaves it as it was.
void DecodeDetails(const std::uint8_t *Buf, std::int32_t Len, TDetailInfo &Info);

// Players reply ('D'): replaces List; any other reply leaves it as it was.
void DecodePlayers(const std::uint8_t *Buf, std::int32_t Len, TQueryPlayerList &List);

// Rules reply ('E'): replaces List; any other reply leaves it as it was.
void DecodeRules(const std::uint8_t *Buf, std::int32_t Len, TRuleList &List);

// Text reply ('l'): its text without the trailing 00 bytes, split at each line feed
// (a last line without one is kept); no list for any other reply. A reply with no
// text gives the single line "---> Erfolgreich!!!!".
std::optional<std::vector<std::string>> DecodeTextReply(const std::uint8_t *Buf, std::int32_t Len);

// A remote-console command that the server refused, read by its lines. The engine
// prints "Bad rcon_password." for every refusal and then the reason as a second line:
// none (a wrong password), "Bad challenge.", "No privilege." or "No password set for
// this server."; other servers print the reason alone. A banned address gets "You have
// been banned from this server.".
struct RconRefusal {
    std::vector<std::string> lines;  // as DecodeTextReply splits the reply
    bool staleChallenge = false;     // a line "Bad challenge.": the server restarted
};

// The refusal in a text reply: its first line is one of the refusals above, or any of
// its lines is "Bad challenge."; none for any other reply.
std::optional<RconRefusal> DecodeRconRefusal(const std::uint8_t *Buf, std::int32_t Len);
