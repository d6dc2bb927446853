// Reading the reply to a request, as real servers send it: one datagram, a reply split
// into numbered parts, or console output in several 'l' datagrams back to back. A
// server that sends junk, floods, or keeps console output coming can neither hold an
// exchange beyond its time-out nor make it keep more than a bounded amount of memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UdpEndpoint;

namespace ReplyJoin {

// The header of one part of a split reply: FE FF FF FF, an int32 request id, then one
// byte (index << 4) | total.
constexpr int SplitHeaderSize = 9;
constexpr int MaxSplitParts = 15;
// Bound of a joined reply (console output in several datagrams), and of all the split
// parts one exchange holds at a time, over all request ids.
constexpr std::size_t MaxJoinedSize = std::size_t(1) << 20;
// The server collects console output in a buffer of 1,400 bytes and sends it whenever
// the next piece would not fit; a datagram with this much text or more may be followed
// by another one.
constexpr std::size_t ContinuationText = 1000;
// How long a datagram that may continue waits for the next one; the server sends them
// back to back, so it comes at once or not at all.
constexpr std::chrono::milliseconds ContinuationWait{150};
// How many of an exchange's datagrams are kept (for the debug log); the rest are only
// counted.
constexpr std::size_t MaxKeptDatagrams = 64;

// Collects the parts of split replies by request id. A part with an index not below its
// total, or a total of 0, is dropped; a part that arrives twice replaces the first. Sets
// with other totals than the first part's start over. What the sets hold, each set's
// own bookkeeping included, stays within MaxJoinedSize: the oldest sets make room.
class SplitJoiner {
public:
    SplitJoiner();
    ~SplitJoiner();
    SplitJoiner(const SplitJoiner &) = delete;
    SplitJoiner &operator=(const SplitJoiner &) = delete;

    // The joined reply once this part completes its set and the set forms a reply
    // (FF FF FF FF first); nothing otherwise.
    std::optional<std::vector<std::uint8_t>> add(const std::uint8_t *part, std::size_t n);

    // What the open sets hold now, as counted against MaxJoinedSize.
    std::size_t held() const;

private:
    struct Sets;
    std::unique_ptr<Sets> m_sets;
};

}  // namespace ReplyJoin

// The reply type that answers a request: 'm' for "details", 'D' for "players", 'E' for
// "rules", 'c' for "challenge rcon", 'l' for an rcon command; 0 (any reply) otherwise.
std::uint8_t ReplyTypeFor(const std::string &Cmd);

// What one exchange received from the server, the datagrams drained before its request
// included.
struct ReceivedReply {
    std::vector<std::vector<std::uint8_t>> datagrams;  // the first MaxKeptDatagrams, in order
    std::int32_t dropped = 0;                          // received beyond those
    std::int64_t bytes = 0;                            // of every datagram received
    std::optional<std::vector<std::uint8_t>> reply;    // as joined, when one answered

    bool arrived() const { return reply.has_value(); }
    // Counts a datagram and keeps it while there is room.
    void take(const std::uint8_t *data, std::size_t n);
    // `bytes`, saturated at INT32_MAX, for the byte counter.
    std::int32_t byteCount() const;
};

// Puts the reply together from the datagrams of one exchange, given one at a time as
// they arrive; the waiting is ReadReply's. Every datagram goes into `got`. Only a
// datagram that starts FF FF FF FF and has the type `answers` (any, for 0) is a reply.
// Split parts are collected by request id and joined in index order. A text reply ('l')
// that may continue is joined with the 'l' datagrams that follow it, each stripped of
// its trailing 00 bytes, into one text reply ending 00 00, up to MaxJoinedSize; an
// empty datagram ends it, one of another kind is passed over.
class ReplyAssembler {
public:
    enum class Next {
        Wait,      // wait on as before
        NextPart,  // a part of console output was joined: wait ContinuationWait for the next
        Done,      // got.reply is the reply
    };

    ReplyAssembler(std::uint8_t answers, ReceivedReply &got) : m_answers(answers), m_got(got) {}

    // An empty datagram before the reply raises "UDP Receive Error = 0.".
    Next add(const std::uint8_t *data, std::size_t n);
    // The wait is over: console output joined so far becomes the reply.
    void finish();

    std::size_t heldParts() const { return m_joiner.held(); }

private:
    std::uint8_t m_answers;
    ReceivedReply &m_got;
    ReplyJoin::SplitJoiner m_joiner;
    bool m_joining = false;  // got.reply holds console output without its end
};

// Sends a request after the endpoint has dropped what was queued before it; the
// server's stale datagrams go into `got`, so the caller can count and log them.
void SendRequest(UdpEndpoint &udp, const std::string &Host, std::int32_t Port,
                 const std::vector<std::uint8_t> &datagram, ReceivedReply &got);

// What ReadReply waits with: the endpoint's receive and idle hook, and the clock, apart
// from the endpoint so that a test can run the wait on a clock of its own.
class ReplyWait {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~ReplyWait() = default;
    virtual TimePoint now() const = 0;
    // As UdpEndpoint::receiveUntil.
    virtual int receiveUntil(std::uint8_t *buf, int size, TimePoint until) = 0;
    // As UdpEndpoint::idleIfDue.
    virtual void idleIfDue() = 0;
};

// Waits up to the endpoint's receive time-out for the reply to the request just sent,
// continuations included, and puts it together with a ReplyAssembler: what is joined by
// the deadline is the reply, and nothing is read after it but one last read. The idle
// hook runs as in any wait, and at least every idle slice while datagrams keep coming.
// Receive errors pass on as exceptions.
void ReadReply(UdpEndpoint &udp, std::uint8_t answers, ReceivedReply &got);
// The same wait, `timeout` from now on the wait's own clock.
void ReadReply(ReplyWait &wait, std::chrono::milliseconds timeout, std::uint8_t answers, ReceivedReply &got);
