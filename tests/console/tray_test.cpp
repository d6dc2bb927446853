// The close query, the notification-area icon and its menu, and the end of the session.
#include "console_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>

using namespace consoletest;
using namespace std::chrono_literals;

namespace {

// Adds three helpers to ConsoleFixture: one shows a window with a single entry, one checks whether
// the window is hidden behind the icon, and one runs the application loop until quitRequested ends
// it.
class TrayTest : public ConsoleFixture {
protected:
    // A shown window with one server entry, so that FormClose shows in ServerCount().
    Tfrm_main &shown(bool trayOption)
    {
        Tfrm_main &f = form();
        TServerEntry entry;
        entry.Name = "one";
        entry.Address = server.address();
        f.ServerEntries.push_back(entry);
        // The option is set on the live form's Options, not in a saved config.dat, so it applies
        // from the next close on.
        f.Options.TrayIconEnabled = trayOption ? 1 : 0;
        return f;
    }

    // Both conditions are required: a window that really closed has no icon, and a restored window
    // has no icon either.
    bool hiddenBehindIcon(Tfrm_main &f) { return !f.isVisible() && f.TrayIcon->isVisible(); }

    // Runs the application's loop as the program does, quitRequested ending it, until it
    // ends or ms pass. True when it ended.
    bool loopEnds(Tfrm_main &f, const std::function<void()> &act, int ms = 3000)
    {
        // quitOnLastWindowClosed is switched off so that hiding the last window cannot end exec by
        // itself. Only quitRequested (rc 0) or the fallback (rc 99) end the loop. The old setting
        // is restored afterwards for the next test.
        const bool quitOnLast = QApplication::quitOnLastWindowClosed();
        QApplication::setQuitOnLastWindowClosed(false);
        // Queued, so that quit takes effect only once the code emitting quitRequested has returned
        // to the loop.
        const auto c = QObject::connect(&f, &Tfrm_main::quitRequested, qApp, &QApplication::quit,
                                        Qt::QueuedConnection);
        // A zero-time single shot runs act inside exec, so that whatever act starts happens under
        // this loop.
        QTimer::singleShot(0, &f, act);
        QTimer fallback;
        fallback.setSingleShot(true);
        // Any end other than quitRequested shows as 99. For example, with ms = 3000 and no
        // quitRequested, exec returns 99 after 3 s and loopEnds returns false.
        QObject::connect(&fallback, &QTimer::timeout, [] { QApplication::exit(99); });
        fallback.start(ms);
        const int rc = QApplication::exec();
        // Disconnected so that this connection cannot end a later loopEnds run in the same test.
        QObject::disconnect(c);
        QApplication::setQuitOnLastWindowClosed(quitOnLast);
        return rc == 0;
    }
};

// One row of the close table. In the rows below, closes and hides are never both true.
struct CloseCase {
    const char *name;
    bool option;
    bool trayAvailable;
    bool closes;     // the window closes and FormClose runs
    bool hides;      // it hides behind the icon
};

void PrintTo(const CloseCase &c, std::ostream *os)
{
    *os << c.name;
}

class CloseQueryTest : public TrayTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseQueryTest, TheCloseBoxEndsHidesOrKeepsTheWindow)
{
    // trayAvailable is set before shown(), which calls form(), so the notification area's presence
    // is fixed before the form is used.
    const CloseCase &c = GetParam();
    trayAvailable = c.trayAvailable;
    Tfrm_main &f = shown(c.option);
    QSignalSpy quit(&f, &Tfrm_main::quitRequested);

    // close() returns whether the close was accepted, which happens only in the rows that end the
    // program.
    EXPECT_EQ(f.close(), c.closes);
    // Lets the hiding and the icon's appearance take effect before the checks.
    processEvents();

    // The window stays visible only in the row with the option set and no notification area: it
    // neither closes nor hides.
    EXPECT_EQ(f.isVisible(), !c.closes && !c.hides);
    EXPECT_EQ(f.TrayIcon->isVisible(), c.hides);
    EXPECT_EQ(f.ServerCount(), c.closes ? 0 : 1) << "FormClose ran or not";
    EXPECT_EQ(quit.count(), c.closes ? 1 : 0);
    if (c.hides) {
        EXPECT_EQ(f.TrayIcon->toolTip(), "Ostrel");
        EXPECT_FALSE(f.TrayIcon->icon().isNull());
    }
    // No row puts up a box: the close asks the operator nothing.
    EXPECT_TRUE(dialogs->boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Tray, CloseQueryTest,
    ::testing::Values(CloseCase{"OptionClearEnds", false, true, true, false},
                      CloseCase{"OptionSetHidesBehindTheIcon", true, true, false, true},
                      CloseCase{"OptionSetWithoutANotificationAreaKeepsTheWindowShown", true, false, false, false},
                      CloseCase{"OptionClearWithoutANotificationAreaEnds", false, false, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TrayTest, RestoreFromTheMenuShowsTheWindowAndRemovesTheIcon)
{
    Tfrm_main &f = shown(true);
    f.close();
    ASSERT_TRUE(hiddenBehindIcon(f));
    // StartupDone is saved so the test can show that restoring does not run the start-up again.
    const auto startupDone = f.StartupDone;

    f.tray_Restore->trigger();
    processEvents();
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.TrayIcon->isVisible());
    EXPECT_EQ(f.StartupDone, startupDone);
    EXPECT_EQ(f.ServerCount(), 1);
}

TEST_F(TrayTest, CloseFromTheMenuRemovesTheIconAndEndsWithoutFormClose)
{
    Tfrm_main &f = shown(true);
    f.close();
    ASSERT_TRUE(hiddenBehindIcon(f));
    // The spy is made after the first close, so it counts only the menu's Close.
    QSignalSpy quit(&f, &Tfrm_main::quitRequested);

    f.tray_Close->trigger();
    processEvents();
    EXPECT_FALSE(f.TrayIcon->isVisible());
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(quit.count(), 1);
    // ServerCount stays 1: the menu's Close ends the program through quitRequested without
    // FormClose, unlike the close box with the option clear.
    EXPECT_EQ(f.ServerCount(), 1) << "FormClose ran";
}

TEST_F(TrayTest, CloseFromTheMenuEndsTheRunningLoop)
{
    Tfrm_main &f = shown(true);
    f.close();
    ASSERT_TRUE(hiddenBehindIcon(f));
    // Here the quit has to reach a running exec; loopEnds returns true only through quitRequested.
    EXPECT_TRUE(loopEnds(f, [&] { f.tray_Close->trigger(); }));
    EXPECT_EQ(f.ServerCount(), 1);
}

struct ActivationCase {
    const char *name;
    QSystemTrayIcon::ActivationReason reason;
    bool restores;
    bool opensMenu;
};

void PrintTo(const ActivationCase &c, std::ostream *os)
{
    *os << c.name;
}

class ActivationTest : public TrayTest, public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(ActivationTest, TheIconAnswersItsClicks)
{
    const ActivationCase &c = GetParam();
    Tfrm_main &f = shown(true);
    f.close();
    ASSERT_TRUE(hiddenBehindIcon(f));

    // The signal is emitted directly, as the notification area would emit it on a click.
    emit f.TrayIcon->activated(c.reason);
    processEvents();
    EXPECT_EQ(f.isVisible(), c.restores);
    EXPECT_EQ(f.TrayIcon->isVisible(), !c.restores);
    EXPECT_EQ(f.pop_tray->isVisible(), c.opensMenu);
    if (c.opensMenu) {
        // The menu must open at the cursor, at most 1 pixel away (Manhattan distance).
        EXPECT_LE((f.pop_tray->pos() - QCursor::pos()).manhattanLength(), 1) << "not at the cursor";
    }
    // The menu is hidden again so that it does not stay open into the next test.
    f.pop_tray->hide();
}

// Only Trigger restores and only Context opens the menu. DoubleClick and MiddleClick leave the
// window hidden and the icon shown.
INSTANTIATE_TEST_SUITE_P(
    Tray, ActivationTest,
    ::testing::Values(ActivationCase{"LeftClickRestores", QSystemTrayIcon::Trigger, true, false},
                      ActivationCase{"DoubleClickIsLeftToItsFirstRelease", QSystemTrayIcon::DoubleClick, false, false},
                      ActivationCase{"RightClickOpensTheMenu", QSystemTrayIcon::Context, false, true},
                      ActivationCase{"MiddleClickIsIgnored", QSystemTrayIcon::MiddleClick, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TrayTest, TheMenuHoldsRestoreASeparatorAndCloseWithPictures)
{
    // form() without shown(): the menu and its actions exist before any close, while the icon is
    // still hidden.
    Tfrm_main &f = form();
    const QList<QAction *> items = f.pop_tray->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0], f.tray_Restore);
    EXPECT_EQ(items[0]->text(), "Restore");
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2], f.tray_Close);
    EXPECT_EQ(items[2]->text(), "Close");
    EXPECT_FALSE(items[0]->icon().isNull());
    EXPECT_FALSE(items[2]->icon().isNull());
    EXPECT_FALSE(f.TrayIcon->isVisible()) << "an icon before any close";
}

TEST_F(TrayTest, ACloseWhileHiddenKeepsItHiddenWithOneIcon)
{
    Tfrm_main &f = shown(true);
    f.close();
    ASSERT_TRUE(hiddenBehindIcon(f));
    QSignalSpy quit(&f, &Tfrm_main::quitRequested);
    // A second close while hidden is refused. It adds no second QSystemTrayIcon child and emits no
    // quitRequested.
    EXPECT_FALSE(f.close());
    processEvents();
    EXPECT_TRUE(hiddenBehindIcon(f));
    EXPECT_EQ(f.findChildren<QSystemTrayIcon *>().size(), 1);
    EXPECT_EQ(quit.count(), 0);
    EXPECT_EQ(f.ServerCount(), 1);

    // One restore brings it back and leaves no icon behind.
    emit f.TrayIcon->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.TrayIcon->isVisible());
}

TEST_F(TrayTest, TheOptionCountsFromTheNextCloseWithoutSaveOptions)
{
    Tfrm_main &f = shown(false);
    // The option is switched on after the form was shown with it clear; the very next close
    // already hides the window.
    f.Options.TrayIconEnabled = 1;
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(hiddenBehindIcon(f));
    f.tray_Restore->trigger();
    ASSERT_TRUE(f.isVisible());

    QSignalSpy quit(&f, &Tfrm_main::quitRequested);
    f.Options.TrayIconEnabled = 0;
    EXPECT_TRUE(f.close());
    EXPECT_FALSE(f.TrayIcon->isVisible());
    EXPECT_EQ(quit.count(), 1);
    // folderFile points into the fixture's folder; config.dat must not appear there, so changing
    // the option wrote nothing.
    EXPECT_FALSE(std::filesystem::exists(folderFile("config.dat"))) << "nothing is saved on the way";
}

TEST_F(TrayTest, ACloseDuringAnExchangeHidesOnceTheExchangeHasEnded)
{
    Tfrm_main &f = shown(true);
    // The 3000 ms receive timeout is longer than the server's 500 ms delay, so the reply arrives
    // instead of a time-out.
    f.UDPClient_.setReceiveTimeout(3000);
    server.setDelay(500ms);
    bool hiddenDuring = false;
    // The close at 50 and the look at 250 both fall inside the 500 ms the reply takes, so the
    // window is checked while the handler still runs.
    const auto closer = During(50, [&] { f.close(); });
    const auto look = During(250, [&] { hiddenDuring = !f.isVisible(); });
    f.runExchangeHandler([&] {
        SendAndReceiveEx(f, server.host(), server.port(), "details", f.LogCallback, true, true);
    });
    EXPECT_FALSE(hiddenDuring);
    // The hide must follow within 2 s after the exchange; events are pumped on each poll so that
    // the deferred close can run.
    EXPECT_TRUE(fake::waitUntil(
        [&] {
            processEvents();
            return hiddenBehindIcon(f);
        },
        2000ms));
    // The entries survive because the window only hid; FormClose would have emptied them.
    EXPECT_EQ(f.ServerCount(), 1) << "FormClose ran";
}

// The end of the session ends the program whatever the tray option and wherever the
// window is: shown, or hidden behind the icon.
struct SessionCase {
    const char *name;
    bool option;
    bool hiddenFirst;
    // Defaults to true; only the last row below clears it.
    bool trayAvailable = true;
};

void PrintTo(const SessionCase &c, std::ostream *os)
{
    *os << c.name;
}

class SessionEndTest : public TrayTest, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(SessionEndTest, SigtermPathEndsTheProgram)
{
    const SessionCase &c = GetParam();
    trayAvailable = c.trayAvailable;
    Tfrm_main &f = shown(c.option);
    if (c.hiddenFirst) {
        f.close();
        ASSERT_TRUE(hiddenBehindIcon(f));
    }
    // endSession has to end the loop and run FormClose (ServerCount 0) even when the window was
    // hidden behind the icon first.
    EXPECT_TRUE(loopEnds(f, [&] { f.endSession(); }));
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.ServerCount(), 0) << "FormClose did not run";
    // The icon is checked only when the window was shown first; when it was hidden, the icon was
    // already up.
    if (!c.hiddenFirst) {
        EXPECT_FALSE(f.TrayIcon->isVisible()) << "an icon on the way out";
    }
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_P(SessionEndTest, TheSessionManagersQuitEndsTheProgram)
{
    const SessionCase &c = GetParam();
    trayAvailable = c.trayAvailable;
    Tfrm_main &f = shown(c.option);
    if (c.hiddenFirst) {
        f.close();
        ASSERT_TRUE(hiddenBehindIcon(f));
    }
    // What Qt delivers when the session manager tells the program to die.
    EXPECT_TRUE(loopEnds(f, [] {
        // sendEvent delivers the Quit event to qApp at once, inside the running loop.
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
    }));
    EXPECT_FALSE(f.isVisible());
    if (!c.hiddenFirst) {
        EXPECT_EQ(f.ServerCount(), 0) << "FormClose did not run";
        EXPECT_FALSE(f.TrayIcon->isVisible()) << "an icon on the way out";
    }
}

INSTANTIATE_TEST_SUITE_P(Tray, SessionEndTest,
                         ::testing::Values(SessionCase{"OptionClear", false, false},
                                           SessionCase{"OptionSetWindowShown", true, false},
                                           SessionCase{"OptionSetWindowHidden", true, true},
                                           SessionCase{"OptionSetWithoutANotificationArea", true, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TrayTest, TheSessionsEndWaitsForTheExchangeUnderWay)
{
    Tfrm_main &f = shown(true);
    f.UDPClient_.setReceiveTimeout(3000);
    server.setDelay(500ms);
    std::size_t entriesAfterReply = 0;
    bool replied = false;
    // endSession comes 50 ms into an exchange whose reply takes 500 ms. The loop must still end,
    // but only after the handler has finished with the entries.
    EXPECT_TRUE(loopEnds(f, [&] {
        const auto ender = During(50, [&] { f.endSession(); });
        f.runExchangeHandler([&] {
            replied = SendAndReceiveEx(f, server.host(), server.port(), "details", f.LogCallback, true, true);
            entriesAfterReply = f.ServerEntries.size();
        });
    }));
    EXPECT_TRUE(replied);
    // The entry count is taken right after the reply; 1 shows that the entries were still there
    // while the handler read them.
    EXPECT_EQ(entriesAfterReply, 1u) << "the entries went while the handler still used them";
    EXPECT_FALSE(f.TrayIcon->isVisible());
    EXPECT_FALSE(f.isVisible());
}

TEST_F(TrayTest, TheSessionsEndDoesNotWaitForTheOperatorToCloseABox)
{
    Tfrm_main &f = shown(true);
    // With every request unanswered, the exchange ends in the time-out box.
    server.silenceAll();
    // The time-out box as a modal box runs it: a loop of its own that only the operator
    // would end (here after 10 s at the latest).
    qint64 boxOpenMs = -1;
    // The box is replaced by a nested event loop that only a 10 s timer would end. The end of the
    // session is queued into it at once and must close it early.
    dialogs->onMessage = [&](const RecordingDialogs::Box &) {
        QEventLoop box;
        QTimer::singleShot(0, &f, [&] { f.endSession(); });
        QTimer::singleShot(10000, &box, &QEventLoop::quit);
        QElapsedTimer t;
        t.start();
        box.exec();
        boxOpenMs = t.elapsed();
    };
    QElapsedTimer total;
    total.start();
    EXPECT_TRUE(loopEnds(f, [&] { exchange("details"); }, 5000));
    EXPECT_GE(boxOpenMs, 0) << "no time-out box";
    // An end of the session that waited for the operator would keep the box open for the full 10
    // s.
    EXPECT_LT(boxOpenMs, 2000) << "the box held the end of the session";
    EXPECT_LT(total.elapsed(), 4000);
    // The entries stay at 1 because the end of the session did not clear them while the exchange
    // handler was under way.
    EXPECT_EQ(f.ServerCount(), 1) << "the entries went under the handler";
}

}  // namespace
