#include "icmp_ping.h"

#include "mytypes.h"
#include "udp_endpoint.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstring>
#include <string>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::size_t kPayloadSize = 32;

std::uint16_t checksum(const std::uint8_t *p, std::size_t n)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < n; i += 2)
        sum += static_cast<std::uint32_t>(p[i]) << 8 | p[i + 1];
    if (n % 2)
        sum += static_cast<std::uint32_t>(p[n - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

class Socket {
public:
    Socket()
    {
        // An unprivileged ICMP socket where ping_group_range allows it, a raw one otherwise.
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
        if (m_fd >= 0)
            return;
        m_fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
        const int err = errno;
        if (m_fd < 0 && (err == EPERM || err == EACCES))
            throw IcmpNotPermitted(
                SocketErrorText(err) +
                "\nDieser Benutzer darf keine ICMP-Echos senden: seine Gruppen liegen au\xDF" "erhalb von "
                "net.ipv4.ping_group_range.\n"
                "Erlaubt wird es mit: sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"\n"
                "Bis dahin zeigt die Spalte Ping 0.");
        if (m_fd < 0)
            RaiseSocketError(err);
        m_raw = true;
        // Let the kernel pass only echo replies (Linux's ICMP_FILTER of SOL_RAW: a set bit
        // drops that type). The reply check below does not depend on it.
        constexpr int kIcmpFilter = 1;
        const std::uint32_t filter = ~(1u << ICMP_ECHOREPLY);
        ::setsockopt(m_fd, SOL_RAW, kIcmpFilter, &filter, sizeof filter);
    }
    ~Socket() { ::close(m_fd); }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    int fd() const { return m_fd; }
    bool raw() const { return m_raw; }

private:
    int m_fd = -1;
    bool m_raw = false;
};

class SocketPinger final : public IcmpPinger {
public:
    std::uint32_t ping(const std::string &host, int timeoutMs, const IdleHook &idle) override
    {
        using namespace std::chrono;
        const in_addr target = ResolveIPv4(host);
        Socket sock;

        // A raw socket sees every echo reply of the host, so the id tells ours apart; an
        // unprivileged socket gets its id from the kernel and only its own replies.
        const auto id = static_cast<std::uint16_t>(::getpid() ^ (s_counter.fetch_add(1) << 8));
        const auto seq = static_cast<std::uint16_t>(s_counter.fetch_add(1));
        std::uint8_t packet[sizeof(icmphdr) + kPayloadSize] = {};
        icmphdr hdr{};
        hdr.type = ICMP_ECHO;
        hdr.un.echo.id = htons(id);
        hdr.un.echo.sequence = htons(seq);
        std::memcpy(packet, &hdr, sizeof hdr);
        for (std::size_t i = 0; i < kPayloadSize; ++i)
            packet[sizeof hdr + i] = static_cast<std::uint8_t>('a' + i % 23);
        const std::uint16_t sum = checksum(packet, sizeof packet);
        // checksum() sums big-endian words, so its result goes in high byte first.
        packet[offsetof(icmphdr, checksum)] = static_cast<std::uint8_t>(sum >> 8);
        packet[offsetof(icmphdr, checksum) + 1] = static_cast<std::uint8_t>(sum);

        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr = target;
        const auto sent = steady_clock::now();
        if (::sendto(sock.fd(), packet, sizeof packet, 0, reinterpret_cast<sockaddr *>(&to),
                     sizeof to) < 0)
            RaiseSocketError(errno);
        const auto deadline = sent + milliseconds(timeoutMs > 0 ? timeoutMs : 0);

        std::uint8_t buf[1500];
        while (WaitReadable(sock.fd(), deadline, idle)) {
            for (;;) {
                sockaddr_in from{};
                socklen_t fromLen = sizeof from;
                const ssize_t n = ::recvfrom(sock.fd(), buf, sizeof buf, 0,
                                             reinterpret_cast<sockaddr *>(&from), &fromLen);
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    if (errno == EAGAIN || errno == EWOULDBLOCK)
                        break;
                    // An unprivileged socket reports an ICMP error message (unreachable,
                    // ...) as a failed receive; the raw one filters such messages out.
                    // Both go on waiting for an answer.
                    if (isNetworkReport(errno))
                        continue;
                    RaiseSocketError(errno);
                }
                if (from.sin_addr.s_addr == target.s_addr &&
                    isOurReply(buf, static_cast<std::size_t>(n), sock.raw(), id, seq)) {
                    // A reply within the first millisecond still reads as 1: 0 means no answer.
                    const auto rtt = ceil<milliseconds>(steady_clock::now() - sent).count();
                    return static_cast<std::uint32_t>(rtt < 1 ? 1 : rtt);
                }
            }
            if (steady_clock::now() >= deadline)
                break;
        }
        return 0;
    }

private:
    static bool isNetworkReport(int err)
    {
        switch (err) {
        case ECONNREFUSED: case EHOSTUNREACH: case ENETUNREACH: case EHOSTDOWN:
        case ENETDOWN: case EPROTO: case EMSGSIZE: case ETIMEDOUT:
            return true;
        default:
            return false;
        }
    }

    static bool isOurReply(const std::uint8_t *p, std::size_t n, bool raw, std::uint16_t id,
                           std::uint16_t seq)
    {
        if (raw) {
            // A raw socket receives the IP header too.
            if (n < sizeof(iphdr))
                return false;
            const std::size_t ihl = static_cast<std::size_t>(p[0] & 0x0F) * 4;
            if (ihl < sizeof(iphdr) || n < ihl)
                return false;
            p += ihl;
            n -= ihl;
        }
        if (n < sizeof(icmphdr))
            return false;
        icmphdr hdr;
        std::memcpy(&hdr, p, sizeof hdr);
        if (hdr.type != ICMP_ECHOREPLY || ntohs(hdr.un.echo.sequence) != seq)
            return false;
        return !raw || ntohs(hdr.un.echo.id) == id;
    }

    static inline std::atomic<std::uint32_t> s_counter{1};
};

}  // namespace

std::unique_ptr<IcmpPinger> CreateIcmpPinger()
{
    return std::make_unique<SocketPinger>();
}
