/*
 * Receives the game server's log datagrams on a background thread and hands them to the
 * user-interface thread through a bounded queue. start resolves the server, opens the socket and
 * the stop eventfd, then starts run. run polls both descriptors, reads the socket in batches,
 * keeps only the server's datagrams and hands them to push, which queues them under the mutex and
 * calls the wake callback only when no earlier wake is still pending. The reader takes texts with
 * take or waitTake. stop signals the eventfd, joins the thread and clears the queue.
 */
#include "log_listener.h"

#include "mytypes.h"
#include "udp_endpoint.h"

#include <arpa/inet.h>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talk {

int OpenLogSocket(std::int32_t port)
{
    if (port < 1)
        throw Exception("No bindings specified.");
    if (port > 65535)
        RaiseSocketError(EINVAL);  // would wrap to another port
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        RaiseSocketError(errno);
    // A burst must fit while the thread is between two reads. The system may cap the
    // size; a privileged process may go beyond the cap.
    const int size = LogListener::kReceiveBufferBytes;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    int got = 0;
    socklen_t len = sizeof got;
    // The forced option is tried only when the size read back falls short of the request; if it
    // fails, the smaller buffer is kept.
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &got, &len) == 0 && got < size)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        // errno is saved first because close may overwrite it.
        const int err = errno;
        ::close(fd);
        if (err == EADDRINUSE)
            throw Exception("Could not bind socket. Address and port are already in use.");
        RaiseSocketError(err);
    }
    return fd;
}

LogListener::LogListener(std::function<void()> wake) : m_wake(std::move(wake)) {}

LogListener::~LogListener() { stop(); }

void LogListener::start(std::int32_t port, const std::string &serverHost)
{
    if (running())
        return;
    // A host that does not resolve is no error here: m_serverKnown stays false and run drops every
    // datagram.
    try {
        m_server = ResolveIPv4(serverHost);
        m_serverKnown = true;
    } catch (const Exception &) {
        m_serverKnown = false;
    }
    const int fd = OpenLogSocket(port);
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The socket is closed and m_fd is still -1, so running() stays false and a later start can
    // try again.
    if (m_stopFd < 0) {
        const int err = errno;
        ::close(fd);
        RaiseSocketError(err);
    }
    // m_fd is set only once both descriptors exist, and running() depends on it alone.
    m_fd = fd;
    m_thread = std::thread([this] { run(); });
}

std::uint16_t LogListener::localPort() const
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    // Gives 0 when not running or when the address cannot be read.
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

void LogListener::stop()
{
    if (!running())
        return;
    const std::uint64_t one = 1;
    // The result is ignored: a nonzero counter makes poll report the eventfd, and run returns at
    // its next poll, which comes at the latest after its current read burst.
    [[maybe_unused]] const auto w = ::write(m_stopFd, &one, sizeof one);
    m_thread.join();
    ::close(m_fd);
    ::close(m_stopFd);
    m_fd = m_stopFd = -1;
    // m_wakePending is reset so that after a new start the first text wakes the reader again.
    std::lock_guard lock(m_mutex);
    m_queue.clear();
    m_queuedBytes = 0;
    m_wakePending = false;
}

void LogListener::send(const std::string &host, std::int32_t port, const std::vector<std::uint8_t> &datagram)
{
    // Sent from the bound socket, so replies to its port arrive here and pass the same sender
    // check as log lines.
    SendDatagram(m_fd, host, port, datagram.data(), datagram.size());
}

bool LogListener::take(std::string &text, bool wakeWhenEmpty)
{
    std::lock_guard lock(m_mutex);
    return takeLocked(text, wakeWhenEmpty);
}

bool LogListener::waitTake(std::string &text, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // The predicate covers spurious wake-ups; after a timeout takeLocked finds the queue empty and
    // returns false.
    m_queued.wait_for(lock, timeout, [this] { return !m_queue.empty(); });
    return takeLocked(text, true);
}

bool LogListener::takeLocked(std::string &text, bool wakeWhenEmpty)
{
    if (m_queue.empty()) {
        // With wakeWhenEmpty true the flag is cleared, so the next push calls wake; with false it
        // stays set and pushes call nothing.
        m_wakePending = !wakeWhenEmpty;
        return false;
    }
    text = std::move(m_queue.front());
    m_queue.pop_front();
    // Removes exactly the cost push added for this text.
    m_queuedBytes -= text.size() + kEntryCost;
    return true;
}

void LogListener::push(std::vector<std::string> &texts)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        for (auto &t : texts) {
            const std::size_t cost = t.size() + kEntryCost;
            // With a 32 MiB bound, about 4064 full 8192-byte datagrams (8256 bytes each) fit. A
            // later text that does not fit is counted as dropped, while a smaller one may still be
            // taken.
            if (m_queuedBytes + cost > kQueueBytes) {
                m_dropped.fetch_add(1);
                continue;
            }
            m_queuedBytes += cost;
            m_queue.push_back(std::move(t));
        }
        // Wakes only when the flag is clear, so a burst into a queue already waiting for its
        // reader costs no extra posted call.
        if (!m_queue.empty() && !m_wakePending) {
            m_wakePending = true;
            wake = true;
        }
    }
    // Moved-from and dropped entries alike are discarded, and run reuses the emptied vector for
    // the next batch.
    texts.clear();
    m_queued.notify_all();
    // Called after the mutex is released, so the callback never runs while the queue is locked.
    if (wake && m_wake)
        m_wake();
}

void LogListener::run()
{
    constexpr unsigned kBatch = 64;
    // One 8192-byte slot per message, 512 KiB in all.
    std::vector<std::uint8_t> buffers(kBatch * kMaxDatagram);
    mmsghdr msgs[kBatch];
    iovec iov[kBatch];
    sockaddr_in from[kBatch];
    std::vector<std::string> accepted;
    accepted.reserve(kBatch);

    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, kWaitSliceMs);
        // The stop request is checked before the data, so stop wins even while datagrams are
        // waiting.
        if (fds[1].revents)
            return;
        if (ready <= 0)
            continue;  // a slice without data, or an interrupted wait
        // Read what is there, then look at the stop request again.
        for (int round = 0; round < 64; ++round) {
            // The headers are rebuilt every round because recvmmsg overwrites msg_namelen, msg_len
            // and msg_flags.
            for (unsigned i = 0; i < kBatch; ++i) {
                iov[i] = {buffers.data() + i * kMaxDatagram, kMaxDatagram};
                msgs[i] = {};
                msgs[i].msg_hdr.msg_name = &from[i];
                msgs[i].msg_hdr.msg_namelen = sizeof from[i];
                msgs[i].msg_hdr.msg_iov = &iov[i];
                msgs[i].msg_hdr.msg_iovlen = 1;
            }
            // MSG_DONTWAIT: once the socket is empty the call fails with EAGAIN and the rounds
            // end.
            const int n = ::recvmmsg(m_fd, msgs, kBatch, MSG_DONTWAIT, nullptr);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    break;
                continue;  // a receive error (also one an earlier send caused) drops only that datagram
            }
            for (int i = 0; i < n; ++i) {
                const auto len = msgs[i].msg_len;
                // Empty and oversized datagrams are receive errors: dropped.
                if (len == 0 || (msgs[i].msg_hdr.msg_flags & MSG_TRUNC))
                    continue;
                if (!m_serverKnown || from[i].sin_family != AF_INET ||
                    from[i].sin_addr.s_addr != m_server.s_addr)
                    continue;  // only the game server's address is heard, any port
                const auto *p = reinterpret_cast<const char *>(buffers.data() + i * kMaxDatagram);
                accepted.emplace_back(p, len);  // byte for byte, zero bytes included
            }
            push(accepted);
            // A short batch means the socket is drained. The 64-round cap bounds one burst at 4096
            // datagrams before poll checks for a stop again.
            if (n < static_cast<int>(kBatch))
                break;
        }
    }
}

}  // namespace talk
