// Any command-line text: the split never fails, gives no empty argument and no
// argument holding a double quote, and quoting its arguments again splits back to them.
#include "command_line.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string line(reinterpret_cast<const char *>(data), size);
    const auto args = talk::SplitCommandLine(line);
    std::string again;
    for (const auto &a : args) {
        if (a.empty() || a.find('"') != std::string::npos || a.find('\0') != std::string::npos)
            std::abort();
        again += "\"" + a + "\" ";
    }
    if (talk::SplitCommandLine(again) != args)
        std::abort();
    return 0;
}
