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

ReplyAssembler::Next ReplyAssembler::add(const std::uint8_t *d, std::size_t n)
{
    m_got.take(d, n);
    if (m_joining) {
        if (n == 0) {
            finish();  // the end of the output
            return Next::Done;
        }
        if (!isReplyOf(d, n, ReplyDatagram::Text))
            return Next::Wait;  // another kind: passed over, the wait for the next part goes on
        Bytes &joined = *m_got.reply;
        const std::size_t end = textEnd(d, n);
        if (joined.size() + (end - 5) > MaxJoinedSize) {
            finish();
            return Next::Done;
        }
        joined.insert(joined.end(), d + 5, d + end);
        if (end - 5 >= ContinuationText)
            return Next::NextPart;
        finish();
        return Next::Done;
    }

    if (n == 0)
        throw Exception("UDP Receive Error = 0.");
    if (isReplyOf(d, n, m_answers)) {
        m_got.reply.emplace(d, d + n);
    } else if (startsWith4(d, n, 0xFE)) {
        if (auto joined = m_joiner.add(d, n); joined && isReplyOf(joined->data(), joined->size(), m_answers))
            m_got.reply = std::move(joined);
    }
    // Anything else answers no request of this exchange: taken, and passed over.
    if (!m_got.reply)
        return Next::Wait;

    // Console output that filled the server's buffer: the rest follows at once, in 'l'
    // datagrams of their own with no end marker. Only a datagram near the buffer's size
    // starts a further wait, so a short reply costs nothing.
    Bytes &reply = *m_got.reply;
    if (!isReplyOf(reply.data(), reply.size(), ReplyDatagram::Text) || !mayContinue(reply))
        return Next::Done;
    reply.resize(textEnd(reply.data(), reply.size()));
    m_joining = true;
    return Next::NextPart;
}

void ReplyAssembler::finish()
{
    if (!m_joining)
        return;
    m_joining = false;
    m_got.reply->push_back(0x00);
    m_got.reply->push_back(0x00);
}

void ReadReply(ReplyWait &wait, std::chrono::milliseconds timeout, std::uint8_t answers, ReceivedReply &got)
{
    // Not zero-filled: only the bytes received are ever read.
    const std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[ReplyDatagram::MaxSize]);
    const auto deadline = wait.now() + timeout;
    ReplyAssembler reply(answers, got);
    auto until = deadline;
    // After a datagram that came once the deadline had passed, nothing more is read.
    for (bool over = false; !over;) {
        const int n = wait.receiveUntil(buf.get(), ReplyDatagram::MaxSize, until);
        over = wait.now() >= deadline;
        if (n == 0)
            break;  // the wait is over; an incomplete split set is dropped with it
        const auto next = reply.add(buf.get(), n > 0 ? static_cast<std::size_t>(n) : 0);
        if (next == ReplyAssembler::Next::Done)
            return;
        if (next == ReplyAssembler::Next::NextPart)
            until = std::min(wait.now() + ContinuationWait, deadline);
        wait.idleIfDue();
    }
    reply.finish();
}

void ReadReply(UdpEndpoint &udp, std::uint8_t answers, ReceivedReply &got)
{
    class EndpointWait : public ReplyWait {
    public:
        explicit EndpointWait(UdpEndpoint &udp) : m_udp(udp) {}
        TimePoint now() const override { return Clock::now(); }
        int receiveUntil(std::uint8_t *buf, int size, TimePoint until) override
        {
            return m_udp.receiveUntil(buf, size, until);
        }
        void idleIfDue() override { m_udp.idleIfDue(); }

    private:
        UdpEndpoint &m_udp;
    } wait(udp);
    ReadReply(wait, std::chrono::milliseconds(udp.receiveTimeout()), answers, got);
}
