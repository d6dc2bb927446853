/*
 * Gathers the IPv4 addresses of interfaces that are up from getifaddrs, keeping loopback apart
 * from the rest, then returns the non-loopback ones, or loopback only when there are none, ordered
 * by interface index.
 */
#include "local_addresses.h"

#include "mytypes.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {

// The interface index from if_nametoindex, which is 0 when the name cannot be resolved, so such
// entries sort first.
struct Found {
    unsigned index;
    std::string address;
};

}  // namespace

std::vector<std::string> LocalIPv4Addresses()
{
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        throw Exception(std::string("Die lokalen Adressen sind nicht verf\xFC" "gbar: ") +
                        std::strerror(errno));
    std::vector<Found> outer, loopback;
    for (const ifaddrs *a = list; a; a = a->ifa_next) {
        // getifaddrs gives one entry per address, so entries without an address, non-IPv4 ones and
        // those of interfaces that are down are skipped here.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto *sin = reinterpret_cast<const sockaddr_in *>(a->ifa_addr);
        if (!::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text))
            continue;
        Found f{::if_nametoindex(a->ifa_name), text};
        (a->ifa_flags & IFF_LOOPBACK ? loopback : outer).push_back(std::move(f));
    }
    ::freeifaddrs(list);

    // When both lists are empty, the result is an empty vector and no exception is raised.
    std::vector<Found> &chosen = outer.empty() ? loopback : outer;
    // The kernel lists addresses by interface already; the stable sort makes that order
    // certain and keeps the addresses of one interface in the kernel's order.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const Found &x, const Found &y) { return x.index < y.index; });
    std::vector<std::string> out;
    out.reserve(chosen.size());
    for (Found &f : chosen)
        out.push_back(std::move(f.address));
    return out;
}
