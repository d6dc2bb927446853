/*
 * Tests how TPlayerInfo reads a server's status output into player records. LoadFromStatus looks
 * for the column header line and reads each "#" row after it into a TPlayerRec; FCount gives the
 * number of slots kept, and GetPlayer copies one record out or raises. Lines come either straight
 * from statusLines or from fake server replies run through DecodeTextReply, the path the player
 * refresh takes. The tests pin the field widths, the cutting of long texts, which unreadable rows
 * keep their slot, and that a load without a column line keeps the previous records.
 */
#include "player_class.h"

#include "datafuncs.h"
#include "fake_game_server.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Exact what() text GetPlayer's exception carries for an index outside the list.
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
    // The closing "N users" line follows the rows as in real output; every test that loads one row
    // expects FCount 1, so this line never becomes a record.
    lines.push_back(std::to_string(players.size()) + " users");
    return lines;
}

// The expected record in plain types; expectRecord compares it with TPlayerRec's fixed-width texts
// through str().
struct Rec {
    std::string nick;
    std::int32_t userId;
    std::string wonId;
    std::int32_t frags;
    std::string time;
    std::int32_t ping, loss;
    std::string address;
};

// EXPECT rather than ASSERT, so every differing field of a record is reported in one run.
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

// The nick is stored with its enclosing quotes, which every expected Nick in these tests repeats.
const Rec kAlice{"\"Alice\"", 7, "STEAM_0:1:1111", 10, "12:34", 50, 0, "192.0.2.10:27005"};

// Rows fix the rules of the row parser. The nick runs to the last quote followed by seven valid
// fields, so quotes and number-like words inside it are kept. Texts are cut to 25 bytes for Nick
// (opening quote included) and WonID, 10 for Time, and 100 for Address. A cut never splits a UTF-8
// sequence: a quote, "x" and eleven two-byte letters make 24 bytes, and a twelfth would make 26.
// Engine rows give the time in seconds, so 754 becomes "12:34" and 123*3600+245 becomes
// "123:04:05".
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
     "# 4 \"" + std::string(28, 'n') + "\" 1 W 2 3:00 4 5 A",
     {"\"" + std::string(24, 'n'), 1, "W", 2, "3:00", 4, 5, "A"}},
    {"long texts cut to their fields",
     "# 5 \"x\" 1 " + std::string(30, 'w') + " 2 1234567:00:00 4 5 " + std::string(120, 'a'),
     {"\"x\"", 1, std::string(25, 'w'), 2, "1234567:00", 4, 5, std::string(100, 'a')}},
    {"engine format", fake::engineStatusRow({1, "Alice", 7, "STEAM_0:1:1111", 10, false, 0, 0, 0, 754, 50, 0,
                                             "192.0.2.10:27005"}),
     kAlice},
    {"bot: no address, hours past 24",
     fake::engineStatusRow({3, "Bot Zed", 12, "BOT", 5, false, 0, 0, 0, 123 * 3600 + 245, 0, 0, ""}),
     {"\"Bot Zed\"", 12, "BOT", 5, "123:04:05", 0, 0, ""}},
    {"HLTV proxy: spectators and delay where the frags stand",
     fake::engineStatusRow({4, "HLTV Proxy", 13, "HLTV", 0, true, 2, 128, 30, 600, 0, 0, "192.0.2.20:27020"}),
     {"\"HLTV Proxy\"", 13, "HLTV", 0, "10:00", 0, 0, "192.0.2.20:27020"}},
    {"name ends at the last quote followed by valid fields",
     "# 5 \"a\" 1 W 2 3:00 4 5 A\" 14 STEAM_0:1:5 3 01:00 20 0 10.0.0.5:1",
     {"\"a\" 1 W 2 3:00 4 5 A\"", 14, "STEAM_0:1:5", 3, "01:00", 20, 0, "10.0.0.5:1"}},
    {"UTF-8 nick cut between characters, never inside one",
     "# 6 \"x" + [] { std::string z; for (int i = 0; i < 12; ++i) z += "\xD0\x96"; return z; }() +
         "\" 2 STEAM_0:1:5 3 1:00 40 0 10.0.0.1:1",
     {"\"x" + [] { std::string z; for (int i = 0; i < 11; ++i) z += "\xD0\x96"; return z; }(), 2, "STEAM_0:1:5", 3,
      "1:00", 40, 0, "10.0.0.1:1"}},
    {"code-page bytes unchanged", "# 6 \"J\xFCrgen M\xFCller\" 2 STEAM_0:1:5 3 1:00 40 0 10.0.0.1:1",
     {"\"J\xFCrgen M\xFCller\"", 2, "STEAM_0:1:5", 3, "1:00", 40, 0, "10.0.0.1:1"}},
};

// Parameterised fixture, so each kLines row runs and is reported as a test of its own.
class StatusLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(StatusLineTable, Record)
{
    TPlayerInfo info;
    // Each row is loaded alone behind the seven header lines, so exactly one slot must result, at
    // index 0.
    info.LoadFromStatus(statusLines({GetParam().line}));
    ASSERT_EQ(info.FCount(), 1);
    TPlayerRec r;
    info.GetPlayer(0, r);
    expectRecord(r, GetParam().expected);
}

// Test names may only hold letters, digits and underscores, so every other character of a row's
// name becomes '_'.
INSTANTIATE_TEST_SUITE_P(Lines, StatusLineTable, ::testing::ValuesIn(kLines), [](const auto &info) {
    std::string s;
    // The cast to unsigned char keeps std::isalnum defined for the bytes above 127 that some names
    // hold.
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
    // Ten lines is what statusLines gives for two players: seven header lines, two rows and the
    // closing line.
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

// A client's row that cannot be read keeps its place (the player list's row i stands
// for record i) but yields no record; any other line is passed over.
TEST(LoadFromStatus, ARowOfNoKnownFormIsPassedOverWithoutAnError)
{
    // keepsItsPlace is true for a line that starts as a client row ("#" and a slot number) but
    // fails later. A line without a slot is passed over completely.
    struct Case {
        const char *line;
        bool keepsItsPlace;
    };
    const Case unknown[] = {
        {"# 2 \"Bob\" 8 STEAM_0:0:2222 -2 12:34 50", true},            // a field short
        {"# 2 \"Bob\" 8 STEAM_0:0:2222 x 12:34 50 0 10.0.0.2:1", true},  // frags no number
        {"# 2 \"Bob\" 8 STEAM_0:0:2222 -2 12:345 50 0 10.0.0.2:1", true}, // no time
        {"# 2 Bob 8 STEAM_0:0:2222 -2 12:34 50 0 10.0.0.2:1", true},     // no quotes
        {"#x \"Bob\" 8 STEAM_0:0:2222 -2 12:34 50 0 10.0.0.2:1", false}, // no slot
        {"", false},
    };
    for (const Case &c : unknown) {
        SCOPED_TRACE(c.line);
        TPlayerInfo info;
        EXPECT_NO_THROW(info.LoadFromStatus(statusLines({
            "# 1 \"Alice\" 7 STEAM_0:1:1111 10 12:34 50 0 192.0.2.10:27005",
            c.line,
            "# 3 \"Carl\" 9 STEAM_0:0:3333 1 0:10 20 0 10.0.0.3:27005",
        })));
        // Carl's index is 2 when Bob's unread row holds slot 1, and 1 when the line was skipped.
        const int carl = c.keepsItsPlace ? 2 : 1;
        ASSERT_EQ(info.FCount(), carl + 1);
        TPlayerRec r;
        info.GetPlayer(0, r);
        expectRecord(r, kAlice);
        info.GetPlayer(carl, r);
        EXPECT_EQ(r.Nick.str(), "\"Carl\"");
        EXPECT_EQ(r.UserID, 9);
        if (c.keepsItsPlace) {
            TPlayerRec unread;
            // 42 is a marker: any write by the failing GetPlayer into the record would change it.
            unread.UserID = 42;
            EXPECT_THROW(info.GetPlayer(1, unread), Exception);
            EXPECT_EQ(unread.UserID, 42) << "the record asked for stays as it was";
        }
    }
}

// A joined reply reaches 1 MiB; a row of that size, however many quotes it holds, is
// read in time linear in its length.
TEST(LoadFromStatus, RowsOfAMebibyteOfQuotePairsAreReadAtOnce)
{
    // About 1 MiB of empty quote pairs, roughly 350,000 pairs of three bytes each, so the nick's
    // end has some 700,000 candidate quotes to test.
    std::string pairs;
    while (pairs.size() < (std::size_t(1) << 20))
        pairs += "\"\" ";
    struct Case {
        const char *name;
        std::string row;
        bool read;
    };
    // read tells whether a record results. Without seven valid fields after some quote, the row
    // keeps its slot but HasRecord is false; the third case puts a quote after every field so that
    // no quote qualifies.
    const Case cases[] = {
        {"no fields after the pairs", "# 1 \"" + pairs, false},
        {"fields after the pairs", "# 1 \"" + pairs + "\" 7 W 2 3:00 4 5 A", true},
        {"a quote after every field", "# 1 \"" + pairs + "1\" 2\" 3\" 4\" 5\" 6\" 7\" 8\" 9\"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TPlayerInfo info;
        const auto start = std::chrono::steady_clock::now();
        info.LoadFromStatus(statusLines({c.row}));
        // The one-second bound on the steady clock catches reading whose time grows faster than
        // the row's length; wall-clock changes cannot skew it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        ASSERT_EQ(info.FCount(), 1);
        ASSERT_EQ(info.HasRecord(0), c.read);
        if (c.read) {
            TPlayerRec r;
            info.GetPlayer(0, r);
            // The nick is the opening quote plus the first 24 bytes of the pairs: the 25-byte cut.
            expectRecord(r, {"\"" + pairs.substr(0, 24), 7, "W", 2, "3:00", 4, 5, "A"});
        }
    }
}

TEST(LoadFromStatus, RealStatusWithEightHeaderLinesBotsAndAnHltvProxy)
{
    std::vector<fake::EngineRow> rows;
    for (int slot = 1; slot <= 22; ++slot)
        rows.push_back({slot, "Player " + std::to_string(slot), 100 + slot, "STEAM_0:1:" + std::to_string(slot),
                        slot - 3, false, 0, 0, 0, slot * 200, 20 + slot, slot % 3, "10.0.0." + std::to_string(slot) + ":27005"});
    // Slot 5 becomes an HLTV proxy and slot 10 a bot, both rows of a different shape in the same
    // list.
    rows[4] = {5, "HLTV", 105, "HLTV", 0, true, 3, 128, 30, 7200, 0, 0, "192.0.2.5:27020"};
    rows[9] = {10, "Bot", 110, "BOT", 17, false, 0, 0, 0, 100 * 3600, 0, 0, ""};
    const fake::Bytes reply = fake::textReply(fake::engineStatus(rows, true));
    const auto lines = DecodeTextReply(reply.data(), static_cast<int>(reply.size()));
    ASSERT_TRUE(lines);

    TPlayerInfo info;
    info.LoadFromStatus(*lines);
    ASSERT_EQ(info.FCount(), 22);
    for (int i = 0; i < 22; ++i) {
        TPlayerRec r;
        info.GetPlayer(i, r);
        // UserID 101+i for every index shows that no row, not even the proxy or the bot, was lost
        // or shifted.
        EXPECT_EQ(r.UserID, 101 + i) << "row " << i;
    }
    TPlayerRec r;
    info.GetPlayer(4, r);
    expectRecord(r, {"\"HLTV\"", 105, "HLTV", 0, "2:00:00", 0, 0, "192.0.2.5:27020"});
    info.GetPlayer(9, r);
    expectRecord(r, {"\"Bot\"", 110, "BOT", 17, "100:00:00", 0, 0, ""});
    info.GetPlayer(21, r);
    // Player 22 has frags 22-3 = 19, ping 20+22 = 42, loss 22%3 = 1, and time 22*200 = 4400
    // seconds, shown as "1:13:20".
    expectRecord(r, {"\"Player 22\"", 122, "STEAM_0:1:22", 19, "1:13:20", 42, 1, "10.0.0.22:27005"});
}

TEST(LoadFromStatus, WithoutAColumnLineNothingChanges)
{
    TPlayerInfo info;
    info.LoadFromStatus(statusLines({"# 1 \"Alice\" 7 STEAM_0:1:1111 10 12:34 50 0 192.0.2.10:27005",
                                     "# 2 \"Bob\" 8 W -2 1:00 50 0 A"}));
    ASSERT_EQ(info.FCount(), 2);

    // A success text, an empty reply and an error reply hold no column line, so each leaves the
    // two records from the earlier load.
    info.LoadFromStatus({"---> Erfolgreich!!!!"});
    info.LoadFromStatus({});
    info.LoadFromStatus({"Bad rcon_password."});
    ASSERT_EQ(info.FCount(), 2);
    TPlayerRec r;
    info.GetPlayer(1, r);
    EXPECT_EQ(r.Nick.str(), "\"Bob\"");

    // An empty server: the column line and no row.
    info.LoadFromStatus(statusLines({}));
    // With the column line present and no rows, the load does replace the list, leaving it empty.
    EXPECT_EQ(info.FCount(), 0);
    EXPECT_THROW(info.GetPlayer(0, r), Exception);
}

TEST(LoadFromStatus, ReloadReplacesEveryRecord)
{
    TPlayerInfo info;
    info.LoadFromStatus(statusLines({"# 1 \"A\" 1 W 1 1:00 1 1 A1", "# 2 \"B\" 2 W 2 2:00 2 2 A2", "# 3 \"C\" 3 W 3 3:00 3 3 A3"}));
    // After Clear and a reload with one row, the old records at indices 1 and 2 must not stay
    // reachable.
    info.Clear();
    info.LoadFromStatus(statusLines({"# 1 \"Z\" 9 W 9 9:00 9 9 Z9"}));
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
    // -1 and INT32_MIN test the lower bound; 1, 2 and INT32_MAX test the upper bound of a
    // one-record list.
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
    info.LoadFromStatus(statusLines({"# 1 \"A\" 1 W 1 1:00 1 1 A1", "# 2 \"B\" 2 W 2 2:00 2 2 A2"}));
    // A negative count is ignored. A count of 0 keeps FCount but frees the records, and a new
    // allocation holds default records.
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
    // Bytes are reversed one by one, including control bytes and bytes above 127.
    EXPECT_EQ(TPlayerInfo::ReverseStr("\xFC\x01x"), "x\x01\xFC");
}

}  // namespace
