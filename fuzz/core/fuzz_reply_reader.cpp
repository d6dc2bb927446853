#include "fuzz_support.h"
#include "mytypes.h"
#include "reply_reader.h"

#include <algorithm>
#include <vector>

namespace {

// The reply types a request can ask for, and 0 for any.
constexpr std::uint8_t kAnswers[] = {0, 'm', 'D', 'E', 'c', 'l'};

}  // namespace

// The datagrams of one exchange, fed to one assembler in order, with the bounds held
// after every datagram. The first byte picks the reply type asked for; then records of
// a 16-bit length (up to 8192), a repeat count and up to 255 content bytes: the datagram
// is the content padded to its length with its last byte (a text that goes on, or the
// 00 bytes that end one), sent repeat + 1 times, a split part with its request id
// counting up, so that short inputs can reach the bounds: the joined console output's
// as the split parts'. An input feeds at most 2 MiB, twice either bound.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1 || size > kMaxReply)
        return 0;
    const std::uint8_t answers = kAnswers[data[0] % std::size(kAnswers)];
    ReceivedReply got;
    ReplyAssembler reply(answers, got);
    std::size_t fed = 0, fedBytes = 0;
    bool done = false;
    try {
        for (std::size_t at = 1; at + 4 <= size && !done;) {
            const std::size_t len = (data[at] | data[at + 1] << 8) % (kMaxReply + 1);
            const int repeat = data[at + 2];
            const std::size_t n = std::min<std::size_t>(data[at + 3], size - at - 4);
            std::vector<std::uint8_t> d(data + at + 4, data + at + 4 + n);
            d.resize(len, d.empty() ? 0x00 : d.back());
            at += 4 + n;
            for (int r = 0; r <= repeat && !done && fedBytes < (std::size_t(2) << 20); ++r) {
                if (d.size() >= 8 && d[0] == 0xFE)
                    d[4] = static_cast<std::uint8_t>(d[4] + 1), d[5] = static_cast<std::uint8_t>(d[5] + (d[4] == 0));
                const ExactCopy datagram(d.data(), d.size());
                done = reply.add(datagram.data(), d.size()) == ReplyAssembler::Next::Done;
                ++fed;
                fedBytes += d.size();
                FUZZ_CHECK(got.datagrams.size() <= ReplyJoin::MaxKeptDatagrams);
                FUZZ_CHECK(got.datagrams.size() + static_cast<std::size_t>(got.dropped) == fed);
                FUZZ_CHECK(got.bytes == static_cast<std::int64_t>(fedBytes));
                FUZZ_CHECK(reply.heldParts() <= ReplyJoin::MaxJoinedSize);
                FUZZ_CHECK(!got.reply || got.reply->size() <= ReplyJoin::MaxJoinedSize + 2);
            }
        }
    } catch (const Exception &) {
        // An empty datagram before the reply: a receive error, and nothing taken.
        FUZZ_CHECK(!got.reply);
        return 0;
    }
    reply.finish();
    if (got.reply) {
        const std::vector<std::uint8_t> &r = *got.reply;
        FUZZ_CHECK(r.size() >= 4 && r[0] == 0xFF && r[1] == 0xFF && r[2] == 0xFF && r[3] == 0xFF);
        FUZZ_CHECK(answers == 0 || (r.size() > 4 && r[4] == answers));
        FUZZ_CHECK(r.size() <= ReplyJoin::MaxJoinedSize + 2);
    }
    return 0;
}
