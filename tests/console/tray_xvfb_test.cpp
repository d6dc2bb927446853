// The notification-area icon on a real X display with a real tray host: Xvfb on a
// display of its own choosing, trayer on it, and real mouse clicks from xdotool on the
// icon. Skips itself when Xvfb, trayer or xdotool are missing or the tray never comes.
#include "child_process.h"
#include "console_fixture.h"
#include "own_display.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace consoletest;
using namespace testsupport;

namespace {

std::string g_skipReason;  // a tool is missing
std::string g_setupError;  // the tools are there but the display or the tray failed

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
        if (!PumpUntil([&] { return f.TrayIcon->geometry().width() > 0; }, 10000))
            return std::nullopt;
        // Let the embedding settle before the pointer arrives.
        PumpUntil([] { return false; }, 300);
        return f.TrayIcon->geometry().center();
    }
};

TEST_F(TrayHostTest, TheIconAppearsOnACloseAndALeftClickRestores)
{
    Tfrm_main &f = form();
    ASSERT_TRUE(PumpUntil([&] { return f.isVisible(); }, 5000));
    const auto centre = hideBehindTheIcon(f);
    ASSERT_TRUE(centre) << "the tray host did not embed the icon";
    EXPECT_EQ(f.TrayIcon->toolTip(), "Ostrel");

    ASSERT_TRUE(ClickAt(*centre, 1));
    EXPECT_TRUE(PumpUntil([&] { return f.isVisible() && !f.TrayIcon->isVisible(); }, 10000))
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
    ASSERT_TRUE(PumpUntil([&] { return f.isVisible(); }, 5000));
    const auto centre = hideBehindTheIcon(f);
    ASSERT_TRUE(centre) << "the tray host did not embed the icon";
    const auto acted = [&] { return f.isVisible() || f.pop_tray->isVisible(); };

    ASSERT_TRUE(RunX11Tool(QStringLiteral("xdotool"),
                           {QStringLiteral("mousemove"), QString::number(centre->x()), QString::number(centre->y()),
                            QStringLiteral("mousedown"), QString::number(c.button)}));
    EXPECT_FALSE(PumpUntil(acted, 700)) << "the icon acted while the button was still down";

    ASSERT_TRUE(RunX11Tool(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QString::number(c.button)}));
    if (c.restores) {
        EXPECT_TRUE(PumpUntil([&] { return f.isVisible() && !f.TrayIcon->isVisible(); }, 10000))
            << "the release did not restore the window";
    } else {
        EXPECT_TRUE(PumpUntil([&] { return f.pop_tray->isVisible(); }, 10000)) << "the release opened no menu";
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
    ASSERT_TRUE(PumpUntil([&] { return f.isVisible(); }, 5000));
    const auto centre = hideBehindTheIcon(f);
    ASSERT_TRUE(centre) << "the tray host did not embed the icon";
    QSignalSpy quit(&f, &Tfrm_main::quitRequested);

    ASSERT_TRUE(ClickAt(*centre, 3));
    ASSERT_TRUE(PumpUntil([&] { return f.pop_tray->isVisible(); }, 10000)) << "no menu";
    // The menu opens at the cursor, moved only as far as the screen's edge demands.
    const QRect menu = f.pop_tray->geometry();
    EXPECT_LE(std::abs(menu.left() - centre->x()) + std::abs(menu.top() - centre->y()) , menu.width() + menu.height())
        << "menu at " << menu.x() << "," << menu.y() << ", cursor at " << centre->x() << "," << centre->y();
    EXPECT_FALSE(f.isVisible());

    QAction *item = c.restore ? f.tray_Restore : f.tray_Close;
    PumpUntil([] { return false; }, 200);
    ASSERT_TRUE(ClickAt(f.pop_tray->mapToGlobal(f.pop_tray->actionGeometry(item).center()), 1));
    if (c.restore) {
        EXPECT_TRUE(PumpUntil([&] { return f.isVisible() && !f.TrayIcon->isVisible(); }, 10000));
        EXPECT_EQ(quit.count(), 0);
    } else {
        EXPECT_TRUE(PumpUntil([&] { return quit.count() == 1; }, 10000));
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
    g_skipReason = MissingTool({"Xvfb", "trayer", "xdotool"});
    if (g_skipReason.empty()) {
        g_setupError = UseOwnDisplay(xvfb);
        if (g_setupError.empty())
            trayer.emplace(std::vector<std::string>{"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                                    "pixel", "--width", "100", "--heighttype", "pixel", "--height",
                                                    "30", "--SetDockType", "true"});
    }
    if (!g_skipReason.empty() || !g_setupError.empty())
        RunOffscreen();  // nothing here needs a display; the tests skip
    int rc = 0;
    {
        QApplication app(argc, argv);
        if (g_skipReason.empty() && g_setupError.empty() &&
            !PumpUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
            g_setupError = "trayer gave no notification area within 10 s";
        rc = RUN_ALL_TESTS();
    }
    trayer.reset();
    xvfb.reset();
    return rc;
}
