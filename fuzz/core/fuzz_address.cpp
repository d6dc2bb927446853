/*
 * Hands any text of up to 256 bytes to the address helpers; the integer and IP checks only need
 * not crash, and a non-empty extracted host is checked.
 */
#include "IPfuncs.h"
#include "fuzz_support.h"
#include "mytypes.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 256)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    (void)TryStrToInt(text);
    (void)IsValidIP(text);
    try {
        const std::string host = ExtractIP(text);
        if (!host.empty())
            FUZZ_CHECK(host.size() >= 7 && host.size() <= 15 && IsValidIP(host) &&
                       host.find(' ') == std::string::npos);
    } catch (const EInvalidIP &) {
    }
    // Only EInvalidHostString is expected here; any other exception escapes and stops the fuzzer.
    try {
        (void)ExtractPort(text);
    } catch (const EInvalidHostString &) {
    }
    return 0;
}
