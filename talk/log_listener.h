// The companion's UDP listener: one socket bound to the listen port on all addresses,
// one thread that receives the game server's log stream on it, and a bounded
// first-in, first-out queue that hands the texts to the user-interface thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

namespace talk {

// Makes a UDP socket with the listener's receive buffer and binds it to port on all
// IPv4 addresses. Raises Exception: "No bindings specified." for a port below 1,
// "Could not bind socket. Address and port are already in use." when another socket
// holds it, the socket error otherwise.
int OpenLogSocket(std::int32_t port);

class LogListener {
public:
    static constexpr std::size_t kMaxDatagram = 8192;
    // What the queue may hold: each text costs its length plus kEntryCost. Beyond the
    // bound new texts are dropped and counted; the listener goes on.
    static constexpr std::size_t kQueueBytes = std::size_t(32) << 20;
    static constexpr std::size_t kEntryCost = 64;
    static constexpr int kWaitSliceMs = 1000;
    static constexpr int kReceiveBufferBytes = 8 << 20;

    // wake runs on the listener thread when a text lands in an empty queue (or one
    // whose previous wake has not yet found it empty); it must only post a call to
    // the user-interface thread.
    explicit LogListener(std::function<void()> wake);
    ~LogListener();
    LogListener(const LogListener &) = delete;
    LogListener &operator=(const LogListener &) = delete;

    // Binds the socket (OpenLogSocket) and starts the thread, which accepts datagrams
    // whose sender address is serverHost's (any port). A host that does not resolve
    // matches no sender. Raises what OpenLogSocket raises; nothing runs then.
    void start(std::int32_t port, const std::string &serverHost);
    bool running() const { return m_fd >= 0; }
    std::uint16_t localPort() const;

    // Requests the stop, waits for the thread, closes the socket and discards what the
    // queue still holds. Does nothing when not running.
    void stop();

    // One datagram to host:port from the listening socket; it must be running. Raises
    // Exception: an unresolvable host, a port out of range, a socket error.
    void send(const std::string &host, std::int32_t port, const std::vector<std::uint8_t> &datagram);

    // The oldest queued text. False when the queue is empty; the next text then wakes
    // the reader again, unless wakeWhenEmpty is false: a reader that will come back by
    // itself (at its next frame) is not woken for every text in between.
    bool take(std::string &text, bool wakeWhenEmpty = true);
    // take, waiting at most timeout for a text when the queue is empty.
    bool waitTake(std::string &text, std::chrono::milliseconds timeout);
    std::uint64_t dropped() const { return m_dropped.load(); }

private:
    void run();
    void push(std::vector<std::string> &texts);

    std::function<void()> m_wake;
    int m_fd = -1;
    int m_stopFd = -1;  // eventfd: ends the current wait slice at once
    in_addr m_server{};
    bool m_serverKnown = false;
    std::thread m_thread;

    bool takeLocked(std::string &text, bool wakeWhenEmpty);

    std::mutex m_mutex;
    std::condition_variable m_queued;  // a text landed in the queue
    std::deque<std::string> m_queue;
    std::size_t m_queuedBytes = 0;
    bool m_wakePending = false;
    std::atomic<std::uint64_t> m_dropped{0};
};

}  // namespace talk
