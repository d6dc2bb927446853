// The companion's window under a real window manager: Xvfb on a display of its own
// choosing, openbox on it, the console's window in this process, a real mouse click on
// Chat, and the built companion against a fake game server. Skips itself when a tool is
// missing or the process cannot have a network namespace of its own (port 3305).
#include "child_process.h"
#include "console_fixture.h"
#include "own_display.h"
#include "page_control.h"
#include "private_network.h"
#include "rcon_helpers.h"

#include <QApplication>
#include <QToolButton>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace consoletest;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

std::string g_skipReason;  // a tool or the network namespace is missing
std::string g_setupError;  // the tools are there but the display or the window manager failed

std::optional<QString> Xdotool(const QStringList &args)
{
    return RunX11Tool(QStringLiteral("xdotool"), args);
}

// The window on top of all the others that the window manager keeps, as xdotool names it.
QString TopWindow()
{
    const QString list = RunX11Tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")})
                             .value_or(QString());
    const QString last = list.section(u',', -1).section(u' ', -1);
    bool ok = false;
    const qulonglong id = last.toULongLong(&ok, 16);
    return ok ? QString::number(id) : QString();
}

// The companion that the click started, ended when the test ends however it ends.
struct Companion {
    pid_t pid = -1;
    ~Companion()
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        if (!WaitForExit(pid, 10s)) {
            ::kill(pid, SIGKILL);
            WaitForExit(pid, 5s);
        }
    }
};

// openbox here gives no new window the focus on its own, as a user may set it: the
// companion must ask for the front itself. (With its default setting openbox focuses a new
// window that has no relatives anyway.)
TEST(CompanionWindow, OpensInFrontOfTheConsoleAndTakesTheFocus)
{
    if (!g_skipReason.empty())
        GTEST_SKIP() << g_skipReason;
    ASSERT_TRUE(g_setupError.empty()) << g_setupError;

    fake::FakeGameServer server;
    Tfrm_main f(CompanionLaunchServices());
    f.UDPClient_.setReceiveTimeout(2000);
    f.show();
    f.activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return f.isActiveWindow(); }, 10000)) << "the console never had the focus";
    selectServer(f, server);
    f.pc_Server->setActivePageIndex(f.pc_Server->indexOf(f.tb_admin));
    ASSERT_TRUE(PumpUntil([&] { return f.btn_cht->isVisible() && f.btn_cht->isEnabled(); }, 5000));

    ASSERT_TRUE(ClickAt(f.btn_cht->mapToGlobal(f.btn_cht->rect().center()), 1));
    ASSERT_TRUE(PumpUntil([&] { return server.commands().size() == 3; }, 10000)) << "the click did not reach Chat";

    QString chat;
    ASSERT_TRUE(PumpUntil(
        [&] {
            chat = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                            QStringLiteral("ostreltalk")})
                       .value_or(QString());
            return !chat.isEmpty() && !chat.contains(u'\n');
        },
        15000))
        << "no window of the companion";
    Companion companion;
    companion.pid = Xdotool({QStringLiteral("getwindowpid"), chat}).value_or(QString()).toInt();
    ASSERT_GT(companion.pid, 0);

    EXPECT_TRUE(PumpUntil([&] { return Xdotool({QStringLiteral("getactivewindow")}) == chat; }, 10000))
        << "the companion's window never had the focus";
    EXPECT_EQ(TopWindow(), chat) << "the companion's window is not on top";
    EXPECT_TRUE(PumpUntil([&] { return !f.isActiveWindow(); }, 5000)) << "the console kept the focus";
}

}  // namespace

int main(int argc, char **argv)
{
    const bool privateNetwork = talktest::EnterPrivateNetwork();
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);  // the launcher leaves the companion behind
    ::testing::InitGoogleTest(&argc, argv);
    g_skipReason = MissingTool({"Xvfb", "openbox", "xdotool", "xprop"});
    if (g_skipReason.empty() && !privateNetwork)
        g_skipReason = "no network namespace of our own: port 3305 may belong to someone else";

    char folderTemplate[] = "/tmp/ostrel-wm-XXXXXX";
    const char *folder = g_skipReason.empty() ? ::mkdtemp(folderTemplate) : nullptr;
    const std::string config = folder ? std::string(folder) + "/rc.xml" : std::string();
    if (folder) {
        std::ofstream(config) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                                 "  <focus><focusNew>no</focusNew></focus>\n"
                                 "</openbox_config>\n";
    } else if (g_skipReason.empty()) {
        g_setupError = "no folder for the window manager's settings";
    }

    std::optional<ChildProcess> xvfb, wm;
    if (g_skipReason.empty() && g_setupError.empty()) {
        g_setupError = UseOwnDisplay(xvfb);
        if (g_setupError.empty()) {
            wm.emplace(std::vector<std::string>{"openbox", "--config-file", config},
                       std::map<std::string, std::optional<std::string>>{{"XDG_CONFIG_HOME", std::string(folder)},
                                                                         {"XDG_CACHE_HOME", std::string(folder)}});
            // Qt learns at its start what the window manager supports.
            if (!PumpUntil(
                    [] {
                        return RunX11Tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                            .value_or(QString())
                            .contains(QStringLiteral("window id"));
                    },
                    10000))
                g_setupError = "openbox did not come within 10 s";
        }
    }
    if (!g_skipReason.empty() || !g_setupError.empty())
        RunOffscreen();  // nothing needs a display; the test skips or fails
    int rc = 0;
    {
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    wm.reset();
    xvfb.reset();
    if (folder) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    return rc;
}
