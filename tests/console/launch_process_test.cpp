// The console starts the built companion: the shipping window code with the real program
// start, the real address list and the real program folder (this test program lives in
// build/bin beside ostreltalk), against a fake game server. The companion binds its port
// and, told to end, says "LOG OFF" with the challenge and password it was given.
#include "UDPIOfuncs.h"
#include "caught_signals.h"
#include "child_process.h"
#include "console_fixture.h"
#include "main.h"
#include "password_handover.h"
#include "rcon_helpers.h"
#include "udp_sockets.h"

#include <QToolButton>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <poll.h>
#include <unistd.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>
#include <thread>
#include <random>

extern bool g_privateNetwork;

using namespace consoletest;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// The process holding a UDP socket bound to port, from the kernel's table and /proc/*/fd.
std::optional<pid_t> UdpPortOwner(int port)
{
    std::string inode;
    for (const talktest::UdpSocketRow &row : talktest::UdpSockets())
        if (row.localPort == port)
            inode = row.inode;
    if (inode.empty())
        return std::nullopt;
    const std::string target = "socket:[" + inode + "]";
    std::error_code ec;
    for (const auto &proc : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = proc.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code fdEc;
        for (const auto &fd : std::filesystem::directory_iterator(proc.path() / "fd", fdEc)) {
            std::error_code linkEc;
            if (std::filesystem::read_symlink(fd.path(), linkEc).string() == target)
                return static_cast<pid_t>(std::stol(name));
        }
    }
    return std::nullopt;
}

std::vector<std::string> CommandLineOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> out;
    std::string arg;
    while (std::getline(in, arg, '\0'))
        out.push_back(arg);
    return out;
}

// The secret poller, run as the unprivileged user nobody (65534), as another user of the
// machine would: it watches every process started from `program`.
class Poller {
public:
    Poller(const std::string &program, const std::string &secret)
    {
        int toChild[2], fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        const std::string poller = SECRET_POLLER;
        char *argv[] = {const_cast<char *>(poller.c_str()), const_cast<char *>(program.c_str()), nullptr};
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            ::execv(argv[0], argv);
            ::_exit(4);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_in = toChild[1];
        m_out = fromChild[0];
        const std::string line = secret + "\n";
        if (::write(m_in, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            stop();
    }
    ~Poller()
    {
        stop();
        if (m_out >= 0)
            ::close(m_out);
        if (m_pid > 0 && !WaitForExit(m_pid, 10s)) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // Ends its watch: it looks once more, then reports.
    void stop()
    {
        if (m_in >= 0)
            ::close(m_in);
        m_in = -1;
    }
    // The next line it prints, within the time given.
    std::optional<std::string> line(std::chrono::milliseconds timeout)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        std::string text;
        char c;
        while (m_out >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{m_out, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            if (::read(m_out, &c, 1) != 1)
                return std::nullopt;
            if (c == '\n')
                return text;
            text += c;
        }
        return std::nullopt;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
};

// A child of this process (a subreaper: the launcher's own child has ended, so the
// program it started is ours) running the program file exe, or any child for an empty exe.
std::optional<pid_t> ChildRunning(const std::string &exe)
{
    const std::string self = std::to_string(::getpid());
    std::error_code ec;
    for (const auto &proc : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = proc.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // The fields after the name in parentheses: state, then the parent's pid.
        std::ifstream in(proc.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        const std::size_t close = stat.rfind(')');
        std::istringstream rest(close == std::string::npos ? std::string() : stat.substr(close + 1));
        std::string state, parent;
        std::error_code linkEc;
        if (rest >> state >> parent && parent == self && state != "Z" &&
            (exe.empty() || std::filesystem::read_symlink(proc.path() / "exe", linkEc) == exe))
            return static_cast<pid_t>(std::stol(name));
    }
    return std::nullopt;
}

std::string FileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The companion, reaped by this process (a subreaper) or killed when the test ends.
struct Companion {
    pid_t pid = -1;
    bool ended = false;
    std::optional<int> wait(std::chrono::milliseconds timeout)
    {
        const std::optional<int> status = WaitForExit(pid, timeout);
        if (status)
            ended = true;
        return status;
    }
    ~Companion()
    {
        if (pid > 0 && !ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

TEST(CompanionProcessTest, ChatStartsTheBuiltCompanionWhichBindsItsPort)
{
    if (!g_privateNetwork)
        GTEST_SKIP() << "no network namespace of our own: port 3305 may belong to someone else";
    ASSERT_FALSE(UdpPortOwner(DefaultLogPort)) << "port 3305 is taken before the start";

    fake::FakeGameServer server;
    server.password = "top \"secret\" pw " + std::to_string(::getpid());

    RecordingDialogs *boxes = nullptr;
    ConsoleServices services = CompanionLaunchServices(&boxes);
    ASSERT_EQ(std::filesystem::path(services.programFolder), std::filesystem::path(OSTRELTALK_BIN).parent_path());

    Tfrm_main f(std::move(services));
    f.show();
    f.UDPClient_.setReceiveTimeout(2000);
    ASSERT_TRUE(f.btn_cht->isEnabled()) << "the companion beside the program was not found";
    consoletest::selectServer(f, server);

    // Another user watches the process list from before the click until the companion runs.
    const std::string companionFile = ProgramFolder() + "/ostreltalk";
    Poller poller(companionFile, server.password);
    ASSERT_EQ(poller.line(10s), "ready");

    f.btn_cht->click();
    EXPECT_TRUE(boxes->boxes.empty());
    const auto rcon = [&](const std::string &c) { return RconRequest(server.challenge, server.password, c); };
    // Alone in its namespace, the workstation's only address is loopback.
    EXPECT_EQ(server.commands(), (std::vector<std::string>{rcon("LOG ON"), rcon("mp_logmessages 1"),
                                                           rcon("logaddress 127.0.0.1 3305")}));

    // The companion is killed by its id when the test ends, also one that never binds.
    Companion companion;
    ASSERT_TRUE(fake::waitUntil(
        [&] {
            if (const auto child = ChildRunning(std::filesystem::canonical(OSTRELTALK_BIN)))
                companion.pid = *child;
            return companion.pid > 0;
        },
        15s))
        << "the companion was not started";
    EXPECT_TRUE(fake::waitUntil([&] { return UdpPortOwner(DefaultLogPort) == companion.pid; }, 15s))
        << "the companion did not bind port 3305";
    const std::vector<std::string> args = CommandLineOf(companion.pid);
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[0], companionFile);
    EXPECT_EQ(args[1], "-" + server.host());
    EXPECT_EQ(args[2], "-" + std::to_string(server.port()));
    EXPECT_EQ(args[3], "-" + server.challenge);
    EXPECT_EQ(args[4], "-" + kHandedOverPassword);
    // Not even this user finds the password in its environment.
    EXPECT_EQ(FileText("/proc/" + std::to_string(companion.pid) + "/environ").find(server.password), std::string::npos);

    poller.stop();
    const std::optional<std::string> report = poller.line(10s);
    ASSERT_TRUE(report) << "the poller gave no report";
    long seen = 0, reads = 0, environs = 0, found = -1;
    ASSERT_EQ(std::sscanf(report->c_str(), "seen %ld reads %ld environ %ld found %ld", &seen, &reads, &environs, &found), 4)
        << *report;
    EXPECT_GE(seen, 1) << "the poller never saw the companion: " << *report;
    EXPECT_EQ(found, 0) << *report;

    // Ending it, the companion sends what it was given: the password arrived whole.
    ASSERT_TRUE(fake::waitUntil([&] { return testsupport::CatchesSignal(companion.pid, SIGTERM); }, 10s));
    server.clearReceived();
    ::kill(companion.pid, SIGTERM);
    EXPECT_TRUE(server.waitForCount(1, 10s));
    EXPECT_EQ(server.commands(), (std::vector<std::string>{rcon("LOG OFF")}));
    EXPECT_TRUE(companion.wait(10s)) << "the companion did not end";
}

// A signal that comes while the companion still loads, before its own code runs, waits
// for its handler: at any moment of its first 50 ms after the start, SIGTERM, SIGHUP or
// SIGINT ends it with exactly one LOG OFF. (In a session of its own, a process pinned to
// busy cores may wait long for its share: the bound is generous.)
TEST(CompanionProcessTest, AnEndSignalRightAfterTheStartGivesOneLogOff)
{
    if (!g_privateNetwork)
        GTEST_SKIP() << "no network namespace of our own: port 3305 may belong to someone else";
    fake::FakeGameServer server;
    RecordingDialogs *boxes = nullptr;
    Tfrm_main f(CompanionLaunchServices(&boxes));
    f.show();
    f.UDPClient_.setReceiveTimeout(2000);
    consoletest::selectServer(f, server);
    const std::string logOff = RconRequest(server.challenge, server.password, "LOG OFF");

    const struct {
        const char *name;
        int sig;
    } kSignals[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
    constexpr int kStarts = 20;
    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayUs(0, 50000);
    for (int i = 0; i < kStarts; ++i) {
        const auto &s = kSignals[i % 3];
        const int delay = delayUs(random);
        SCOPED_TRACE(std::string(s.name) + " " + std::to_string(delay) + " us after start " + std::to_string(i + 1) +
                     ", seed " + std::to_string(seed));
        f.btn_cht->click();
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(boxes->boxes.empty());
        server.clearReceived();  // the console's three commands have been answered
        // Ours already, though it may not run the companion's file yet.
        Companion companion;
        companion.pid = ChildRunning({}).value_or(-1);
        ASSERT_GT(companion.pid, 0) << "the companion was not started";
        std::this_thread::sleep_until(started + std::chrono::microseconds(delay));
        ASSERT_EQ(::kill(companion.pid, s.sig), 0);
        const std::optional<int> status = companion.wait(30s);
        ASSERT_TRUE(status) << "the companion did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << (WIFSIGNALED(*status) ? "ended by the signal itself" : "exit status " + std::to_string(WEXITSTATUS(*status)));
        ASSERT_TRUE(server.waitForCount(1, 5s)) << "no LOG OFF";
        EXPECT_FALSE(server.waitForCount(2, 100ms));
        EXPECT_EQ(server.commands(), std::vector<std::string>{logOff});
    }
}

}  // namespace
