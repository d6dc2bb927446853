/*
 * Runs DecodeRules on an exact copy of any reply and checks the rule list it fills.
 */
#include "datafuncs.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > kMaxReply)
        return 0;
    const ExactCopy in(data, size);
    TRuleList list;
    // Marker value, kept with an empty list when byte 4 is not 'E'.
    list.Count = 77;
    DecodeRules(in.data(), in.len(), list);
    if (size < 5 || data[4] != 'E') {
        FUZZ_CHECK(list.Count == 77 && list.Items.empty());
        return 0;
    }
    // A count of zero or below yields no items, so the count check is made only for a positive
    // count.
    if (list.Count < 1) {
        FUZZ_CHECK(list.Items.empty());
        return 0;
    }
    // The displays read exactly Count entries; each pair takes at least two bytes.
    FUZZ_CHECK(static_cast<std::size_t>(list.Count) == list.Items.size());
    // Seven bytes plus two per pair: four rules need at least 15 bytes.
    FUZZ_CHECK(list.Items.empty() || 7 + 2 * list.Items.size() <= size);
    for (const TRuleRec &r : list.Items)
        FUZZ_CHECK(r.Name.size() <= 50 && !r.Value.empty() && r.Value.size() <= 50);
    return 0;
}
