// The console's one UDP endpoint: a socket with a local port kept for the whole run,
// connected to the server of each exchange in turn so that no one else's datagrams
// reach its queue, and a receive that waits in idle slices.
#pragma once

#include "sliced_wait.h"

#include <cstdint>
#include <functional>
#include <netinet/in.h>
#include <string>

class UdpEndpoint {
public:
    static constexpr int BufferSize = 8192;

    // A datagram of the peer that was already queued when a send began.
    using StaleSink = std::function<void(const std::uint8_t *data, int n)>;

    UdpEndpoint();   // raises Exception when the socket cannot be made
    ~UdpEndpoint();
    UdpEndpoint(const UdpEndpoint &) = delete;
    UdpEndpoint &operator=(const UdpEndpoint &) = delete;

    // Read at the start of each receive, so a change holds from the next receive on.
    void setReceiveTimeout(int ms) { m_receiveTimeout = ms; }
    int receiveTimeout() const { return m_receiveTimeout; }
    void setIdleHook(IdleHook hook) { m_idle = std::move(hook); }

    // Resolves Host (IPv4), connects the socket to Host:Port, empties its queue and
    // sends one datagram. What the queue held came before this request, so it can be
    // no reply to it: the peer's datagrams go to `stale`, the rest is dropped. Host
    // and Port keep their values afterwards. Raises Exception: an unresolvable host,
    // "Package Size Too Big." for a datagram the network cannot carry, any other
    // socket error.
    void send(const std::string &Host, std::int32_t Port, const std::uint8_t *data, std::size_t n,
              const StaleSink &stale = {});

    // Waits up to `deadline` for one datagram from the address and port of the last
    // send, at most `size` bytes, in slices of at most 250 ms with the idle hook after
    // each empty one. Returns its length, 0 after a time-out, EmptyDatagram for an empty
    // one; raises an Exception for one longer than `size` or a socket error. A datagram
    // that is there when the deadline has passed is still taken, by one last read.
    static constexpr int EmptyDatagram = -1;
    int receiveUntil(std::uint8_t *buf, int size, std::chrono::steady_clock::time_point deadline);

    // Runs the idle hook when a whole idle slice has passed since it last ran (or since
    // the last send), so that datagrams which keep a wait busy cannot starve the window.
    void idleIfDue();

    const std::string &host() const { return m_host; }
    std::int32_t port() const { return m_port; }
    std::uint16_t localPort() const;
    // The dotted address the last send went to.
    std::string peerAddress() const;

protected:
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    int m_receiveTimeout = 5000;
    IdleHook m_idle;
    std::string m_host;
    std::int32_t m_port = 0;
    sockaddr_in m_peer{};
    bool m_havePeer = false;
    bool m_connected = false;
    std::chrono::microseconds m_slice{0};  // the socket's receive time-out; 0: not set yet
    std::chrono::steady_clock::time_point m_lastIdle;

    void idle();

    void connectTo(const sockaddr_in &peer);
    void drain(const StaleSink &stale);
    void setSlice(std::chrono::microseconds slice);
};

// Resolves an IPv4 host text. An address that the address check reads as four numbers
// (dotted decimal, or groups such as "x7f" or "$7F") is taken as those four numbers
// and needs no look-up. Raises Exception "Host not found: <host>" when it cannot be
// resolved.
in_addr ResolveIPv4(const std::string &host);

// The dotted text of an IPv4 address ("127.0.0.1").
std::string DottedAddress(in_addr a);

// "Socket Error # <errno>" and the system's text, as every socket error reads.
std::string SocketErrorText(int err);
[[noreturn]] void RaiseSocketError(int err);  // raises Exception(SocketErrorText(err))

// Sends one datagram to peer from fd, retrying an interrupted call. Raises Exception
// "Package Size Too Big." for a datagram the network cannot carry (the system refuses
// one above 65,507 bytes), the socket error
// otherwise. A port outside 0 to 65535 is a socket error, not a wrap to another port.
void SendDatagram(int fd, const std::string &host, std::int32_t port, const std::uint8_t *data,
                  std::size_t n);
// To the peer a connected socket is connected to when peer is null.
void SendDatagram(int fd, const sockaddr_in *peer, const std::uint8_t *data, std::size_t n);
