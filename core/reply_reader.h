// Reading the reply to a request, as real servers send it: one datagram, a reply split
// into numbered parts, or console output in several 'l' datagrams back to back.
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
// Bound of a joined reply (split parts, or console output in several datagrams).
constexpr std::size_t MaxJoinedSize = std::size_t(1) << 20;
// The server collects console output in a buffer of 1,400 bytes and sends it whenever
// the next piece would not fit; a datagram with this much text or more may be followed
// by another one.
constexpr std::size_t ContinuationText = 1000;
// How long a datagram that may continue waits for the next one; the server sends them
// back to back, so it comes at once or not at all.
constexpr std::chrono::milliseconds ContinuationWait{150};

// Collects the parts of split replies by request id. A part with an index not below its
// total, or a total of 0, is dropped; a part that arrives twice replaces the first; a
// set past MaxJoinedSize is dropped. Sets with other totals than the first part's
// start over.
class SplitJoiner {
public:
    SplitJoiner();
    ~SplitJoiner();
    SplitJoiner(const SplitJoiner &) = delete;
    SplitJoiner &operator=(const SplitJoiner &) = delete;

    // The joined reply once this part completes its set and the set forms a reply
    // (FF FF FF FF first); nothing otherwise.
    std::optional<std::vector<std::uint8_t>> add(const std::uint8_t *part, std::size_t n);

private:
    struct Sets;
    std::unique_ptr<Sets> m_sets;
};

}  // namespace ReplyJoin

struct ReceivedReply {
    std::vector<std::vector<std::uint8_t>> datagrams;  // all received from the server, in order
    std::string fromHost;
    std::int32_t fromPort = 0;
    int single = -1;                   // the datagram that is the reply by itself
    std::vector<std::uint8_t> joined;  // else the reply joined from several

    bool arrived() const { return single >= 0 || !joined.empty(); }
    const std::vector<std::uint8_t> &reply() const
    {
        return single >= 0 ? datagrams[static_cast<std::size_t>(single)] : joined;
    }
};

// Sends a request after the endpoint has dropped what was queued before it; the server's
// stale datagrams are returned, so the caller can log them.
std::vector<std::vector<std::uint8_t>> SendRequest(UdpEndpoint &udp, const std::string &Host, std::int32_t Port,
                                                   const std::vector<std::uint8_t> &datagram);

// Waits up to the endpoint's receive time-out for the reply to the request just sent.
// Only a datagram that starts FF FF FF FF is a reply. Split parts are collected by
// request id and joined in index order; an incomplete set is dropped. A text reply ('l')
// that may continue is joined with the 'l' datagrams that follow it, each stripped of
// its trailing 00 bytes, into one text reply ending 00 00. Receive errors pass on as
// exceptions.
ReceivedReply ReadReply(UdpEndpoint &udp);

// The bytes of all the datagrams together.
std::int32_t TotalSize(const std::vector<std::vector<std::uint8_t>> &datagrams);
