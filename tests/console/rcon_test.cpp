// The Admin page against the fake game server: Send and its four tests, Return in the
// command field, Clear Log, and the indicator that the operator cannot change.
#include "rcon_helpers.h"
#include "server_list_support.h"

#include "codepage.h"
#include "refusal_cases.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <optional>
#include <ostream>

using namespace consoletest;

namespace {

// Matches the datagrams only while the fixture's server keeps challenge 1234567890 and password
// secret, which selectServer copies into the form. The command follows the trailing space, so an
// empty command leaves the prefix alone, as in KnownChallengeEmptyField.
const std::string kPrefix = "rcon 1234567890 secret ";

// One row per starting state of Send. kSendCases fills it by aggregate initialization in field
// order, so moving a field silently shifts every row. sent lists the exact datagram texts, output
// the lines of mem_rcondata, boxes the texts of the message boxes, and the last two fields are the
// command field and the stored challenge afterwards.
struct SendCase {
    const char *name;
    Selection selection;
    std::string typed;
    bool silent = false;                     // the server answers nothing
    // An empty fake::Bytes still counts as set, because the optional holds a value;
    // ReceiveErrorKeepsTheField relies on this to make the server answer with an empty datagram.
    std::optional<fake::Bytes> reply;        // the answer to every rcon command instead of the script's
    std::vector<std::string> sent;
    QStringList output;
    std::vector<QString> boxes;
    QString fieldAfter;
    std::string challengeAfter;
};
// Lets gtest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const SendCase &c, std::ostream *os) { *os << c.name; }

// Built with FromCp1252 because the literal holds a code page 1252 byte, and the comparison is
// against the decoded QString of the box.
const QString kNoServer = FromCp1252("Kein Server gew\xE4hlt!!!");
const QString kNoPassword = QStringLiteral("Kein Rcon password angegeben!");
const QString kTimeout = QStringLiteral("Ziel nicht erreichbar!");

// Traces: NoChallengeStored sends "challenge rcon" first, stores 1234567890 from the reply, then
// sends kPrefix + "users". ChallengeRequestTimesOut gets no reply, so it sends only the request,
// the challenge stays empty and the field keeps "users". CommandTimesOut has already emptied the
// field when the time-out box comes. ReceiveErrorKeepsTheField gets an empty reply, which gives an
// error box while the field keeps "users".
const SendCase kSendCases[] = {
    {"NoServerSelected", {false, true, true}, "users", false, {}, {}, {}, {kNoServer}, "users", "1234567890"},
    {"ServerWithoutPassword", {true, false, true}, "users", false, {}, {}, {}, {kNoPassword}, "users",
     "1234567890"},
    {"NoChallengeStored", {true, true, false}, "users", false, {},
     {"challenge rcon", kPrefix + "users"}, {"Sending :\"users\"", "users ok"}, {}, "users", "1234567890"},
    {"KnownChallengeEmptyField", {}, "", false, {}, {kPrefix}, {"Sending :\"\"", " ok"}, {}, "", "1234567890"},
    {"TypedWithRconInFront", {}, "rcon status", false, {}, {kPrefix + "rcon status"},
     {"Sending :\"rcon status\"", "rcon status ok"}, {}, "", "1234567890"},
    {"ReplyOfSevenBytes", {}, "writeid", false, fake::textReply(""), {kPrefix + "writeid"},
     {"Sending :\"writeid\"", "---> Erfolgreich!!!!"}, {}, "", "1234567890"},
    {"ChallengeRequestTimesOut", {true, true, false}, "users", true, {}, {"challenge rcon"}, {}, {kTimeout},
     "users", ""},
    {"CommandTimesOut", {}, "users", true, {}, {kPrefix + "users"}, {"Sending :\"users\""}, {kTimeout}, "",
     "1234567890"},
    {"ReceiveErrorKeepsTheField", {}, "users", false, fake::Bytes{}, {kPrefix + "users"}, {"Sending :\"users\""},
     {QStringLiteral("UDP Receive Error = 0.")}, "users", "1234567890"},
};

// The fixture supplies form(), server and dialogs; the parameter supplies one row of kSendCases.
class SendTest : public ConsoleFixture, public ::testing::WithParamInterface<SendCase> {};

// Sets the form's state directly instead of picking a server, so no selection queries run before
// the click and sentSoFar sees only what Send caused.
TEST_P(SendTest, SendsAsTheStateAllows)
{
    const SendCase &c = GetParam();
    Tfrm_main &f = form();
    selectServer(f, server, c.selection);
    if (c.silent)
        server.silenceAll();
    // Wraps the default responder. script and reply are copied into the lambda, so the responder
    // stays valid after this block ends.
    if (c.reply) {
        const fake::FakeGameServer::Responder script = server.defaultResponder();
        const fake::Bytes reply = *c.reply;
        server.setResponder([script, reply](const std::string &cmd) {
            // rfind with position 0 tests for a prefix. "challenge rcon" does not start with "rcon
            // ", so challenge requests still get the script's reply.
            return cmd.rfind("rcon ", 0) == 0 ? std::vector<fake::Bytes>{reply} : script(cmd);
        });
    }
    f.ed_rconcmd->setText(FromCp1252(c.typed));

    f.btn_sendrconcmd->click();

    // sentSoFar drains the server's record, so it runs once per test. expectWire also checks that
    // every datagram left from the console's one socket.
    expectWire(f, sentSoFar(f, server), c.sent);
    EXPECT_EQ(linesOf(f.mem_rcondata), c.output);
    EXPECT_EQ(dialogs->texts(), c.boxes);
    if (!c.boxes.empty()) {
        // With no server selected the box is a Warning. Every other notice in the table is an
        // Error, including a time-out while a server is selected.
        EXPECT_EQ(dialogs->boxes.front().kind, c.selection.selected ? BoxKind::Error : BoxKind::Warning);
    }
    EXPECT_EQ(f.ed_rconcmd->text(), c.fieldAfter);
    EXPECT_EQ(f.RconChallenge_, c.challengeAfter);
    EXPECT_EQ(f.frm_query, nullptr);
}

// gtest builds each test name from the case name, so the names must stay unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Admin, SendTest, ::testing::ValuesIn(kSendCases),
                         [](const auto &info) { return std::string(info.param.name); });

// sends says whether the key press in the command field must act like the Send button.
struct KeyCase {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool sends;
};
void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.name; }

// Return with any modifier sends. Qt reports keypad Enter with KeypadModifier, so the two keypad
// rows check that this modifier does not stop the send either. Tab and a letter must not send.
const KeyCase kKeyCases[] = {
    {"Return", Qt::Key_Return, Qt::NoModifier, true},
    {"ShiftReturn", Qt::Key_Return, Qt::ShiftModifier, true},
    {"CtrlReturn", Qt::Key_Return, Qt::ControlModifier, true},
    {"AltReturn", Qt::Key_Return, Qt::AltModifier, true},
    {"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, true},
    {"ShiftKeypadEnter", Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier, true},
    {"Tab", Qt::Key_Tab, Qt::NoModifier, false},
    {"LetterX", Qt::Key_X, Qt::NoModifier, false},
};

class ReturnKeyTest : public ConsoleFixture, public ::testing::WithParamInterface<KeyCase> {};

// A sending key must give the same datagram and lines as the button and empty the field. The
// LetterX row types an x into the field, which this test does not check.
TEST_P(ReturnKeyTest, ReturnWithAnyModifierSends)
{
    const KeyCase &c = GetParam();
    Tfrm_main &f = form();
    selectServer(f, server);
    f.ed_rconcmd->setText(QStringLiteral("users"));
    f.ed_rconcmd->setFocus();

    QTest::keyClick(f.ed_rconcmd, c.key, c.modifiers);

    if (c.sends) {
        expectWire(f, sentSoFar(f, server), {kPrefix + "users"});
        EXPECT_EQ(linesOf(f.mem_rcondata), (QStringList{"Sending :\"users\"", "users ok"}));
        EXPECT_EQ(f.ed_rconcmd->text(), QString());
    } else {
        // sentSoFar still sends its own marker, so an empty result means nothing arrived before
        // the marker.
        EXPECT_TRUE(sentSoFar(f, server).empty());
        EXPECT_TRUE(linesOf(f.mem_rcondata).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Admin, ReturnKeyTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A box takes the focus while it is up; afterwards the focus is back in the field.
class FocusTest : public ConsoleFixture, public ::testing::WithParamInterface<bool> {};

// The parameter chooses the notice. With true, a selected server that never answers gives
// kTimeout; with false, nothing is selected and kNoServer is shown.
TEST_P(FocusTest, FocusIsBackInTheFieldAfterABox)
{
    const bool timeout = GetParam();
    Tfrm_main &f = form();
    // QApplication::focusWidget reports focus only within the active window, so the focus checks
    // below would fail without this.
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    selectServer(f, server, {timeout, true, true});
    if (timeout)
        server.silenceAll();
    f.ed_rconcmd->setText(QStringLiteral("users"));
    f.ed_rconcmd->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), f.ed_rconcmd);
    bool movedAway = false;
    // Runs while the box is shown. Moving the focus to the output stands in for the box taking it,
    // so the last check proves the form puts the focus back, not just that the focus never left.
    dialogs->onMessage = [&](const RecordingDialogs::Box &) {
        f.mem_rcondata->setFocus();
        movedAway = QApplication::focusWidget() == f.mem_rcondata;
    };

    QTest::keyClick(f.ed_rconcmd, Qt::Key_Return, Qt::ShiftModifier);

    ASSERT_EQ(dialogs->texts(), std::vector<QString>{timeout ? kTimeout : kNoServer});
    EXPECT_TRUE(movedAway);
    EXPECT_EQ(QApplication::focusWidget(), f.ed_rconcmd);
}

INSTANTIATE_TEST_SUITE_P(Admin, FocusTest, ::testing::Bool(),
                         [](const auto &info) { return std::string(info.param ? "TimeoutNotice" : "Warning"); });

class AdminPageTest : public ConsoleFixture {};

// Exactly two lines before the clear: the "Sending" line and the reply. Only mem_rcondata may be
// emptied; the command field, the status log and the dialogs stay as they were.
TEST_F(AdminPageTest, ClearLogEmptiesOnlyTheOutput)
{
    Tfrm_main &f = form();
    selectServer(f, server);
    f.ed_rconcmd->setText(QStringLiteral("users"));
    f.btn_sendrconcmd->click();
    ASSERT_EQ(linesOf(f.mem_rcondata).size(), 2);
    f.ed_rconcmd->setText(QStringLiteral("next"));
    const QString debugLog = f.mem_status->toPlainText();
    ASSERT_FALSE(debugLog.isEmpty());

    f.btn_clearlog->click();

    EXPECT_TRUE(f.mem_rcondata->toPlainText().isEmpty());
    EXPECT_EQ(f.ed_rconcmd->text(), QStringLiteral("next"));
    EXPECT_EQ(f.mem_status->toPlainText(), debugLog);
    EXPECT_TRUE(dialogs->boxes.empty());

    // Later replies go to the emptied output.
    f.btn_sendrconcmd->click();
    // The new lines begin at the first line of the emptied output, with nothing left over from
    // before the clear.
    EXPECT_EQ(linesOf(f.mem_rcondata), (QStringList{"Sending :\"next\"", "next ok"}));
}

// The server waits 600 ms while the client waits up to 3000 ms, so the exchange is still open when
// the lambda clicks Clear Log. Busy() confirms the click landed mid-exchange. Afterwards only the
// reply remains, because the "Sending" line was written before the clear.
TEST_F(AdminPageTest, ClearLogActsWhileAnExchangeWaits)
{
    Tfrm_main &f = form();
    f.UDPClient_.setReceiveTimeout(3000);
    selectServer(f, server);
    server.setDelay(std::chrono::milliseconds(600));
    f.mem_rcondata->appendPlainText(QStringLiteral("old line"));
    f.ed_rconcmd->setText(QStringLiteral("users"));
    bool emptiedDuringWait = false;
    const auto timer = During(50, [&] {
        f.btn_clearlog->click();
        emptiedDuringWait = f.Busy() && f.mem_rcondata->toPlainText().isEmpty();
    });

    f.btn_sendrconcmd->click();

    EXPECT_TRUE(emptiedDuringWait);
    EXPECT_EQ(linesOf(f.mem_rcondata), QStringList{"users ok"});
}

class IndicatorTest : public ConsoleFixture, public ::testing::WithParamInterface<bool> {};

// cb_rconctrl mirrors RconEnabled. A mouse click, Space, and even setChecked from code must all
// leave it at the value of RconEnabled, without any box.
TEST_P(IndicatorTest, TheOperatorCannotChangeTheIndicator)
{
    const bool enabled = GetParam();
    Tfrm_main &f = form();
    f.RconEnabled = enabled ? 1 : 0;
    f.cb_rconctrl->setChecked(enabled);
    ASSERT_EQ(f.cb_rconctrl->isChecked(), enabled);

    QTest::mouseClick(f.cb_rconctrl, Qt::LeftButton);
    EXPECT_EQ(f.cb_rconctrl->isChecked(), enabled);
    QTest::keyClick(f.cb_rconctrl, Qt::Key_Space);
    EXPECT_EQ(f.cb_rconctrl->isChecked(), enabled);
    // Even a change made from code is reverted, so the form undoes the toggle instead of merely
    // blocking input.
    f.cb_rconctrl->setChecked(!enabled);
    EXPECT_EQ(f.cb_rconctrl->isChecked(), enabled);
    EXPECT_TRUE(dialogs->boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Admin, IndicatorTest, ::testing::Bool(),
                         [](const auto &info) { return std::string(info.param ? "RconEnabled" : "RconDisabled"); });

// selectServer stored 1234567890, then the server's challenge becomes 555. The first rcon is
// refused, so the form fetches the challenge, stores 555 and sends the command again. The output
// shows only the final answer.
TEST_F(AdminPageTest, ARestartedServerIsAskedOnceMoreWithItsNewChallenge)
{
    Tfrm_main &f = form();
    selectServer(f, server);
    server.challenge = "555";
    f.ed_rconcmd->setText(QStringLiteral("users"));

    f.btn_sendrconcmd->click();

    expectWire(f, sentSoFar(f, server), {kPrefix + "users", "challenge rcon", "rcon 555 secret users"});
    EXPECT_EQ(f.RconChallenge_, "555");
    EXPECT_EQ(linesOf(f.mem_rcondata), (QStringList{"Sending :\"users\"", "users ok"}));
    EXPECT_TRUE(dialogs->boxes.empty());

    // A server that refuses the new challenge too: its refusal is the answer shown.
    server.setResponder([](const std::string &cmd) {
        // Refuses every rcon as stale and hands out 777. The form retries once (555, request,
        // 777), then shows the second refusal's two lines instead of retrying again.
        return std::vector<fake::Bytes>{cmd == "challenge rcon" ? fake::challengeReply("777")
                                                                : fake::textReply(fake::kEngineStaleChallenge)};
    });
    // Cleared so that the check below sees only the second exchange.
    f.mem_rcondata->clear();
    f.ed_rconcmd->setText(QStringLiteral("users"));
    f.btn_sendrconcmd->click();
    expectWire(f, sentSoFar(f, server), {"rcon 555 secret users", "challenge rcon", "rcon 777 secret users"});
    EXPECT_EQ(linesOf(f.mem_rcondata), (QStringList{"Sending :\"users\"", "Bad rcon_password.", "Bad challenge."}));
}

// The server restarted, and refuses the stored challenge in one of the forms that
// servers use: only the stale challenge is fetched anew and the command sent once more.
class RefusalFormTest : public ConsoleFixture, public ::testing::WithParamInterface<fake::RefusalCase> {};

// A stale-challenge form costs one fetch and one resend. Any other refusal is shown line by line,
// and the stored challenge is kept.
TEST_P(RefusalFormTest, OnlyTheStaleChallengeIsAskedAgain)
{
    const fake::RefusalCase &c = GetParam();
    Tfrm_main &f = form();
    selectServer(f, server);
    server.challenge = "555";
    server.staleChallengeReply = c.text;
    f.ed_rconcmd->setText(QStringLiteral("users"));

    f.btn_sendrconcmd->click();

    // Both branches begin with the echo of the command.
    QStringList output{"Sending :\"users\""};
    if (c.staleChallenge) {
        expectWire(f, sentSoFar(f, server), {kPrefix + "users", "challenge rcon", "rcon 555 secret users"});
        EXPECT_EQ(f.RconChallenge_, "555");
        output << "users ok";
    } else {
        expectWire(f, sentSoFar(f, server), {kPrefix + "users"});
        EXPECT_EQ(f.RconChallenge_, "1234567890");
        for (const std::string &line : c.lines)
            output << QString::fromStdString(line);
    }
    EXPECT_EQ(linesOf(f.mem_rcondata), output);
    EXPECT_TRUE(dialogs->boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Admin, RefusalFormTest, ::testing::ValuesIn(fake::kRefusalCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The pick sends the challenge request, an empty rcon (kPrefix alone), the three queries and rcon
// status. The typed "sv_restart 1" is never among them, stays in the field, and nothing is echoed.
TEST_F(AdminPageTest, SelectingAServerSendsNoUnsentCommand)
{
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("with", server.address(), server.password)});
    f.ed_rconcmd->setText(QStringLiteral("sv_restart 1"));

    pickServer(f, 0);

    expectWire(f, sentSoFar(f, server),
               {"challenge rcon", kPrefix, "details", "players", "rules", kPrefix + "status"});
    EXPECT_EQ(f.ed_rconcmd->text(), QStringLiteral("sv_restart 1"));
    EXPECT_TRUE(f.mem_rcondata->toPlainText().isEmpty());
    EXPECT_TRUE(dialogs->boxes.empty());
}

}  // namespace
