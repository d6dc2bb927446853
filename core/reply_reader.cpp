#include "reply_reader.h"

#include "UDPIOfuncs.h"
#include "udp_endpoint.h"

#include <algorithm>
#include <array>
#include <climits>
#include <map>

using namespace ReplyJoin;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

bool startsWith4(const std::uint8_t *d, std::size_t n, std::uint8_t first)
{
    return n >= 4 && d[0] == first && d[1] == 0xFF && d[2] == 0xFF && d[3] == 0xFF;
}

bool isReplyOf(const std::uint8_t *d, std::size_t n, std::uint8_t type)
{
    return startsWith4(d, n, 0xFF) && (type == 0 || (n > ReplyDatagram::TypeOffset && d[ReplyDatagram::TypeOffset] == type));
}

// The text of an 'l' datagram without its trailing 00 bytes.
std::size_t textEnd(const std::uint8_t *d, std::size_t n)
{
    while (n > 5 && d[n - 1] == 0x00)
        --n;
    return n;
}

bool mayContinue(const Bytes &d)
{
    return textEnd(d.data(), d.size()) - 5 >= ContinuationText;
}

// The parts of one split reply, by index.
struct SplitSet {
    int total = 0;
    std::uint64_t age = 0;  // the order in which the sets were opened
    std::array<std::optional<Bytes>, MaxSplitParts> parts;
    std::size_t bytes = 0;  // this set's bookkeeping and payloads
};

}  // namespace

struct SplitJoiner::Sets {
    std::map<std::int32_t, SplitSet> byId;
    std::map<std::uint64_t, std::int32_t> byAge;
    std::uint64_t opened = 0;
    std::size_t held = 0;

    void erase(std::map<std::int32_t, SplitSet>::iterator it)
    {
        held -= it->second.bytes;
        byAge.erase(it->second.age);
        byId.erase(it);
    }
    SplitSet &open(std::int32_t id, int total)
    {
        SplitSet &set = byId[id];
        set.total = total;
        set.age = ++opened;
        set.bytes = sizeof(SplitSet);
        held += set.bytes;
        byAge.emplace(set.age, id);
        return set;
    }
};

SplitJoiner::SplitJoiner() : m_sets(std::make_unique<Sets>()) {}
SplitJoiner::~SplitJoiner() = default;

std::size_t SplitJoiner::held() const
{
    return m_sets->held;
}

std::optional<Bytes> SplitJoiner::add(const std::uint8_t *d, std::size_t n)
{
    if (n < SplitHeaderSize)
        return std::nullopt;
    const auto id = static_cast<std::int32_t>(d[4] | d[5] << 8 | d[6] << 16 | static_cast<std::uint32_t>(d[7]) << 24);
    const int index = d[8] >> 4, total = d[8] & 0x0F;
    if (total == 0 || index >= total)
        return std::nullopt;
    Sets &sets = *m_sets;
    auto it = sets.byId.find(id);
    if (it != sets.byId.end() && it->second.total != total) {
        sets.erase(it);  // a set that contradicts itself: start over
        it = sets.byId.end();
    }
    const std::size_t payload = n - SplitHeaderSize;
    const bool fresh = it == sets.byId.end();
    std::size_t replaced = 0;
    if (!fresh)
        if (const auto &p = it->second.parts[static_cast<std::size_t>(index)])
            replaced = p->size();
    const std::size_t grows = payload + (fresh ? sizeof(SplitSet) : 0);
    // Room for the part: the oldest other sets go first.
    for (auto a = sets.byAge.begin(); sets.held - replaced + grows > MaxJoinedSize && a != sets.byAge.end();) {
        const auto next = std::next(a);
        if (a->second != id)
            sets.erase(sets.byId.find(a->second));
        a = next;
    }
    if (sets.held - replaced + grows > MaxJoinedSize)
        return std::nullopt;  // never, with parts of at most one datagram
    SplitSet &set = it == sets.byId.end() ? sets.open(id, total) : it->second;
    auto &part = set.parts[static_cast<std::size_t>(index)];
    if (part) {
        set.bytes -= part->size();
        sets.held -= part->size();
    }
    part.emplace(d + SplitHeaderSize, d + n);
    set.bytes += payload;
    sets.held += payload;
    for (int i = 0; i < total; ++i)
        if (!set.parts[static_cast<std::size_t>(i)])
            return std::nullopt;
    Bytes joined;
    joined.reserve(set.bytes - sizeof(SplitSet));
    for (int i = 0; i < total; ++i) {
        const Bytes &p = *set.parts[static_cast<std::size_t>(i)];
        joined.insert(joined.end(), p.begin(), p.end());
    }
    sets.erase(sets.byId.find(id));
    if (!startsWith4(joined.data(), joined.size(), 0xFF))
        return std::nullopt;  // what the parts form is no reply
    return joined;
}

std::uint8_t ReplyTypeFor(const std::string &Cmd)
{
    if (Cmd == "details")
        return ReplyDatagram::Details;
    if (Cmd == "players")
        return ReplyDatagram::Players;
    if (Cmd == "rules")
        return ReplyDatagram::Rules;
    if (Cmd == kChallengeRequest)
        return ReplyDatagram::Challenge;
    if (Cmd.compare(0, 5, "rcon ") == 0)
        return ReplyDatagram::Text;
    return 0;
}

void ReceivedReply::take(const std::uint8_t *data, std::size_t n)
{
    bytes += static_cast<std::int64_t>(n);
    if (datagrams.size() < MaxKeptDatagrams)
        datagrams.emplace_back(data, data + n);
    else if (dropped < INT32_MAX)
        ++dropped;
}

std::int32_t ReceivedReply::byteCount() const
{
    return static_cast<std::int32_t>(std::min<std::int64_t>(bytes, INT32_MAX));
}

void SendRequest(UdpEndpoint &udp, const std::string &Host, std::int32_t Port, const Bytes &datagram,
                 ReceivedReply &got)
{
    udp.send(Host, Port, datagram.data(), datagram.size(),
             [&](const std::uint8_t *data, int n) { got.take(data, static_cast<std::size_t>(n)); });
}

void ReadReply(UdpEndpoint &udp, std::uint8_t answers, ReceivedReply &out)
{
    // Not zero-filled: only the bytes received are ever read.
    const std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[ReplyDatagram::MaxSize]);
    const auto deadline = Clock::now() + std::chrono::milliseconds(udp.receiveTimeout());
    bool over = false;  // the deadline has passed and its one last read is done
    // One datagram by `until`, never later than the deadline: its length, 0 for none.
    const auto receive = [&](Clock::time_point until) -> int {
        if (over)
            return 0;
        const int n = udp.receiveUntil(buf.get(), ReplyDatagram::MaxSize, std::min(until, deadline));
        over = Clock::now() >= deadline;
        if (n != 0) {
            out.take(buf.get(), n > 0 ? static_cast<std::size_t>(n) : 0);
            udp.idleIfDue();
        }
        return n;
    };

    SplitJoiner joiner;
    while (!out.arrived()) {
        const int n = receive(deadline);
        if (n == 0)
            return;  // a time-out: an incomplete split set is dropped with it
        if (n == UdpEndpoint::EmptyDatagram)
            throw Exception("UDP Receive Error = 0.");
        const auto size = static_cast<std::size_t>(n);
        if (isReplyOf(buf.get(), size, answers)) {
            out.reply.emplace(buf.get(), buf.get() + n);
        } else if (startsWith4(buf.get(), size, 0xFE)) {
            if (auto joined = joiner.add(buf.get(), size); joined && isReplyOf(joined->data(), joined->size(), answers))
                out.reply = std::move(joined);
        }
        // Anything else answers no request of this exchange: taken, and passed over.
    }

    // Console output that filled the server's buffer: the rest follows at once, in 'l'
    // datagrams of their own with no end marker. Each further wait is short, and only
    // a datagram near the buffer's size starts one, so a short reply costs nothing.
    Bytes &joined = *out.reply;
    if (!isReplyOf(joined.data(), joined.size(), ReplyDatagram::Text) || !mayContinue(joined))
        return;
    joined.resize(textEnd(joined.data(), joined.size()));
    for (bool more = true; more;) {
        const auto until = Clock::now() + ContinuationWait;
        int n = 0;
        // A datagram of another kind is passed over, and the wait for the next part goes on.
        while ((n = receive(until)) > 0 && !isReplyOf(buf.get(), static_cast<std::size_t>(n), ReplyDatagram::Text)) {
        }
        if (n <= 0)
            break;  // the end of the output: the wait is over, or an empty datagram ended it
        const std::size_t end = textEnd(buf.get(), static_cast<std::size_t>(n));
        if (joined.size() + (end - 5) > MaxJoinedSize)
            break;
        joined.insert(joined.end(), buf.get() + 5, buf.get() + end);
        more = end - 5 >= ContinuationText;
    }
    joined.push_back(0x00);
    joined.push_back(0x00);
}
