#include "fuzz_support.h"
#include "reply_reader.h"

#include <algorithm>
#include <vector>

// The input is a run of datagrams, each a length byte and that many bytes, fed to one
// joiner in order, as the parts of split replies would arrive.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > kMaxReply * 4)
        return 0;
    ReplyJoin::SplitJoiner joiner;
    for (std::size_t at = 0; at < size;) {
        const std::size_t n = std::min<std::size_t>(data[at], size - at - 1);
        const ExactCopy part(data + at + 1, n);
        if (const auto joined = joiner.add(part.data(), n)) {
            FUZZ_CHECK(joined->size() >= 4 && joined->size() <= ReplyJoin::MaxJoinedSize);
            FUZZ_CHECK((*joined)[0] == 0xFF && (*joined)[1] == 0xFF && (*joined)[2] == 0xFF && (*joined)[3] == 0xFF);
        }
        at += n + 1;
    }
    return 0;
}
