// Whether a nick of the player status names a row of the player list.
#include "player_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct NickCase {
    const char *name;
    std::string nick;  // as the status record keeps it: quoted, at most 25 bytes
    std::string listed;  // the name of the players reply that the row shows
    bool names;
};
void PrintTo(const NickCase &c, std::ostream *os) { *os << c.name; }

std::string times(int n, const std::string &s)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

const std::string kAlphabet = "Abcdefghijklmnopqrstuvwx";  // 24 bytes: with its quote the field is full
const std::string kCyrillic = "\xD0\x96";                   // one character of two bytes
const std::string kEmoji = "\xF0\x9F\x98\x80";              // one character of four bytes

const NickCase kNicks[] = {
    {"TheWholeName", "\"Alice\"", "Alice", true},
    {"AnotherName", "\"Alice\"", "Bob", false},
    {"TheStartOfALongerName", "\"Bob\"", "Bobby", false},
    {"ALongerNameThanTheRows", "\"Bobby\"", "Bob", false},
    {"AnEmptyName", "\"\"", "", true},
    {"AQuoteInsideTheName", "\"a\"b\"", "a\"b", true},
    {"AWindows1252Name", "\"J\xFCrgen\"", "J\xFCrgen", true},
    {"AUtf8Name", "\"" + kCyrillic + "rgen\"", kCyrillic + "rgen", true},
    {"ALineBreakShowsAsABlank", "\"x\ry\"", "x\ry", true},
    // The field full: the name's end and its closing quote were cut.
    {"CutNamesALongerName", "\"" + kAlphabet, kAlphabet + "yz0123", true},
    {"CutNamesTheNameOfItsLength", "\"" + kAlphabet, kAlphabet, true},
    {"CutNamesNoShorterName", "\"" + kAlphabet, kAlphabet.substr(0, 23), false},
    {"CutNamesNoOtherStart", "\"" + kAlphabet, "X" + kAlphabet, false},
    {"CutWithALineBreak", "\"x\r" + kAlphabet.substr(2), "x\r" + kAlphabet.substr(2) + "yz", true},
    // The closing quote fills the field: the whole name, or a cut after a quote in it.
    {"TheClosingQuoteFillsTheField", "\"" + std::string(23, 'a') + "\"", std::string(23, 'a'), true},
    {"AQuoteInTheNameEndsTheField", "\"" + std::string(23, 'a') + "\"", std::string(23, 'a') + "\"xyz", true},
    {"OneLongerThanTheFullField", "\"" + std::string(23, 'a') + "\"", std::string(23, 'a') + "z", false},
    // The cut keeps a UTF-8 character whole, so it may leave the field up to three bytes short.
    {"Utf8CutOneByteShort", "\"a" + times(11, kCyrillic), "a" + times(15, kCyrillic), true},
    {"Utf8CutThreeBytesShort", "\"" + std::string(21, 'e'), std::string(21, 'e') + kEmoji + "!", true},
    {"ThreeBytesShortEndingInAQuote", "\"" + std::string(20, 'e') + "\"", std::string(20, 'e') + "x", false},
    {"FourBytesShortIsWhole", "\"" + std::string(20, 'e'), std::string(20, 'e') + kEmoji, false},
};

class NickNamesRowTest : public ::testing::TestWithParam<NickCase> {};

TEST_P(NickNamesRowTest, NamesTheRowOfItsNameOrOfItsStart)
{
    const NickCase &c = GetParam();
    EXPECT_EQ(NickNamesRow(c.nick, ListedName(c.listed)), c.names);
}

INSTANTIATE_TEST_SUITE_P(PlayerNames, NickNamesRowTest, ::testing::ValuesIn(kNicks),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
