// The server selection, the page queries and the automatic query against the fake server.
#include "console_fixture.h"
#include "server_list_support.h"

#include "codepage.h"
#include "page_control.h"
#include "string_grid.h"
#include "up_down.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <chrono>

using namespace consoletest;
using namespace std::chrono_literals;

namespace {

using Commands = std::vector<std::string>;

// The helpers read the fixture's server and dialogs. Each test clears the server's record before
// the commands it wants to count.
class SelectionTest : public ConsoleFixture {
protected:
    // The commands the server got, once the last expected one has arrived.
    Commands commandsAfter(std::size_t count)
    {
        // Returns whatever has arrived even when fewer came in time, so the equality check that
        // follows shows which commands are missing.
        EXPECT_TRUE(server.waitForCount(count, 1000ms)) << "fewer than " << count << " commands arrived";
        return server.commands();
    }
    // Built from the server's current challenge and password, so it matches only once the form has
    // stored those same values.
    std::string rcon(const std::string &command) const
    {
        return "rcon " + server.challenge + " " + server.password + " " + command;
    }
    // Counts only the time-out text; tests that must rule out other boxes also check boxes.size().
    int timeoutBoxes() const
    {
        int n = 0;
        for (const auto &b : dialogs->boxes)
            n += b.text == "Ziel nicht erreichbar!";
        return n;
    }
    QString comboText() { return form().cb_servers->currentText(); }
};

// Order checked: challenge request, empty rcon, details, players, rules, then rcon status. The
// status reply is what fills PlayerInfo, so FCount()==2 proves the status query ran.
TEST_F(SelectionTest, APasswordFetchesTheChallengeThenQueriesAndReadsThePlayerStatus)
{
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("with", server.address(), server.password), serverEntry("without", server.address())});
    pickServer(f, 0);

    EXPECT_EQ(commandsAfter(6), Commands({"challenge rcon", rcon(""), "details", "players", "rules", rcon("status")}));
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_EQ(f.ServerSelected, 1);
    EXPECT_EQ(f.RconEnabled, 1);
    EXPECT_TRUE(f.cb_rconctrl->isChecked());
    EXPECT_EQ(f.SelectedHost, "127.0.0.1");
    EXPECT_EQ(f.SelectedPort, server.port());
    EXPECT_EQ(f.RconPassword_, server.password);
    EXPECT_EQ(f.RconChallenge_, server.challenge);
    EXPECT_EQ(f.cb_servers->currentIndex(), 0);
    EXPECT_EQ(f.sg_details->cell(1, 0), "Fake Server");
    EXPECT_EQ(f.lv_players->topLevelItemCount(), 2);
    EXPECT_EQ(f.PlayerInfo.FCount(), 2) << "the status query did not run";
    EXPECT_TRUE(f.mem_rcondata->toPlainText().isEmpty()) << "the selection echoes nothing on the Admin page";

    // An entry without a password: no challenge, no status query, and the first entry's
    // password is not kept for it.
    server.clearReceived();
    // The record was cleared, so only these three queries count; a leftover password would have
    // added rcon datagrams.
    pickServer(f, 1);
    EXPECT_EQ(commandsAfter(3), Commands({"details", "players", "rules"}));
    EXPECT_EQ(f.ServerSelected, 1);
    EXPECT_EQ(f.RconEnabled, 0);
    EXPECT_FALSE(f.cb_rconctrl->isChecked());
    EXPECT_TRUE(f.RconPassword_.empty());
}

// The second server sends a stray challenge reply before each real answer. Neither the pick nor a
// timer cycle may turn that into an rcon with the first entry's password.
TEST_F(SelectionTest, AServerWithoutPasswordNeverGetsTheOneOfTheServerBefore)
{
    Tfrm_main &f = form();
    // The second server sends a challenge reply before every answer: taken for a reply,
    // it used to chain "rcon <challenge> <the first server's password> ".
    fake::FakeGameServer other;
    // The init-capture copies the default responder before setResponder replaces it, so the
    // wrapper does not call itself.
    other.setResponder([answer = other.defaultResponder()](const std::string &cmd) {
        std::vector<fake::Bytes> sent{fake::challengeReply("77")};
        for (fake::Bytes &d : answer(cmd))
            sent.push_back(std::move(d));
        return sent;
    });
    // "status" in the field gives a stray rcon a visible command if one is sent.
    f.ed_rconcmd->setText("status");
    setServerList(f, {serverEntry("with", server.address(), server.password), serverEntry("without", other.address())});
    pickServer(f, 0);
    ASSERT_EQ(f.RconEnabled, 1);

    pickServer(f, 1);
    EXPECT_EQ(f.ServerSelected, 1);
    EXPECT_EQ(f.RconEnabled, 0);
    // And the timer's cycle for it.
    f.cb_autoQuery->setChecked(true);
    f.cb_autoQuery->setChecked(false);

    ASSERT_TRUE(other.waitForCount(6, 1000ms));
    EXPECT_EQ(other.commands(), Commands({"details", "players", "rules", "details", "players", "rules"}));
    EXPECT_TRUE(dialogs->boxes.empty());
}

// silenced is the one command left unanswered; sent lists what arrives before the selection stops
// at it; password says whether the entry has one; detailsShown says whether the details reply
// arrived and filled the grid.
struct Unanswered {
    const char *what;
    const char *silenced;
    bool password;
    Commands sent;
    bool detailsShown;
};

void PrintTo(const Unanswered &u, std::ostream *os)
{
    *os << u.what;
}

class UnansweredSelectionTest : public SelectionTest, public ::testing::WithParamInterface<Unanswered> {};

// The selection stops at the first unanswered command. The challenge case sends only the request,
// the details case only details, and the rules case gets details and players answered, so its grid
// shows the name. In each case one time-out box follows, and the state is reset to nothing
// selected.
TEST_P(UnansweredSelectionTest, TheFirstSelectionFailsAndResets)
{
    const Unanswered &u = GetParam();
    Tfrm_main &f = form();
    server.silence({u.silenced});
    setServerList(f, {serverEntry("one", server.address(), u.password ? server.password : "")});
    pickServer(f, 0);

    EXPECT_EQ(commandsAfter(u.sent.size()), u.sent);
    EXPECT_EQ(timeoutBoxes(), 1);
    EXPECT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(f.cb_servers->currentIndex(), -1);
    EXPECT_EQ(comboText(), FromCp1252(kNoServer));
    EXPECT_EQ(f.RconEnabled, 0);
    EXPECT_FALSE(f.cb_rconctrl->isChecked());
    EXPECT_EQ(f.ServerSelected, 0);
    EXPECT_EQ(f.PlayerInfo.FCount(), 0) << "no status query after a failed selection";
    EXPECT_EQ(f.sg_details->cell(1, 0) == "Fake Server", u.detailsShown);

    // Nothing is selected, so the pages warn and send nothing.
    server.clearReceived();
    dialogs->boxes.clear();
    // Tab 2 is Rules. With nothing selected it only warns, and 100 ms of silence shows that
    // nothing was sent.
    QTest::mouseClick(f.pc_Server->tab(2), Qt::LeftButton);
    EXPECT_EQ(dialogs->texts(), std::vector<QString>({FromCp1252(kNoServerSelected)}));
    EXPECT_FALSE(server.waitForCount(1, 100ms));
}

// Names are the first five characters of the silenced command: "chall", "detai" and "rules", which
// are unique.
INSTANTIATE_TEST_SUITE_P(
    Selection, UnansweredSelectionTest,
    ::testing::Values(
        Unanswered{"challenge unanswered", "challenge rcon", true, {"challenge rcon"}, false},
        Unanswered{"details unanswered", "details", false, {"details"}, false},
        Unanswered{"rules unanswered", "rules", false, {"details", "players", "rules"}, true}),
    [](const auto &info) { return std::string(info.param.silenced).substr(0, 5); });

// After a good pick, a failed pick clears the combo but leaves ServerSelected at 1 and takes the
// failed entry's port, so later page queries go to the silent server.
TEST_F(SelectionTest, AFailedSelectionAfterAGoodOneKeepsServerSelectedAndTheFailedAddress)
{
    fake::FakeGameServer silent;
    silent.silenceAll();
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("good", server.address()), serverEntry("gone", silent.address())});
    pickServer(f, 0);
    ASSERT_EQ(f.ServerSelected, 1);
    pickServer(f, 1);
    EXPECT_EQ(timeoutBoxes(), 1);
    EXPECT_EQ(f.ServerSelected, 1);
    EXPECT_EQ(f.cb_servers->currentIndex(), -1);
    EXPECT_EQ(f.SelectedPort, silent.port());

    // Turning to Rules asks the entry that failed.
    server.clearReceived();
    silent.clearReceived();
    QTest::mouseClick(f.pc_Server->tab(2), Qt::LeftButton);
    EXPECT_EQ(silent.commands(), Commands({"rules"}));
    EXPECT_TRUE(server.commands().empty());
}

TEST_F(SelectionTest, AnAddressWithoutColonIsAnInvalidHostAndSendsNothing)
{
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("good", server.address()), serverEntry("bad", "127.0.0.1")});
    pickServer(f, 0);
    ASSERT_EQ(f.ServerSelected, 1);
    server.clearReceived();

    pickServer(f, 1);
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(dialogs->boxes[0].text, FromCp1252("ung\xFCltiger Host."));
    EXPECT_FALSE(server.waitForCount(1, 100ms));
    // The selection stays that of the entry before, host and port together.
    EXPECT_EQ(f.SelectedHost, "127.0.0.1");
    EXPECT_EQ(f.SelectedPort, server.port());
    EXPECT_EQ(f.cb_servers->currentIndex(), 1) << "the combo keeps the entry as picked";
    EXPECT_EQ(f.ServerSelected, 1);
}

// page is the tab index in pc_Server; sent holds the commands that turning to it must send.
struct PageCase {
    const char *what;
    int page;
    Commands sent;
};

void PrintTo(const PageCase &c, std::ostream *os)
{
    *os << c.what;
}

class PageChangeTest : public SelectionTest, public ::testing::WithParamInterface<PageCase> {};

// Waiting for all six selection commands before clearing keeps late selection traffic out of the
// count. The check 100 ms later makes sure nothing follows the expected commands.
TEST_P(PageChangeTest, TurningToAPageQueriesTheSelectedServer)
{
    const PageCase &c = GetParam();
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("one", server.address(), server.password)});
    pickServer(f, 0);
    ASSERT_EQ(f.RconEnabled, 1);
    ASSERT_TRUE(server.waitForCount(6, 1000ms));
    server.clearReceived();
    QTest::mouseClick(f.pc_Server->tab(c.page), Qt::LeftButton);
    EXPECT_EQ(f.pc_Server->activePageIndex(), c.page);
    EXPECT_EQ(commandsAfter(c.sent.size()), c.sent);
    EXPECT_FALSE(server.waitForCount(c.sent.size() + 1, 100ms));
    EXPECT_TRUE(dialogs->boxes.empty());
}

// Only Server, Players and Rules query; Players adds rcon status because the entry has a password.
// The literal prefix assumes the fixture server's defaults.
INSTANTIATE_TEST_SUITE_P(
    Selection, PageChangeTest,
    ::testing::Values(PageCase{"Server", 0, {"details"}},
                      PageCase{"Players", 1, {"players", "rcon 1234567890 secret status"}},
                      PageCase{"Rules", 2, {"rules"}}, PageCase{"Admin", 3, {}}, PageCase{"Options", 4, {}},
                      PageCase{"About", 5, {}}),
    [](const auto &info) { return std::string(info.param.what); });

// Pages 0 to 2 would query, so only they warn; 3 to 5 stay silent. Each page is still shown after
// its box.
TEST_F(SelectionTest, PagesWithoutASelectedServerWarnOnlyWhereTheyWouldQuery)
{
    Tfrm_main &f = form();
    for (int page = 0; page < 6; ++page) {
        dialogs->boxes.clear();
        QTest::mouseClick(f.pc_Server->tab(page), Qt::LeftButton);
        const std::size_t warnings = page < 3 ? 1 : 0;
        ASSERT_EQ(dialogs->boxes.size(), warnings) << page;
        if (warnings) {
            EXPECT_EQ(dialogs->boxes[0].kind, BoxKind::Warning);
            EXPECT_EQ(dialogs->boxes[0].text, FromCp1252(kNoServerSelected));
        }
        EXPECT_EQ(f.pc_Server->activePageIndex(), page) << "the page stays shown";
    }
    EXPECT_FALSE(server.waitForCount(1, 100ms));
}

// The box is unticked after the warning, so the second click is a fresh tick and warns again,
// which makes two boxes in total.
TEST_F(SelectionTest, TickingAutoQueryWithoutAServerWarnsOnce)
{
    Tfrm_main &f = form();
    f.cb_autoQuery->click();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>({FromCp1252(kNoServerSelected)}));
    EXPECT_FALSE(f.cb_autoQuery->isChecked());
    EXPECT_EQ(f.cb_autoQueryTag, 0);
    EXPECT_FALSE(f.querytimer->isActive());
    // And the next tick warns once again.
    f.cb_autoQuery->click();
    EXPECT_EQ(dialogs->boxes.size(), 2u);
    EXPECT_FALSE(server.waitForCount(1, 100ms));
}

// The tick runs one cycle at once and starts a 5000 ms timer. With the seconds field emptied, the
// next tick uses 1000 ms. The last click unticks, so the timer stops before teardown.
TEST_F(SelectionTest, TickingRunsOneCycleAtOnceAndStartsTheTimer)
{
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("one", server.address())});
    pickServer(f, 0);
    ASSERT_TRUE(server.waitForCount(3, 1000ms));
    server.clearReceived();

    f.cb_autoQuery->click();
    EXPECT_EQ(commandsAfter(3), Commands({"details", "players", "rules"}));
    EXPECT_TRUE(f.querytimer->isActive());
    EXPECT_EQ(f.querytimer->interval(), 5000);
    EXPECT_TRUE(f.frm_query == nullptr);

    // While it runs, turning to a page sends nothing.
    server.clearReceived();
    // Pages 0 to 2 query when turned to, but not while the automatic query runs.
    for (int page : {0, 1, 2})
        QTest::mouseClick(f.pc_Server->tab(page), Qt::LeftButton);
    EXPECT_FALSE(server.waitForCount(1, 100ms));

    // Unticked, it stops; a seconds field that holds no number gives one second.
    f.cb_autoQuery->click();
    EXPECT_FALSE(f.querytimer->isActive());
    // findChild reaches the spin box's inner line edit, so its text can be emptied, which setValue
    // cannot do.
    f.ed_autoquery->findChild<QLineEdit *>()->clear();
    f.cb_autoQuery->click();
    EXPECT_EQ(f.querytimer->interval(), 1000);
    f.cb_autoQuery->click();
}

// With a 1 s interval and a silent server, the immediate cycle times out (box 1) and the timer
// starts anyway. The timer's own cycle times out (box 2) and stops it, while the box stays ticked.
// Each cycle sends only details, because it stops at the first unanswered command.
TEST_F(SelectionTest, ACycleWithoutReplyStopsTheTimerAndTheBoxStaysTicked)
{
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("one", server.address())});
    pickServer(f, 0);
    ASSERT_TRUE(server.waitForCount(3, 1000ms));
    server.silenceAll();
    server.clearReceived();
    f.ed_autoquery->setValue(1);

    // While the second time-out box is up, the running timer's next tick comes due and
    // starts nothing. Qt does not deliver a tick inside the timer's own handler; it moves
    // the timer on to the next one, so its remaining time grows again.
    bool timerRanDuringBox = false;
    bool tickDueDuringBox = false;
    // Runs only for the second notice. It checks that the timer is still active, then waits until
    // its next tick has come due while the box is up.
    dialogs->onMessage = [&](const RecordingDialogs::Box &) {
        if (timeoutBoxes() == 2) {
            timerRanDuringBox = f.querytimer->isActive();
            int remaining = f.querytimer->remainingTime();
            tickDueDuringBox = fake::waitUntil(
                [&] {
                    processEvents();
                    const int now = f.querytimer->remainingTime();
                    // The remaining time counts down, so a larger reading means the due point
                    // passed and Qt moved the timer on. For example, readings of 300, then 100,
                    // then 950 end the wait, and server.commands() showing only two details proves
                    // that tick started nothing.
                    const bool passed = now > remaining;
                    remaining = now;
                    return passed;
                },
                4000ms);
        }
    };
    f.cb_autoQuery->click();
    EXPECT_EQ(timeoutBoxes(), 1) << "the immediate cycle gives one notice";
    EXPECT_TRUE(f.querytimer->isActive()) << "the timer starts whatever that cycle gave";
    ASSERT_TRUE(fake::waitUntil(
        [&] {
            processEvents();
            return !f.querytimer->isActive();
        },
        4000ms));
    EXPECT_EQ(timeoutBoxes(), 2);
    EXPECT_TRUE(timerRanDuringBox);
    EXPECT_TRUE(tickDueDuringBox);
    EXPECT_TRUE(f.cb_autoQuery->isChecked());
    EXPECT_EQ(server.commands(), Commands({"details", "details"}));
    EXPECT_EQ(f.ServerSelected, 1);

    // Stopped: a page change queries again.
    server.speak();
    dialogs->onMessage = nullptr;
    QTest::mouseClick(f.pc_Server->tab(2), Qt::LeftButton);
    EXPECT_EQ(commandsAfter(3).back(), "rules");
}

// The 300 ms delay keeps each exchange waiting while the lambda runs about 100 ms in. Unticking
// during the first cycle must keep the timer from starting once that cycle ends. Ticking during a
// plain exchange must revert the box and start no cycle, so only "rules" reaches the server.
TEST_F(SelectionTest, TheBoxDuringAnExchangeNeverLeavesTheTimerRunningUnticked)
{
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("one", server.address())});
    pickServer(f, 0);
    ASSERT_TRUE(server.waitForCount(3, 1000ms));
    f.UDPClient_.setReceiveTimeout(3000);
    server.setDelay(300ms);

    // Unticked while its first cycle waits: the timer does not start afterwards.
    const auto untick = During(100, [&] { f.cb_autoQuery->click(); });
    f.cb_autoQuery->click();
    EXPECT_FALSE(f.cb_autoQuery->isChecked());
    EXPECT_FALSE(f.querytimer->isActive());

    // Ticked while another exchange waits: no cycle starts and the box goes back.
    server.clearReceived();
    const auto tick = During(100, [&] { f.cb_autoQuery->click(); });
    ASSERT_EQ(exchange("rules"), true);
    EXPECT_FALSE(f.cb_autoQuery->isChecked());
    EXPECT_FALSE(f.querytimer->isActive());
    EXPECT_EQ(server.commands(), Commands({"rules"}));
    EXPECT_TRUE(dialogs->boxes.empty());
}

// A Down key during a waiting exchange leaves the combo at 0 and sends nothing more. The record is
// not cleared afterwards, so the later pick adds three queries to the first details, making four.
TEST_F(SelectionTest, APickInTheComboWhileAnExchangeWaitsIsNotTaken)
{
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("one", server.address()), serverEntry("two", server.address())});
    pickServer(f, 0);
    ASSERT_TRUE(server.waitForCount(3, 1000ms));
    server.clearReceived();
    f.UDPClient_.setReceiveTimeout(3000);
    server.setDelay(600ms);
    int indexDuring = -2;
    const auto during = During(100, [&] {
        f.cb_servers->setFocus();
        QTest::keyClick(f.cb_servers, Qt::Key_Down);
        indexDuring = f.cb_servers->currentIndex();
    });
    ASSERT_EQ(exchange("details"), true);
    EXPECT_EQ(indexDuring, 0);
    EXPECT_EQ(f.cb_servers->currentIndex(), 0);
    EXPECT_EQ(server.commands(), Commands({"details"}));

    // Afterwards the same key picks the next server and selects it.
    server.setDelay(0ms);
    QTest::keyClick(f.cb_servers, Qt::Key_Down);
    EXPECT_EQ(f.cb_servers->currentIndex(), 1);
    EXPECT_EQ(commandsAfter(4), Commands({"details", "details", "players", "rules"}));
}

// Partial text matches no item, so the index becomes -1 and nothing is sent within 50 ms. Adding
// the second server's port and pressing Return names item 1, which selects it and queries only
// that server.
TEST_F(SelectionTest, TypingIntoTheComboLeavesNoItemSelectedUntilATextNamesOne)
{
    fake::FakeGameServer second;
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("one", server.address()), serverEntry("two", second.address())});
    pickServer(f, 0);
    ASSERT_TRUE(server.waitForCount(3, 1000ms));
    server.clearReceived();

    QLineEdit *edit = f.cb_servers->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, "127.0.0.1:");
    EXPECT_EQ(f.cb_servers->currentIndex(), -1);
    EXPECT_EQ(edit->text(), "127.0.0.1:");
    EXPECT_FALSE(server.waitForCount(1, 50ms));

    // Confirmed, a text that names an item picks it.
    QTest::keyClicks(edit, QString::number(second.port()));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(f.cb_servers->currentIndex(), 1);
    EXPECT_TRUE(second.waitForCount(3, 1000ms));
    EXPECT_TRUE(server.commands().empty());
}

// Removing the only entry stops the automatic query, clears the rcon state and the selection,
// blanks all 7 rows of the details grid and the entry fields, and disables Remove with tag -1, all
// without a box.
TEST_F(SelectionTest, RemovingTheLastEntryResetsTheSelection)
{
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("one", server.address(), server.password)});
    pickServer(f, 0);
    f.cb_autoQuery->click();
    ASSERT_TRUE(f.querytimer->isActive());
    ASSERT_EQ(f.RconEnabled, 1);
    ASSERT_FALSE(f.sg_details->cell(1, 0).isEmpty());

    f.lw_serverlist->setCurrentItem(f.lw_serverlist->topLevelItem(0));
    ASSERT_TRUE(f.btn_remove->isEnabled());
    QTest::mouseClick(f.btn_remove, Qt::LeftButton);

    EXPECT_EQ(f.ServerCount(), 0);
    EXPECT_EQ(f.lw_serverlist->topLevelItemCount(), 0);
    EXPECT_EQ(f.cb_servers->count(), 0);
    EXPECT_EQ(f.cb_servers->currentIndex(), -1);
    EXPECT_EQ(comboText(), FromCp1252(kNoServer));
    EXPECT_FALSE(f.cb_autoQuery->isChecked());
    EXPECT_FALSE(f.querytimer->isActive());
    EXPECT_EQ(f.RconEnabled, 0);
    EXPECT_FALSE(f.cb_rconctrl->isChecked());
    EXPECT_EQ(f.ServerSelected, 0);
    EXPECT_EQ(f.sg_details->rowCount(), 7);
    for (int row = 0; row < f.sg_details->rowCount(); ++row)
        EXPECT_TRUE(f.sg_details->cell(0, row).isEmpty() && f.sg_details->cell(1, row).isEmpty()) << row;
    EXPECT_TRUE(f.ed_servername->text().isEmpty() && f.ed_ip->text().isEmpty() && f.ed_rconpwd->text().isEmpty());
    EXPECT_FALSE(f.btn_remove->isEnabled());
    EXPECT_EQ(f.btn_removeTag, -1);
    EXPECT_TRUE(dialogs->boxes.empty());
}

// A 60-character name is stored cut to 50 characters, while the list row keeps all 60. The first
// entry has no password, so its row shows "0" and only the three queries run; the up-down range is
// 1 to 1.
TEST_F(SelectionTest, AddSelectsAndQueriesTheNewEntry)
{
    Tfrm_main &f = form();
    const std::string longName(60, 'n');
    f.ed_servername->setText(QString::fromStdString(longName));
    f.ed_ip->setText(QString::fromStdString(server.address()));
    QTest::mouseClick(f.btn_add, Qt::LeftButton);

    EXPECT_EQ(commandsAfter(3), Commands({"details", "players", "rules"}));
    ASSERT_EQ(f.ServerCount(), 1);
    EXPECT_EQ(f.ServerEntries[0].Name.str(), longName.substr(0, 50));
    EXPECT_EQ(f.ServerEntries[0].HasPassword, 0);
    EXPECT_EQ(f.lw_serverlist->topLevelItem(0)->text(0).size(), 60) << "the row shows the name as typed";
    EXPECT_EQ(f.lw_serverlist->topLevelItem(0)->text(2), "0");
    EXPECT_EQ(f.cb_servers->currentIndex(), 0);
    EXPECT_EQ(comboText(), QString::fromStdString(server.address()));
    EXPECT_EQ(f.ServerSelected, 1);
    EXPECT_EQ(f.ud_queryserver->minimum(), 1);
    EXPECT_EQ(f.ud_queryserver->maximum(), 1);

    // A second one, with a password, is selected in its turn.
    server.clearReceived();
    f.ed_servername->setText("zwei");
    f.ed_rconpwd->setText(QString::fromStdString(server.password));
    // With a password, the new entry's selection starts with the challenge request and enables
    // rcon. The up-down maximum grows to 2 while its position stays 1.
    QTest::mouseClick(f.btn_add, Qt::LeftButton);
    EXPECT_EQ(commandsAfter(6).front(), "challenge rcon");
    ASSERT_EQ(f.ServerCount(), 2);
    EXPECT_EQ(f.ServerEntries[1].Password.str(), server.password);
    EXPECT_EQ(f.cb_servers->currentIndex(), 1);
    EXPECT_EQ(f.RconEnabled, 1);
    EXPECT_EQ(f.ud_queryserver->maximum(), 2);
    EXPECT_EQ(f.ud_queryserver->position(), 1);
    EXPECT_TRUE(dialogs->boxes.empty());
}

// "irgendwo" has no colon, so the selection rejects it as an invalid host. The entry is already
// stored and shown at combo index 0, but the up-down maximum is still 0.
TEST_F(SelectionTest, AddWithAnAddressTheSelectionRejectsKeepsTheEntry)
{
    Tfrm_main &f = form();
    f.ed_servername->setText("kaputt");
    f.ed_ip->setText("irgendwo");
    QTest::mouseClick(f.btn_add, Qt::LeftButton);
    EXPECT_EQ(dialogs->texts(), std::vector<QString>({FromCp1252("ung\xFCltiger Host.")}));
    EXPECT_EQ(f.ServerCount(), 1);
    EXPECT_EQ(f.lw_serverlist->topLevelItemCount(), 1);
    EXPECT_EQ(f.cb_servers->currentIndex(), 0);
    EXPECT_EQ(f.ud_queryserver->maximum(), 0) << "Add ended before its last step";
}

}  // namespace
