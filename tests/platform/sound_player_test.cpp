#include "sound_player.h"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace {

std::uint32_t le32(const std::string &b, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
    return v;
}

std::uint16_t le16(const std::string &b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) |
                                      static_cast<std::uint8_t>(b[at + 1]) << 8);
}

TEST(TimeoutSound, IsTheStatedWaveFormat)
{
    const std::string w = TimeoutWaveBytes();
    ASSERT_EQ(w.size(), 33118u);
    EXPECT_EQ(w.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(w, 4), 33118u - 8);
    EXPECT_EQ(w.substr(8, 4), "WAVE");
    EXPECT_EQ(w.substr(12, 4), "fmt ");
    EXPECT_EQ(le32(w, 16), 16u);
    EXPECT_EQ(le16(w, 20), 1u) << "PCM";
    EXPECT_EQ(le16(w, 22), 1u) << "channels";
    EXPECT_EQ(le32(w, 24), 22050u) << "samples per second";
    EXPECT_EQ(le32(w, 28), 22050u) << "bytes per second";
    EXPECT_EQ(le16(w, 32), 1u) << "block alignment";
    EXPECT_EQ(le16(w, 34), 8u) << "bits per sample";
    EXPECT_EQ(w.substr(36, 4), "data");
    EXPECT_EQ(le32(w, 40), 33074u);
    EXPECT_EQ(44 + le32(w, 40), w.size());
}

TEST(TimeoutSound, IsAnAudibleAlertOfAboutOneAndAHalfSeconds)
{
    const std::string w = TimeoutWaveBytes();
    ASSERT_EQ(w.size(), 33118u);
    // 8-bit unsigned: 128 is silence. Tones in the first and in the last half second.
    auto swing = [&](std::size_t from, std::size_t to) {
        int lo = 255, hi = 0;
        for (std::size_t i = 44 + from; i < 44 + to; ++i) {
            lo = std::min(lo, static_cast<int>(static_cast<std::uint8_t>(w[i])));
            hi = std::max(hi, static_cast<int>(static_cast<std::uint8_t>(w[i])));
        }
        return hi - lo;
    };
    EXPECT_GT(swing(0, 11025), 100);
    EXPECT_GT(swing(22050, 33074), 100);
    // It starts and ends near silence, so it does not click.
    EXPECT_NEAR(static_cast<std::uint8_t>(w[44]), 128, 4);
    EXPECT_NEAR(static_cast<std::uint8_t>(w.back()), 128, 4);
}

TEST(ResourceSoundPlayer, PlayWithoutWaitingReturnsAtOnce)
{
    auto player = CreateResourceSoundPlayer();
    const auto start = std::chrono::steady_clock::now();
    player->play("TIMEOUT", false);
    player->play("TIMEOUT", false);  // a second notice while the first one plays
    const auto took = std::chrono::steady_clock::now() - start;
    // Waiting for even one of the two 1.5-second sounds would take longer; the bound
    // leaves room for a slow first start of the audio backend under the sanitizers.
    EXPECT_LT(took, std::chrono::milliseconds(1400));
    player->stop();
}

TEST(ResourceSoundPlayer, PlayAndWaitLastsAboutTheSoundsLength)
{
    auto player = CreateResourceSoundPlayer();
    const auto start = std::chrono::steady_clock::now();
    player->play("TIMEOUT", true);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(1400));
    EXPECT_LT(took, std::chrono::milliseconds(4000));
    player->stop();
}

TEST(ResourceSoundPlayer, UnknownSoundDoesNothing)
{
    auto player = CreateResourceSoundPlayer();
    const auto start = std::chrono::steady_clock::now();
    player->play("NOSUCHSOUND", true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

}  // namespace
