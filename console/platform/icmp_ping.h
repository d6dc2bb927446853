// One ICMP echo to a host, waited for in idle slices like the UDP endpoint.
#pragma once

#include "mytypes.h"
#include "sliced_wait.h"

#include <cstdint>
#include <memory>
#include <string>

// This user may open no ICMP socket: its groups lie outside net.ipv4.ping_group_range and
// it may not open a raw one. The message says so and names the sysctl that allows it.
class IcmpNotPermitted : public Exception {
public:
    using Exception::Exception;
};

class IcmpPinger {
public:
    virtual ~IcmpPinger() = default;
    // Sends one echo request to host and waits up to timeoutMs for its reply, running
    // the idle hook after each empty slice. Returns the round-trip time in milliseconds,
    // rounded up and at least 1 for a reply, so that 0 means a time-out. Raises Exception
    // "Host not found: <host>" when the host cannot be resolved (the empty host too), and
    // IcmpNotPermitted when the system refuses this user an ICMP socket, and
    // "Socket Error # <errno>..." when none can be opened otherwise or the send fails.
    virtual std::uint32_t ping(const std::string &host, int timeoutMs, const IdleHook &idle) = 0;
};

// An unprivileged ICMP socket where the system allows it, a raw one otherwise.
std::unique_ptr<IcmpPinger> CreateIcmpPinger();
