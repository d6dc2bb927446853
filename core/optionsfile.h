// The console's options and their file config.dat: 268 bytes, no header, little-endian.
#pragma once

#include "mytypes.h"

#include <cstdint>
#include <string>
#include <vector>

struct TOptions {
    std::uint8_t LoadListOnStartup = 0;
    ShortString<255> StandardListPath{"none"};
    std::uint8_t ComboShowsName = 0;    // 0 addresses, any other value names
    std::int32_t ReplyTimeout = 5000;   // ms, 1000 to 10000
    std::uint8_t QueryOnStartup = 0;
    std::int32_t StartupServerNumber = -1;  // 1-based, -1 for none
    std::uint8_t TrayIconEnabled = 0;
};

constexpr std::size_t kOptionsFileSize = 268;
constexpr std::int32_t kMinReplyTimeout = 1000;
constexpr std::int32_t kMaxReplyTimeout = 10000;

// The 268 bytes of the file.
std::vector<std::uint8_t> EncodeOptions(const TOptions &o);

// Takes every field that lies wholly inside bytes; the others keep their values.
// Bytes after offset 268 are not read. A ReplyTimeout outside 1000 to 10000 is brought
// into that range; everything else is taken as it stands.
void DecodeOptions(const std::vector<std::uint8_t> &bytes, TOptions &o);

// Reads the first 268 bytes at most. Raises Exception "Cannot open file <name>" when the
// file cannot be read or is no regular file; o is then unchanged.
void LoadOptions(const std::string &fileName, TOptions &o);

// Writes the options with StandardListPath trimmed (WriteWholeFile); then trims the path
// in memory too. Raises Exception on failure, and the options in memory stay as they were.
void SaveOptions(const std::string &fileName, TOptions &o);
