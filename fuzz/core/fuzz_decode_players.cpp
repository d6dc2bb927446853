/*
 * Runs DecodePlayers on an exact copy of any reply and checks the list it builds.
 */
#include "datafuncs.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > kMaxReply)
        return 0;
    const ExactCopy in(data, size);
    TQueryPlayerList list;
    // Marker value, kept with an empty list when byte 4 is not 'D'.
    list.Count = 77;
    DecodePlayers(in.data(), in.len(), list);
    if (size < 5 || data[4] != 'D') {
        FUZZ_CHECK(list.Count == 77 && list.Items.empty());
        return 0;
    }
    // The displays read exactly Count entries, each of which takes at least 10 bytes.
    FUZZ_CHECK(list.Count == list.Items.size());
    // Six bytes plus ten per entry: three entries need 36 bytes.
    FUZZ_CHECK(list.Items.empty() || 6 + 10 * list.Items.size() <= size);
    for (const TQueryPlayer &p : list.Items)
        FUZZ_CHECK(p.Name.size() <= 50);
    return 0;
}
