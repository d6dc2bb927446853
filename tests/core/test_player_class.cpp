#include "player_class.h"

#include "datafuncs.h"
#include "fake_game_server.h"

#include <gtest/gtest.h>

namespace {

const char kBeyond[] = "TPlayerInfo: Zugriff hinter dem Array";

// Seven header lines (one of them empty), the player lines, one closing line.
std::vector<std::string> statusLines(const std::vector<std::string> &players)
{
    std::vector<std::string> lines{
        "hostname:  Fake Server",
        "version :  47/1.1.2.7 4554 secure",
        "tcp/ip  :  127.0.0.1:27015",
        "map     :  de_dust2 at: 0 x, 0 y, 0 z",
        "players :  2 active (16 max)",
        "",
        "#      name userid uniqueid frag time ping loss adr",
    };
    lines.insert(lines.end(), players.begin(), players.end());
    lines.push_back(std::to_string(players.size()) + " users");
    return lines;
}

struct Rec {
    std::string nick;
    std::int32_t userId;
    std::string wonId;
    std::int32_t frags;
    std::string time;
    std::int32_t ping, loss;
    std::string address;
};

void expectRecord(const TPlayerRec &r, const Rec &e)
{
    EXPECT_EQ(r.Nick.str(), e.nick);
    EXPECT_EQ(r.UserID, e.userId);
    EXPECT_EQ(r.WonID.str(), e.wonId);
    EXPECT_EQ(r.Frags, e.frags);
    EXPECT_EQ(r.Time.str(), e.time);
    EXPECT_EQ(r.Ping, e.ping);
    EXPECT_EQ(r.Loss, e.loss);
    EXPECT_EQ(r.Address.str(), e.address);
}

struct LineCase {
    const char *name;
    std::string line;
    Rec expected;
};

const Rec kAlice{"\"Alice\"", 7, "STEAM_0:1:1111", 10, "12:34", 50, 0, "192.0.2.10:27005"};

const LineCase kLines[] = {
    {"single blanks", "# 1 \"Alice\" 7 STEAM_0:1:1111 10 12:34 50 0 192.0.2.10:27005", kAlice},
    {"runs of blanks", "# 1    \"Alice\"   7  STEAM_0:1:1111     10 12:34  50    0   192.0.2.10:27005", kAlice},
    {"control characters at both ends", "\t\x01 # 1 \"Alice\" 7 STEAM_0:1:1111 10 12:34 50 0 192.0.2.10:27005 \r",
     kAlice},
    {"nick with blanks taken whole",
     "# 2 \"Bob  the Builder\" 8 STEAM_0:0:2222 -2 1:02:03 120 3 10.0.0.7:27005",
     {"\"Bob  the Builder\"", 8, "STEAM_0:0:2222", -2, "1:02:03", 120, 3, "10.0.0.7:27005"}},
    {"nick that looks like tokens", "# 3 \"7 1 2\" 9 BOT 0 0:01 0 0 loopback",
     {"\"7 1 2\"", 9, "BOT", 0, "0:01", 0, 0, "loopback"}},
    {"two-digit number", "#12 \"Zed\" 30 STEAM_0:1:9 1 5:00 33 1 10.0.0.9:27005",
     {"\"Zed\"", 30, "STEAM_0:1:9", 1, "5:00", 33, 1, "10.0.0.9:27005"}},
    {"nick of 30 characters cut to 25, closing quote lost",
     "# 4 \"" + std::string(28, 'n') + "\" 1 W 2 3 4 5 A",
     {"\"" + std::string(24, 'n'), 1, "W", 2, "3", 4, 5, "A"}},
    {"long texts cut to their fields",
     "# 5 \"x\" 1 " + std::string(30, 'w') + " 2 " + std::string(12, 't') + " 4 5 " + std::string(120, 'a'),
     {"\"x\"", 1, std::string(25, 'w'), 2, std::string(10, 't'), 4, 5, std::string(100, 'a')}},
    {"code-page bytes unchanged", "# 6 \"J\xFCrgen M\xFCller\" 2 STEAM_0:1:5 3 1:00 40 0 10.0.0.1:1",
     {"\"J\xFCrgen M\xFCller\"", 2, "STEAM_0:1:5", 3, "1:00", 40, 0, "10.0.0.1:1"}},
};

class StatusLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(StatusLineTable, Record)
{
    TPlayerInfo info;
    info.LoadFromStatus(statusLines({GetParam().line}));
    ASSERT_EQ(info.FCount(), 1);
    TPlayerRec r;
    info.GetPlayer(0, r);
    expectRecord(r, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, StatusLineTable, ::testing::ValuesIn(kLines), [](const auto &info) {
    std::string s;
    for (const char *p = info.param.name; *p; ++p)
        s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return s;
});

TEST(LoadFromStatus, StatusOutputOfATextReply)
{
    // The way the player refresh gets its lines: the status output as a text reply.
    std::vector<fake::StatusPlayer> players{{"Alice", 7, "STEAM_0:1:1111", 10},
                                            {"Bob Builder", 8, "STEAM_0:0:2222", -2, "01:02:03", 99, 4, "10.1.2.3:1"}};
    const fake::Bytes reply = fake::textReply(fake::statusOutput(players));
    const auto lines = DecodeTextReply(reply.data(), static_cast<int>(reply.size()));
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 10u);

    TPlayerInfo info;
    info.LoadFromStatus(*lines);
    ASSERT_EQ(info.FCount(), 2);
    TPlayerRec r;
    info.GetPlayer(0, r);
    expectRecord(r, kAlice);
    info.GetPlayer(1, r);
    expectRecord(r, {"\"Bob Builder\"", 8, "STEAM_0:0:2222", -2, "01:02:03", 99, 4, "10.1.2.3:1"});
}

TEST(LoadFromStatus, ShiftedLineRaisesAndKeepsTheRecordsBeforeIt)
{
    const auto lines = statusLines({
        "# 1 \"Alice\" 7 STEAM_0:1:1111 10 12:34 50 0 192.0.2.10:27005",
        "# 2 \"Bob\" 8 STEAM_0:0:2222 -2 12:34 50 0",  // no address: loss becomes Address, 12:34 Ping
        "# 3 \"Carl\" 9 STEAM_0:0:3333 1 0:10 20 0 10.0.0.3:27005",
    });
    TPlayerInfo info;
    try {
        info.LoadFromStatus(lines);
        FAIL() << "no exception";
    } catch (const EConvertError &e) {
        EXPECT_STREQ(e.what(), "'12:34' is not a valid integer value");
    }
    ASSERT_EQ(info.FCount(), 1);
    TPlayerRec r;
    info.GetPlayer(0, r);
    expectRecord(r, kAlice);
    EXPECT_THROW(info.GetPlayer(1, r), Exception);
}

TEST(LoadFromStatus, FailingFirstLineLeavesNoRecord)
{
    // An empty player line has seven empty tokens; the first number fails with ''.
    TPlayerInfo info;
    try {
        info.LoadFromStatus(statusLines({"", "# 2 \"Bob\" 8 W -2 1:00 50 0 A"}));
        FAIL() << "no exception";
    } catch (const EConvertError &e) {
        EXPECT_STREQ(e.what(), "'' is not a valid integer value");
    }
    EXPECT_EQ(info.FCount(), 0);
    TPlayerRec r;
    EXPECT_THROW(info.GetPlayer(0, r), Exception);
}

TEST(LoadFromStatus, EightLinesOrFewerChangeNothing)
{
    TPlayerInfo info;
    info.LoadFromStatus(statusLines({"# 1 \"Alice\" 7 STEAM_0:1:1111 10 12:34 50 0 192.0.2.10:27005",
                                     "# 2 \"Bob\" 8 W -2 1:00 50 0 A"}));
    ASSERT_EQ(info.FCount(), 2);

    info.LoadFromStatus(statusLines({}));  // an empty server: eight lines
    info.LoadFromStatus({"---> Erfolgreich!!!!"});
    info.LoadFromStatus({});
    ASSERT_EQ(info.FCount(), 2);
    TPlayerRec r;
    info.GetPlayer(1, r);
    EXPECT_EQ(r.Nick.str(), "\"Bob\"");

    info.Clear();
    info.LoadFromStatus(statusLines({}));
    EXPECT_EQ(info.FCount(), 0);
    EXPECT_THROW(info.GetPlayer(0, r), Exception);
}

TEST(LoadFromStatus, NineLinesGiveOneRecordAndTheLastLineIsNotRead)
{
    std::vector<std::string> lines = statusLines({"# 1 \"Alice\" 7 STEAM_0:1:1111 10 12:34 50 0 192.0.2.10:27005"});
    ASSERT_EQ(lines.size(), 9u);
    lines.back() = "# 2 \"Bob\" 8 W -2 1:00 50 0 A";  // looks like a player, but closes the list
    TPlayerInfo info;
    info.LoadFromStatus(lines);
    ASSERT_EQ(info.FCount(), 1);
    TPlayerRec r;
    info.GetPlayer(0, r);
    expectRecord(r, kAlice);
}

TEST(LoadFromStatus, ReloadReplacesEveryRecord)
{
    TPlayerInfo info;
    info.LoadFromStatus(statusLines({"# 1 \"A\" 1 W 1 1 1 1 A1", "# 2 \"B\" 2 W 2 2 2 2 A2", "# 3 \"C\" 3 W 3 3 3 3 A3"}));
    info.Clear();
    info.LoadFromStatus(statusLines({"# 1 \"Z\" 9 W 9 9 9 9 Z9"}));
    ASSERT_EQ(info.FCount(), 1);
    TPlayerRec r;
    info.GetPlayer(0, r);
    EXPECT_EQ(r.Nick.str(), "\"Z\"");
    EXPECT_THROW(info.GetPlayer(1, r), Exception);
}

TEST(GetPlayer, OutsideTheListRaisesAndLeavesTheRecord)
{
    TPlayerInfo info;
    info.LoadFromStatus(statusLines({"# 1 \"Alice\" 7 STEAM_0:1:1111 10 12:34 50 0 192.0.2.10:27005"}));
    for (std::int32_t index : {-1, 1, 2, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(index);
        TPlayerRec r;
        r.Nick = "untouched";
        try {
            info.GetPlayer(index, r);
            ADD_FAILURE() << "no exception";
        } catch (const Exception &e) {
            EXPECT_STREQ(e.what(), kBeyond);
        }
        EXPECT_EQ(r.Nick.str(), "untouched");
    }
    TPlayerInfo empty;
    TPlayerRec r;
    EXPECT_THROW(empty.GetPlayer(0, r), Exception);
}

TEST(AllocPlayers, NegativeChangesNothingZeroLeavesNoBlock)
{
    TPlayerInfo info;
    info.LoadFromStatus(statusLines({"# 1 \"A\" 1 W 1 1 1 1 A1", "# 2 \"B\" 2 W 2 2 2 2 A2"}));
    info.AllocPlayers(-1);
    EXPECT_EQ(info.FCount(), 2);
    TPlayerRec r;
    info.GetPlayer(1, r);
    EXPECT_EQ(r.Nick.str(), "\"B\"");

    // The count stays, but there is no block: no record may be read from it.
    info.AllocPlayers(0);
    EXPECT_EQ(info.FCount(), 2);
    r.Nick = "untouched";
    EXPECT_THROW(info.GetPlayer(0, r), Exception);
    EXPECT_EQ(r.Nick.str(), "untouched");

    // A fresh block holds empty records, never the old data.
    info.AllocPlayers(2);
    info.GetPlayer(1, r);
    EXPECT_EQ(r.Nick.str(), "");
    EXPECT_EQ(r.UserID, 0);
}

TEST(ReverseStr, Characters)
{
    EXPECT_EQ(TPlayerInfo::ReverseStr(""), "");
    EXPECT_EQ(TPlayerInfo::ReverseStr("a"), "a");
    EXPECT_EQ(TPlayerInfo::ReverseStr("ab c"), "c ba");
    EXPECT_EQ(TPlayerInfo::ReverseStr("\xFC\x01x"), "x\x01\xFC");
}

}  // namespace
