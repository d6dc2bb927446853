// Windows-1252 against UTF-8: every byte survives the round trip, and what the code
// page cannot hold becomes "?".
#include "cp1252.h"

#include <gtest/gtest.h>

// All 256 byte values, the zero byte and undefined ones included, go to UTF-8 and back; the zero
// byte stays in the string because it is appended with +=.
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
    // Each case is checked in both directions, so these characters map one to one; the undefined
    // byte goes to the code point of its own number, not to "?".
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
    // Only one direction is checked, since "?" cannot give back the lost character; a lone
    // continuation byte and a cut sequence each become a single "?".
    for (const auto &c : cases)
        EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.name;
}

// By these cases, true needs at least one whole multi-byte character and no byte that breaks a
// sequence; an incomplete character cut off by the end of the text or by a quote is tolerated, but
// not when no whole multi-byte character is present elsewhere.
TEST(ServerText, Utf8OnlyWhenValidAndMultiByte)
{
    const struct {
        const char *name;
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"plain ASCII is no UTF-8 of its own", "Player 1", false},
        {"empty", "", false},
        {"two-byte sequence", "J\xC3\xBCrgen", true},
        {"three-byte sequence", "\xE2\x82\xAC", true},
        {"four-byte sequence", "\xF0\x9F\x98\x80", true},
        {"Windows-1252 umlaut", "J\xFCrgen", false},
        {"Windows-1252 pair that starts like UTF-8", "\xC3\x28", false},
        {"sequence cut at the end", "ab\xC3", false},
        {"overlong form", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
        {"valid sequence beside a stray byte", "\xC3\xBC\xFC", false},
        {"Cyrillic name cut inside its last letter", "\xD0\x96\xD0\x96\xD0", true},
        {"CJK name cut after two bytes of three", "\xE4\xB8\xAD\xE4\xB8", true},
        {"cut letter before a quote", "\"\xD0\x96\xD0\" 7", true},
        {"four-byte character cut after three", "\xC3\xBC\xF0\x9F\x98", true},
        {"cut letter before a stray continuation byte", "\xC3\xBC\xE4\xB8\xFF", false},
        {"lead byte before a continuation byte out of its range", "\xC3\xBC\xE0\x80", false},
        {"surrogate cut short", "\xC3\xBC\xED\xA0", false},
        {"Windows-1252 text ending in a lead byte and one continuation byte", "5 \xE2\x82", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsUtf8Text(c.bytes), c.utf8) << c.name;
}

// Each incomplete sequence is dropped wherever it stands; whole characters and the quote between
// them stay in place.
TEST(ServerText, CutCharactersAreLeftOut)
{
    const struct {
        const char *name;
        std::string bytes, whole;
    } cases[] = {
        {"cut at the end", "\xD0\x96\xD0", "\xD0\x96"},
        {"two cuts, one before a quote", "\xE4\xB8\"\xE4\xB8\xAD\xF0\x9F", "\"\xE4\xB8\xAD"},
        {"whole text unchanged", "a\xC3\xBC\xF0\x9F\x98\x80", "a\xC3\xBC\xF0\x9F\x98\x80"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WithoutCutCharacters(c.bytes), c.whole) << c.name;
}

// CutText(s, n) keeps at most n bytes and, for UTF-8 text, backs off to the start of a character:
// 4 bytes of "a" plus two 2-byte characters keep 3.
TEST(ServerText, CutNeverSplitsAUtf8Character)
{
    EXPECT_EQ(CutText("abc", 5), "abc");
    EXPECT_EQ(CutText("abcdef", 3), "abc");
    EXPECT_EQ(CutText("a\xC3\xBC\xC3\xBC", 4), "a\xC3\xBC");  // not "a" + one and a half
    // A 3-byte character that does not fit whole is left out entirely, so a limit of 3 keeps only
    // "a".
    EXPECT_EQ(CutText("a\xE2\x82\xAC", 3), "a");
    EXPECT_EQ(CutText("a\xFC\xFC\xFC", 2), "a\xFC");  // Windows-1252: any byte is a character
}
