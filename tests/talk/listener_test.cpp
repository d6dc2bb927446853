// The listener's hand-over queue at its bound: what does not fit is dropped and
// counted, what fits stays in arrival order, and the listener goes on.
#include "log_listener.h"

#include "fake_game_server.h"
#include "udp_sockets.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace std::chrono_literals;

namespace {

// Bytes waiting in the kernel for the sockets bound to port.
long waitingBytes(int port)
{
    long bytes = 0;
    for (const auto &row : talktest::UdpSockets())
        if (row.localPort == port)
            bytes += row.waitingBytes;
    return bytes;
}

TEST(Listener, DropsAndCountsWhatTheBoundCannotHold)
{
    constexpr int kPort = 3305;
    constexpr std::size_t kSize = 8000;
    const std::size_t capacity = talk::LogListener::kQueueBytes / (kSize + talk::LogListener::kEntryCost);
    const std::size_t total = capacity + 300;

    std::atomic<int> wakes{0};
    talk::LogListener listener([&] { ++wakes; });
    listener.start(kPort, "127.0.0.1");
    fake::FakeGameServer server;
    for (std::size_t sent = 0; sent < total;) {
        // In batches the kernel buffer surely holds; each is read before the next goes.
        for (int i = 0; i < 100 && sent < total; ++i, ++sent) {
            std::string text = std::to_string(sent) + " ";
            text.resize(kSize, 'x');
            server.sendTo("127.0.0.1", kPort, fake::bytesOf(text));
        }
        ASSERT_TRUE(fake::waitUntil([&] { return waitingBytes(kPort) == 0; }, 10s));
    }
    ASSERT_TRUE(fake::waitUntil([&] { return listener.dropped() == total - capacity; }, 10s))
        << "dropped " << listener.dropped() << " of " << total;
    EXPECT_EQ(wakes, 1);  // nobody took anything, so one wake was enough

    std::string text;
    for (std::size_t i = 0; i < capacity; ++i) {
        ASSERT_TRUE(listener.take(text)) << i;
        ASSERT_EQ(text.substr(0, text.find(' ')), std::to_string(i));
        ASSERT_EQ(text.size(), kSize);
    }
    EXPECT_FALSE(listener.take(text));

    // Room again: the next line is queued and wakes the reader.
    server.sendTo("127.0.0.1", kPort, fake::bytesOf("after"));
    ASSERT_TRUE(fake::waitUntil([&] { return wakes == 2; }, 5s));
    ASSERT_TRUE(listener.take(text));
    EXPECT_EQ(text, "after");
    EXPECT_EQ(listener.dropped(), total - capacity);
}

}  // namespace
