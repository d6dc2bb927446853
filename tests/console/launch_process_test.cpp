// The console starts the built companion: the shipping window code with the real program
// start, the real address list and the real program folder (this test program lives in
// build/bin beside ostreltalk), against a fake game server. The companion binds its port
// and, told to end, says "LOG OFF" with the challenge and password it was given.
#include "UDPIOfuncs.h"
#include "child_process.h"
#include "console_fixture.h"
#include "main.h"
#include "platform/local_addresses.h"
#include "platform/program_launcher.h"
#include "rcon_helpers.h"
#include "udp_sockets.h"

#include <QToolButton>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

extern bool g_privateNetwork;

using namespace consoletest;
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
    server.password = "top \"secret\" pw";

    ConsoleServices services;
    auto dialogs = std::make_unique<RecordingDialogs>();
    RecordingDialogs *boxes = dialogs.get();
    services.dialogs = std::move(dialogs);
    services.sound = std::make_unique<RecordingSound>();
    services.secrets = std::make_unique<FakeSecretStore>();
    services.pinger = std::make_unique<FakePinger>();
    services.launcher = CreateProgramLauncher();
    services.localAddresses = [] { return LocalIPv4Addresses(); };
    services.programFolder = ProgramFolder();
    ASSERT_EQ(std::filesystem::path(services.programFolder), std::filesystem::path(OSTRELTALK_BIN).parent_path());

    Tfrm_main f(std::move(services));
    f.show();
    f.UDPClient_.setReceiveTimeout(2000);
    ASSERT_TRUE(f.btn_cht->isEnabled()) << "the companion beside the program was not found";
    consoletest::selectServer(f, server);

    f.btn_cht->click();
    EXPECT_TRUE(boxes->boxes.empty());
    const auto rcon = [&](const std::string &c) { return RconRequest(server.challenge, server.password, c); };
    // Alone in its namespace, the workstation's only address is loopback.
    EXPECT_EQ(server.commands(), (std::vector<std::string>{rcon("LOG ON"), rcon("mp_logmessages 1"),
                                                           rcon("logaddress 127.0.0.1 3305")}));

    Companion companion;
    ASSERT_TRUE(fake::waitUntil(
        [&] {
            if (const auto owner = UdpPortOwner(DefaultLogPort))
                companion.pid = *owner;
            return companion.pid > 0;
        },
        15s))
        << "nothing bound port 3305";
    std::error_code ec;
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(companion.pid) + "/exe", ec),
              std::filesystem::canonical(OSTRELTALK_BIN));
    const std::vector<std::string> args = CommandLineOf(companion.pid);
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[1], "-" + server.host());
    EXPECT_EQ(args[2], "-" + std::to_string(server.port()));
    EXPECT_EQ(args[3], "-" + server.challenge);

    // Ending it, the companion sends what it was given: the password arrived whole.
    server.clearReceived();
    ::kill(companion.pid, SIGTERM);
    EXPECT_TRUE(server.waitForCount(1, 10s));
    EXPECT_EQ(server.commands(), (std::vector<std::string>{rcon("LOG OFF")}));
    EXPECT_TRUE(companion.wait(10s)) << "the companion did not end";
}

}  // namespace
