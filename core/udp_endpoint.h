// The console's one UDP endpoint: a socket with an ephemeral local port kept for the
// whole run, a send that resolves the host each time, and a receive that takes only
// the datagram of the host and port last sent to, waiting in idle slices.
#pragma once

#include "sliced_wait.h"

#include <cstdint>
#include <netinet/in.h>
#include <string>

class UdpEndpoint {
public:
    static constexpr int BufferSize = 8192;

    UdpEndpoint();   // raises Exception when the socket cannot be made
    ~UdpEndpoint();
    UdpEndpoint(const UdpEndpoint &) = delete;
    UdpEndpoint &operator=(const UdpEndpoint &) = delete;

    // Read at the start of each receive, so a change holds from the next receive on.
    void setReceiveTimeout(int ms) { m_receiveTimeout = ms; }
    int receiveTimeout() const { return m_receiveTimeout; }
    void setIdleHook(IdleHook hook) { m_idle = std::move(hook); }

    // Resolves Host (IPv4) and sends one datagram to Host:Port. Host and Port keep their
    // values afterwards. Raises Exception: an unresolvable host, "Package Size Too Big."
    // for a datagram the network cannot carry, any other socket error.
    void send(const std::string &Host, std::int32_t Port, const std::uint8_t *data, std::size_t n);

    // Waits up to the receive time-out for one datagram from the address and port of
    // the last send, at most `size` bytes, in slices of at most 250 ms with the idle hook
    // after each empty one. Datagrams of any other sender are dropped (buf may hold one
    // afterwards) and the wait goes on for what remains. Returns its length, 0 after a
    // time-out. Raises Exception "UDP Receive Error = 0." for an empty datagram, and an
    // Exception for one longer than `size` or a socket error.
    int receive(std::uint8_t *buf, int size, std::string &fromHost, std::int32_t &fromPort);

    const std::string &host() const { return m_host; }
    std::int32_t port() const { return m_port; }
    std::uint16_t localPort() const;
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    int m_receiveTimeout = 5000;
    IdleHook m_idle;
    std::string m_host;
    std::int32_t m_port = 0;
    sockaddr_in m_peer{};
    bool m_havePeer = false;
    std::chrono::microseconds m_slice{0};  // the socket's receive time-out; 0: not set yet

    void setSlice(std::chrono::microseconds slice);
};

// Resolves an IPv4 host text (a dotted address needs no look-up). Raises Exception
// "Host not found: <host>" when it cannot be resolved.
in_addr ResolveIPv4(const std::string &host);

// The dotted text of an IPv4 address ("127.0.0.1").
std::string DottedAddress(in_addr a);

// "Socket Error # <errno>" and the system's text, as every socket error reads.
[[noreturn]] void RaiseSocketError(int err);
