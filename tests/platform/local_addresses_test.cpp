#include "local_addresses.h"
#include "process_runner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <set>
#include <sstream>

namespace {

TEST(LocalIPv4Addresses, WellFormedAndLoopbackOnlyWhenAlone)
{
    const std::vector<std::string> got = LocalIPv4Addresses();
    ASSERT_FALSE(got.empty());

    // What the system lists, read independently: up, IPv4, split into loopback and others.
    std::set<std::string> outer, loopback;
    ifaddrs *list = nullptr;
    ASSERT_EQ(::getifaddrs(&list), 0);
    for (ifaddrs *a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(a->ifa_addr)->sin_addr, text, sizeof text);
        (a->ifa_flags & IFF_LOOPBACK ? loopback : outer).insert(text);
    }
    ::freeifaddrs(list);

    const std::set<std::string> &expected = outer.empty() ? loopback : outer;
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected);
    for (const std::string &a : got) {
        in_addr parsed{};
        EXPECT_EQ(::inet_pton(AF_INET, a.c_str(), &parsed), 1) << a;
        char back[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &parsed, back, sizeof back);
        EXPECT_EQ(a, back) << "not in dotted form";
        if (!outer.empty()) {
            EXPECT_FALSE(a.rfind("127.", 0) == 0) << "loopback listed beside " << *outer.begin();
        }
    }
}

}  // namespace

namespace {

using namespace testsupport;

const std::string kProbe = OSTREL_PROBE;

TEST(LocalIPv4Addresses, RulesInANamespaceOfOurOwn)
{
    NetNamespace ns("addr");
    if (!ns.made())
        GTEST_SKIP() << "cannot make a network namespace here";
    EXPECT_EQ(ns.exec({kProbe, "addresses"}).output, "127.0.0.1\n") << "loopback alone is listed";

    // Two veth pairs whose both ends stay inside the namespace. Addresses in an order
    // that differs from the interfaces' order; one interface with two addresses; one
    // interface that is down.
    ASSERT_TRUE(ns.ip({"link", "add", "va", "type", "veth", "peer", "name", "vb"}));
    ASSERT_TRUE(ns.ip({"link", "add", "wa", "type", "veth", "peer", "name", "wb"}));
    ASSERT_TRUE(ns.ip({"addr", "add", "10.77.3.1/24", "dev", "va"}));
    ASSERT_TRUE(ns.ip({"addr", "add", "10.77.3.2/24", "dev", "va"}));
    ASSERT_TRUE(ns.ip({"addr", "add", "10.77.1.1/24", "dev", "vb"}));
    ASSERT_TRUE(ns.ip({"addr", "add", "10.77.2.1/24", "dev", "wa"}));  // stays down
    ASSERT_TRUE(ns.ip({"link", "set", "va", "up"}));
    ASSERT_TRUE(ns.ip({"link", "set", "vb", "up"}));

    // The order of the interfaces is the order of their kernel numbers.
    const RunResult links = ns.exec({"cat", "/sys/class/net/va/ifindex", "/sys/class/net/vb/ifindex"});
    std::istringstream in(links.output);
    int va = 0, vb = 0;
    ASSERT_TRUE(in >> va >> vb) << links.output;
    const std::string expected = va < vb ? "10.77.3.1 10.77.3.2 10.77.1.1\n"
                                         : "10.77.1.1 10.77.3.1 10.77.3.2\n";
    EXPECT_EQ(ns.exec({kProbe, "addresses"}).output, expected);
}

}  // namespace
