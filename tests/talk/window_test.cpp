// The chat window against a fake game server on loopback: the live log, chat,
// keys and focus, closing, and the log window's commands.
#include "window_support.h"

#include "handler_text.h"

#include "box_probe.h"
#include "file_rights.h"

#include "codepage.h"
#include "cp1252.h"
#include "log_render.h"
#include "fake_game_server.h"
#include "refusal_cases.h"
#include "udp_sockets.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QMenu>
#include <QRegularExpression>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QApplication>
#include <QCloseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace talktest;
using namespace std::chrono_literals;

namespace {

const QColor kBlack(0, 0, 0), kRed(255, 0, 0), kBlue(0, 0, 255), kGreen(0, 128, 0);
const std::string kChallenge = "1234567890", kPassword = "secret";

class ChatWindow : public ::testing::Test {
protected:
    void open(std::optional<std::string> fifth = std::nullopt)
    {
        w = std::make_unique<Tfrm_chat>(argsFor("127.0.0.1", server.port(), kChallenge, kPassword, fifth), ui);
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }
    void fromServer(const std::string &line) { server.sendTo("127.0.0.1", w->UDPServer.localPort(), fake::bytesOf(line)); }
    bool waitLines(std::size_t n) { return pumpUntil([&] { return logLines(*w).size() >= n; }); }
    std::vector<std::string> commands() { return server.commands(); }
    // Every command the window has sent so far: a marker sent last from its socket
    // arrives after all of them.
    std::vector<std::string> sentSoFar()
    {
        const std::string marker = "test-marker";
        w->UDPServer.send("127.0.0.1", server.port(), CommandDatagram(marker));
        EXPECT_TRUE(fake::waitUntil([&] { return !commands().empty() && commands().back() == marker; }, 5s));
        std::vector<std::string> sent = commands();
        if (!sent.empty() && sent.back() == marker)
            sent.pop_back();
        return sent;
    }

    // The window's commands time out by `now`, which only the test moves.
    void useTestClock() { w->setClock([this] { return now; }); }

    fake::FakeGameServer server;
    RecordingUi ui;
    std::unique_ptr<Tfrm_chat> w;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
};

TEST_F(ChatWindow, HasItsLayoutAndMenu)
{
    open();
    EXPECT_EQ(w->windowTitle(), "Chat");
    EXPECT_EQ(w->size(), QSize(367, 240));
    EXPECT_EQ(w->btn_sendmsg->text(), "Send");
    ASSERT_EQ(w->pm_memo->actions().size(), 3);
    EXPECT_EQ(w->pm_memo->actions()[0]->text(), "ClearLog...");
    EXPECT_EQ(w->pm_memo->actions()[1]->text(), "Save...");
    EXPECT_EQ(w->pm_memo->actions()[2]->text(), "Stay on Top");
    EXPECT_FALSE(w->StayonTop1->isChecked());
    EXPECT_EQ(w->focusWidget(), w->mem_display);  // first in the tab order
}

TEST_F(ChatWindow, ServerLinesAppearInOrderAndStrangersAreNotHeard)
{
    open();
    fake::Stranger stranger;
    for (int i = 0; i < 300; ++i) {
        fromServer(sayLine("Alice", "CT", "line " + std::to_string(i)));
        stranger.sendTo("127.0.0.1", w->UDPServer.localPort(),
                        fake::bytesOf(sayLine("Mallory", "CT", "forged " + std::to_string(i))));
    }
    ASSERT_TRUE(waitLines(300));
    const QStringList texts = logTexts(*w);
    ASSERT_EQ(texts.size(), 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(texts[i], QString("Alice :  \"line %1\"").arg(i));
    EXPECT_EQ(w->UDPServer.dropped(), 0u);
}

// Counts the paints of a widget.
class PaintCount : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

TEST_F(ChatWindow, AStreamOfLinesEndsPaintedWithItsLastLineInView)
{
    open();
    PaintCount count;
    w->mem_display->viewport()->installEventFilter(&count);
    // Bursts a few milliseconds apart, the window running between them: lines come while
    // a frame is held, and only the frame takes them (nothing wakes the window for them).
    for (int i = 0; i < 500; ++i) {
        fromServer(sayLine("Alice", "CT", "line " + std::to_string(i)));
        if (i % 10 == 9)
            QTest::qWait(3);
    }
    ASSERT_TRUE(waitLines(500));
    count.paints = 0;  // the last line is in the log; the screen must follow
    ASSERT_TRUE(pumpUntil([&] { return count.paints > 0; }));
    EXPECT_TRUE(w->mem_display->updatesEnabled());
    const QWidget *view = w->mem_display->viewport();
    EXPECT_EQ(w->mem_display->cursorForPosition(QPoint(10, view->height() - 8)).block().text(),
              "Alice :  \"line 499\"");
    const QStringList texts = logTexts(*w);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(texts[i], QString("Alice :  \"line %1\"").arg(i));
}

TEST_F(ChatWindow, RendersEachKindInItsColour)
{
    open();
    const std::string p = "L 12/16/2026 - 10:00:00: ";
    fromServer(p + "World triggered \"Round_Start\"\n");
    fromServer(sayLine("Bob the Builder", "TERRORIST", "we can <b>fix</b> it"));
    fromServer(p + "\"Alice<2><STEAM_0:1:1><CT>\" killed \"Bob<3><STEAM_0:1:2><TERRORIST>\" with \"ak47\"\n");
    fromServer(p + "\"Alice<2><STEAM_0:1:1><CT>\" killed \"Carl<4><STEAM_0:1:3><CT>\" with \"m4a1\"\n");
    fromServer(p + "\"Alice<2><STEAM_0:1:1><CT>\" say_team \"hidden\"\n");
    fromServer(p + "World triggered \"Round_End\"\n");
    ASSERT_TRUE(waitLines(4));
    const auto lines = logLines(*w);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "-------------------Round Start-------------------");
    EXPECT_EQ(lines[0].colour, kBlue);
    EXPECT_TRUE(lines[0].bold);
    EXPECT_EQ(lines[1].text, "Bob the Builder :  \"we can <b>fix</b> it\"");  // markup stays text
    EXPECT_EQ(lines[1].colour, kBlack);
    EXPECT_FALSE(lines[1].bold);
    EXPECT_EQ(lines[2].text, "TK!!!: Alice killed Carl with m4a1");
    EXPECT_EQ(lines[2].colour, kRed);
    EXPECT_TRUE(lines[2].bold);
    EXPECT_EQ(lines[3].text, "--------------------Round End--------------------");
}

TEST_F(ChatWindow, Utf8NamesAndChatShowAsUtf8AndOlderBytesAsCp1252)
{
    open();
    fromServer(sayLine("\xD0\x96\xC3\xBCrgen", "CT", "gr\xC3\xBC\xC3\x9F dich \xE2\x82\xAC"));
    fromServer(sayLine("J\xFCrgen", "CT", "gr\xFC\xDF dich \x80"));
    ASSERT_TRUE(waitLines(2));
    const auto lines = logLines(*w);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, QStringLiteral(u"\u0416\u00FCrgen :  \"gr\u00FC\u00DF dich \u20AC\""));
    EXPECT_EQ(lines[1].text, QStringLiteral(u"J\u00FCrgen :  \"gr\u00FC\u00DF dich \u20AC\""));
}

TEST_F(ChatWindow, ReceiveErrorsDropOnlyTheirDatagram)
{
    open();
    server.sendTo("127.0.0.1", w->UDPServer.localPort(), {});
    server.sendTo("127.0.0.1", w->UDPServer.localPort(), fake::Bytes(8193, 'x'));
    std::string withZero = sayLine("Alice", "CT", std::string("a\0b", 3));
    fromServer(withZero);
    fromServer(sayLine("Alice", "CT", std::string(8192 - sayLine("Alice", "CT", "").size(), 'y')));
    ASSERT_TRUE(waitLines(2));
    const QStringList texts = logTexts(*w);
    EXPECT_EQ(texts[0], QString("Alice :  \"a") + QChar(0) + "b\"");
    EXPECT_EQ(texts[1].size(), 9 + 8192 - static_cast<int>(sayLine("Alice", "CT", "").size()) + 2);
}

TEST_F(ChatWindow, EveryLineMovesTheCaretToTheEnd)
{
    open();
    fromServer(sayLine("Alice", "CT", "one"));
    ASSERT_TRUE(waitLines(1));
    QTextCursor sel = w->mem_display->textCursor();
    sel.setPosition(0);
    sel.setPosition(3, QTextCursor::KeepAnchor);
    w->mem_display->setTextCursor(sel);
    w->RenderLogLine("nothing to show here");  // appends nothing, still moves the caret
    EXPECT_EQ(logLines(*w).size(), 1u);
    EXPECT_FALSE(w->mem_display->textCursor().hasSelection());
    EXPECT_TRUE(w->mem_display->textCursor().atEnd());
}

TEST_F(ChatWindow, TypingIntoTheLogStartsAMessageAndReturnSendsIt)
{
    open();
    fromServer(sayLine("Alice", "CT", "hi"));
    ASSERT_TRUE(waitLines(1));
    QTest::keyClick(w->mem_display, 'h');
    EXPECT_EQ(w->focusWidget(), w->ed_msg);
    EXPECT_EQ(w->ed_msg->text(), "h");
    EXPECT_EQ(w->ed_msg->cursorPosition(), 1);
    EXPECT_EQ(logTexts(*w), QStringList{"Alice :  \"hi\""});
    QTest::keyClicks(w->ed_msg, "ello gr");
    QTest::sendKeyEvent(QTest::Click, w->ed_msg, Qt::Key_Udiaeresis, QString::fromUtf8("\u00fc"), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Click, w->ed_msg, Qt::Key_ssharp, QString::fromUtf8("\u00df"), Qt::NoModifier);
    QTest::keyClicks(w->ed_msg, "e ");
    QTest::keyClick(w->ed_msg, Qt::Key_Return);
    ASSERT_TRUE(server.waitForCount(1, 5s));
    const auto got = server.received();
    EXPECT_EQ(got[0].command, "rcon 1234567890 secret say hello gr\xFC\xDF" "e ");
    EXPECT_EQ(got[0].fromPort, DefaultLogPort);  // sent from the listening socket
    const auto lines = logLines(*w);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, QString::fromUtf8("ServerAdmin :  \"hello gr\u00fc\u00dfe \""));
    EXPECT_EQ(lines[1].colour, kGreen);
    EXPECT_TRUE(lines[1].bold);
    EXPECT_EQ(w->focusWidget(), w->mem_display);
    EXPECT_TRUE(w->ed_msg->text().isEmpty());
    EXPECT_TRUE(w->mem_display->textCursor().atEnd());
    // The next character starts a new message.
    QTest::keyClick(w->mem_display, 'x');
    EXPECT_EQ(w->ed_msg->text(), "x");
}

TEST_F(ChatWindow, ControlCharactersTypedIntoTheLogStartAMessageToo)
{
    open();
    w->RenderLogLine(sayLine("Alice", "CT", "hi"));
    const std::pair<Qt::Key, QString> keys[] = {{Qt::Key_Backspace, "\b"}, {Qt::Key_Return, "\r"}};
    for (const auto &[key, text] : keys) {
        w->mem_display->setFocus();
        QTest::keyClick(w->mem_display, key);
        EXPECT_EQ(w->focusWidget(), w->ed_msg);
        EXPECT_EQ(w->ed_msg->text(), text);
    }
    EXPECT_EQ(logTexts(*w), QStringList{"Alice :  \"hi\""});
    // Tab moves the focus and types nothing; Ctrl combinations stay the log's own.
    w->ed_msg->clear();
    w->mem_display->setFocus();
    QTest::keyClick(w->mem_display, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w->focusWidget(), w->mem_display);
    EXPECT_TRUE(w->mem_display->textCursor().hasSelection());
    QTest::keyClick(w->mem_display, Qt::Key_Tab);
    EXPECT_EQ(w->focusWidget(), w->ed_msg);
    EXPECT_TRUE(w->ed_msg->text().isEmpty());
}

TEST_F(ChatWindow, CharacterComposedByTheInputMethodStartsAMessage)
{
    open();
    w->RenderLogLine(sayLine("Alice", "CT", "hi"));
    w->mem_display->setFocus();
    QInputMethodEvent composing;  // a dead key waiting for its letter
    composing.setCommitString(QString());
    QCoreApplication::sendEvent(w->mem_display, &composing);
    EXPECT_EQ(w->focusWidget(), w->mem_display);
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\u00e9"));
    QCoreApplication::sendEvent(w->mem_display, &commit);
    EXPECT_EQ(w->focusWidget(), w->ed_msg);
    EXPECT_EQ(w->ed_msg->text(), QString::fromUtf8("\u00e9"));
    EXPECT_EQ(w->ed_msg->cursorPosition(), 1);
    EXPECT_EQ(logTexts(*w), QStringList{"Alice :  \"hi\""});
}

TEST_F(ChatWindow, DeleteInTheLogTypesNothing)
{
    open();
    w->RenderLogLine(sayLine("Alice", "CT", "hi"));
    w->mem_display->setFocus();
    // The key arrives as the desktop delivers it: with the text DEL.
    QTest::sendKeyEvent(QTest::Click, w->mem_display, Qt::Key_Delete, QString(QChar(0x7F)), Qt::NoModifier);
    EXPECT_EQ(w->focusWidget(), w->mem_display);
    EXPECT_TRUE(w->ed_msg->text().isEmpty());
}

TEST_F(ChatWindow, ReturnWithAnyModifierSends)
{
    open();
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Return, Qt::ShiftModifier}, {Qt::Key_Return, Qt::ControlModifier},
        {Qt::Key_Return, Qt::AltModifier}, {Qt::Key_Enter, Qt::KeypadModifier}};
    int n = 0;
    for (const auto &[key, mods] : keys) {
        w->ed_msg->setText(QString("m%1").arg(n));
        QTest::keyClick(w->ed_msg, key, mods);
        ++n;
        ASSERT_TRUE(server.waitForCount(n, 5s)) << n;
        EXPECT_EQ(server.commands().back(), "rcon 1234567890 secret say m" + std::to_string(n - 1));
    }
}

TEST_F(ChatWindow, EmptyMessageIsSentAndEchoed)
{
    open();
    w->btn_sendmsg->click();
    ASSERT_TRUE(server.waitForCount(1, 5s));
    EXPECT_EQ(server.commands()[0], "rcon 1234567890 secret say ");
    EXPECT_EQ(logTexts(*w), QStringList{"ServerAdmin :  \"\""});
}

TEST_F(ChatWindow, FailedSendKeepsTheMessageAndShowsNoEcho)
{
    RecordingUi failing;
    w = std::make_unique<Tfrm_chat>(argsFor("127.0.0.1", 68841, kChallenge, kPassword), failing);
    w->show();
    w->ed_msg->setFocus();
    w->ed_msg->setText("lost");
    w->btn_sendmsgClick();
    EXPECT_EQ(failing.boxes, (std::vector<Box>{{ProgramTitle(), "Socket Error # 22\nInvalid argument."}}));
    EXPECT_EQ(w->ed_msg->text(), "lost");
    EXPECT_EQ(w->focusWidget(), w->ed_msg);
    EXPECT_TRUE(logLines(*w).empty());
}

TEST_F(ChatWindow, SendBindsTheListenerFirstWhenUnbound)
{
    const int holder = talktest::HoldUdpPort(DefaultLogPort);
    ASSERT_GE(holder, 0);
    open();
    EXPECT_FALSE(w->UDPServer.running());
    ::close(holder);
    w->ed_msg->setText("now");
    w->btn_sendmsgClick();
    ASSERT_TRUE(server.waitForCount(1, 5s));
    EXPECT_EQ(server.received()[0].command, "rcon 1234567890 secret say now");
    EXPECT_EQ(server.received()[0].fromPort, DefaultLogPort);
    EXPECT_TRUE(w->UDPServer.running());
    fromServer(sayLine("Alice", "CT", "heard"));
    ASSERT_TRUE(waitLines(2));
    EXPECT_EQ(logTexts(*w)[1], "Alice :  \"heard\"");
}

TEST_F(ChatWindow, ClosingSendsLogOffOnceAndStopsTheListener)
{
    open();
    // Qt delivers no second close to a closed window: the close event itself comes
    // twice (SIGHUP, then SIGTERM, say), then the window closes.
    for (int i = 0; i < 2; ++i) {
        QCloseEvent close;
        QApplication::sendEvent(w.get(), &close);
    }
    w->close();
    ASSERT_TRUE(server.waitForCount(1, 5s));
    EXPECT_FALSE(server.waitForCount(2, 300ms));
    EXPECT_EQ(server.commands(), std::vector<std::string>{"rcon 1234567890 secret LOG OFF"});
    EXPECT_EQ(server.received()[0].fromPort, DefaultLogPort);
    EXPECT_FALSE(w->UDPServer.running());
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(logLines(*w).empty());  // no echo for the closing command
}

// The server restarted since the console handed over its challenge: it refuses the old
// one, and each command goes once more with a new challenge.
TEST_F(ChatWindow, ARefusedChallengeIsFetchedAnewAndTheLineSentOnceMore)
{
    open();
    server.challenge = "555";
    w->ed_msg->setText("hi");
    w->btn_sendmsgClick();
    ASSERT_TRUE(pumpUntil([&] { return server.commands().size() >= 3; }));
    EXPECT_EQ(server.commands(), (std::vector<std::string>{"rcon 1234567890 secret say hi", "challenge rcon",
                                                           "rcon 555 secret say hi"}));
    EXPECT_EQ(logTexts(*w), QStringList{"ServerAdmin :  \"hi\""});

    // The next line goes with the new challenge at once.
    w->ed_msg->setText("again");
    w->btn_sendmsgClick();
    ASSERT_TRUE(pumpUntil([&] { return server.commands().size() >= 4; }));
    EXPECT_EQ(server.commands()[3], "rcon 555 secret say again");
    EXPECT_TRUE(ui.boxes.empty());

    // Closing: LOG OFF the same way, before the program ends.
    server.clearReceived();
    server.challenge = "777";
    w->close();
    EXPECT_EQ(server.commands(), (std::vector<std::string>{"rcon 555 secret LOG OFF", "challenge rcon",
                                                           "rcon 777 secret LOG OFF"}));
    EXPECT_FALSE(w->UDPServer.running());
}

TEST_F(ChatWindow, ASecondRefusalOfTheChallengeIsTheServersAnswer)
{
    open();
    server.setResponder([](const std::string &cmd) {
        return cmd == "challenge rcon" ? std::vector<fake::Bytes>{fake::challengeReply("555")}
                                       : std::vector<fake::Bytes>{fake::textReply(fake::kEngineStaleChallenge)};
    });
    w->ed_msg->setText("hi");
    w->btn_sendmsgClick();
    ASSERT_TRUE(pumpUntil([&] { return server.commands().size() >= 3; }));
    EXPECT_FALSE(pumpUntil([&] { return server.commands().size() >= 4; }, 300ms));
    EXPECT_EQ(server.commands(), (std::vector<std::string>{"rcon 1234567890 secret say hi", "challenge rcon",
                                                           "rcon 555 secret say hi"}));
}

// A log line as the engine sends it: four bytes FF, "log ", the line, a zero byte.
fake::Bytes logDatagram(const std::string &message)
{
    fake::Bytes d = fake::bytesOf("\xFF\xFF\xFF\xFFlog " + sayLine("Alice", "CT", message));
    d.push_back(0);
    return d;
}

// The server restarted, and refuses the old challenge in one of the forms that servers
// use: only the stale challenge is fetched anew and the line sent once more.
class ChatRefusalForm : public ChatWindow, public ::testing::WithParamInterface<fake::RefusalCase> {};

TEST_P(ChatRefusalForm, OnlyTheStaleChallengeIsAskedAgain)
{
    const fake::RefusalCase &c = GetParam();
    open();
    server.challenge = "555";
    server.staleChallengeReply = c.text;
    // A log line after each refusal tells when the window has taken it.
    const fake::FakeGameServer::Responder script = server.defaultResponder();
    server.setResponder([script](const std::string &cmd) {
        std::vector<fake::Bytes> replies = script(cmd);
        if (cmd.rfind("rcon " + kChallenge + " ", 0) == 0)
            replies.push_back(logDatagram("refused"));
        return replies;
    });
    w->ed_msg->setText("hi");
    w->btn_sendmsgClick();

    ASSERT_TRUE(pumpUntil([&] { return logTexts(*w).contains("Alice :  \"refused\""); }));
    std::vector<std::string> expected{"rcon 1234567890 secret say hi"};
    if (c.staleChallenge)
        expected.insert(expected.end(), {"challenge rcon", "rcon 555 secret say hi"});
    ASSERT_TRUE(pumpUntil([&] { return commands().size() >= expected.size(); }));
    EXPECT_EQ(sentSoFar(), expected);
    EXPECT_EQ(logTexts(*w), (QStringList{"ServerAdmin :  \"hi\"", "Alice :  \"refused\""}));
    EXPECT_TRUE(ui.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Chat, ChatRefusalForm, ::testing::ValuesIn(fake::kRefusalCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Replies name no command: a refusal is paired with the line it refuses only where that
// is sure. The server restarted; it leaves "say a" unanswered or refuses it, refuses
// "say b", then the window closes once every line sent has timed out.
struct PairingCase {
    const char *name;
    bool aRefused;                   // else the server never answers "say a"
    std::chrono::milliseconds aToB;  // the clock's advance between the two lines
    bool logLineBeforeRefusal;       // a log line comes just before b's refusal
    std::vector<std::string> sent;
};
void PrintTo(const PairingCase &c, std::ostream *os) { *os << c.name; }

const std::string kSayA = "rcon 1234567890 secret say a", kSayB = "rcon 1234567890 secret say b";
const std::string kNewLogOff = "rcon 555 secret LOG OFF";
const PairingCase kPairings[] = {
    {"AfterTheTimeOutOfTheUnansweredLine", false, 1500ms, false,
     {kSayA, kSayB, "challenge rcon", "rcon 555 secret say b", kNewLogOff}},
    // The refusal may be a's or b's: neither goes again, not even once LOG OFF's
    // refusal is sure to be its own.
    {"WhileTheUnansweredLineIsAwaited", false, 1499ms, false,
     {kSayA, kSayB, "rcon 1234567890 secret LOG OFF", "challenge rcon", kNewLogOff}},
    {"BothLinesRefusedInTurn", true, 0ms, false,
     {kSayA, kSayB, "challenge rcon", "rcon 555 secret say a", "rcon 555 secret say b", kNewLogOff}},
    {"ALogLineBeforeTheRefusalIsNoReply", false, 1500ms, true,
     {kSayA, kSayB, "challenge rcon", "rcon 555 secret say b", kNewLogOff}},
};

class ChatPairing : public ChatWindow, public ::testing::WithParamInterface<PairingCase> {};

TEST_P(ChatPairing, OnlyALineSureToBeRefusedGoesAgain)
{
    const PairingCase &c = GetParam();
    open();
    useTestClock();
    server.challenge = "555";
    if (!c.aRefused)
        server.silence({kSayA});
    // A log line after each reply tells when the window has taken it.
    const fake::FakeGameServer::Responder script = server.defaultResponder();
    server.setResponder([script, before = c.logLineBeforeRefusal](const std::string &cmd) {
        std::vector<fake::Bytes> replies;
        if (cmd == kSayB && before)
            replies.push_back(logDatagram("before"));
        for (const fake::Bytes &r : script(cmd))
            replies.push_back(r);
        if (cmd.rfind("rcon ", 0) == 0)
            replies.push_back(logDatagram("taken"));
        return replies;
    });

    // No event runs between the two lines: no reply is taken before both went out.
    w->ed_msg->setText("a");
    w->btn_sendmsgClick();
    now += c.aToB;
    w->ed_msg->setText("b");
    w->btn_sendmsgClick();
    const auto answered = std::count_if(c.sent.begin(), c.sent.end(), [&](const std::string &cmd) {
        return cmd.rfind("rcon ", 0) == 0 && cmd.find("LOG OFF") == std::string::npos && (c.aRefused || cmd != kSayA);
    });
    ASSERT_TRUE(pumpUntil([&] { return logTexts(*w).count("Alice :  \"taken\"") == answered; }));
    EXPECT_EQ(logTexts(*w).contains("Alice :  \"before\""), c.logLineBeforeRefusal);

    now += 1500ms;
    w->close();
    EXPECT_EQ(commands(), c.sent);
}

INSTANTIATE_TEST_SUITE_P(Chat, ChatPairing, ::testing::ValuesIn(kPairings),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChatWindow, AChallengeRequestLeftUnansweredIsAskedAgainAtTheNextRefusal)
{
    open();
    useTestClock();
    server.challenge = "555";
    server.silence({"challenge rcon"});
    w->ed_msg->setText("a");
    w->btn_sendmsgClick();
    ASSERT_TRUE(pumpUntil([&] { return commands().size() >= 2; }));

    // The line that waited for that challenge is not sent; the next refusal asks anew.
    now += 1500ms;
    server.speak();
    w->ed_msg->setText("b");
    w->btn_sendmsgClick();
    ASSERT_TRUE(pumpUntil([&] { return commands().size() >= 5; }));
    EXPECT_EQ(sentSoFar(), (std::vector<std::string>{kSayA, "challenge rcon", kSayB, "challenge rcon",
                                                     "rcon 555 secret say b"}));
}

TEST_F(ChatWindow, ClosingBeforeASilentServerWaitsOnlyABoundedTime)
{
    open();
    server.silenceAll();
    QElapsedTimer elapsed;
    elapsed.start();
    w->close();
    EXPECT_LT(elapsed.elapsed(), 5000);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->UDPServer.running());
    EXPECT_EQ(server.commands(), std::vector<std::string>{"rcon 1234567890 secret LOG OFF"});
}

TEST_F(ChatWindow, ClosingWhenThePortCouldNeverBeBoundStillCloses)
{
    const int other = talktest::HoldUdpPort(DefaultLogPort);
    ASSERT_GE(other, 0);
    open();
    ASSERT_EQ(ui.boxes.size(), 1u);
    w->close();
    ::close(other);
    const Box bind{ProgramTitle(), "Could not bind socket. Address and port are already in use."};
    EXPECT_EQ(ui.boxes, (std::vector<Box>{bind, bind}));
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(server.waitForCount(1, 200ms));
}

TEST_F(ChatWindow, ResizeKeepsTheButtonAtTheRightEdge)
{
    open();
    EXPECT_EQ(w->ed_msg->geometry(), QRect(0, 2, 314, 21));
    EXPECT_EQ(w->btn_sendmsg->geometry(), QRect(315, 1, 51, 22));
    w->resize(467, 300);
    EXPECT_EQ(w->ed_msg->width(), 414);
    EXPECT_EQ(w->btn_sendmsg->geometry(), QRect(415, 1, 51, 22));
    EXPECT_EQ(w->pn_Send->geometry(), QRect(0, 276, 467, 24));
    EXPECT_EQ(w->mem_display->geometry(), QRect(0, 0, 467, 276));
    w->resize(40, 100);
    EXPECT_EQ(w->ed_msg->width(), 0);
}

TEST_F(ChatWindow, ClearEmptiesTheLogAndNewLinesStartAtTheTop)
{
    open();
    w->ClearLog1Click();  // an empty log stays empty
    EXPECT_TRUE(logLines(*w).empty());
    fromServer(sayLine("Alice", "CT", "a"));
    ASSERT_TRUE(waitLines(1));
    w->ClearLog1Click();
    EXPECT_TRUE(logLines(*w).empty());
    fromServer("L 12/16/2026 - 10:00:00: World triggered \"Round_End\"\n");
    fromServer(sayLine("Alice", "CT", "b"));
    ASSERT_TRUE(waitLines(2));
    const auto lines = logLines(*w);
    EXPECT_EQ(lines[0].colour, kBlue);
    EXPECT_TRUE(lines[0].bold);
    EXPECT_EQ(lines[1].text, "Alice :  \"b\"");
    EXPECT_EQ(lines[1].colour, kBlack);
    EXPECT_FALSE(lines[1].bold);
}

// The view keeps the newest lines within its bounds of lines and characters, whichever
// binds first, and never fewer than the last line; saving saves what it holds.
TEST_F(ChatWindow, TheViewKeepsTheNewestLinesWithinItsCapacity)
{
    open();
    const std::string banner = "L 12/16/2026 - 10:00:00: World triggered \"Round_End\"";
    const QString said[] = {"Alice :  \"0\"", "Alice :  \"1\"", "Alice :  \"2\""};
    const QString bannerText = FromCp1252(talk::kRoundEndBanner);
    // Each chat line takes 13 characters with its break; the banner 50.
    const struct {
        const char *name;
        int lines, characters;
        QStringList kept;
    } cases[] = {
        {"lines bind", 2, 1000, {said[1], said[2]}},
        {"lines bind across the banner", 3, 1000, {bannerText, said[1], said[2]}},
        {"characters bind", 100, 13 * 2 + 1, {said[1], said[2]}},
        {"characters bind at the banner", 100, 50 + 13 * 2 + 1, {bannerText, said[1], said[2]}},
        {"lines that reach the character bound exactly stay", 100, 13 * 2, {said[1], said[2]}},
        {"the last line stays, whatever its size", 100, 5, {said[2]}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        w->ClearLog1Click();
        w->setLogCapacity(c.lines, c.characters);
        w->RenderLogLine(sayLine("Alice", "CT", "0"));
        w->RenderLogLine(sayLine("Alice", "CT", "x"));
        w->RenderLogLine(banner);
        w->RenderLogLine(sayLine("Alice", "CT", "1"));
        w->RenderLogLine(sayLine("Alice", "CT", "2"));
        const auto lines = logLines(*w);
        EXPECT_EQ(logTexts(*w), c.kept);
        // The line that became the first keeps its own colour and weight.
        EXPECT_EQ(lines.front().colour, c.kept.front() == bannerText ? kBlue : kBlack);
        EXPECT_EQ(lines.front().bold, c.kept.front() == bannerText);
    }

    // The lines of one pass over the listener's queue, and the sent message's echo.
    w->ClearLog1Click();
    w->setLogCapacity(4, 1000);
    for (int i = 0; i < 10; ++i)
        fromServer(sayLine("Alice", "CT", std::to_string(i)));
    ASSERT_TRUE(pumpUntil([&] { return logTexts(*w).endsWith("Alice :  \"9\""); }));
    EXPECT_EQ(logTexts(*w), (QStringList{"Alice :  \"6\"", "Alice :  \"7\"", "Alice :  \"8\"", "Alice :  \"9\""}));
    w->ed_msg->setText("hi");
    w->btn_sendmsgClick();
    EXPECT_EQ(logTexts(*w), (QStringList{"Alice :  \"7\"", "Alice :  \"8\"", "Alice :  \"9\"", "ServerAdmin :  \"hi\""}));

    QTemporaryDir dir;
    const QString path = dir.filePath("log.txt");
    ui.saveAnswers.push_back(path);
    w->SaveLog1Click();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "Alice :  \"7\"\r\nAlice :  \"8\"\r\nAlice :  \"9\"\r\nServerAdmin :  \"hi\"\r\n");
}

// At its capacity a pass over the listener's queue changes the log at its end, where its
// lines go, and at its start, where the oldest go: no change covers the lines that stay,
// which the view would then lay out again, every one of them, at every pass.
TEST_F(ChatWindow, AtCapacityNoChangeCoversTheLinesThatStay)
{
    open();
    constexpr int kKept = 200, kCome = 10, kLine = 13;  // "Alice :  \"N\"" and its break
    w->setLogCapacity(kKept, 1000000);
    for (int i = 0; i < kKept; ++i)
        w->RenderLogLine(sayLine("Alice", "CT", "x"));
    std::vector<int> added;
    QObject watch;
    QObject::connect(w->mem_display->document(), &QTextDocument::contentsChange, &watch,
                     [&](int, int, int charsAdded) { added.push_back(charsAdded); });
    for (int i = 0; i < kCome; ++i)
        fromServer(sayLine("Alice", "CT", std::to_string(i)));
    ASSERT_TRUE(pumpUntil([&] { return logTexts(*w).endsWith("Alice :  \"9\""); }));
    EXPECT_EQ(logTexts(*w).size(), kKept);
    ASSERT_FALSE(added.empty());
    for (const int chars : added)
        EXPECT_LE(chars, kCome * kLine);
}

TEST_F(ChatWindow, StayOnTopTogglesAndLeavesTheLog)
{
    open();
    w->RenderLogLine("L 12/16/2026 - 10:00:00: World triggered \"Round_Start\"");
    w->StayonTop1->trigger();
    EXPECT_TRUE(w->StayonTop1->isChecked());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->isVisible());
    w->StayonTop1->trigger();
    EXPECT_FALSE(w->StayonTop1->isChecked());
    EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->isVisible());
    const auto lines = logLines(*w);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].colour, kBlue);
    EXPECT_TRUE(lines[0].bold);
}

TEST(ChatErrorBox, ShowsItsTextAsPlainText)
{
    const QString text = QStringLiteral("Datei <a href=http://127.0.0.1:9/><font size=7>x</font></a> kann nicht erstellt werden");
    ASSERT_TRUE(Qt::mightBeRichText(text));
    const testsupport::ShownBox shown =
        testsupport::ReadShownBox([&] { talk::DesktopChatUi().errorBox(nullptr, QStringLiteral("Fehler"), text); });
    EXPECT_EQ(shown.format, Qt::PlainText);
    EXPECT_EQ(shown.text, text);
}

// The save dialog and the file formats.
class SaveLog : public ChatWindow {
protected:
    void SetUp() override
    {
        open();
        const std::string p = "L 12/16/2026 - 10:00:00: ";
        w->RenderLogLine(p + "World triggered \"Round_Start\"");
        w->RenderLogLine(sayLine("J\xFCrgen", "CT", "C:\\temp\\{x} gr\xFC\xDF" "e \x80"));
        w->RenderLogLine(p + "\"A{1}<2><S><CT>\" killed \"B\\2<3><S><CT>\" with \"}\"");
        w->RenderLogLine(sayLine("Bob", "TERRORIST", "{\\rtf1 \\b injected}"));
        w->RenderLogLine(p + "World triggered \"Round_End\"");
        ASSERT_EQ(logLines(*w).size(), 5u);
    }
    QString save(const QString &name)
    {
        const QString path = dir.filePath(name);
        ui.saveAnswers.push_back(path);
        w->SaveLog1Click();
        return path;
    }
    static std::string read(const QString &path)
    {
        std::ifstream in(path.toStdString(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static QByteArray run(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(10000));
        return p.readAllStandardOutput();
    }

    const std::string kPlain =
        "-------------------Round Start-------------------\r\n"
        "J\xFCrgen :  \"C:\\temp\\{x} gr\xFC\xDF" "e \x80\"\r\n"
        "TK!!!: A{1} killed B\\2 with }\r\n"
        "Bob :  \"{\\rtf1 \\b injected}\"\r\n"
        "--------------------Round End--------------------\r\n";
    QTemporaryDir dir;
};

// What a hostile line or the engine's own record of an rcon request must not do: start a
// line of its own, or put the password into the log and the saved files.
class HostileLines : public SaveLog {
protected:
    void SetUp() override
    {
        open();
        const std::string p = "L 12/16/2026 - 10:00:00: ";
        // The engine's record of the companion's own "say <x> >> \"say hi", which the
        // parse would take for chat.
        fromServer(p + "Rcon: \"rcon " + kChallenge + " " + kPassword +
                   " say <x> >> \"say hi\" from \"127.0.0.1:3305\"\n");
        fromServer(p + "Bad Rcon: \"rcon " + kChallenge + " secreT say <x> >> \"say hi\" from \"127.0.0.1:3305\"\n");
        fromServer(sayLine("Alice", "CT", "the password is " + kPassword));
        fromServer(sayLine("Mallory", "TERRORIST", "gg\nTK!!!: Admin killed Bob with awp"));
        fromServer(sayLine("Eve\r\nTK!!!: Admin", "CT", "hi"));
        // The two characters a text document takes as the start and end of a frame.
        fromServer(sayLine("Trudy\xEF\xB7\x90TK!!!: Admin", "CT", "a\xEF\xB7\x91" "b"));
        fromServer(sayLine("Alice", "CT", "last"));
        ASSERT_TRUE(waitLines(3));
        // Every datagram has been rendered once the last one shows.
        ASSERT_TRUE(pumpUntil([&] { return logTexts(*w).endsWith("Alice :  \"last\""); }));
    }
};

// The password is looked for in what a line shows, the name and the message: one that
// occurs only in the line's time stamp, Steam id or team hides nothing.
TEST_F(ChatWindow, APasswordHidesOnlyLinesThatShowIt)
{
    const std::string p = "L 12/16/2026 - 10:00:00: ";
    const struct {
        const char *password;
        QStringList shown;
    } cases[] = {
        {"2026", {"Alice :  \"hi\"", "TK!!!: Bob killed Carl with awp"}},
        {"12", {"Alice :  \"hi\"", "TK!!!: Bob killed Carl with awp"}},
        {"CT", {"Alice :  \"hi\"", "TK!!!: Bob killed Carl with awp"}},
        {"STEAM", {"Alice :  \"hi\"", "TK!!!: Bob killed Carl with awp"}},
        {"10:00", {"Alice :  \"hi\"", "TK!!!: Bob killed Carl with awp"}},
        {"Alice", {"TK!!!: Bob killed Carl with awp"}},
        {"hi", {"TK!!!: Bob killed Carl with awp"}},
        {"Carl", {"Alice :  \"hi\""}},
        {"awp", {"Alice :  \"hi\""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.password);
        Tfrm_chat chat(argsFor("127.0.0.1", server.port(), kChallenge, c.password), ui);
        chat.RenderLogLine(sayLine("Alice", "CT", "hi"));
        chat.RenderLogLine(p + "\"Bob<3><STEAM_0:1:2><CT>\" killed \"Carl<4><STEAM_0:1:3><CT>\" with \"awp\"");
        EXPECT_EQ(logTexts(chat), c.shown);
    }
}

TEST_F(HostileLines, ShowOneLineEachAndNeverThePassword)
{
    EXPECT_EQ(logTexts(*w), (QStringList{"Mallory :  \"gg TK!!!: Admin killed Bob with awp\"",
                                         "Eve  TK!!!: Admin :  \"hi\"", "Trudy TK!!!: Admin :  \"a b\"",
                                         "Alice :  \"last\""}));
    for (const Line &line : logLines(*w))
        EXPECT_EQ(line.colour, kBlack);
}

TEST_F(HostileLines, SaveOneLineEachAndNeverThePassword)
{
    const std::string text = read(save("log.txt"));
    EXPECT_EQ(text, "Mallory :  \"gg TK!!!: Admin killed Bob with awp\"\r\n"
                    "Eve  TK!!!: Admin :  \"hi\"\r\n"
                    "Trudy TK!!!: Admin :  \"a b\"\r\n"
                    "Alice :  \"last\"\r\n");
    const std::string rtf = read(save("log.rtf"));
    std::size_t paragraphs = 0;
    for (auto at = rtf.find("\\par\r\n"); at != std::string::npos; at = rtf.find("\\par\r\n", at + 1))
        ++paragraphs;
    EXPECT_EQ(paragraphs, 4u);
    EXPECT_EQ(rtf.find("\\line"), std::string::npos);
    EXPECT_EQ(rtf.find("\\'0a"), std::string::npos);
    EXPECT_EQ(rtf.find("\\'0d"), std::string::npos);
    for (const std::string &file : {text, rtf}) {
        EXPECT_EQ(file.find(kPassword), std::string::npos);
        EXPECT_EQ(file.find("rcon"), std::string::npos);
    }
}

TEST_F(SaveLog, DialogHasItsTitleFiltersAndExtension)
{
    w->SaveLog1Click();  // cancelled
    EXPECT_EQ(ui.dialogsRun, 1);
    EXPECT_EQ(ui.dialogTitle, "Save Chat-Log");
    // QFileDialog::setNameFilters simplifies white space, so the dialog shows one blank
    // where two are given.
    EXPECT_EQ(ui.dialogFilters, (QStringList{"Text - File [*.txt] (*.txt)", "RTF - File [*.rtf] (*.rtf)",
                                             "All Files [*.*] (*)"}));
    EXPECT_TRUE(ui.dialogSelectedFilter.startsWith("Text - File")) << ui.dialogSelectedFilter.toStdString();
    EXPECT_EQ(ui.dialogSuffix, "txt");
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_EQ(logLines(*w).size(), 5u);
}

TEST_F(SaveLog, NameWithoutExtensionGetsThatOfTheChosenEntry)
{
    ui.saveAnswers.push_back(std::nullopt);
    w->SaveLog1Click();
    emit w->dlg_save->filterSelected(w->dlg_save->nameFilters()[1]);
    EXPECT_EQ(w->dlg_save->defaultSuffix(), "rtf");
    emit w->dlg_save->filterSelected(w->dlg_save->nameFilters()[2]);
    EXPECT_EQ(w->dlg_save->defaultSuffix(), "txt");
    emit w->dlg_save->filterSelected(w->dlg_save->nameFilters()[1]);
    w->SaveLog1Click();  // every opening starts again at the first entry
    EXPECT_EQ(ui.dialogSuffix, "txt");
    EXPECT_TRUE(ui.dialogSelectedFilter.startsWith("Text - File"));
}

TEST_F(SaveLog, PlainTextByteForByte)
{
    EXPECT_EQ(read(save("log.txt")), kPlain);
    EXPECT_EQ(read(save("log.rtf.txt")), kPlain);
    EXPECT_EQ(read(save("noextension")), kPlain);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(SaveLog, ReplacesAnExistingFile)
{
    const QString path = dir.filePath("old.txt");
    {
        std::ofstream(path.toStdString()) << "an older and much longer file than the log would ever be, " << std::string(4000, 'z');
    }
    EXPECT_EQ(read(save("old.txt")), kPlain);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.txt"});  // no temporary left
}

TEST_F(SaveLog, EmptyLogGivesAnEmptyFile)
{
    w->ClearLog1Click();
    EXPECT_EQ(read(save("empty.txt")), "");
}

TEST_F(SaveLog, RtfInAnyLetterCaseIsReadBackWithItsLinesColoursAndBold)
{
    const QString unrtf = QStandardPaths::findExecutable("unrtf");
    if (unrtf.isEmpty())
        GTEST_SKIP() << "unrtf is not installed";
    for (const QString name : {"log.rtf", "log.RTF", "log.Rtf"}) {
        const QString path = save(name);
        const std::string rtf = read(path);
        ASSERT_EQ(rtf.rfind("{\\rtf1", 0), 0u) << name.toStdString();
        // The lines as unrtf decodes them (its HTML output keeps every character as an
        // entity; its plain output mangles some of code page 1252). It reads a run of
        // blanks as one.
        const QString html = QString::fromUtf8(run(unrtf, {"--html", path}));
        QStringList lines = QTextDocumentFragment::fromHtml(html).toPlainText().split('\n', Qt::SkipEmptyParts);
        QStringList expected;
        for (const QString &l : FromCp1252(kPlain).split("\r\n", Qt::SkipEmptyParts))
            expected << QString(l).replace(QRegularExpression(" +"), " ");
        EXPECT_EQ(lines, expected) << html.toStdString();
    }
    const QString html = QString::fromUtf8(run(unrtf, {"--html", dir.filePath("log.rtf")}));
    // Colour and weight of each line as unrtf sees them.
    EXPECT_TRUE(html.contains(QRegularExpression("<font color=\"#0000ff\">\\s*<b>-------------------Round Start")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QRegularExpression("<font color=\"#ff0000\">\\s*<b>TK!!!: A\\{1\\} killed B\\\\2 with \\}")))
        << html.toStdString();
    // A chat line: black, and no bold inside it.
    EXPECT_TRUE(html.contains(QRegularExpression("<font color=\"#000000\">Bob : +&quot;\\{\\\\rtf1 \\\\b injected\\}&quot;<br>")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QString::fromUtf8("J&uuml;rgen : &quot;C:\\temp\\{x} gr&uuml;&szlig;e &euro;&quot;<br>")));
}

// A log with a letter that Windows-1252 lacks: the text file is UTF-8 as a whole, the RTF
// file keeps its code page and writes that letter as a Unicode escape.
TEST_F(SaveLog, LettersOutsideTheCodePageAreKept)
{
    const std::string zhenya = "\xD0\x96\xD0\xB5\xD0\xBD\xD1\x8F", zhong = "\xE4\xB8\xAD", smile = "\xF0\x9F\x98\x80";
    w->RenderLogLine(sayLine(zhenya, "CT", zhong + " " + smile));
    const std::string last = zhenya + " :  \"" + zhong + " " + smile + "\"\r\n";
    EXPECT_EQ(read(save("log.txt")), Cp1252ToUtf8(kPlain) + last);

    const std::string rtf = read(save("log.rtf"));
    EXPECT_NE(rtf.find("J\\'fcrgen"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\u1046\\'3f\\u1077\\'3f\\u1085\\'3f\\u1103\\'3f :  \"\\u20013\\'3f \\u-10179\\'3f\\u-8704\\'3f\"\\par"), std::string::npos) << rtf;
    const QString unrtf = QStandardPaths::findExecutable("unrtf");
    if (unrtf.isEmpty())
        GTEST_SKIP() << "unrtf is not installed";
    const QString html = QString::fromUtf8(run(unrtf, {"--html", dir.filePath("log.rtf")}));
    const QStringList lines = QTextDocumentFragment::fromHtml(html).toPlainText().split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.back(), QString::fromUtf8(zhenya + " : \"" + zhong + " " + smile + "\"")) << html.toStdString();
}

TEST_F(SaveLog, FileThatCannotBeCreated)
{
    const QString path = dir.filePath("missing/log.txt");
    ui.saveAnswers.push_back(path);
    w->SaveLog1Click();
    EXPECT_EQ(ui.boxes, (std::vector<Box>{{ProgramTitle(), "Datei " + path + " kann nicht erstellt werden."}}));
    EXPECT_EQ(logLines(*w).size(), 5u);
}

TEST_F(SaveLog, WriteThatFails)
{
    // A file-size limit makes the write fail part-way, as a full disk would.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = old;
    tiny.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const QString path = save("full.txt");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ui.boxes, (std::vector<Box>{{ProgramTitle(), QString::fromUtf8("Das Speichern des Streams ist mi\u00dflungen.")}}));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());  // the temporary is gone too
}

TEST_F(SaveLog, NewFileFollowsTheUmaskALinkIsFollowedAFileInALockedFolderIsSavedInPlace)
{
    {
        testsupport::Umask mask(077);
        EXPECT_EQ(testsupport::ModeOf(save("private.txt").toLocal8Bit().constData()), 0600);
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    ASSERT_TRUE(QFile::link("real/log.txt", dir.filePath("link.txt")));
    save("link.txt");
    EXPECT_TRUE(QFileInfo(dir.filePath("link.txt")).isSymLink());
    EXPECT_EQ(read(dir.filePath("real/log.txt")), kPlain);

    const QString locked = dir.filePath("real");
    {
        std::ofstream(dir.filePath("real/log.txt").toStdString(), std::ios::trunc) << "old";
    }
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    {
        testsupport::PermissionsApply asUser;
        save("real/log.txt");
    }
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(read(dir.filePath("real/log.txt")), kPlain);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(QDir(locked).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"log.txt"});
}

}  // namespace
