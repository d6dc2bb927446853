#include "fuzz_support.h"
#include "player_class.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > kMaxReply * 4)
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
    info.LoadFromStatus(lines);  // no row, however malformed, raises
    // At most one record per line after the column line, each with its quoted name.
    FUZZ_CHECK(info.FCount() >= 0 && static_cast<std::size_t>(info.FCount()) < lines.size());
    TPlayerRec r;
    for (std::int32_t i = 0; i < info.FCount(); ++i) {
        info.GetPlayer(i, r);
        FUZZ_CHECK(r.Nick.size() >= 2 && r.Nick.str()[0] == '"');
    }
    try {
        info.GetPlayer(info.FCount(), r);
        FUZZ_CHECK(false);
    } catch (const Exception &) {
    }
    return 0;
}
