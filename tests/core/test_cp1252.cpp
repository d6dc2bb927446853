// Windows-1252 against UTF-8: every byte survives the round trip, and what the code
// page cannot hold becomes "?".
#include "cp1252.h"

#include <gtest/gtest.h>

TEST(Cp1252, EveryByteSurvivesTheRoundTrip)
{
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Cp1252, KnownCharacters)
{
    const struct {
        const char *name;
        std::string cp1252, utf8;
    } cases[] = {
        {"umlauts", "\xE4\xF6\xFC\xDF", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},
        {"euro sign at 0x80", "\x80", "\xE2\x82\xAC"},
        {"left double quote at 0x93", "\x93", "\xE2\x80\x9C"},
        {"undefined 0x81 keeps its number", "\x81", "\xC2\x81"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8) << c.name;
        EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.name;
    }
}

TEST(Cp1252, WhatTheCodePageLacksBecomesAQuestionMark)
{
    const struct {
        const char *name;
        std::string utf8, cp1252;
    } cases[] = {
        {"a CJK character", "a\xE4\xB8\xAD" "b", "a?b"},
        {"a character beyond the BMP", "\xF0\x9F\x98\x80", "?"},
        {"a lone continuation byte", "\x80", "?"},
        {"a sequence cut short", "x\xC3", "x?"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.name;
}
