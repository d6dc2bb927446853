#include "datafuncs.h"
#include "fuzz_support.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > kMaxReply)
        return 0;
    const ExactCopy in(data, size);
    const auto lines = DecodeTextReply(in.data(), in.len());
    const bool text = size >= 5 && data[4] == 'l';
    FUZZ_CHECK(lines.has_value() == text);
    // A refusal is read from the same lines, and is stale when one of them says so.
    const auto refusal = DecodeRconRefusal(in.data(), in.len());
    const bool stale = text && std::find(lines->begin(), lines->end(), "Bad challenge.") != lines->end();
    FUZZ_CHECK(!refusal || (text && refusal->lines == *lines && refusal->staleChallenge == stale));
    FUZZ_CHECK(!stale || refusal);
    if (!text)
        return 0;
    std::size_t end = size;
    while (end > 5 && data[end - 1] == 0x00)
        --end;
    if (end == 5) {
        FUZZ_CHECK(lines->size() == 1 && (*lines)[0] == "---> Erfolgreich!!!!");
        return 0;
    }
    // Every byte of the text before its trailing zero bytes is in a line or ends one;
    // only the last line may stand without its line feed.
    std::size_t chars = 0;
    for (const std::string &line : *lines) {
        FUZZ_CHECK(line.find('\n') == std::string::npos);
        chars += line.size();
    }
    const std::size_t feeds = lines->size() - (data[end - 1] == '\n' ? 0 : 1);
    FUZZ_CHECK(chars + feeds == end - 5);
    return 0;
}
