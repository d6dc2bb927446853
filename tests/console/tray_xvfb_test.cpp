// The notification-area icon on a real X display with a real tray host: Xvfb on a
// display of its own choosing, trayer on it, and real mouse clicks from xdotool on the
// icon. Skips itself when Xvfb, trayer or xdotool are missing or the tray never comes.
#include "child_process.h"
#include "console_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/select.h>
#include <unistd.h>
#include <vector>

using namespace consoletest;

namespace {

std::string g_skipReason;  // a tool is missing
std::string g_setupError;  // the tools are there but the display or the tray failed

// Starts Xvfb with -displayfd and returns ":N", or nothing within 10 s.
std::optional<std::string> StartXvfb(std::optional<ChildProcess> &xvfb)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    xvfb.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                          "1024x768x24", "-nolisten", "tcp"},
                 std::map<std::string, std::optional<std::string>>{}, fds[1]);
    ::close(fds[1]);
    std::string number;
    if (xvfb->started()) {
        QElapsedTimer t;
        t.start();
        char c;
        while (t.elapsed() < 10000) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fds[0], &set);
            timeval tv{0, 200000};
            if (::select(fds[0] + 1, &set, nullptr, nullptr, &tv) <= 0)
                continue;
            if (::read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
    }
    ::close(fds[0]);
    if (number.empty())
        return std::nullopt;
    return ":" + number;
}

bool WaitFor(const std::function<bool()> &pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (pred())
            return true;
        ::usleep(10000);
    }
    return pred();
}

bool Xdotool(const QStringList &args)
{
    QProcess x;
    x.start(QStringLiteral("xdotool"), args);
    return x.waitForFinished(10000) && x.exitStatus() == QProcess::NormalExit && x.exitCode() == 0;
}

bool ClickAt(const QPoint &p, int button)
{
    return Xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                    QStringLiteral("click"), QString::number(button)});
}

class TrayHostTest : public ConsoleFixture {
protected:
    void SetUp() override
    {
        if (!g_skipReason.empty())
            GTEST_SKIP() << g_skipReason;
        ASSERT_TRUE(g_setupError.empty()) << g_setupError;
        trayAvailable.reset();  // ask Qt: trayer is the notification area
    }

    // Closes the window with the option set and returns the icon's centre once the tray
    // host has embedded it.
    std::optional<QPoint> hideBehindTheIcon(Tfrm_main &f)
    {
        f.Options.TrayIconEnabled = 1;
        EXPECT_FALSE(f.close());
        EXPECT_FALSE(f.isVisible());
        EXPECT_TRUE(f.TrayIcon->isVisible());
        if (!WaitFor([&] { return f.TrayIcon->geometry().width() > 0; }, 10000))
            return std::nullopt;
        // Let the embedding settle before the pointer arrives.
        WaitFor([] { return false; }, 300);
        return f.TrayIcon->geometry().center();
    }
};

TEST_F(TrayHostTest, TheIconAppearsOnACloseAndALeftClickRestores)
{
    Tfrm_main &f = form();
    ASSERT_TRUE(WaitFor([&] { return f.isVisible(); }, 5000));
    const auto centre = hideBehindTheIcon(f);
    ASSERT_TRUE(centre) << "the tray host did not embed the icon";
    EXPECT_EQ(f.TrayIcon->toolTip(), "Ostrel");

    ASSERT_TRUE(ClickAt(*centre, 1));
    EXPECT_TRUE(WaitFor([&] { return f.isVisible() && !f.TrayIcon->isVisible(); }, 10000))
        << "a click on the icon did not restore the window";
}

struct PressCase {
    const char *name;
    int button;
    bool restores;  // else the menu opens
};

void PrintTo(const PressCase &c, std::ostream *os)
{
    *os << c.name;
}

class TrayPressTest : public TrayHostTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(TrayPressTest, TheIconActsWhenTheButtonIsReleased)
{
    const PressCase &c = GetParam();
    Tfrm_main &f = form();
    ASSERT_TRUE(WaitFor([&] { return f.isVisible(); }, 5000));
    const auto centre = hideBehindTheIcon(f);
    ASSERT_TRUE(centre) << "the tray host did not embed the icon";
    const auto acted = [&] { return f.isVisible() || f.pop_tray->isVisible(); };

    ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QString::number(centre->x()), QString::number(centre->y()),
                         QStringLiteral("mousedown"), QString::number(c.button)}));
    EXPECT_FALSE(WaitFor(acted, 700)) << "the icon acted while the button was still down";

    ASSERT_TRUE(Xdotool({QStringLiteral("mouseup"), QString::number(c.button)}));
    if (c.restores) {
        EXPECT_TRUE(WaitFor([&] { return f.isVisible() && !f.TrayIcon->isVisible(); }, 10000))
            << "the release did not restore the window";
    } else {
        EXPECT_TRUE(WaitFor([&] { return f.pop_tray->isVisible(); }, 10000)) << "the release opened no menu";
        EXPECT_FALSE(f.isVisible());
        f.pop_tray->hide();
    }
}

INSTANTIATE_TEST_SUITE_P(TrayHost, TrayPressTest,
                         ::testing::Values(PressCase{"LeftRestores", 1, true}, PressCase{"RightOpensTheMenu", 3, false}),
                         [](const auto &info) { return std::string(info.param.name); });

struct MenuCase {
    const char *name;
    bool restore;  // else Close
};

void PrintTo(const MenuCase &c, std::ostream *os)
{
    *os << c.name;
}

class TrayMenuTest : public TrayHostTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(TrayMenuTest, ARightClickOpensTheMenuAtTheCursor)
{
    const MenuCase &c = GetParam();
    Tfrm_main &f = form();
    ASSERT_TRUE(WaitFor([&] { return f.isVisible(); }, 5000));
    const auto centre = hideBehindTheIcon(f);
    ASSERT_TRUE(centre) << "the tray host did not embed the icon";
    QSignalSpy quit(&f, &Tfrm_main::quitRequested);

    ASSERT_TRUE(ClickAt(*centre, 3));
    ASSERT_TRUE(WaitFor([&] { return f.pop_tray->isVisible(); }, 10000)) << "no menu";
    // The menu opens at the cursor, moved only as far as the screen's edge demands.
    const QRect menu = f.pop_tray->geometry();
    EXPECT_LE(std::abs(menu.left() - centre->x()) + std::abs(menu.top() - centre->y()) , menu.width() + menu.height())
        << "menu at " << menu.x() << "," << menu.y() << ", cursor at " << centre->x() << "," << centre->y();
    EXPECT_FALSE(f.isVisible());

    QAction *item = c.restore ? f.tray_Restore : f.tray_Close;
    WaitFor([] { return false; }, 200);
    ASSERT_TRUE(ClickAt(f.pop_tray->mapToGlobal(f.pop_tray->actionGeometry(item).center()), 1));
    if (c.restore) {
        EXPECT_TRUE(WaitFor([&] { return f.isVisible() && !f.TrayIcon->isVisible(); }, 10000));
        EXPECT_EQ(quit.count(), 0);
    } else {
        EXPECT_TRUE(WaitFor([&] { return quit.count() == 1; }, 10000));
        EXPECT_FALSE(f.TrayIcon->isVisible());
        EXPECT_FALSE(f.isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(TrayHost, TrayMenuTest,
                         ::testing::Values(MenuCase{"Restore", true}, MenuCase{"Close", false}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::optional<ChildProcess> xvfb, trayer;
    for (const char *tool : {"Xvfb", "trayer", "xdotool"})
        if (g_skipReason.empty() && !HaveProgram(tool))
            g_skipReason = std::string(tool) + " is not installed";
    if (g_skipReason.empty()) {
        if (const auto display = StartXvfb(xvfb)) {
            ::setenv("DISPLAY", display->c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            trayer.emplace(std::vector<std::string>{"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                                    "pixel", "--width", "100", "--heighttype", "pixel", "--height",
                                                    "30", "--SetDockType", "true"});
        } else {
            g_setupError = "Xvfb gave no display within 10 s";
        }
    }
    if (!g_skipReason.empty() || !g_setupError.empty()) {
        // Nothing here needs a display; the tests skip.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("DISPLAY");
    }
    int rc = 0;
    {
        QApplication app(argc, argv);
        if (g_skipReason.empty() && g_setupError.empty() &&
            !WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
            g_setupError = "trayer gave no notification area within 10 s";
        rc = RUN_ALL_TESTS();
    }
    trayer.reset();
    xvfb.reset();
    return rc;
}
