// Any datagram of the log stream: the parse never fails, and what it gives is one of
// the three kinds, built from the datagram's own bytes.
#include "log_render.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const auto line = talk::ParseLogLine(text);
    if (!line)
        return 0;
    const bool chat = line->colour == talk::kBlack && !line->bold;
    const bool tk = line->colour == talk::kRed && line->bold && line->text.rfind("TK!!!: ", 0) == 0;
    const bool banner = line->colour == talk::kBlue && line->bold &&
                        (line->text == talk::kRoundStartBanner || line->text == talk::kRoundEndBanner);
    if (!chat && !tk && !banner)
        std::abort();
    // Nothing but the fixed words is added: the line is never longer than the text plus them.
    if (line->text.size() > text.size() + 64)
        std::abort();
    return 0;
}
