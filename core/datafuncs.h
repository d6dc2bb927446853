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

// Text reply ('l'): its lines; no list for any other reply. A reply of 7 bytes or
// fewer gives the single line "---> Erfolgreich!!!!".
std::optional<std::vector<std::string>> DecodeTextReply(const std::uint8_t *Buf, std::int32_t Len);
