#include "udp_endpoint.h"

#include "mytypes.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

void RaiseSocketError(int err)
{
    throw Exception("Socket Error # " + std::to_string(err) + "\n" + std::strerror(err));
}

in_addr ResolveIPv4(const std::string &host)
{
    in_addr a{};
    if (::inet_pton(AF_INET, host.c_str(), &a) == 1)
        return a;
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

UdpEndpoint::UdpEndpoint()
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        RaiseSocketError(errno);
    const int on = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Bound once to any free port: every exchange of the run sends from and receives on it.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = 0;
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        const int err = errno;
        ::close(m_fd);
        RaiseSocketError(err);
    }
}

UdpEndpoint::~UdpEndpoint()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::uint16_t UdpEndpoint::localPort() const
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

void UdpEndpoint::send(const std::string &Host, std::int32_t Port, const std::uint8_t *data,
                       std::size_t n)
{
    m_host = Host;
    m_port = Port;
    m_havePeer = false;
    // A port the socket cannot address would silently wrap to another one.
    if (Port < 0 || Port > 65535)
        RaiseSocketError(EINVAL);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr = ResolveIPv4(Host);
    peer.sin_port = htons(static_cast<std::uint16_t>(Port));
    if (n > 65507)
        throw Exception("Package Size Too Big.");
    for (;;) {
        const ssize_t w = ::sendto(m_fd, data, n, 0, reinterpret_cast<sockaddr *>(&peer), sizeof peer);
        if (w >= 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno == EMSGSIZE)
            throw Exception("Package Size Too Big.");
        RaiseSocketError(errno);
    }
    m_peer = peer;
    m_havePeer = true;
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

int UdpEndpoint::receive(std::uint8_t *buf, int size, std::string &fromHost, std::int32_t &fromPort)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(m_receiveTimeout);
    // The wait is a blocking receive with the socket's receive time-out as the slice:
    // a datagram that is there, or arrives, ends it at once, and one system call per
    // reply keeps the exchange as cheap as a plain round trip.
    // The idle hook runs after each empty slice, and at least once per slice while a
    // stranger's datagrams keep the socket busy, so a flood cannot freeze the window.
    auto lastIdle = steady_clock::now();
    const auto idle = [&] {
        lastIdle = steady_clock::now();
        if (m_idle)
            m_idle();
    };
    for (;;) {
        const auto left = ceil<microseconds>(deadline - steady_clock::now());
        if (left.count() <= 0)
            return 0;
        setSlice(std::min<microseconds>(left, kIdleSlice));
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        // MSG_TRUNC makes the result the datagram's real length, so an oversized one is seen.
        const ssize_t n = ::recvfrom(m_fd, buf, static_cast<std::size_t>(size), MSG_TRUNC,
                                     reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A slice in which nothing arrived.
                if (steady_clock::now() >= deadline)
                    return 0;
                idle();
                continue;
            }
            // An ICMP error that an earlier send provoked belongs to no reply; keep waiting.
            if (errno == EINTR || errno == ECONNREFUSED)
                continue;
            RaiseSocketError(errno);
        }
        if (!m_havePeer || from.sin_addr.s_addr != m_peer.sin_addr.s_addr ||
            from.sin_port != m_peer.sin_port) {
            // A stranger's datagram: dropped, never handed on.
            if (steady_clock::now() - lastIdle >= kIdleSlice)
                idle();
            continue;
        }
        if (n == 0)
            throw Exception("UDP Receive Error = 0.");
        if (n > size)
            throw Exception("UDP Receive Error: a datagram of " + std::to_string(n) +
                            " bytes does not fit the buffer of " + std::to_string(size) + " bytes.");
        fromHost = DottedAddress(from.sin_addr);
        fromPort = ntohs(from.sin_port);
        return static_cast<int>(n);
    }
}
