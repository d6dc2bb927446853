// The Players page against the fake game server: the status query, the details of the
// selected player, Refresh, and the kick and ban commands of the player menu.
#include "rcon_helpers.h"

#include "codepage.h"
#include "frmquery.h"
#include "stdfuncs.h"
#include "string_grid.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>

using namespace consoletest;
using namespace std::chrono_literals;

namespace {

const std::string kPrefix = "rcon 1234567890 secret ";
const QString kNoPlayer = FromCp1252("Kein Spieler gew\xE4hlt!");
const QString kNotFound = QStringLiteral("Spieler nicht eindeutig gefunden!");
const QString kTimeout = QStringLiteral("Ziel nicht erreichbar!");

QStringList detailValues(const Tfrm_main &f)
{
    QStringList out;
    for (int row = 0; row < 8; ++row)
        out << f.sg_addplayerinfo->cell(1, row);
    return out;
}

const QStringList kNoDetails{"", "", "", "", "", "", "", ""};
const QStringList kAliceDetails{"\"Alice\"", "7", "STEAM_0:1:1111", "10", "50ms", "0", "12:34", "192.0.2.10:27005"};

// Runs a handler as a control of the window would.
void handler(Tfrm_main &f, void (Tfrm_main::*h)())
{
    f.runExchangeHandler([&] { (f.*h)(); });
}

class PlayersTest : public ConsoleFixture {
protected:
    // The list names each player as the status does.
    PlayersTest() { server.players[1].name = "Bob Builder"; }

    // The page after a Refresh: the players reply in the list, the status in PlayerInfo;
    // the server forgets what it received.
    Tfrm_main &loadedPage(Selection s = {})
    {
        Tfrm_main &f = form();
        selectServer(f, server);
        f.btn_refresh->click();
        EXPECT_EQ(f.lv_players->topLevelItemCount(), static_cast<int>(server.players.size()));
        EXPECT_EQ(f.PlayerInfo.FCount(), static_cast<int>(server.status.size()));
        selectServer(f, server, s);
        sentSoFar(f, server);
        f.mem_status->clear();
        return f;
    }
    // The operator's pick of a row, and the event loop that runs before his next action
    // (a status fetch the selection leaves to it).
    static void selectRow(Tfrm_main &f, int row)
    {
        f.lv_players->setCurrentItem(f.lv_players->topLevelItem(row));
        processEvents();
    }
    // The server answers "status" only once the returned flag is set (or 2 s have gone),
    // so that what the test does from the event loop comes while the status query waits.
    std::shared_ptr<std::atomic<bool>> holdStatusReply()
    {
        auto release = std::make_shared<std::atomic<bool>>(false);
        const fake::FakeGameServer::Responder answer = server.defaultResponder();
        server.setResponder([release, answer](const std::string &cmd) {
            if (cmd.size() >= 6 && cmd.compare(cmd.size() - 6, 6, "status") == 0)
                fake::waitUntil([&] { return release->load(); }, 2s);
            return answer(cmd);
        });
        return release;
    }
    // What a kick of the selected row sends, after what was sent before it.
    std::vector<std::string> kickSent(Tfrm_main &f)
    {
        sentSoFar(f, server);
        f.kick1->trigger();
        return commandsOf(sentSoFar(f, server));
    }
};

// ---- the status query ----

struct StatusCase {
    const char *name;
    std::optional<fake::Bytes> reply;  // none: the server stays silent
    int countAfter;                    // -1: PlayerInfo as it was
};
void PrintTo(const StatusCase &c, std::ostream *os) { *os << c.name; }

const StatusCase kStatusCases[] = {
    {"TimeOutChangesNothing", std::nullopt, -1},
    {"ReplyOfAnotherTypeIsNoAnswer", fake::challengeReply("555"), -1},
    {"EightLinesGiveNoPlayer", fake::textReply(fake::statusOutput({})), 0},
    {"TextReplyRefillsTheList", fake::textReply(fake::statusOutput({{"Carol", 31}})), 1},
    {"ARefusalChangesNothing", fake::textReply("Bad rcon_password.\n"), -1},
    {"ATextWithoutAStatusChangesNothing", fake::textReply("Unknown command \"status\"\n"), -1},
};

class StatusQueryTest : public PlayersTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusQueryTest, OnlyAStatusReplacesTheRecords)
{
    const StatusCase &c = GetParam();
    Tfrm_main &f = loadedPage();
    selectRow(f, 0);
    ASSERT_EQ(detailValues(f), kAliceDetails);
    const QStringList rows{f.lv_players->topLevelItem(0)->text(0), f.lv_players->topLevelItem(1)->text(0)};
    if (c.reply) {
        const fake::Bytes reply = *c.reply;
        server.setResponder([reply](const std::string &) { return std::vector<fake::Bytes>{reply}; });
    } else {
        server.silenceAll();
    }
    const std::int32_t sentBefore = f.BytesSent, receivedBefore = f.BytesReceived;
    const std::string request = kPrefix + "status";

    handler(f, &Tfrm_main::QueryRconStatus);

    expectWire(f, sentSoFar(f, server), {request});
    EXPECT_EQ(f.BytesSent, sentBefore + static_cast<std::int32_t>(request.size() + 5));
    const std::int32_t got = c.reply ? static_cast<std::int32_t>(c.reply->size()) : 0;
    EXPECT_EQ(f.BytesReceived, receivedBefore + got);
    EXPECT_EQ(f.lbl_bytes->text(), QStringLiteral("Bytes Send: %1 / Bytes Recieved: %2")
                                       .arg(FromCp1252(FormatThousands(f.BytesSent)))
                                       .arg(FromCp1252(FormatThousands(f.BytesReceived))));
    EXPECT_TRUE(dialogs->boxes.empty()) << "a status query shows no box";
    EXPECT_TRUE(sound->plays.empty()) << "a status query plays no sound";
    EXPECT_TRUE(f.mem_status->toPlainText().isEmpty()) << "a status query writes no log line";
    EXPECT_TRUE(f.mem_rcondata->toPlainText().isEmpty());
    EXPECT_EQ(f.frm_query, nullptr);
    // The list and the details grid are not the status query's.
    EXPECT_EQ(f.lv_players->topLevelItemCount(), 2);
    EXPECT_EQ(f.lv_players->topLevelItem(0)->text(0), rows[0]);
    EXPECT_EQ(detailValues(f), kAliceDetails);

    TPlayerRec rec;
    if (c.countAfter < 0) {
        ASSERT_EQ(f.PlayerInfo.FCount(), 2);
        f.PlayerInfo.GetPlayer(1, rec);
        EXPECT_EQ(rec.Nick.str(), "\"Bob Builder\"");
    } else {
        ASSERT_EQ(f.PlayerInfo.FCount(), c.countAfter);
        if (c.countAfter == 1) {
            f.PlayerInfo.GetPlayer(0, rec);
            EXPECT_EQ(rec.Nick.str(), "\"Carol\"");
            EXPECT_EQ(rec.UserID, 31);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Players, StatusQueryTest, ::testing::ValuesIn(kStatusCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PlayersTest, TheStatusQueryShowsTheWaitWindowDuringItsWaitOnly)
{
    Tfrm_main &f = form();
    f.UDPClient_.setReceiveTimeout(3000);
    selectServer(f, server);
    server.setDelay(600ms);
    bool shownDuringWait = false;
    const auto timer = During(50, [&] { shownDuringWait = f.frm_query && f.frm_query->isVisible(); });

    handler(f, &Tfrm_main::QueryRconStatus);

    EXPECT_TRUE(shownDuringWait);
    EXPECT_EQ(f.frm_query, nullptr);
    EXPECT_EQ(f.PlayerInfo.FCount(), 2);
}

TEST_F(PlayersTest, AStrangersDatagramIsNotTakenAsTheStatusReply)
{
    Tfrm_main &f = form();
    f.UDPClient_.setReceiveTimeout(3000);
    selectServer(f, server);
    server.setDelay(600ms);
    fake::Stranger stranger;
    const fake::Bytes forged = fake::textReply(fake::statusOutput({{"Mallory", 66}, {"Eve", 67}, {"Trudy", 68}}));
    const std::uint16_t consolePort = f.UDPClient_.localPort();
    // One waits in the socket before the query begins, one arrives during its wait.
    stranger.sendTo("127.0.0.1", consolePort, forged);
    const auto timer = During(50, [&] { stranger.sendTo("127.0.0.1", consolePort, forged); });

    handler(f, &Tfrm_main::QueryRconStatus);

    ASSERT_EQ(f.PlayerInfo.FCount(), 2);
    TPlayerRec rec;
    f.PlayerInfo.GetPlayer(0, rec);
    EXPECT_EQ(rec.UserID, 7);
    EXPECT_EQ(f.BytesReceived, static_cast<std::int32_t>(fake::textReply(fake::statusOutput(server.status)).size()));
}

TEST_F(PlayersTest, ARowOfNoKnownFormIsPassedOverWithoutABox)
{
    server.players = {{"Carol", 4, 60}, {"Dave", 5, 120}, {"Erin", 6, 180}};
    Tfrm_main &f = loadedPage();
    std::string status = fake::statusOutput({{"Carol", 31, "STEAM_0:1:3", 4, "01:00", 61},
                                             {"Dave", 32, "STEAM_0:1:4", 5, "02:00", 62},
                                             {"Erin", 33, "STEAM_0:1:5", 6, "03:00", 63}});
    const std::size_t at = status.find("  62 ");
    ASSERT_NE(at, std::string::npos);
    status.replace(at, 5, "  6x ");
    server.statusText = status;

    handler(f, &Tfrm_main::QueryRconStatus);

    EXPECT_TRUE(dialogs->boxes.empty());
    ASSERT_EQ(f.lv_players->topLevelItemCount(), 3);
    // Erin's row still shows Erin's record, and a kick of it sends her user id.
    selectRow(f, 2);
    EXPECT_EQ(detailValues(f)[0], QStringLiteral("\"Erin\""));
    const std::vector<std::string> sent = kickSent(f);
    EXPECT_TRUE(dialogs->boxes.empty());
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], kPrefix + "kick #33");

    // Dave's unreadable row shows nobody's details and kicks nobody.
    selectRow(f, 0);
    ASSERT_EQ(detailValues(f)[0], QStringLiteral("\"Carol\""));
    selectRow(f, 1);
    EXPECT_EQ(detailValues(f), kNoDetails);
    EXPECT_TRUE(dialogs->boxes.empty());
    f.kick1->trigger();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{kNotFound});
    expectWire(f, sentSoFar(f, server), {kPrefix + "status", kPrefix + "status"});
}

// A status of 22 clients as a real server prints it: an "ipx" line makes eight header
// lines, slots of two digits, an HLTV proxy and a bot; it is long enough to come as two
// 'l' datagrams cut inside a line.
class RealStatusTest : public PlayersTest {
protected:
    static constexpr int kHltvRow = 4, kBotRow = 9;

    void SetUp() override
    {
        PlayersTest::SetUp();
        std::vector<fake::EngineRow> rows;
        server.players.clear();
        for (int slot = 1; slot <= 22; ++slot) {
            rows.push_back({slot, "Player " + std::to_string(slot), 200 + slot, "STEAM_0:1:" + std::to_string(slot),
                            slot, false, 0, 0, 0, 60 * slot, 30 + slot, 0, "10.0.0." + std::to_string(slot) + ":27005"});
            server.players.push_back({"Player " + std::to_string(slot), slot, static_cast<std::uint8_t>(slot)});
        }
        rows[kHltvRow] = {5, "HLTV Proxy", 205, "HLTV", 0, true, 2, 128, 30, 7200, 0, 0, "192.0.2.5:27020"};
        server.players[kHltvRow].name = "HLTV Proxy";
        rows[kBotRow] = {10, "Bot Zed", 210, "BOT", 3, false, 0, 0, 0, 125 * 3600, 0, 0, ""};
        server.players[kBotRow].name = "Bot Zed";
        text = fake::engineStatus(rows, true);
        server.statusText = text;
    }

    std::string text;
};

TEST_F(RealStatusTest, EveryRowLoadsAndKickTargetsTheSelectedRowsUserId)
{
    const std::vector<fake::Bytes> datagrams = fake::textChunks(text);
    ASSERT_EQ(datagrams.size(), 2u);
    ASSERT_NE(text[1399], '\n') << "the cut falls inside a line";

    Tfrm_main &f = form();
    selectServer(f, server);
    f.btn_refresh->click();
    EXPECT_TRUE(dialogs->boxes.empty());
    ASSERT_EQ(f.lv_players->topLevelItemCount(), 22);
    ASSERT_EQ(f.PlayerInfo.FCount(), 22);
    EXPECT_EQ(f.BytesReceived, static_cast<std::int32_t>(fake::playersReply(server.players).size() +
                                                         datagrams[0].size() + datagrams[1].size()));

    selectRow(f, kHltvRow);
    EXPECT_EQ(detailValues(f), (QStringList{"\"HLTV Proxy\"", "205", "HLTV", "0", "0ms", "0", "2:00:00",
                                            "192.0.2.5:27020"}));
    selectRow(f, kBotRow);
    EXPECT_EQ(detailValues(f), (QStringList{"\"Bot Zed\"", "210", "BOT", "3", "0ms", "0", "125:00:00", ""}));
    selectRow(f, 21);
    EXPECT_EQ(detailValues(f)[1], QStringLiteral("222"));

    selectRow(f, kBotRow);
    const std::vector<std::string> sent = kickSent(f);
    EXPECT_TRUE(dialogs->boxes.empty());
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], kPrefix + "kick #210");
}

TEST_F(RealStatusTest, TheAdminPageShowsTheWholeTextOnceAndTheNextCommandItsOwnReply)
{
    Tfrm_main &f = form();
    selectServer(f, server);
    f.ed_rconcmd->setText(QStringLiteral("status"));
    f.btn_sendrconcmd->click();
    QStringList expected{QStringLiteral("Sending :\"status\"")};
    expected << QString::fromStdString(text).split(u'\n');
    expected.removeLast();  // the text ends with a line feed
    EXPECT_EQ(linesOf(f.mem_rcondata), expected);

    f.mem_rcondata->clear();
    f.ed_rconcmd->setText(QStringLiteral("users"));
    f.btn_sendrconcmd->click();
    EXPECT_EQ(linesOf(f.mem_rcondata), (QStringList{"Sending :\"users\"", "users ok"}));
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(PlayersTest, AUtf8NameShowsAsUtf8AndACp1252NameAsCp1252)
{
    server.players = {{"\xD0\x96\xC3\xBCrgen", 1, 1}, {"J\xFCrgen", 2, 2}};
    server.status = {{"\xD0\x96\xC3\xBCrgen", 7}, {"J\xFCrgen", 8}};
    Tfrm_main &f = form();
    selectServer(f, server);
    f.btn_refresh->click();
    ASSERT_EQ(f.lv_players->topLevelItemCount(), 2);
    EXPECT_EQ(f.lv_players->topLevelItem(0)->text(0), QStringLiteral(u"\u0416\u00FCrgen"));
    EXPECT_EQ(f.lv_players->topLevelItem(1)->text(0), QStringLiteral(u"J\u00FCrgen"));
    selectRow(f, 0);
    EXPECT_EQ(detailValues(f)[0], QStringLiteral(u"\"\u0416\u00FCrgen\""));
}

// A name in the status is the server's text: it shows as text, on one line, and raises
// no box.
struct HostileField {
    const char *what;
    std::string name;
    QString shown;
};

void PrintTo(const HostileField &c, std::ostream *os)
{
    *os << c.what;
}

// A nick holds at most 25 characters with its quotes.
const HostileField kHostileFields[] = {
    {"Image", "<img\tsrc=/a.png>", QStringLiteral("\"<img\tsrc=/a.png>\"")},
    {"LargeRedText", "<font\tsize=7>big</font>", QStringLiteral("\"<font\tsize=7>big</font>\"")},
    {"Link", "<a\thref=//x/>x</a>", QStringLiteral("\"<a\thref=//x/>x</a>\"")},
    {"LineBreaks", "6\r7\x0B" "8\f9", QStringLiteral("\"6 7 8 9\"")},
};

class HostileFieldTest : public PlayersTest, public ::testing::WithParamInterface<HostileField> {};

TEST_P(HostileFieldTest, ShowsAsItsOwnTextOnOneLine)
{
    server.players[0].name = GetParam().name;
    Tfrm_main &f = loadedPage();
    server.statusText = fake::statusOutput({{GetParam().name, 31, "STEAM_0:1:3", 4, "01:00", 62},
                                            {"Bob Builder", 8, "STEAM_0:0:2222", -2, "02:00", 63}});

    handler(f, &Tfrm_main::QueryRconStatus);

    EXPECT_TRUE(dialogs->boxes.empty());
    ASSERT_EQ(f.PlayerInfo.FCount(), 2);
    selectRow(f, 0);
    EXPECT_EQ(detailValues(f)[0], GetParam().shown);
    selectRow(f, 1);
    EXPECT_EQ(detailValues(f)[0], QStringLiteral("\"Bob Builder\""));
}

INSTANTIATE_TEST_SUITE_P(Players, HostileFieldTest, ::testing::ValuesIn(kHostileFields),
                         [](const auto &info) { return std::string(info.param.what); });

// ---- the details grid ----

TEST_F(PlayersTest, ASelectedRowShowsAllEightValues)
{
    server.status[1].ping = 123;
    server.status[1].loss = 4;
    server.status[1].time = "1:02:03";
    server.status[1].address = "198.51.100.7:27005";
    Tfrm_main &f = loadedPage();
    EXPECT_EQ(detailValues(f), kNoDetails);

    selectRow(f, 1);
    EXPECT_EQ(detailValues(f), (QStringList{"\"Bob Builder\"", "8", "STEAM_0:0:2222", "-2", "123ms", "4", "1:02:03",
                                            "198.51.100.7:27005"}));
    // The labels stay.
    EXPECT_EQ(f.sg_addplayerinfo->cell(0, 4), QStringLiteral("ping"));

    // Losing the selection leaves the details as they are.
    f.lv_players->clearSelection();
    EXPECT_EQ(detailValues(f)[0], QStringLiteral("\"Bob Builder\""));
}

TEST_F(PlayersTest, ARowWithoutARecordEmptiesTheGridAndCannotBeKicked)
{
    server.players.push_back({"Latecomer", 0, 3});
    Tfrm_main &f = loadedPage();
    ASSERT_EQ(f.lv_players->topLevelItemCount(), 3);
    selectRow(f, 0);
    ASSERT_EQ(detailValues(f), kAliceDetails);
    f.ed_rconcmd->setText(QStringLiteral("typed"));

    // Each looks for the row's player in the status once more.
    selectRow(f, 2);
    EXPECT_EQ(detailValues(f), kNoDetails);

    f.kick1->trigger();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{kNotFound});
    EXPECT_EQ(dialogs->boxes.front().kind, BoxKind::Error);
    expectWire(f, sentSoFar(f, server), {kPrefix + "status", kPrefix + "status"});
    EXPECT_EQ(f.ed_rconcmd->text(), QStringLiteral("typed"));
}

// ---- kick and ban ----

TEST_F(PlayersTest, KickWithoutASelectedRowSendsNothing)
{
    for (const bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "server selected" : "no server selected");
        Tfrm_main &f = loadedPage({selected, true, true});
        dialogs->boxes.clear();
        f.lv_players->setCurrentItem(nullptr);
        f.lv_players->clearSelection();
        f.ed_rconcmd->setText(QStringLiteral("typed"));

        f.kick1->trigger();

        EXPECT_EQ(dialogs->texts(), std::vector<QString>{kNoPlayer});
        EXPECT_EQ(dialogs->boxes.front().kind, BoxKind::Error);
        EXPECT_TRUE(sentSoFar(f, server).empty());
        EXPECT_EQ(f.ed_rconcmd->text(), QStringLiteral("typed"));
    }
}

struct MenuCase {
    const char *name;
    QAction *Tfrm_main::*item;
    const char *caption;
    std::vector<std::string> commands;
};
void PrintTo(const MenuCase &c, std::ostream *os) { *os << c.name; }

const MenuCase kMenuCases[] = {
    {"Kick", &Tfrm_main::kick1, "Kick", {"kick #7"}},
    {"Ban1min", &Tfrm_main::ban1min1, "Ban 1min", {"banid 1 #7", "writeid", "kick #7"}},
    {"Ban2min", &Tfrm_main::Ban2min1, "Ban 2min", {"banid 2 #7", "writeid", "kick #7"}},
    {"Ban5min", &Tfrm_main::Ban5min1, "Ban 5min", {"banid 5 #7", "writeid", "kick #7"}},
    {"Ban10min", &Tfrm_main::Ban10min1, "Ban 10min", {"banid 10 #7", "writeid", "kick #7"}},
    {"BanPermanent", &Tfrm_main::Banpermanent1, "Ban permanent", {"banid 0 #7", "writeid", "kick #7"}},
};

class PlayerMenuTest : public PlayersTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(PlayerMenuTest, EachCommandIsItsOwnRconRequestThenTheRefresh)
{
    const MenuCase &c = GetParam();
    Tfrm_main &f = loadedPage();
    selectRow(f, 0);
    f.ed_rconcmd->setText(QStringLiteral("typed"));
    QAction *item = f.*c.item;
    ASSERT_EQ(item->text(), QString::fromLatin1(c.caption));
    ASSERT_TRUE(item->isEnabled());

    item->trigger();

    std::vector<std::string> expected;
    for (const std::string &cmd : c.commands)
        expected.push_back(kPrefix + cmd);
    expected.push_back("players");
    expected.push_back(kPrefix + "status");
    expectWire(f, sentSoFar(f, server), expected);
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_EQ(f.ed_rconcmd->text(), QString());
    // Only the refresh's "players" exchange is logged; the commands' replies are shown nowhere.
    const QStringList log = linesOf(f.mem_status);
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log[0], QStringLiteral("Daten gesendet (12)"));
    EXPECT_TRUE(f.mem_rcondata->toPlainText().isEmpty());
    // The refresh kept the selection on its player, with the new status's details.
    ASSERT_EQ(f.lv_players->selectedItems().size(), 1);
    EXPECT_EQ(f.lv_players->selectedItems().first()->text(0), QStringLiteral("Alice"));
    EXPECT_EQ(detailValues(f), kAliceDetails);
}

INSTANTIATE_TEST_SUITE_P(Players, PlayerMenuTest, ::testing::ValuesIn(kMenuCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct RefusalCase {
    const char *name;
    Selection selection;
    BoxKind kind;
    QString text;
    std::vector<std::string> refreshSends;
};
void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

const RefusalCase kRefusals[] = {
    // The refresh's status query meets "Bad challenge.", fetches one and asks again.
    {"NoChallenge", {true, true, false}, BoxKind::Error, QStringLiteral("Interner Error 112"),
     {"players", "rcon  secret status", "challenge rcon", kPrefix + "status"}},
    {"NoPassword", {true, false, true}, BoxKind::Error, QStringLiteral("Kein Rcon password angegeben!"),
     {"players"}},
    {"NoServer", {false, true, true}, BoxKind::Warning, FromCp1252("Kein Server gew\xE4hlt!!!"), {}},
};

class RefusedBanTest : public PlayersTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedBanTest, EachCommandIsRefusedWithItsMessageThenTheRefresh)
{
    const RefusalCase &c = GetParam();
    Tfrm_main &f = loadedPage(c.selection);
    selectRow(f, 0);
    f.ed_rconcmd->setText(QStringLiteral("typed"));

    f.Ban10min1->trigger();

    ASSERT_EQ(dialogs->boxes.size(), 3u);
    for (const RecordingDialogs::Box &b : dialogs->boxes) {
        EXPECT_EQ(b.kind, c.kind);
        EXPECT_EQ(b.text, c.text);
    }
    expectWire(f, sentSoFar(f, server), c.refreshSends);
    EXPECT_EQ(f.ed_rconcmd->text(), QStringLiteral("typed"));
}

INSTANTIATE_TEST_SUITE_P(Players, RefusedBanTest, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PlayersTest, ARestartedServerIsKickedWithItsNewChallenge)
{
    Tfrm_main &f = loadedPage();
    selectRow(f, 0);
    server.challenge = "555";

    f.kick1->trigger();

    expectWire(f, sentSoFar(f, server),
               {kPrefix + "kick #7", "challenge rcon", "rcon 555 secret kick #7", "players", "rcon 555 secret status"});
    EXPECT_EQ(f.RconChallenge_, "555");
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_EQ(f.PlayerInfo.FCount(), 2);
}

// The ban notice ends with a single zero byte.
fake::Bytes banNotice()
{
    fake::Bytes b = fake::bytesOf("\xFF\xFF\xFF\xFFlYou have been banned from this server.\n");
    b.push_back(0);
    return b;
}

struct ServerRefusal {
    const char *name;
    fake::Bytes reply;
    QString shown;
    std::vector<std::string> sent;  // after kPrefix, or whole when it starts "rcon " or "challenge"
};
void PrintTo(const ServerRefusal &c, std::ostream *os) { *os << c.name; }

const ServerRefusal kServerRefusals[] = {
    {"WrongPassword", fake::textReply("Bad rcon_password.\n"), "Bad rcon_password.", {"banid 10 #7"}},
    {"NoPasswordSet", fake::textReply("No password set for this server.\n"), "No password set for this server.",
     {"banid 10 #7"}},
    {"NoPrivilege", fake::textReply("No privilege.\n"), "No privilege.", {"banid 10 #7"}},
    {"BanNotice", banNotice(), "You have been banned from this server.", {"banid 10 #7"}},
    {"BadChallengeTwice", fake::textReply(fake::kEngineStaleChallenge), "Bad rcon_password.\nBad challenge.",
     {"banid 10 #7", "challenge rcon", "rcon 555 secret banid 10 #7"}},
};

class ServerRefusalTest : public PlayersTest, public ::testing::WithParamInterface<ServerRefusal> {};

TEST_P(ServerRefusalTest, ShowsTheServersTextAndSendsNothingMore)
{
    const ServerRefusal &c = GetParam();
    Tfrm_main &f = loadedPage();
    selectRow(f, 0);
    const fake::Bytes reply = c.reply;
    server.setResponder([reply](const std::string &cmd) {
        return std::vector<fake::Bytes>{cmd == "challenge rcon" ? fake::challengeReply("555") : reply};
    });

    f.Ban10min1->trigger();

    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(dialogs->boxes[0].text, c.shown);
    std::vector<std::string> expected;
    for (const std::string &cmd : c.sent)
        expected.push_back(cmd.rfind("rcon ", 0) == 0 || cmd.rfind("challenge", 0) == 0 ? cmd : kPrefix + cmd);
    expectWire(f, sentSoFar(f, server), expected);
    EXPECT_EQ(f.PlayerInfo.FCount(), 2);
    EXPECT_EQ(detailValues(f), kAliceDetails);
}

INSTANTIATE_TEST_SUITE_P(Players, ServerRefusalTest, ::testing::ValuesIn(kServerRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PlayersTest, ABanAgainstASilentServerGivesTheNoticeOncePerCommand)
{
    Tfrm_main &f = loadedPage();
    selectRow(f, 0);
    f.ed_rconcmd->setText(QStringLiteral("typed"));
    server.silenceAll();
    std::vector<bool> waitWindowDuringNotice;
    dialogs->onMessage = [&](const RecordingDialogs::Box &) { waitWindowDuringNotice.push_back(f.frm_query != nullptr); };

    f.Ban10min1->trigger();

    // Three commands and the refresh's "players"; the status query after them stays silent.
    EXPECT_EQ(dialogs->texts(), std::vector<QString>(4, kTimeout));
    ASSERT_EQ(sound->plays.size(), 4u);
    EXPECT_EQ(sound->plays[0].name, "TIMEOUT");
    EXPECT_FALSE(sound->plays[0].wait);
    EXPECT_EQ(waitWindowDuringNotice, std::vector<bool>(4, false));
    expectWire(f, sentSoFar(f, server),
               {kPrefix + "banid 10 #7", kPrefix + "writeid", kPrefix + "kick #7", "players", kPrefix + "status"});
    EXPECT_EQ(f.ed_rconcmd->text(), QString());
    EXPECT_EQ(f.PlayerInfo.FCount(), 2);
}

TEST_F(PlayersTest, AnErrorInsideACommandEndsTheBan)
{
    Tfrm_main &f = loadedPage();
    selectRow(f, 0);
    f.ed_rconcmd->setText(QStringLiteral("typed"));
    // An empty datagram from the server is a receive error.
    server.setResponder([](const std::string &) { return std::vector<fake::Bytes>{fake::Bytes{}}; });

    f.Ban10min1->trigger();

    EXPECT_EQ(dialogs->texts(), std::vector<QString>{QStringLiteral("UDP Receive Error = 0.")});
    expectWire(f, sentSoFar(f, server), {kPrefix + "banid 10 #7"});
    EXPECT_EQ(f.ed_rconcmd->text(), QStringLiteral("typed"));
    EXPECT_EQ(f.PlayerInfo.FCount(), 2);
}

TEST_F(PlayersTest, AReceiveErrorOfTheStatusQueryLeavesTheListAndTheCounter)
{
    Tfrm_main &f = loadedPage();
    server.setResponder([](const std::string &) { return std::vector<fake::Bytes>{fake::Bytes{}}; });
    const std::int32_t sentBefore = f.BytesSent, receivedBefore = f.BytesReceived;
    const QString counter = f.lbl_bytes->text();

    handler(f, &Tfrm_main::QueryRconStatus);

    EXPECT_EQ(dialogs->texts(), std::vector<QString>{QStringLiteral("UDP Receive Error = 0.")});
    EXPECT_EQ(f.BytesSent, sentBefore + static_cast<std::int32_t>((kPrefix + "status").size() + 5));
    EXPECT_EQ(f.BytesReceived, receivedBefore);
    EXPECT_EQ(f.lbl_bytes->text(), counter);
    EXPECT_EQ(f.frm_query, nullptr);
    EXPECT_EQ(f.PlayerInfo.FCount(), 2);
}

// Send, Return, Refresh and the menu start nothing while the status query waits.
TEST_F(PlayersTest, NothingStartsWhileAnExchangeWaits)
{
    Tfrm_main &f = loadedPage();
    f.UDPClient_.setReceiveTimeout(3000);
    selectRow(f, 0);
    f.ed_rconcmd->setText(QStringLiteral("users"));
    server.setDelay(600ms);
    bool tried = false;
    const auto timer = During(50, [&] {
        tried = f.Busy();
        f.btn_sendrconcmd->click();
        QTest::keyClick(f.ed_rconcmd, Qt::Key_Return);
        f.btn_refresh->click();
        f.kick1->trigger();
    });

    handler(f, &Tfrm_main::QueryRconStatus);

    EXPECT_TRUE(tried);
    expectWire(f, sentSoFar(f, server), {kPrefix + "status"});
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_EQ(f.ed_rconcmd->text(), QStringLiteral("users"));
    EXPECT_EQ(detailValues(f), kAliceDetails);
}

// A row picked while the status query waits shows its player in the records as they are,
// and fetches nothing.
TEST_F(PlayersTest, ARowPickedWhileAnExchangeWaitsShowsItsOwnPlayer)
{
    Tfrm_main &f = loadedPage();
    f.UDPClient_.setReceiveTimeout(3000);
    selectRow(f, 0);
    const auto release = holdStatusReply();
    bool pickedDuringWait = false;
    QStringList shownDuringWait;
    const auto timer = During(50, [&] {
        pickedDuringWait = f.Busy();
        f.lv_players->setCurrentItem(f.lv_players->topLevelItem(1));
        shownDuringWait = detailValues(f);
        *release = true;
    });

    handler(f, &Tfrm_main::QueryRconStatus);
    processEvents();

    EXPECT_TRUE(pickedDuringWait);
    ASSERT_EQ(shownDuringWait.size(), 8);
    EXPECT_EQ(shownDuringWait[0], QStringLiteral("\"Bob Builder\""));
    EXPECT_EQ(shownDuringWait[1], QStringLiteral("8"));
    EXPECT_EQ(detailValues(f), shownDuringWait);
    expectWire(f, sentSoFar(f, server), {kPrefix + "status"});
    EXPECT_TRUE(dialogs->boxes.empty());
}

// ---- the row's player, while the list follows the server and the status does not ----

// Alice #10, Bob #11 and Carol #12, listed and in the status, with the automatic query
// on: each cycle refills the list, a refresh does nothing, the status stays as it was.
class RosterTest : public PlayersTest {
protected:
    Tfrm_main &loadedRoster()
    {
        server.players = {{"Alice", 1, 1}, {"Bob", 2, 2}, {"Carol", 3, 3}};
        server.status = {{"Alice", 10}, {"Bob", 11}, {"Carol", 12}};
        Tfrm_main &f = loadedPage();
        f.querytimer->start(std::chrono::hours(1));
        return f;
    }
    // The player leaves the server: its players reply and its status no longer list him.
    void leaves(const std::string &name)
    {
        std::erase_if(server.players, [&](const fake::Player &p) { return p.name == name; });
        std::erase_if(server.status, [&](const fake::StatusPlayer &p) { return p.nick == name; });
    }
    static void cycle(Tfrm_main &f) { handler(f, &Tfrm_main::querytimerTimer); }
    static QString selectedName(const Tfrm_main &f)
    {
        const QList<QTreeWidgetItem *> s = f.lv_players->selectedItems();
        return s.isEmpty() ? QString() : s.first()->text(0);
    }
};

class RosterMenuTest : public RosterTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(RosterMenuTest, TheCommandsCarryTheUserIdOfThePlayerTheRowShows)
{
    const MenuCase &c = GetParam();
    Tfrm_main &f = loadedRoster();
    selectRow(f, 2);
    ASSERT_EQ(detailValues(f)[1], QStringLiteral("12"));
    leaves("Alice");
    cycle(f);
    ASSERT_EQ(f.lv_players->topLevelItemCount(), 2);
    ASSERT_EQ(f.PlayerInfo.FCount(), 3) << "a cycle leaves the status as it was";
    sentSoFar(f, server);

    (f.*c.item)->trigger();

    // Carol's row is now row 1, where the status still has Bob: it is fetched once.
    std::vector<std::string> expected{kPrefix + "status"};
    for (std::string cmd : c.commands)
        if (const std::size_t at = cmd.find("#7"); at != std::string::npos)
            expected.push_back(kPrefix + cmd.replace(at, 2, "#12"));
        else
            expected.push_back(kPrefix + cmd);
    expectWire(f, sentSoFar(f, server), expected);
    EXPECT_TRUE(dialogs->boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Players, RosterMenuTest, ::testing::ValuesIn(kMenuCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RosterTest, ARowSelectedTwoCyclesBeforeStillKicksItsPlayer)
{
    Tfrm_main &f = loadedRoster();
    selectRow(f, 2);
    const QStringList carol = detailValues(f);
    ASSERT_EQ(carol[0], QStringLiteral("\"Carol\""));
    leaves("Alice");
    cycle(f);
    leaves("Bob");
    cycle(f);
    // The selection followed her to row 0, and her details stayed.
    EXPECT_EQ(f.lv_players->indexOfTopLevelItem(f.lv_players->currentItem()), 0);
    EXPECT_EQ(selectedName(f), QStringLiteral("Carol"));
    EXPECT_EQ(detailValues(f), carol);
    sentSoFar(f, server);

    f.kick1->trigger();

    expectWire(f, sentSoFar(f, server), {kPrefix + "status", kPrefix + "kick #12"});
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(RosterTest, ARowWhosePlayerLeftSendsNothingAndSaysSo)
{
    Tfrm_main &f = loadedRoster();
    selectRow(f, 2);
    leaves("Alice");
    cycle(f);
    ASSERT_EQ(selectedName(f), QStringLiteral("Carol"));
    leaves("Carol");
    f.ed_rconcmd->setText(QStringLiteral("typed"));
    sentSoFar(f, server);

    f.Banpermanent1->trigger();

    EXPECT_EQ(dialogs->texts(), std::vector<QString>{kNotFound});
    expectWire(f, sentSoFar(f, server), {kPrefix + "status"});
    EXPECT_EQ(f.ed_rconcmd->text(), QStringLiteral("typed"));

    // Once the list no longer shows her, nothing is selected.
    cycle(f);
    EXPECT_TRUE(f.lv_players->selectedItems().isEmpty());
}

// A refill keeps the selection on its player; of two players of one name it knows only
// which one was at the selected row.
struct NamesakeCase {
    const char *name;
    std::vector<std::string> players;
    int row;
    std::string leaving;
    int rowAfter;  // -1: none selected
};
void PrintTo(const NamesakeCase &c, std::ostream *os) { *os << c.name; }

const NamesakeCase kNamesakes[] = {
    {"TheSelectedOneKeepsHisRow", {"Dan", "Dan", "Carol"}, 1, "Carol", 1},
    {"NoneTakesTheOthersRow", {"Alice", "Dan", "Dan"}, 2, "Alice", -1},
};

class NamesakeSelectionTest : public RosterTest, public ::testing::WithParamInterface<NamesakeCase> {};

TEST_P(NamesakeSelectionTest, TheSelectionStaysOnlyWhereItWas)
{
    const NamesakeCase &c = GetParam();
    server.players.clear();
    server.status.clear();
    for (const std::string &name : c.players) {
        server.players.push_back({name, 1, static_cast<std::uint8_t>(server.players.size() + 1)});
        server.status.push_back({name, 20 + static_cast<int>(server.status.size())});
    }
    Tfrm_main &f = loadedPage();
    f.querytimer->start(std::chrono::hours(1));
    selectRow(f, c.row);

    leaves(c.leaving);
    cycle(f);

    ASSERT_EQ(f.lv_players->topLevelItemCount(), static_cast<int>(c.players.size()) - 1);
    const QList<QTreeWidgetItem *> selection = f.lv_players->selectedItems();
    EXPECT_EQ(selection.isEmpty() ? -1 : f.lv_players->indexOfTopLevelItem(selection.first()), c.rowAfter);
}

INSTANTIATE_TEST_SUITE_P(Players, NamesakeSelectionTest, ::testing::ValuesIn(kNamesakes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RosterTest, ARefillDuringTheSelectionsFetchShowsTheRowSelectedAfterIt)
{
    // Carol joined after the last status; while her row's fetch waits, Bob leaves and the
    // list is refilled, her row one up.
    server.players = {{"Alice", 1, 1}, {"Bob", 2, 2}, {"Carol", 3, 3}};
    server.status = {{"Alice", 10}, {"Bob", 11}};
    Tfrm_main &f = loadedPage();
    f.UDPClient_.setReceiveTimeout(3000);
    server.status = {{"Alice", 10}, {"Carol", 12}};
    const auto release = holdStatusReply();
    bool refilled = false;
    const auto timer = During(50, [&] {
        refilled = f.Busy();
        *release = true;
        TQueryPlayerList list;
        for (const char *name : {"Alice", "Carol"}) {
            TQueryPlayer p;
            p.Name = name;
            list.Items.push_back(p);
        }
        list.Count = static_cast<std::uint8_t>(list.Items.size());
        f.ShowPlayerList(list);
    });

    selectRow(f, 2);

    EXPECT_TRUE(refilled) << "the refill came during the fetch's wait";
    EXPECT_EQ(selectedName(f), QStringLiteral("Carol"));
    EXPECT_EQ(detailValues(f)[0], QStringLiteral("\"Carol\""));
    EXPECT_EQ(detailValues(f)[1], QStringLiteral("12"));
    expectWire(f, sentSoFar(f, server), {kPrefix + "status"});
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(PlayersTest, TwoPlayersOfTheRowsNameKickNeither)
{
    // The list came before Bob joined, the status before the two Dans did.
    server.players = {{"Dan", 1, 1}, {"Dan", 2, 2}};
    server.status = {{"Alice", 10}};
    Tfrm_main &f = loadedPage();
    server.status = {{"Bob", 11}, {"Dan", 21}, {"Dan", 22}};

    selectRow(f, 0);
    EXPECT_EQ(detailValues(f), kNoDetails) << "not Alice's, nor either Dan's";
    ASSERT_EQ(f.PlayerInfo.FCount(), 3);
    sentSoFar(f, server);

    f.kick1->trigger();

    EXPECT_EQ(dialogs->texts(), std::vector<QString>{kNotFound});
    expectWire(f, sentSoFar(f, server), {kPrefix + "status"});
}

// A nick holds at most 25 characters with its quotes; the list shows the whole name.
// Each player is listed and in the status, with the automatic query on; those who leave
// are dropped from the list by a cycle, while the status stays as it was.
struct NamedPlayer {
    std::string listed, inStatus;
    int userId;
};
struct NameCase {
    const char *name;
    std::vector<NamedPlayer> players;
    std::vector<std::string> leave;  // who leaves, by the name both the list and the status give
    int row;                         // selected once they left
    std::optional<int> userId;       // of the details the row shows and of its kick; none: nobody's
};
void PrintTo(const NameCase &c, std::ostream *os) { *os << c.name; }

NamedPlayer same(const std::string &name, int userId)
{
    return {name, name, userId};
}

// "a" and fifteen Cyrillic letters of two bytes: the nick's field holds eleven of them,
// one byte short of full, and no closing quote.
const std::string kLongUtf8 = [] {
    std::string s = "a";
    for (int i = 0; i < 15; ++i)
        s += "\xD0\x96";
    return s;
}();

// Two clan members whose nicks, cut by the field, are the same start of both names.
const std::string kClan1 = "[CLAN]Kommandant_Zweiund_1", kClan2 = "[CLAN]Kommandant_Zweiund_2";

const NameCase kNames[] = {
    {"CutByItsField", {same("Abcdefghijklmnopqrstuvwxyz0123", 31)}, {}, 0, 31},
    {"TheClosingQuoteFillsTheField", {same(std::string(23, 'a'), 31)}, {}, 0, 31},
    {"OneLongerThanTheFullField", {{std::string(23, 'a') + "z", std::string(23, 'a'), 31}}, {}, 0, std::nullopt},
    {"Utf8CutBeforeACharacter", {same(kLongUtf8, 31)}, {}, 0, 31},
    {"ALineBreakShowsAsABlank", {same("x\ry", 31)}, {}, 0, 31},
    {"TheStartOfALongerName", {{"Bob", "Bobby", 31}}, {}, 0, std::nullopt},
    {"ALongerNameThanTheRows", {{"Bobby", "Bob", 31}}, {}, 0, std::nullopt},
    {"ACutNickOfOneClanMember", {same(kClan1, 107), same("Bob", 11)}, {}, 0, 107},
    {"TheSecondClanMemberAfterAPlayerBeforeLeft", {same("A", 10), same(kClan1, 107), same(kClan2, 114)}, {"A"}, 1,
     std::nullopt},
    {"TheFirstClanMemberAfterAPlayerBeforeLeft", {same("A", 10), same(kClan1, 107), same(kClan2, 114)}, {"A"}, 0,
     std::nullopt},
    {"TheSecondOfTwoNamesakesAfterAPlayerBeforeLeft", {same("A", 10), same("Dan", 21), same("Dan", 22)}, {"A"}, 1,
     std::nullopt},
    {"TheFirstOfTwoNamesakes", {same("Dan", 21), same("Dan", 22)}, {}, 0, std::nullopt},
};

class NameMatchTest : public RosterTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameMatchTest, TheRowShowsAndKicksItsOwnPlayerOrNobody)
{
    const NameCase &c = GetParam();
    server.players.clear();
    server.status.clear();
    for (const NamedPlayer &p : c.players) {
        server.players.push_back({p.listed, 1, static_cast<std::uint8_t>(server.players.size() + 1)});
        server.status.push_back({p.inStatus, p.userId});
    }
    Tfrm_main &f = loadedPage();
    f.querytimer->start(std::chrono::hours(1));
    for (const std::string &name : c.leave) {
        leaves(name);
        cycle(f);
    }
    ASSERT_EQ(f.lv_players->topLevelItemCount(), static_cast<int>(c.players.size() - c.leave.size()));
    sentSoFar(f, server);

    selectRow(f, c.row);

    if (c.userId)
        EXPECT_EQ(detailValues(f)[1], QString::number(*c.userId));
    else
        EXPECT_EQ(detailValues(f), kNoDetails);
    EXPECT_TRUE(dialogs->boxes.empty());

    // Besides the status fetches, the row's own kick or nothing at all.
    std::vector<std::string> kicks;
    for (const std::string &cmd : kickSent(f))
        if (cmd != kPrefix + "status")
            kicks.push_back(cmd);
    if (c.userId) {
        EXPECT_EQ(kicks, std::vector<std::string>{kPrefix + "kick #" + std::to_string(*c.userId)});
        EXPECT_TRUE(dialogs->boxes.empty());
    } else {
        EXPECT_TRUE(kicks.empty());
        EXPECT_EQ(dialogs->texts(), std::vector<QString>{kNotFound});
    }
}

INSTANTIATE_TEST_SUITE_P(Players, NameMatchTest, ::testing::ValuesIn(kNames),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Refresh ----

TEST_F(PlayersTest, WhileTheAutomaticQueryRunsTheRefreshDoesNothing)
{
    Tfrm_main &f = loadedPage();
    selectRow(f, 0);
    f.querytimer->start(std::chrono::hours(1));

    f.btn_refresh->click();
    EXPECT_TRUE(sentSoFar(f, server).empty());
    EXPECT_EQ(detailValues(f), kAliceDetails);

    // A kick still sends its command; only the refresh after it does nothing.
    f.kick1->trigger();
    expectWire(f, sentSoFar(f, server), {kPrefix + "kick #7"});
    EXPECT_EQ(detailValues(f), kAliceDetails);
    EXPECT_EQ(f.PlayerInfo.FCount(), 2);
    f.querytimer->stop();
}

TEST_F(PlayersTest, RefreshFollowsTheSelection)
{
    Tfrm_main &f = loadedPage({false, true, true});
    f.btn_refresh->click();
    EXPECT_TRUE(sentSoFar(f, server).empty()) << "no server selected: nothing";
    EXPECT_TRUE(dialogs->boxes.empty());

    // Without a password only "players"; PlayerInfo keeps what it had.
    selectServer(f, server, {true, false, true});
    server.players = {{"Zed", 3, 1}};
    server.status = {};
    f.btn_refresh->click();
    expectWire(f, sentSoFar(f, server), {"players"});
    ASSERT_EQ(f.lv_players->topLevelItemCount(), 1);
    EXPECT_EQ(f.lv_players->topLevelItem(0)->text(0), QStringLiteral("Zed"));
    EXPECT_EQ(f.PlayerInfo.FCount(), 2);

    // A players query that times out: its notice, and the status query still runs.
    selectServer(f, server);
    selectRow(f, 0);
    sentSoFar(f, server);
    server.silenceAll();
    f.btn_refresh->click();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>{kTimeout});
    expectWire(f, sentSoFar(f, server), {"players", kPrefix + "status"});
    EXPECT_EQ(detailValues(f), kNoDetails);
}

// ---- the player menu ----

TEST_F(PlayersTest, TheMenuOpensOnARightClickAlsoWithoutASelectedRow)
{
    Tfrm_main &f = loadedPage();
    f.lv_players->clearSelection();
    ASSERT_TRUE(f.lv_players->selectedItems().isEmpty());
    const QPoint below(20, f.lv_players->viewport()->height() - 5);  // in the empty part of the list
    QContextMenuEvent click(QContextMenuEvent::Mouse, below, f.lv_players->viewport()->mapToGlobal(below));

    QCoreApplication::sendEvent(f.lv_players->viewport(), &click);

    EXPECT_TRUE(f.pop_player->isVisible());
    QStringList captions;
    for (QAction *a : f.pop_player->actions()) {
        captions << a->text();
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    }
    EXPECT_EQ(captions, (QStringList{"Kick", "Ban 1min", "Ban 2min", "Ban 5min", "Ban 10min", "Ban permanent"}));
    f.pop_player->hide();
}

// ---- the password never reaches the debug log ----

std::string hexOf(const std::string &s)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char ch : s) {
        out += digits[ch >> 4];
        out += digits[ch & 0x0F];
        out += ' ';
    }
    return out;
}

TEST_F(PlayersTest, TheDebugLogHoldsNoPasswordByteAfterAFullSession)
{
    server.password = "Gr\xFC" "n 7x";  // a blank and a byte beyond ASCII
    Tfrm_main &f = form();
    selectServer(f, server, {true, true, false});

    f.ed_rconcmd->setText(QStringLiteral("users"));
    f.btn_sendrconcmd->click();  // challenge request, then the command
    f.ed_rconcmd->setText(QStringLiteral("status"));
    f.btn_sendrconcmd->click();  // with the stored challenge
    f.btn_refresh->click();      // players and the status query
    selectRow(f, 0);
    f.Ban5min1->trigger();       // three commands and the refresh
    selectRow(f, 1);
    f.kick1->trigger();
    ASSERT_TRUE(dialogs->boxes.empty());
    const std::vector<fake::Received> sent = sentSoFar(f, server);
    ASSERT_EQ(sent.size(), 13u);
    EXPECT_EQ(linesOf(f.mem_rcondata)[1], QStringLiteral("users ok"));

    const std::string log = ToCp1252(f.mem_status->toPlainText());
    EXPECT_EQ(log.find(hexOf(server.password)), std::string::npos);
    EXPECT_EQ(log.find(server.password), std::string::npos);
    // The two sent commands are dumped with the password masked.
    std::string masked;
    for (std::size_t i = 0; i < server.password.size(); ++i)
        masked += "** ";
    const std::string maskedDump = hexOf("rcon " + server.challenge + " ") + masked;
    std::size_t seen = 0;
    for (std::size_t at = log.find(maskedDump); at != std::string::npos; at = log.find(maskedDump, at + 1))
        ++seen;
    EXPECT_EQ(seen, 2u);
}

}  // namespace
