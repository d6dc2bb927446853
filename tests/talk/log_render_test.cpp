/*
 * Runs talk::ParseLogLine over a table of server log lines and checks the line it renders, or that
 * it renders none. A player's say becomes a black chat line with the name and the quoted message.
 * A kill between two players whose team fields match becomes a bold red TK line. The world's
 * Round_Start and Round_End triggers become bold blue banners, and every other event gives
 * nullopt. The rows also fix how a name is cut at its first '<' and what trailing bytes do.
 */
#include "log_render.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using talk::LogLine;
using talk::ParseLogLine;

namespace {

// Every row puts this prefix ("L ", the date, the time and ": ") in front of its event text.
const std::string P = "L 12/16/2026 - 10:00:00: ";
// The helpers fix the colour and bold flag for each kind of line, so a row only spells out the
// text.
LogLine chat(const std::string &t) { return {t, talk::kBlack, false}; }
LogLine tk(const std::string &t) { return {t, talk::kRed, true}; }
LogLine banner(const std::string &t) { return {t, talk::kBlue, true}; }

// expected is nullopt where the line must render nothing at all.
struct Case {
    const char *name;
    std::string line;
    std::optional<LogLine> expected;
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// The chat text is the name, then " :  ", then the message with its quotes and anything after
// them. The name ends at its first '<', so "A<b<2>..." still gives "A" and its shifted fields
// still reach the verb, but a shifted team field spoils a team kill. Team fields compare
// case-sensitively, and two empty ones match. "say" with nothing or only a blank after it is not a
// say, and zero bytes inside a message are kept.
const Case kCases[] = {
    {"say keeps the message's quotes",
     P + "\"Alice<2><STEAM_0:1:1><CT>\" say \"hello\"\n", chat("Alice :  \"hello\"")},
    {"say with the server's terminating zero byte", P + "\"Alice<2><STEAM_0:1:1><CT>\" say \"hi\"\n" + std::string(1, '\0'),
     chat("Alice :  \"hi\"")},
    {"name with blanks", P + "\"Bob the Builder<3><STEAM_0:0:7><TERRORIST>\" say \"we can fix it\"",
     chat("Bob the Builder :  \"we can fix it\"")},
    {"message keeps what follows its quote",
     P + "\"Alice<2><STEAM_0:1:1><CT>\" say \"gg\" (dead)", chat("Alice :  \"gg\" (dead)")},
    {"message holding a bracket is still a say",
     P + "\"Alice<2><STEAM_0:1:1><CT>\" say \"<3 you\"", chat("Alice :  \"<3 you\"")},
    {"umlauts pass as bytes", P + "\"J\xFCrgen<4><STEAM_0:1:4><CT>\" say \"gr\xFC\xDF" "e\"",
     chat("J\xFCrgen :  \"gr\xFC\xDF" "e\"")},
    {"say_team is another verb", P + "\"Alice<2><STEAM_0:1:1><CT>\" say_team \"rush b\"", std::nullopt},
    {"says is another verb", P + "\"Alice<2><STEAM_0:1:1><CT>\" says \"x\"", std::nullopt},
    {"empty quoted message", P + "\"Alice<2><STEAM_0:1:1><CT>\" say \"\"", chat("Alice :  \"\"")},
    {"say with only a trailing blank has no verb left", P + "\"Alice<2><STEAM_0:1:1><CT>\" say ", std::nullopt},
    {"verb without a following blank", P + "\"Alice<2><STEAM_0:1:1><CT>\" say", std::nullopt},
    {"kill within one team",
     P + "\"Alice<2><STEAM_0:1:1><CT>\" killed \"Bob<3><STEAM_0:1:2><CT>\" with \"ak47\"\n",
     tk("TK!!!: Alice killed Bob with ak47")},
    {"kill across teams", P + "\"Alice<2><STEAM_0:1:1><CT>\" killed \"Bob<3><STEAM_0:1:2><TERRORIST>\" with \"ak47\"",
     std::nullopt},
    {"teams differing in letter case differ",
     P + "\"Alice<2><STEAM_0:1:1><CT>\" killed \"Bob<3><STEAM_0:1:2><ct>\" with \"m4a1\"", std::nullopt},
    {"two empty team fields are equal",
     P + "\"Alice<2><STEAM_0:1:1><>\" killed \"Bob<3><STEAM_0:1:2><>\" with \"knife\"",
     tk("TK!!!: Alice killed Bob with knife")},
    {"victim name with blanks",
     P + "\"Alice<2><STEAM_0:1:1><CT>\" killed \"Bob the Builder<3><STEAM_0:1:2><CT>\" with \"usp\"",
     tk("TK!!!: Alice killed Bob the Builder with usp")},
    {"name holding < is cut there; the shifted fields still reach the verb",
     P + "\"A<b<2><STEAM_0:1:1><CT>\" say \"x\"", chat("A :  \"x\"")},
    {"name holding < shifts the team field, so a team kill is passed over",
     P + "\"A<x>y<2><STEAM_0:1:1><CT>\" killed \"Bob<3><STEAM_0:1:2><CT>\" with \"ak47\"", std::nullopt},
    {"round start banner", P + "World triggered \"Round_Start\"\n", banner(talk::kRoundStartBanner)},
    {"round end banner", P + "World triggered \"Round_End\"\n", banner(talk::kRoundEndBanner)},
    {"other world events", P + "World triggered \"Game_Commencing\"", std::nullopt},
    {"round word is case-sensitive", P + "World triggered \"round_start\"", std::nullopt},
    {"a < after the quote makes it a player event", P + "World triggered \"Round_Start\" <x>", std::nullopt},
    {"team event", P + "Team \"CT\" triggered \"CTs_Win\" (CT \"1\") (T \"0\")", std::nullopt},
    {"connect line", P + "\"Alice<2><STEAM_0:1:1><>\" connected, address \"192.0.2.1:27005\"", std::nullopt},
    {"no quote and no bracket", "Server cvars start\n", std::nullopt},
    {"empty text", "", std::nullopt},
    {"a text reply of the server", "\xFF\xFF\xFF\xFFlsay hello ok\n" + std::string(2, '\0'), std::nullopt},
    {"zero bytes inside the message stay",
     P + "\"Alice<2><S><CT>\" say \"a" + std::string(1, '\0') + "b\"", chat("Alice :  \"a" + std::string(1, '\0') + "b\"")},
};

// Parameterised over the Case rows; PrintTo above makes a failure print the row's name.
class RenderTable : public ::testing::TestWithParam<Case> {};

TEST_P(RenderTable, GivesItsLine)
{
    const Case &c = GetParam();
    // Comparing the optionals also fails a nullopt row whenever ParseLogLine renders something.
    EXPECT_EQ(ParseLogLine(c.line), c.expected) << c.name;
}

// The row names become test names through CaseName, so "empty text" runs as empty_text.
INSTANTIATE_TEST_SUITE_P(LogLines, RenderTable, ::testing::ValuesIn(kCases), talktest::CaseName());

TEST(RenderBanners, AreFortyNineCharacters)
{
    // Both banners must be exactly 49 characters long, whatever their wording.
    EXPECT_EQ(talk::kRoundStartBanner.size(), 49u);
    EXPECT_EQ(talk::kRoundEndBanner.size(), 49u);
}

}  // namespace
