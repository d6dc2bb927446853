// The built ostreltalk as a process against a fake game server on loopback: its port,
// its process-list entry, its closing command, and (on a virtual X display) a second
// instance, the live log, a typed chat line and the saved log.
#include "process_support.h"

#include "fake_game_server.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace talktest;
using namespace std::chrono_literals;

namespace {

const std::string kProgram = OSTRELTALK_PATH;
const std::string kChallenge = "424242";
const std::string kPassword = "s3cret-pw";

std::vector<std::string> argsFor(const fake::FakeGameServer &s, std::optional<std::string> fifth = std::nullopt)
{
    std::vector<std::string> a = {"-" + s.host(), "-" + std::to_string(s.port()), "-" + kChallenge, "-" + kPassword};
    if (fifth)
        a.push_back(*fifth);
    return a;
}

const std::map<std::string, std::string> kOffscreen = {{"QT_QPA_PLATFORM", "offscreen"}};

bool waitHolds(const Process &p, int port) { return fake::waitUntil([&] { return HoldsUdpPort(p.pid(), port); }, 10s); }

std::string logOff() { return "rcon " + kChallenge + " " + kPassword + " LOG OFF"; }

TEST(Process, ListensOn3305HidesThePasswordAndSendsOneLogOffOnClose)
{
    fake::FakeGameServer server;
    Process p(kProgram, argsFor(server), kOffscreen);
    ASSERT_TRUE(waitHolds(p, 3305)) << p.output();

    const auto cmdline = CommandLineOf(p.pid());
    ASSERT_EQ(cmdline.size(), 5u);
    EXPECT_EQ(cmdline[1], "-127.0.0.1");
    EXPECT_EQ(cmdline[3], "-" + kChallenge);
    EXPECT_EQ(cmdline[4].find("s3cret"), std::string::npos) << cmdline[4];
    EXPECT_EQ(cmdline[4].size(), kPassword.size() + 1);

    p.signal(SIGTERM);  // closes the window as the close box does
    const auto status = p.wait(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << p.output();
    ASSERT_TRUE(server.waitForCount(1, 5s));
    EXPECT_FALSE(server.waitForCount(2, 300ms));
    ASSERT_EQ(server.commands(), std::vector<std::string>{logOff()});
    EXPECT_EQ(server.received()[0].fromPort, 3305);
}

TEST(Process, ListensOnTheFifthArgument)
{
    fake::FakeGameServer server;
    Process p(kProgram, argsFor(server, "-4711"), kOffscreen);
    ASSERT_TRUE(waitHolds(p, 4711)) << p.output();
    EXPECT_FALSE(HoldsUdpPort(p.pid(), 3305));
    p.signal(SIGTERM);
    ASSERT_TRUE(p.wait(10s).has_value());
    ASSERT_TRUE(server.waitForCount(1, 5s));
    EXPECT_EQ(server.received()[0].fromPort, 4711);
}

// What needs a real display: the error box of a second instance, keys typed into the
// window, the pop-up menu and the save dialog.
class OnDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveProgram("xdotool") || !display.ok())
            GTEST_SKIP() << "no Xvfb or xdotool here";
    }
    std::map<std::string, std::string> env() const
    {
        std::map<std::string, std::string> e = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display.display()}};
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            e["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent";  // no D-Bus of its own that outlives it
        return e;
    }
    // The visible top-level window whose name is exactly title.
    std::string windowNamed(const std::string &title)
    {
        const auto out = display.xdotool({"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
        if (!out)
            return {};
        return out->substr(0, out->find('\n'));
    }
    bool windowCount(std::size_t n)
    {
        return fake::waitUntil(
            [&] {
                const auto out = display.xdotool({"search", "--onlyvisible", "--classname", "ostreltalk"});
                return out && static_cast<std::size_t>(std::count(out->begin(), out->end(), '\n')) == n;
            },
            10s);
    }
    VirtualDisplay display;
};

TEST_F(OnDisplay, SecondInstanceShowsTheBindFailureAndTheFirstKeepsThePort)
{
    fake::FakeGameServer server;
    Process first(kProgram, argsFor(server), kOffscreen);
    ASSERT_TRUE(waitHolds(first, 3305));
    Process second(kProgram, argsFor(server), env());
    EXPECT_FALSE(windowNamed("Ostreltalk").empty()) << "no error box of the second instance\n" << second.output();
    EXPECT_FALSE(HoldsUdpPort(second.pid(), 3305));
    EXPECT_TRUE(HoldsUdpPort(first.pid(), 3305));
    first.signal(SIGTERM);
    ASSERT_TRUE(first.wait(10s).has_value());
    ASSERT_TRUE(server.waitForCount(1, 5s));
    EXPECT_EQ(server.commands(), std::vector<std::string>{logOff()});
    EXPECT_EQ(server.received()[0].fromPort, 3305);
}

TEST_F(OnDisplay, RefusedStartShowsItsBoxThenEndsWithoutListening)
{
    fake::FakeGameServer server;
    auto args = argsFor(server);
    args.pop_back();  // three arguments
    Process p(kProgram, args, env());
    const std::string box = windowNamed("Fehler");
    ASSERT_FALSE(box.empty()) << p.output();
    EXPECT_FALSE(HoldsUdpPort(p.pid(), 3305));
    ASSERT_TRUE(display.xdotool({"windowfocus", "--sync", box}));
    ASSERT_TRUE(display.xdotool({"key", "Return"}));  // the box's OK
    const auto status = p.wait(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
    EXPECT_FALSE(server.waitForCount(1, 200ms));  // no closing command either
}

// The end of the session, or of the terminal, while the start-up's box is open ends the
// program with one LOG OFF, without anyone closing the box.
TEST_F(OnDisplay, SigtermAndSighupDuringTheStartupBoxEndItWithOneLogOff)
{
    for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGHUP");
        fake::FakeGameServer server;
        Process p(kProgram, argsFor(server, "4711"), env());  // the fifth without "-": its box
        ASSERT_FALSE(windowNamed("Fehler").empty()) << p.output();
        p.signal(sig);
        const auto status = p.wait(10s);
        ASSERT_TRUE(status.has_value()) << "it did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << p.output();
        ASSERT_TRUE(server.waitForCount(1, 5s));
        EXPECT_FALSE(server.waitForCount(2, 300ms));
        EXPECT_EQ(server.commands(), std::vector<std::string>{logOff()});
    }
}

TEST(Process, SighupSendsOneLogOff)
{
    fake::FakeGameServer server;
    Process p(kProgram, argsFor(server), kOffscreen);
    ASSERT_TRUE(waitHolds(p, 3305)) << p.output();
    p.signal(SIGHUP);
    p.signal(SIGTERM);
    const auto status = p.wait(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << p.output();
    ASSERT_TRUE(server.waitForCount(1, 5s));
    EXPECT_FALSE(server.waitForCount(2, 300ms));
    EXPECT_EQ(server.commands(), std::vector<std::string>{logOff()});
}

TEST_F(OnDisplay, LiveLogTypedChatAndSavedLog)
{
    fake::FakeGameServer server;
    fake::Stranger stranger;
    Process p(kProgram, argsFor(server), env());
    const std::string chat = windowNamed("Chat");
    ASSERT_FALSE(chat.empty()) << p.output();
    ASSERT_TRUE(HoldsUdpPort(p.pid(), 3305));

    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) {
        const std::string n = std::to_string(i);
        server.sendTo("127.0.0.1", 3305, fake::bytesOf("L 12/16/2026 - 10:00:00: \"Alice<2><STEAM_0:1:1><CT>\" say \"line " + n + "\"\n"));
        stranger.sendTo("127.0.0.1", 3305, fake::bytesOf("L 12/16/2026 - 10:00:00: \"Mallory<9><STEAM_0:1:9><CT>\" say \"forged " + n + "\"\n"));
        expected.push_back("Alice :  \"line " + n + "\"");
    }

    ASSERT_TRUE(display.xdotool({"windowfocus", "--sync", chat}));
    ASSERT_TRUE(display.xdotool({"type", "--delay", "30", "hello there"}));
    ASSERT_TRUE(display.xdotool({"key", "Return"}));
    ASSERT_TRUE(server.waitForCount(1, 10s)) << p.output();
    EXPECT_EQ(server.commands()[0], "rcon " + kChallenge + " " + kPassword + " say hello there");
    expected.push_back("ServerAdmin :  \"hello there\"");

    // Save through the log's pop-up menu: its second item opens the dialog.
    char dir[] = "/tmp/talk-save-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    const std::string file = std::string(dir) + "/chat.txt";
    ASSERT_TRUE(display.xdotool({"mousemove", "--window", chat, "100", "60", "click", "3"}));
    ASSERT_TRUE(windowCount(2)) << "the pop-up menu did not open";
    ASSERT_TRUE(display.xdotool({"key", "Down", "Down", "Return"}));
    const std::string dialog = windowNamed("Save Chat-Log");
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(display.xdotool({"windowfocus", "--sync", dialog}));
    ASSERT_TRUE(display.xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(display.xdotool({"type", "--delay", "10", file}));
    ASSERT_TRUE(display.xdotool({"key", "Return"}));
    ASSERT_TRUE(fake::waitUntil([&] { return ::access(file.c_str(), F_OK) == 0; }, 10s)) << p.output();

    std::ifstream in(file, std::ios::binary);
    const std::string saved{std::istreambuf_iterator<char>(in), {}};
    std::string want;
    for (const auto &l : expected)
        want += l + "\r\n";
    EXPECT_EQ(saved, want);
    std::remove(file.c_str());
    ::rmdir(dir);

    p.signal(SIGTERM);
    ASSERT_TRUE(p.wait(10s).has_value());
    ASSERT_TRUE(server.waitForCount(2, 5s));
    EXPECT_EQ(server.commands().back(), logOff());
}

}  // namespace
