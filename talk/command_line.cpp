#include "command_line.h"

namespace talk {

std::vector<std::string> SplitCommandLine(const std::string &line)
{
    std::vector<std::string> args;
    const std::size_t n = line.find('\0') == std::string::npos ? line.size() : line.find('\0');
    auto separator = [&](std::size_t i) {
        const auto c = static_cast<unsigned char>(line[i]);
        return c >= 1 && c <= 32;
    };
    std::size_t i = 0;
    for (;;) {
        for (;;) {
            while (i < n && separator(i))
                ++i;
            if (i + 1 < n && line[i] == '"' && line[i + 1] == '"')
                i += 2;
            else
                break;
        }
        if (i >= n)
            break;
        std::string arg;
        while (i < n && !separator(i)) {
            if (line[i] == '"') {
                ++i;
                while (i < n && line[i] != '"')
                    arg += line[i++];
                if (i < n)
                    ++i;  // the closing quote
            } else {
                arg += line[i++];
            }
        }
        // Only a lone quote at the very end gives an empty argument; it ends the list.
        if (arg.empty())
            break;
        args.push_back(std::move(arg));
    }
    return args;
}

void HideArgumentValue(char *arg)
{
    if (!arg || !*arg)
        return;
    for (char *p = arg + 1; *p; ++p)
        *p = 'x';
}

}  // namespace talk
