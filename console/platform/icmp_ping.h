// One ICMP echo to a host, waited for in idle slices like the UDP endpoint.
#pragma once

#include "sliced_wait.h"

#include <cstdint>
#include <memory>
#include <string>

class IcmpPinger {
public:
    virtual ~IcmpPinger() = default;
    // Sends one echo request to host and waits up to timeoutMs for its reply, running
    // the idle hook after each empty slice. Returns the round-trip time in milliseconds,
    // rounded up and at least 1 for a reply, so that 0 means a time-out. Raises Exception
    // "Host not found: <host>" when the host cannot be resolved (the empty host too), and
    // "Socket Error # <errno>..." when no ICMP socket can be opened or the send fails.
    virtual std::uint32_t ping(const std::string &host, int timeoutMs, const IdleHook &idle) = 0;
};

// An unprivileged ICMP socket where the system allows it, a raw one otherwise.
std::unique_ptr<IcmpPinger> CreateIcmpPinger();
