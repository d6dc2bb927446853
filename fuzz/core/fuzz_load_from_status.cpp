#include "fuzz_support.h"
#include "player_class.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // As long as a joined reply may be (1 MiB): the parse is linear, so a long row stays cheap.
    if (size > (std::size_t(1) << 20))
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
    // At most one record per line after the column line; each record read has its
    // quoted name, and a row that could not be read raises as one past the end does.
    FUZZ_CHECK(info.FCount() >= 0 && static_cast<std::size_t>(info.FCount()) < lines.size());
    TPlayerRec r;
    for (std::int32_t i = 0; i < info.FCount(); ++i) {
        if (info.HasRecord(i)) {
            info.GetPlayer(i, r);
            FUZZ_CHECK(r.Nick.size() >= 2 && r.Nick.str()[0] == '"');
        } else {
            try {
                info.GetPlayer(i, r);
                FUZZ_CHECK(false);
            } catch (const Exception &) {
            }
        }
    }
    try {
        info.GetPlayer(info.FCount(), r);
        FUZZ_CHECK(false);
    } catch (const Exception &) {
    }
    return 0;
}
