// The wait window, the time-out notice, and the rule of one exchange at a time.
#include "console_fixture.h"

#include "frmquery.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <chrono>

using namespace consoletest;
using namespace std::chrono_literals;

namespace {

class ExchangeRuleTest : public ConsoleFixture {};

// Filled by look() from a timer that fires while exchange() is still waiting, so the test can
// check the window after exchange() returns.
struct WaitWindowSeen {
    bool present = false;
    bool visible = false;
    bool childOfForm = false;
    QString caption, label;
    int labelPixels = 0;
    bool wraps = false;
    QRect client;
    QPoint centreOffset;
    // Number of Tfrm_query children of the form, which catches a second window.
    int count = 0;
};

WaitWindowSeen look(Tfrm_main &f)
{
    WaitWindowSeen s;
    // Counted before the frm_query check, so a window the form no longer holds in frm_query still
    // shows up.
    s.count = static_cast<int>(f.findChildren<Tfrm_query *>().size());
    if (!f.frm_query)
        return s;
    s.present = true;
    s.visible = f.frm_query->isVisible();
    // Counts only a widget inside the form: its parent is the form and it is not a top-level
    // window.
    s.childOfForm = f.frm_query->parentWidget() == &f && !f.frm_query->isWindow();
    s.caption = f.frm_query->windowTitle();
    s.label = f.frm_query->lbl_wait->text();
    s.labelPixels = f.frm_query->lbl_wait->font().pixelSize();
    s.wraps = f.frm_query->lbl_wait->wordWrap();
    s.client = f.frm_query->lbl_wait->geometry();
    // Offset between window centre and form centre; the test allows 1 pixel each way.
    s.centreOffset = f.frm_query->geometry().center() - f.rect().center();
    return s;
}

TEST_F(ExchangeRuleTest, TheWaitWindowExistsExactlyDuringTheWait)
{
    Tfrm_main &f = form();
    // The 3000 ms receive timeout outlasts the 700 ms delay, so the reply arrives and the 50 ms
    // timer fires while the wait window is up.
    f.UDPClient_.setReceiveTimeout(3000);
    server.setDelay(700ms);
    EXPECT_EQ(f.frm_query, nullptr);
    WaitWindowSeen during;
    const auto timer1 = During(50, [&] { during = look(f); });
    ASSERT_EQ(exchange("details"), true);
    EXPECT_TRUE(during.present) << "no wait window while the reply was awaited";
    EXPECT_TRUE(during.visible);
    EXPECT_TRUE(during.childOfForm);
    EXPECT_EQ(during.count, 1);
    EXPECT_EQ(during.caption, "Please Wait...");
    EXPECT_EQ(during.label, "Wait for reply..... Please Wait");
    EXPECT_EQ(during.labelPixels, 32);
    EXPECT_TRUE(during.wraps);
    EXPECT_EQ(during.client.size(), QSize(252, 76));
    EXPECT_LE(std::abs(during.centreOffset.x()), 1);
    EXPECT_LE(std::abs(during.centreOffset.y()), 1);
    // Once exchange() returns, the window is gone entirely: frm_query is null and no Tfrm_query
    // child remains.
    EXPECT_EQ(f.frm_query, nullptr);
    EXPECT_TRUE(f.findChildren<Tfrm_query *>().isEmpty());
}

TEST_F(ExchangeRuleTest, AnExchangeWithoutTheWaitWindowShowsNone)
{
    Tfrm_main &f = form();
    f.UDPClient_.setReceiveTimeout(3000);
    server.setDelay(700ms);
    WaitWindowSeen during;
    bool looked = false;
    const auto timer2 = During(50, [&] {
        during = look(f);
        looked = true;
    });
    // looked shows the timer did fire during the wait, so an absent window is not just a look that
    // never happened.
    ASSERT_EQ(exchange("details", /*showWait=*/false), true);
    EXPECT_TRUE(looked);
    EXPECT_FALSE(during.present);
    EXPECT_EQ(during.count, 0);
}

TEST_F(ExchangeRuleTest, TimeOutPlaysTheSoundWithoutWaitingThenShowsTheBox)
{
    const bool withWait[] = {true, false};
    // Both modes run in one test, so the recorders, hooks and log are reset at the top of each
    // pass.
    for (bool showWait : withWait) {
        Tfrm_main &f = form();
        // The server answers nothing, so the exchange times out and yields false.
        server.silenceAll();
        sound->plays.clear();
        dialogs->boxes.clear();
        f.ClearLog1Click();
        WaitWindowSeen atSound, atBox, during;
        std::size_t playsAtBox = 0;
        // The hooks record the wait window when the sound starts and when the box appears: the
        // window must be gone before the sound, and the sound (one play) before the box.
        sound->onPlay = [&](const RecordingSound::Play &) { atSound = look(f); };
        dialogs->onMessage = [&](const RecordingDialogs::Box &) {
            atBox = look(f);
            playsAtBox = sound->plays.size();
        };
        const auto timer3 = During(50, [&] { during = look(f); });
        ASSERT_EQ(exchange("rules", showWait), false);
        EXPECT_EQ(during.present, showWait);
        ASSERT_EQ(sound->plays.size(), 1u);
        EXPECT_EQ(sound->plays[0].name, "TIMEOUT");
        EXPECT_FALSE(sound->plays[0].wait) << "the sound must play on while the box is up";
        EXPECT_FALSE(atSound.present) << "the wait window was still there when the sound started";
        ASSERT_EQ(dialogs->boxes.size(), 1u);
        EXPECT_EQ(playsAtBox, 1u) << "the box came before the sound";
        EXPECT_FALSE(atBox.present);
        EXPECT_EQ(dialogs->boxes[0].kind, BoxKind::Error);
        EXPECT_EQ(dialogs->boxes[0].caption, "Error");
        EXPECT_EQ(dialogs->boxes[0].text, "Ziel nicht erreichbar!");
        EXPECT_TRUE(f.mem_status->toPlainText().endsWith("TimeOut!!!"));
        EXPECT_EQ(f.frm_query, nullptr);
        sound->onPlay = nullptr;
        dialogs->onMessage = nullptr;
    }
}

struct SecondStart {
    const char *what;
    bool byTimer;  // a timer tick, else a click on a button
};

// Lets gtest print the parameter as its text instead of raw bytes.
void PrintTo(const SecondStart &s, std::ostream *os)
{
    *os << s.what;
}

class OneAtATimeTest : public ConsoleFixture, public ::testing::WithParamInterface<SecondStart> {};

TEST_P(OneAtATimeTest, NoSecondExchangeStartsWhileOneWaits)
{
    Tfrm_main &f = form();
    f.UDPClient_.setReceiveTimeout(3000);
    // The 800 ms delay keeps the exchange waiting long past the 60 ms click or tick.
    server.setDelay(800ms);

    // A second handler that would start an exchange of its own.
    int arrived = 0, started = 0;
    bool busyWhenArrived = false;
    // Records whether the form was busy when the handler arrived; started stays 0 unless
    // runExchangeHandler actually runs the inner exchange.
    auto second = [&] {
        ++arrived;
        busyWhenArrived = f.Busy();
        f.runExchangeHandler([&] {
            ++started;
            SendAndReceiveEx(f, server.host(), server.port(), "rules", f.LogCallback, true, false);
        });
    };
    QToolButton button(&f);
    button.setGeometry(0, 0, 20, 20);
    button.show();
    QObject::connect(&button, &QToolButton::clicked, second);
    QTimer tick;
    tick.setInterval(60);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // The arrived guard lets the tick call second() at most once.
        if (arrived == 0)
            second();
    });
    std::unique_ptr<QTimer> click;
    if (GetParam().byTimer)
        tick.start();
    else
        click = During(60, [&] { QTest::mouseClick(&button, Qt::LeftButton); });

    ASSERT_EQ(exchange("details"), true);
    tick.stop();
    EXPECT_EQ(arrived, 1) << GetParam().what << " never arrived during the wait";
    EXPECT_TRUE(busyWhenArrived);
    EXPECT_EQ(started, 0);
    // Waiting for a second datagram shows no late "rules" query reached the server.
    server.waitForCount(1, 200ms);
    EXPECT_EQ(server.commands(), std::vector<std::string>({"details"}));
    EXPECT_FALSE(f.Busy());

    // Once the exchange is over, the same handler runs.
    server.setDelay(0ms);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(server.commands(), std::vector<std::string>({"details", "rules"}));
}

INSTANTIATE_TEST_SUITE_P(Exchange, OneAtATimeTest,
                         ::testing::Values(SecondStart{"a click", false}, SecondStart{"a timer tick", true}),
                         [](const auto &info) { return std::string(info.param.byTimer ? "Tick" : "Click"); });

TEST_F(ExchangeRuleTest, AnErrorBoxOfAnExchangeHandlerHoldsOffTheNextExchange)
{
    Tfrm_main &f = form();
    bool busyDuringBox = false;
    dialogs->onMessage = [&](const RecordingDialogs::Box &) { busyDuringBox = f.Busy(); };
    // The box shows the CP1252 text converted, with a period added; the form stays busy while the
    // box is up and is free afterwards.
    f.runExchangeHandler([] { throw Exception("ung\xFCltiger Host"); });
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].text, QString::fromUtf8("ungültiger Host."));
    EXPECT_TRUE(busyDuringBox);
    EXPECT_FALSE(f.Busy());
}

TEST_F(ExchangeRuleTest, ACloseDuringTheWaitIsCarriedOutWhenTheExchangeEnds)
{
    Tfrm_main &f = form();
    TServerEntry entry;
    entry.Name = "one";
    entry.Address = "127.0.0.1:27015";
    f.ServerEntries.push_back(entry);
    f.UDPClient_.setReceiveTimeout(3000);
    server.setDelay(600ms);
    // Starts true, so a timer that never called close() also fails the check below.
    bool closedDuring = true;
    std::size_t entriesAfterReply = 0;
    const auto timer4 = During(50, [&] { closedDuring = f.close(); });
    f.runExchangeHandler([&] {
        SendAndReceiveEx(f, server.host(), server.port(), "details", f.LogCallback, true, true);
        // The close waits until the handler ends, so the entry list is still whole after the
        // reply.
        entriesAfterReply = f.ServerEntries.size();  // the interrupted handler still reads them
    });
    EXPECT_FALSE(closedDuring);
    EXPECT_EQ(entriesAfterReply, 1u);
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(fake::waitUntil(
        [&] {
            // Events must be processed for the deferred close to arrive; ServerCount() of 0 then
            // shows that FormClose ran.
            processEvents();
            return !f.isVisible();
        },
        2000ms));
    EXPECT_EQ(f.ServerCount(), 0) << "FormClose did not run";
}

}  // namespace
