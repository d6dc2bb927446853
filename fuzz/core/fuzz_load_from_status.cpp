#include "fuzz_support.h"
#include "player_class.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > kMaxReply)
        return 0;
    // The lines of a status output, as the text reply's decoder splits them.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back() += static_cast<char>(data[i]);
    }
    TPlayerInfo info;
    bool failed = false;
    try {
        info.LoadFromStatus(lines);
    } catch (const EConvertError &) {
        failed = true;
    }
    const std::int32_t players = lines.size() > 8 ? static_cast<std::int32_t>(lines.size()) - 8 : 0;
    FUZZ_CHECK(failed ? info.FCount() < players : info.FCount() == players);
    TPlayerRec r;
    for (std::int32_t i = 0; i < info.FCount(); ++i)
        info.GetPlayer(i, r);
    try {
        info.GetPlayer(info.FCount(), r);
        FUZZ_CHECK(false);
    } catch (const Exception &) {
    }
    return 0;
}
