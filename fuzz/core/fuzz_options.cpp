/*
 * Decodes any bytes up to 4 KiB as options and checks the timeout range and a stable fixed-size
 * encoding.
 */
#include "fuzz_support.h"
#include "optionsfile.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 4096)
        return 0;
    const std::vector<std::uint8_t> bytes(data, data + size);
    TOptions o;
    DecodeOptions(bytes, o);
    FUZZ_CHECK(o.ReplyTimeout >= kMinReplyTimeout && o.ReplyTimeout <= kMaxReplyTimeout);
    const std::vector<std::uint8_t> encoded = EncodeOptions(o);
    FUZZ_CHECK(encoded.size() == kOptionsFileSize);
    TOptions again;
    // Decoding the encoded image and encoding again must give back the same bytes.
    DecodeOptions(encoded, again);
    FUZZ_CHECK(EncodeOptions(again) == encoded);
    return 0;
}
