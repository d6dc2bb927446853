#include "icmp_ping.h"
#include "mytypes.h"
#include "process_runner.h"

#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>
#include <unistd.h>

using namespace testsupport;

namespace {

const std::string kProbe = OSTREL_PROBE;

bool canOpenIcmpSocket()
{
    for (int type : {SOCK_DGRAM, SOCK_RAW}) {
        const int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

TEST(IcmpPinger, LoopbackAnswersWithARoundTripTime)
{
    if (!canOpenIcmpSocket())
        GTEST_SKIP() << "neither an unprivileged nor a raw ICMP socket can be opened here";
    auto pinger = CreateIcmpPinger();
    for (int i = 0; i < 3; ++i) {  // fresh id and sequence each time
        const auto start = std::chrono::steady_clock::now();
        const std::uint32_t rtt = pinger->ping("127.0.0.1", 5000, {});
        EXPECT_GE(rtt, 1u) << "a reply must not read as the time-out's 0";
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

TEST(IcmpPinger, EmptyHostIsNotFound)
{
    auto pinger = CreateIcmpPinger();
    try {
        pinger->ping("", 600, {});
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_STREQ(e.what(), "Host not found: ");
    }
}

// Both socket kinds, each in a namespace of its own: the raw socket (ping_group_range
// "1 0" refuses the unprivileged one) and the unprivileged one (the range opened).
TEST(IcmpPinger, HostThatNeverAnswersGivesZeroAfterTheTimeOutWithIdleSlices)
{
    const struct {
        const char *kind;
        const char *groupRange;
    } cases[] = {{"raw socket", "1 0"}, {"unprivileged socket", "0 2147483647"}};
    for (const auto &c : cases) {
        NetNamespace ns("ping");
        if (!ns.made())
            GTEST_SKIP() << "cannot make a network namespace here";
        ASSERT_EQ(ns.exec({"sysctl", "-qw", std::string("net.ipv4.ping_group_range=") + c.groupRange}).exitCode, 0);
        const std::regex line(R"(rtt:(\d+) idle:(\d+) ms:(\d+)\n)");
        std::smatch m;

        // The namespace's loopback answers at first, so the silence below is the host's.
        const RunResult answered = ns.exec({kProbe, "ping", "127.0.0.1", "600"});
        ASSERT_TRUE(std::regex_match(answered.output, m, line)) << c.kind << ": " << answered.output;
        EXPECT_GE(std::stoi(m[1]), 1) << c.kind;

        ASSERT_EQ(ns.exec({"sysctl", "-qw", "net.ipv4.icmp_echo_ignore_all=1"}).exitCode, 0);
        const RunResult silent = ns.exec({kProbe, "ping", "127.0.0.1", "600"});
        ASSERT_TRUE(std::regex_match(silent.output, m, line)) << c.kind << ": " << silent.output;
        EXPECT_EQ(std::stoi(m[1]), 0) << c.kind;
        // 600 ms in slices of 250: the idle hook runs after the first two (after one
        // when a loaded machine wakes the first slice late); one wait of 600 would give 0.
        EXPECT_GE(std::stoi(m[2]), 1) << c.kind;
        EXPECT_LE(std::stoi(m[2]), 2) << c.kind;
        EXPECT_GE(std::stoi(m[3]), 600) << c.kind;
        EXPECT_LT(std::stoi(m[3]), 1500) << c.kind;
    }
}

// A user outside ping_group_range and without the right to a raw socket learns why and
// which sysctl allows it.
TEST(IcmpPinger, AUserRefusedAnIcmpSocketIsToldTheReasonAndTheSysctl)
{
    NetNamespace ns("pingperm");
    if (!ns.made())
        GTEST_SKIP() << "cannot make a network namespace here";
    ASSERT_EQ(ns.exec({"sysctl", "-qw", "net.ipv4.ping_group_range=1 0"}).exitCode, 0);
    const RunResult r =
        ns.exec({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", kProbe, "ping", "127.0.0.1", "600"});
    EXPECT_EQ(r.output.rfind("not permitted:Socket Error # ", 0), 0u) << r.output;
    EXPECT_NE(r.output.find("sysctl -w net.ipv4.ping_group_range="), std::string::npos) << r.output;
}

}  // namespace
