/*
 * Converts TOptions to and from the fixed 268-byte little-endian layout of config.dat, and reads
 * or writes that file. EncodeOptions and DecodeOptions rely on the same field order and offsets;
 * LoadOptions and SaveOptions wrap them around whole-file reads and writes.
 */
#include "optionsfile.h"

#include "stdfuncs.h"
#include "whole_file.h"

#include <algorithm>

namespace {

// Appends v low byte first, so -1 becomes FF FF FF FF.
void put32(std::vector<std::uint8_t> &b, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

// Rebuilds the value low byte first; the caller must make sure at + 4 lies within b.
std::int32_t get32(const std::vector<std::uint8_t> &b, std::size_t at)
{
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}

}  // namespace

std::vector<std::uint8_t> EncodeOptions(const TOptions &o)
{
    std::vector<std::uint8_t> b;
    b.reserve(kOptionsFileSize);
    // The offsets are 0 flag, 1 to 256 path, 257 flag, 258 timeout, 262 flag, 263 server number
    // and 267 flag; DecodeOptions reads the same order.
    b.push_back(o.LoadListOnStartup);
    const auto path = o.StandardListPath.bytes();
    b.insert(b.end(), path.begin(), path.end());
    b.push_back(o.ComboShowsName);
    put32(b, o.ReplyTimeout);
    b.push_back(o.QueryOnStartup);
    put32(b, o.StartupServerNumber);
    b.push_back(o.TrayIconEnabled);
    return b;
}

void DecodeOptions(const std::vector<std::uint8_t> &bytes, TOptions &o)
{
    const std::size_t n = std::min(bytes.size(), kOptionsFileSize);
    // With 260 bytes, the fields up to offset 257 are taken; ReplyTimeout would end at 262, so it
    // and every later field keep their values.
    auto inside = [n](std::size_t offset, std::size_t size) { return offset + size <= n; };
    if (inside(0, 1))
        o.LoadListOnStartup = bytes[0];
    if (inside(1, 256))
        o.StandardListPath = std::string_view(reinterpret_cast<const char *>(&bytes[2]), bytes[1]);
    if (inside(257, 1))
        o.ComboShowsName = bytes[257];
    if (inside(258, 4))
        o.ReplyTimeout = std::clamp(get32(bytes, 258), kMinReplyTimeout, kMaxReplyTimeout);
    if (inside(262, 1))
        o.QueryOnStartup = bytes[262];
    if (inside(263, 4))
        o.StartupServerNumber = get32(bytes, 263);
    if (inside(267, 1))
        o.TrayIconEnabled = bytes[267];
}

void LoadOptions(const std::string &fileName, TOptions &o)
{
    // Nothing beyond the fields is read: a huge file costs no more than a short one.
    DecodeOptions(ReadWholeFile(fileName, kOptionsFileSize), o);
}

void SaveOptions(const std::string &fileName, TOptions &o)
{
    // The path in memory is trimmed only once the file could be written.
    TOptions trimmed = o;
    trimmed.StandardListPath = Trim(o.StandardListPath.str());
    WriteWholeFile(fileName, EncodeOptions(trimmed));
    o.StandardListPath = trimmed.StandardListPath;
}
