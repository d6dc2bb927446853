// The alert sound the console carries, byte for byte against its stated format.
#include "platform/sound_player.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Reads a little-endian 32-bit value, the byte order of RIFF headers, from four bytes of b
// starting at at; each byte passes through unsigned char first so that a byte above 127 adds its
// plain value instead of a sign-extended negative one. For example, bytes 16 0 0 0 give 16. at + 3
// must lie inside b.
std::uint32_t u32(const std::string &b, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// Reads a little-endian 16-bit value the same way: bytes 8 0 give 8, and 0 1 give 256.
std::uint16_t u16(const std::string &b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

TEST(TimeoutSoundTest, IsAPcmWaveOfTheStatedFormat)
{
    const std::string wav = TimeoutWaveBytes();
    // The 33118 bytes are a 44-byte header plus 33074 data bytes. At 22050 one-byte mono samples
    // per second, that is about 1.5 s of sound. The RIFF size field counts everything after its
    // own 8 bytes, hence 33118 - 8.
    ASSERT_EQ(wav.size(), 33118u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(u32(wav, 4), 33118u - 8);
    EXPECT_EQ(wav.substr(8, 4), "WAVE");
    EXPECT_EQ(wav.substr(12, 4), "fmt ");
    EXPECT_EQ(u32(wav, 16), 16u);
    EXPECT_EQ(u16(wav, 20), 1) << "PCM";
    EXPECT_EQ(u16(wav, 22), 1) << "channels";
    EXPECT_EQ(u32(wav, 24), 22050u) << "samples per second";
    EXPECT_EQ(u32(wav, 28), 22050u) << "bytes per second";
    EXPECT_EQ(u16(wav, 32), 1) << "block alignment";
    EXPECT_EQ(u16(wav, 34), 8) << "bits per sample";
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(u32(wav, 40), 33074u);

    // An audible alert around the unsigned silence level 128, not silence or noise at the rails.
    int low = 255, high = 0;
    // Only the samples after the 44-byte header are scanned. The extremes must reach below 100 and
    // above 156, at least 28 steps on each side of 128.
    for (std::size_t i = 44; i < wav.size(); ++i) {
        const int s = static_cast<unsigned char>(wav[i]);
        low = std::min(low, s);
        high = std::max(high, s);
    }
    EXPECT_LT(low, 100);
    EXPECT_GT(high, 156);
}

}  // namespace
