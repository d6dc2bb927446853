/*
 * Runs DecodeDetails on an exact heap copy of any reply up to kMaxReply bytes and checks what it
 * may write.
 */
#include "datafuncs.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > kMaxReply)
        return 0;
    const ExactCopy in(data, size);
    TDetailInfo info;
    // A marker: a reply whose byte 4 is not 'm' must leave it as set.
    info.HostName = "before";
    DecodeDetails(in.data(), in.len(), info);
    if (size < 5 || data[4] != 'm') {
        FUZZ_CHECK(info.HostName == "before");
        return 0;
    }
    // Without IsMod equal to 1, every mod field stays empty or zero.
    if (info.IsMod != 1)
        FUZZ_CHECK(info.ModInfoURL.empty() && info.ModDownloadURL.empty() && info.ModVersion == 0 &&
                   info.ModSize == 0 && info.ModServerOnly == 0 && info.ModClientSide == 0);
    const std::size_t texts = info.Address.size() + info.HostName.size() + info.Map.size() + info.GameDir.size() +
                              info.GameDesc.size() + info.ModInfoURL.size();
    // Decoded texts come from the input, so together they never exceed its size.
    FUZZ_CHECK(texts <= size);
    return 0;
}
