#include "udp_endpoint.h"

#include "IPfuncs.h"
#include "mytypes.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

std::string SocketErrorText(int err)
{
    return "Socket Error # " + std::to_string(err) + "\n" + std::strerror(err);
}

void RaiseSocketError(int err)
{
    throw Exception(SocketErrorText(err));
}

in_addr ResolveIPv4(const std::string &host)
{
    in_addr a{};
    if (::inet_pton(AF_INET, host.c_str(), &a) == 1)
        return a;
    // What the address check passed as four numbers goes out as those numbers: a name
    // look-up would block the window's thread for as long as the resolver takes.
    if (IsValidIP(host)) {
        const auto numbers = AddressNumbers(host);
        if (!numbers)
            throw Exception("Host not found: " + host);
        a.s_addr = htonl(static_cast<std::uint32_t>((*numbers)[0]) << 24 | (*numbers)[1] << 16 |
                         (*numbers)[2] << 8 | (*numbers)[3]);
        return a;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *res = nullptr;
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res)
        throw Exception("Host not found: " + host);
    a = reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr;
    ::freeaddrinfo(res);
    return a;
}

void SendDatagram(int fd, const sockaddr_in *peer, const std::uint8_t *data, std::size_t n)
{
    // An ICMP error that an earlier datagram provoked may be reported here once; it says
    // nothing about this one, so the send is tried again (a few times at most).
    for (int refused = 0;;) {
        const ssize_t w = ::sendto(fd, data, n, 0, reinterpret_cast<const sockaddr *>(peer), peer ? sizeof *peer : 0);
        if (w >= 0)
            return;
        if (errno == EINTR || (errno == ECONNREFUSED && ++refused < 4))
            continue;
        if (errno == EMSGSIZE)
            throw Exception("Package Size Too Big.");
        RaiseSocketError(errno);
    }
}

namespace {

// A port the socket cannot address would silently wrap to another one.
sockaddr_in PeerAddress(const std::string &host, std::int32_t port)
{
    if (port < 0 || port > 65535)
        RaiseSocketError(EINVAL);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr = ResolveIPv4(host);
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    return peer;
}

}  // namespace

void SendDatagram(int fd, const std::string &host, std::int32_t port, const std::uint8_t *data, std::size_t n)
{
    const sockaddr_in peer = PeerAddress(host, port);
    SendDatagram(fd, &peer, data, n);
}

std::string DottedAddress(in_addr a)
{
    // By hand: inet_ntop formats through printf, which costs more than the rest of a reply.
    const auto u = ntohl(a.s_addr);
    std::string text;
    text.reserve(15);
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned b = (u >> shift) & 0xFF;
        if (b >= 100)
            text += static_cast<char>('0' + b / 100);
        if (b >= 10)
            text += static_cast<char>('0' + b / 10 % 10);
        text += static_cast<char>('0' + b % 10);
        if (shift)
            text += '.';
    }
    return text;
}

namespace {

int udpSocket()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        RaiseSocketError(errno);
    return fd;
}

void bindAny(int fd, std::uint16_t port)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        const int err = errno;
        ::close(fd);
        RaiseSocketError(err);
    }
}

std::uint16_t boundPort(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

}  // namespace

UdpEndpoint::UdpEndpoint()
{
    // The socket is connected to the server of each exchange, and disconnected before it
    // connects to another. The system keeps the local port across a disconnect only for
    // a socket bound to that port by number, so a first socket picks a free port and
    // holds it (both share it for a moment) until this one is bound to it.
    const int on = 1, off = 0;
    const int probe = udpSocket();
    ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    bindAny(probe, 0);
    try {
        m_fd = udpSocket();
    } catch (...) {
        ::close(probe);
        throw;
    }
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const std::uint16_t port = boundPort(probe);
    try {
        bindAny(m_fd, port);
    } catch (...) {
        ::close(probe);
        m_fd = -1;
        throw;
    }
    ::close(probe);
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &off, sizeof off);
    ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
}

UdpEndpoint::~UdpEndpoint()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::uint16_t UdpEndpoint::localPort() const
{
    return boundPort(m_fd);
}

std::string UdpEndpoint::peerAddress() const
{
    return DottedAddress(m_peer.sin_addr);
}

void UdpEndpoint::connectTo(const sockaddr_in &peer)
{
    if (m_connected && peer.sin_addr.s_addr == m_peer.sin_addr.s_addr && peer.sin_port == m_peer.sin_port)
        return;
    // A disconnect first, so the system picks the source address anew for this server.
    if (m_connected) {
        sockaddr unspec{};
        unspec.sa_family = AF_UNSPEC;
        ::connect(m_fd, &unspec, sizeof unspec);
        m_connected = false;
    }
    if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) != 0)
        RaiseSocketError(errno);
    m_connected = true;
}

void UdpEndpoint::drain(const StaleSink &stale)
{
    std::uint8_t buf[BufferSize];
    // Bounded: the queue holds at most what the socket's buffer takes.
    for (int i = 0; i < 100000; ++i) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC,
                                     reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n < 0) {
            if (errno == EINTR || errno == ECONNREFUSED)
                continue;
            return;  // empty (or an error the wait will meet again)
        }
        if (stale && n > 0 && n <= BufferSize && from.sin_addr.s_addr == m_peer.sin_addr.s_addr &&
            from.sin_port == m_peer.sin_port)
            stale(buf, static_cast<int>(n));
    }
}

void UdpEndpoint::send(const std::string &Host, std::int32_t Port, const std::uint8_t *data,
                       std::size_t n, const StaleSink &stale)
{
    m_host = Host;
    m_port = Port;
    m_havePeer = false;
    const sockaddr_in peer = PeerAddress(Host, Port);
    // Checked before the socket changes peer, so a datagram too big for the network
    // leaves it connected as it was; SendDatagram leaves this to the system's EMSGSIZE.
    if (n > 65507)
        throw Exception("Package Size Too Big.");
    connectTo(peer);
    m_peer = peer;
    drain(stale);
    // No address: a connected socket sends along the route it keeps.
    SendDatagram(m_fd, nullptr, data, n);
    m_havePeer = true;
    m_lastIdle = std::chrono::steady_clock::now();
}

void UdpEndpoint::idle()
{
    m_lastIdle = std::chrono::steady_clock::now();
    if (m_idle)
        m_idle();
}

void UdpEndpoint::idleIfDue()
{
    if (std::chrono::steady_clock::now() - m_lastIdle >= kIdleSlice)
        idle();
}

void UdpEndpoint::setSlice(std::chrono::microseconds slice)
{
    if (slice == m_slice)
        return;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(slice.count() / 1000000);
    tv.tv_usec = static_cast<suseconds_t>(slice.count() % 1000000);
    if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
        RaiseSocketError(errno);
    m_slice = slice;
}

int UdpEndpoint::receiveUntil(std::uint8_t *buf, int size, std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    // The wait is a blocking receive with the socket's receive time-out as the slice:
    // a datagram that is there, or arrives, ends it at once, and one system call per
    // reply keeps the exchange as cheap as a plain round trip.
    // The idle hook runs after each empty slice, and at least once per slice while a
    // stranger's datagrams keep the socket busy, so a flood cannot freeze the window.
    for (;;) {
        const auto left = ceil<microseconds>(deadline - steady_clock::now());
        // Past the deadline one last read without waiting: a reply that came while the
        // idle hook ran (a modal box, say) is no time-out.
        const bool last = left.count() <= 0;
        if (!last)
            setSlice(std::min<microseconds>(left, kIdleSlice));
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        // MSG_TRUNC makes the result the datagram's real length, so an oversized one is seen.
        const ssize_t n = ::recvfrom(m_fd, buf, static_cast<std::size_t>(size), MSG_TRUNC | (last ? MSG_DONTWAIT : 0),
                                     reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A slice in which nothing arrived.
                if (last)
                    return 0;
                if (steady_clock::now() < deadline)
                    idle();
                continue;
            }
            // An ICMP error that an earlier send provoked belongs to no reply; keep waiting.
            if (errno == EINTR || errno == ECONNREFUSED) {
                if (last)
                    return 0;
                continue;
            }
            RaiseSocketError(errno);
        }
        if (!m_havePeer || from.sin_addr.s_addr != m_peer.sin_addr.s_addr ||
            from.sin_port != m_peer.sin_port) {
            // A stranger's datagram, queued before the socket was connected: dropped.
            if (last)
                return 0;
            idleIfDue();
            continue;
        }
        if (n == 0)
            return EmptyDatagram;
        if (n > size)
            throw Exception("UDP Receive Error: a datagram of " + std::to_string(n) +
                            " bytes does not fit the buffer of " + std::to_string(size) + " bytes.");
        return static_cast<int>(n);
    }
}
