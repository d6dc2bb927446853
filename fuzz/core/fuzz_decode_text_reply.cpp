#include "datafuncs.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > kMaxReply)
        return 0;
    const ExactCopy in(data, size);
    const auto lines = DecodeTextReply(in.data(), in.len());
    const bool text = size >= 5 && data[4] == 'l';
    FUZZ_CHECK(lines.has_value() == text);
    if (!text)
        return 0;
    if (size <= 7) {
        FUZZ_CHECK(lines->size() == 1 && (*lines)[0] == "---> Erfolgreich!!!!");
        return 0;
    }
    // Every byte from offset 5 to Len-3 is either in a line or ends one.
    std::size_t chars = 0;
    for (const std::string &line : *lines) {
        FUZZ_CHECK(line.find('\n') == std::string::npos);
        chars += line.size();
    }
    FUZZ_CHECK(chars + lines->size() == size - 7);
    return 0;
}
