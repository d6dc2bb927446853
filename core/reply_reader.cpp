#include "reply_reader.h"

#include "UDPIOfuncs.h"
#include "udp_endpoint.h"

#include <algorithm>
#include <climits>
#include <array>
#include <map>
#include <optional>

using namespace ReplyJoin;

namespace {

using Bytes = std::vector<std::uint8_t>;

bool startsWith4(const Bytes &d, std::uint8_t first)
{
    return d.size() >= 4 && d[0] == first && d[1] == 0xFF && d[2] == 0xFF && d[3] == 0xFF;
}

bool isText(const Bytes &d)
{
    return startsWith4(d, 0xFF) && d.size() >= 5 && d[ReplyDatagram::TypeOffset] == ReplyDatagram::Text;
}

// The text of an 'l' datagram without its trailing 00 bytes.
std::size_t textEnd(const Bytes &d)
{
    std::size_t end = d.size();
    while (end > 5 && d[end - 1] == 0x00)
        --end;
    return end;
}

bool mayContinue(const Bytes &d)
{
    return textEnd(d) - 5 >= ContinuationText;
}

// The parts of one split reply, by index.
struct SplitSet {
    int total = 0;
    std::array<std::optional<Bytes>, MaxSplitParts> parts;
    std::size_t bytes = 0;
};

}  // namespace

struct SplitJoiner::Sets {
    std::map<std::int32_t, SplitSet> byId;
};

SplitJoiner::SplitJoiner() : m_sets(std::make_unique<Sets>()) {}
SplitJoiner::~SplitJoiner() = default;

std::optional<Bytes> SplitJoiner::add(const std::uint8_t *d, std::size_t n)
{
    if (n < SplitHeaderSize)
        return std::nullopt;
    const auto id = static_cast<std::int32_t>(d[4] | d[5] << 8 | d[6] << 16 | static_cast<std::uint32_t>(d[7]) << 24);
    const int index = d[8] >> 4, total = d[8] & 0x0F;
    if (total == 0 || index >= total)
        return std::nullopt;
    auto &sets = m_sets->byId;
    SplitSet &set = sets[id];
    if (set.total != total) {  // a new set, or one that contradicts itself: start over
        set = SplitSet{};
        set.total = total;
    }
    auto &part = set.parts[static_cast<std::size_t>(index)];
    if (part)
        set.bytes -= part->size();
    part.emplace(d + SplitHeaderSize, d + n);
    set.bytes += part->size();
    if (set.bytes > MaxJoinedSize) {
        sets.erase(id);
        return std::nullopt;
    }
    for (int i = 0; i < total; ++i)
        if (!set.parts[static_cast<std::size_t>(i)])
            return std::nullopt;
    Bytes joined;
    joined.reserve(set.bytes);
    for (int i = 0; i < total; ++i) {
        const Bytes &p = *set.parts[static_cast<std::size_t>(i)];
        joined.insert(joined.end(), p.begin(), p.end());
    }
    sets.erase(id);
    if (!startsWith4(joined, 0xFF))
        return std::nullopt;  // what the parts form is no reply
    return joined;
}


std::vector<Bytes> SendRequest(UdpEndpoint &udp, const std::string &Host, std::int32_t Port, const Bytes &datagram)
{
    std::vector<Bytes> stale;
    udp.send(Host, Port, datagram.data(), datagram.size(),
             [&](const std::uint8_t *data, int n) { stale.emplace_back(data, data + n); });
    return stale;
}

ReceivedReply ReadReply(UdpEndpoint &udp)
{
    using Clock = std::chrono::steady_clock;
    ReceivedReply out;
    // Not zero-filled: only the bytes received are ever read.
    const std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[ReplyDatagram::MaxSize]);
    const auto receive = [&](Clock::time_point until, bool idle) -> const Bytes * {
        const int n = udp.receiveUntil(buf.get(), ReplyDatagram::MaxSize, out.fromHost, out.fromPort, until, idle);
        if (n == 0)
            return nullptr;
        out.datagrams.emplace_back(buf.get(), buf.get() + n);
        return &out.datagrams.back();
    };

    const auto deadline = Clock::now() + std::chrono::milliseconds(udp.receiveTimeout());
    SplitJoiner joiner;
    while (!out.arrived()) {
        const Bytes *d = receive(deadline, true);
        if (!d)
            return out;  // a time-out: an incomplete split set is dropped with it
        if (startsWith4(*d, 0xFF)) {
            out.single = static_cast<int>(out.datagrams.size()) - 1;
        } else if (startsWith4(*d, 0xFE)) {
            if (auto joined = joiner.add(d->data(), d->size()))
                out.joined = std::move(*joined);
        }
        // Anything else is no reply: received, and passed over.
    }

    // Console output that filled the server's buffer: the rest follows at once, in 'l'
    // datagrams of their own with no end marker. Each further wait is short, and only
    // a datagram near the buffer's size starts one, so a short reply costs nothing.
    if (out.single < 0 || !isText(out.reply()) || !mayContinue(out.reply()))
        return out;
    const Bytes &first = out.reply();
    Bytes joined(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(textEnd(first)));
    for (bool more = true; more && joined.size() < MaxJoinedSize;) {
        const Bytes *d = receive(Clock::now() + ContinuationWait, false);
        if (!d || !isText(*d))
            break;  // the end of the output; a datagram of another kind is passed over
        joined.insert(joined.end(), d->begin() + 5, d->begin() + static_cast<std::ptrdiff_t>(textEnd(*d)));
        more = mayContinue(*d);
    }
    joined.push_back(0x00);
    joined.push_back(0x00);
    out.single = -1;
    out.joined = std::move(joined);
    return out;
}

std::int32_t TotalSize(const std::vector<std::vector<std::uint8_t>> &datagrams)
{
    std::int64_t total = 0;
    for (const auto &d : datagrams)
        total += static_cast<std::int64_t>(d.size());
    return static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
}
