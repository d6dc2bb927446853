// The built ostreltalk as a process against a fake game server on loopback: its port,
// its process-list entry, its closing command, and (on a virtual X display) a second
// instance, the live log, a typed chat line and the saved log.
#include "process_support.h"

#include "caught_signals.h"
#include "child_process.h"
#include "core_dumps.h"
#include "fake_game_server.h"
#include "password_handover.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern bool g_privateNetwork;

using namespace talktest;
using namespace std::chrono_literals;

namespace {

const std::string kProgram = OSTRELTALK_PATH;
const std::string kChallenge = "1234567890";  // the fake server's: it refuses any other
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

// True once pid has a handler of its own for SIGTERM (/proc/<pid>/status, SigCgt). The
// companion binds its port before it takes SIGTERM over; a SIGTERM in between ends it
// without "LOG OFF".
bool catchesTerm(pid_t pid)
{
    return testsupport::CatchesSignal(pid, SIGTERM);
}

// The process's state and signal masks as the kernel shows them, for a failure's message.
std::string signalStateOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line, out;
    while (std::getline(status, line))
        if (line.rfind("State:", 0) == 0 || line.rfind("Sig", 0) == 0 || line.rfind("ShdPnd", 0) == 0)
            out += line + "\n";
    return out;
}

std::string logOff() { return "rcon " + kChallenge + " " + kPassword + " LOG OFF"; }

// Told to end, it ends with status 0, and the server receives exactly one LOG OFF.
void expectEndsWithOneLogOff(Process &p, fake::FakeGameServer &server)
{
    const auto status = p.wait(10s);
    ASSERT_TRUE(status.has_value()) << "it did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << p.output();
    ASSERT_TRUE(server.waitForCount(1, 5s));
    EXPECT_FALSE(server.waitForCount(2, 300ms));
    EXPECT_EQ(server.commands(), std::vector<std::string>{logOff()});
}

TEST(Process, ListensOn3305HidesThePasswordAndSendsOneLogOffOnClose)
{
    fake::FakeGameServer server;
    Process p(kProgram, argsFor(server), kOffscreen);
    ASSERT_TRUE(waitHolds(p, 3305)) << p.output();

    // The process list shows the arguments without the password, as one line that
    // tells nothing of its length either.
    EXPECT_EQ(CommandLineOf(p.pid()), std::vector<std::string>{kProgram + " -127.0.0.1 -" + std::to_string(server.port()) +
                                                                " -" + kChallenge + " -"});

    ASSERT_TRUE(fake::waitUntil([&] { return catchesTerm(p.pid()); }, 10s));
    p.signal(SIGTERM);  // closes the window as the close box does
    expectEndsWithOneLogOff(p, server);
    ASSERT_FALSE(server.received().empty());
    EXPECT_EQ(server.received()[0].fromPort, 3305);
}

// The console's way: a placeholder on the command line, the password on descriptor 3.
TEST(Process, TakesThePasswordFromThePipeAndShowsThePlaceholder)
{
    fake::FakeGameServer server;
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const std::string handed = "handed over pw";
    ASSERT_EQ(::write(fds[1], handed.data(), handed.size()), static_cast<ssize_t>(handed.size()));
    ::close(fds[1]);
    std::vector<std::string> args = argsFor(server);
    args[3] = "-" + kHandedOverPassword;
    struct stat pipeStat {};
    ASSERT_EQ(::fstat(fds[0], &pipeStat), 0);
    Process p(kProgram, args, kOffscreen, fds[0]);
    ::close(fds[0]);
    ASSERT_TRUE(waitHolds(p, 3305)) << p.output();

    std::vector<std::string> shown = args;
    shown.insert(shown.begin(), kProgram);
    EXPECT_EQ(CommandLineOf(p.pid()), shown);
    const std::string pipeName = "pipe:[" + std::to_string(pipeStat.st_ino) + "]";
    for (const auto &fd : std::filesystem::directory_iterator("/proc/" + std::to_string(p.pid()) + "/fd"))
        EXPECT_NE(std::filesystem::read_symlink(fd.path()).string(), pipeName) << "the pipe stays open";

    ASSERT_TRUE(fake::waitUntil([&] { return catchesTerm(p.pid()); }, 10s));
    p.signal(SIGTERM);
    ASSERT_TRUE(p.wait(10s).has_value());
    ASSERT_TRUE(server.waitForCount(1, 5s));
    EXPECT_EQ(server.commands(), std::vector<std::string>{"rcon " + kChallenge + " " + handed + " LOG OFF"});
}

// A crash writes no core file: the password is in the process's memory.
TEST(Process, ACrashDumpsNoCore)
{
    char dir[] = "/tmp/talk-core-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    rlimit before{};
    ::getrlimit(RLIMIT_CORE, &before);
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &unlimited), 0);
    auto emptyDir = [&] { return std::filesystem::is_empty(dir); };

    // A process that may dump shows that this system writes core files at all.
    const bool systemDumps = testsupport::SystemWritesCoreFiles(dir);

    fake::FakeGameServer server;
    std::optional<int> crashed;
    std::string output;
    {
        Process p(kProgram, argsFor(server), kOffscreen, -1, dir);
        ::setrlimit(RLIMIT_CORE, &before);
        if (waitHolds(p, 3305)) {
            p.signal(SIGSEGV);
            crashed = p.wait(10s);
        }
        output = p.output();
    }
    ::setrlimit(RLIMIT_CORE, &before);
    const bool noFile = emptyDir();
    std::filesystem::remove_all(dir);
    if (!systemDumps)
        GTEST_SKIP() << "no core dump here: none by this system, or a sanitizer takes the signal";
    ASSERT_TRUE(crashed.has_value()) << output;
    EXPECT_TRUE(WIFSIGNALED(*crashed) && WTERMSIG(*crashed) == SIGSEGV);
    EXPECT_FALSE(WCOREDUMP(*crashed));
    EXPECT_TRUE(noFile);
}

// A run without a save leaves the user's Qt settings alone: the save dialog, whose end
// writes them, is made only when Save is chosen.
TEST(Process, ARunWithoutASaveWritesNoSettings)
{
    char config[] = "/tmp/talk-config-XXXXXX";
    ASSERT_TRUE(::mkdtemp(config));
    fake::FakeGameServer server;
    {
        auto env = kOffscreen;
        env["XDG_CONFIG_HOME"] = config;
        Process p(kProgram, argsFor(server), env);
        ASSERT_TRUE(waitHolds(p, 3305)) << p.output();
        ASSERT_TRUE(fake::waitUntil([&] { return catchesTerm(p.pid()); }, 10s));
        p.signal(SIGTERM);
        expectEndsWithOneLogOff(p, server);
    }
    std::vector<std::string> written;
    for (const auto &e : std::filesystem::recursive_directory_iterator(config))
        written.push_back(e.path().string());
    std::filesystem::remove_all(config);
    EXPECT_EQ(written, std::vector<std::string>{});
}

TEST(Process, ListensOnTheFifthArgument)
{
    fake::FakeGameServer server;
    Process p(kProgram, argsFor(server, "-4711"), kOffscreen);
    ASSERT_TRUE(waitHolds(p, 4711)) << p.output();
    EXPECT_FALSE(HoldsUdpPort(p.pid(), 3305));
    ASSERT_TRUE(fake::waitUntil([&] { return catchesTerm(p.pid()); }, 10s));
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
        if (!testsupport::HaveProgram("xdotool") || !display.ok())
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
        // A window that goes while xdotool walks the tree (a dialog being made, say) fails
        // the search with BadWindow: it is searched again, within the same bound.
        std::optional<std::string> out;
        fake::waitUntil(
            [&] {
                out = display.xdotool({"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
                return out.has_value();
            },
            10s);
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
    EXPECT_FALSE(windowNamed("ostreltalk").empty()) << "no error box of the second instance\n" << second.output();
    EXPECT_FALSE(HoldsUdpPort(second.pid(), 3305));
    EXPECT_TRUE(HoldsUdpPort(first.pid(), 3305));
    first.signal(SIGTERM);
    ASSERT_TRUE(first.wait(10s).has_value());
    ASSERT_TRUE(server.waitForCount(1, 5s));
    EXPECT_EQ(server.commands(), std::vector<std::string>{logOff()});
    EXPECT_EQ(server.received()[0].fromPort, 3305);
}

// The general error box is captioned with the title of the program's file.
TEST_F(OnDisplay, TheGeneralBoxIsCaptionedWithTheProgramFilesTitle)
{
    char folder[] = "/tmp/talk-title-XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    const std::string renamed = std::string(folder) + "/Mytalk.Beta";
    std::filesystem::copy_file(kProgram, renamed);
    {
        fake::FakeGameServer server;
        auto args = argsFor(server);
        args[1] = "-27o15";  // its conversion error goes to the general box
        Process p(renamed, args, env());
        EXPECT_FALSE(windowNamed("Mytalk").empty()) << p.output();
    }
    std::filesystem::remove_all(folder);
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
        expectEndsWithOneLogOff(p, server);
    }
}

// An end by a signal waits for nobody, also when a box of the running window is open:
// here the box of a chat line that found no route to the server.
TEST_F(OnDisplay, AnEndBySignalWhileAnErrorBoxIsOpenEndsTheProgram)
{
    if (!g_privateNetwork)
        GTEST_SKIP() << "no network namespace of our own: the address may have a route here";
    Process p(kProgram, {"-192.0.2.1", "-27015", "-" + kChallenge, "-" + kPassword}, env());
    const std::string chat = windowNamed("Chat");
    ASSERT_FALSE(chat.empty()) << p.output();
    ASSERT_TRUE(display.xdotool({"windowfocus", "--sync", chat}));
    ASSERT_TRUE(display.xdotool({"type", "--delay", "30", "hi"}));
    ASSERT_TRUE(display.xdotool({"key", "Return"}));
    ASSERT_FALSE(windowNamed("ostreltalk").empty()) << "no box for the chat line\n" << p.output();
    p.signal(SIGTERM);
    const auto status = p.wait(5s);
    ASSERT_TRUE(status.has_value()) << "the open box held the end\n" << p.output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST(Process, SighupSendsOneLogOff)
{
    fake::FakeGameServer server;
    Process p(kProgram, argsFor(server), kOffscreen);
    ASSERT_TRUE(waitHolds(p, 3305)) << p.output();
    p.signal(SIGHUP);
    p.signal(SIGTERM);
    expectEndsWithOneLogOff(p, server);
}

// An end by a signal waits for nobody: when LOG OFF cannot go out, the failure goes to
// standard error instead of a box, and the program ends at once. Alone in its network
// namespace, the program has no route but loopback and no name server.
TEST(Process, AnEndBySignalWhenLogOffCannotGoOutEndsAtOnce)
{
    if (!g_privateNetwork)
        GTEST_SKIP() << "no network namespace of our own: the address may have a route here";
    const struct {
        const char *name;
        std::string host, failure;
    } kCases[] = {
        {"no route", "192.0.2.1", "Socket Error # 101 Network is unreachable."},
        {"a name that does not resolve", "no-such-host.invalid", "Host not found: no-such-host.invalid."},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        Process p(kProgram, {"-" + c.host, "-27015", "-" + kChallenge, "-" + kPassword}, kOffscreen);
        ASSERT_TRUE(waitHolds(p, 3305)) << p.output();
        ASSERT_TRUE(fake::waitUntil([&] { return catchesTerm(p.pid()); }, 10s));
        const auto signalled = std::chrono::steady_clock::now();
        p.signal(SIGTERM);
        const auto status = p.wait(10s);
        const auto took = std::chrono::steady_clock::now() - signalled;
        ASSERT_TRUE(status.has_value()) << "it did not end: a box waits\n" << p.output();
        std::printf("%s: ended %lld ms after SIGTERM\n", c.name,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        EXPECT_LT(took, 2s);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        EXPECT_NE(p.output().find("ostreltalk: " + c.failure + "\n"), std::string::npos) << p.output();
    }
}

// Whenever the end comes once the program runs, even before its window and its handler
// exist, it gives exactly one LOG OFF. The moment is counted from the password's read,
// one of the first steps of the program: before it the program's own code has not run
// yet (the system still loads it). Several companions run at once, each on a port and
// with a server of its own.
TEST(Process, AnEndAtAnyMomentOfTheStartGivesOneLogOff)
{
    const struct {
        const char *name;
        int sig;
    } kSignals[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
    constexpr int kStarts = 50, kAtOnce = 5;
    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayUs(0, 200000);
    const auto began = std::chrono::steady_clock::now();
    for (const auto &s : kSignals)
        for (int round = 0; round < kStarts / kAtOnce; ++round) {
            struct Start {
                std::unique_ptr<fake::FakeGameServer> server = std::make_unique<fake::FakeGameServer>();
                int pipeEnd = -1;
                std::unique_ptr<Process> p;
                std::chrono::steady_clock::time_point signalAt{};
                bool signalled = false;
            };
            std::vector<Start> starts(kAtOnce);
            for (int k = 0; k < kAtOnce; ++k) {
                Start &st = starts[static_cast<std::size_t>(k)];
                int fds[2];
                ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
                ASSERT_EQ(::write(fds[1], kPassword.data(), kPassword.size()), static_cast<ssize_t>(kPassword.size()));
                ::close(fds[1]);
                st.pipeEnd = fds[0];  // kept, to see when the program has read the password
                std::vector<std::string> args = argsFor(*st.server, "-" + std::to_string(3306 + k));
                args[3] = "-" + kHandedOverPassword;
                st.p = std::make_unique<Process>(kProgram, args, kOffscreen, fds[0]);
            }
            // Each gets its signal at its own random moment of its first 200 ms.
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            for (int left = kAtOnce; left > 0 && std::chrono::steady_clock::now() < deadline;) {
                for (Start &st : starts) {
                    if (st.signalled)
                        continue;
                    int unread = -1;
                    const auto now = std::chrono::steady_clock::now();
                    if (st.signalAt == std::chrono::steady_clock::time_point{} &&
                        ::ioctl(st.pipeEnd, FIONREAD, &unread) == 0 && unread == 0)
                        st.signalAt = now + std::chrono::microseconds(delayUs(random));
                    if (st.signalAt != std::chrono::steady_clock::time_point{} && now >= st.signalAt) {
                        st.p->signal(s.sig);
                        st.signalled = true;
                        --left;
                    }
                }
                std::this_thread::sleep_for(200us);
            }
            for (Start &st : starts)
                ::close(st.pipeEnd);
            // One wait for a second LOG OFF serves the whole round.
            std::chrono::steady_clock::time_point quiet{};
            for (std::size_t k = 0; k < starts.size(); ++k) {
                SCOPED_TRACE(std::string(s.name) + ", start " + std::to_string(round * kAtOnce + k + 1) +
                             ", seed " + std::to_string(seed));
                Start &st = starts[k];
                ASSERT_TRUE(st.signalled) << "the password was never read";
                const auto status = st.p->wait(30s);
                ASSERT_TRUE(status.has_value()) << "it did not end; LOG OFF " << (st.server->waitForCount(1, 0ms) ? "sent" : "not sent")
                                                << "\n" << signalStateOf(st.p->pid()) << st.p->output();
                EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << st.p->output();
                ASSERT_TRUE(st.server->waitForCount(1, 5s)) << "no LOG OFF";
                if (quiet == std::chrono::steady_clock::time_point{})
                    quiet = std::chrono::steady_clock::now() + 300ms;
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(quiet - std::chrono::steady_clock::now());
                EXPECT_FALSE(st.server->waitForCount(2, std::max(left, 0ms)));
                EXPECT_EQ(st.server->commands(), std::vector<std::string>{logOff()});
            }
        }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    std::printf("%d starts in %lld ms\n", kStarts * 3, static_cast<long long>(took.count()));
}

TEST_F(OnDisplay, LiveLogTypedChatAndSavedLog)
{
    fake::FakeGameServer server;
    fake::Stranger stranger;
    // Started as the console starts it: the password comes through the pipe.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ASSERT_EQ(::write(fds[1], kPassword.data(), kPassword.size()), static_cast<ssize_t>(kPassword.size()));
    ::close(fds[1]);
    std::vector<std::string> args = argsFor(server);
    args[3] = "-" + kHandedOverPassword;
    Process p(kProgram, args, env(), fds[0]);
    ::close(fds[0]);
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
