#include "command_line.h"

#include <cstring>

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

void HideArgumentValue(int argc, char **argv, int index)
{
    if (index <= 0 || index >= argc || !argv[index][0] || !argv[index][1])
        return;
    char *const begin = argv[0];
    char *end = begin;  // one past the zero byte of the last argument seen
    for (int i = 0; i < argc; ++i) {
        if (argv[i] != end) {
            // Not the block exec makes: blank the value where it is.
            for (char *p = argv[index] + 1; *p; ++p)
                *p = ' ';
            return;
        }
        end = argv[i] + std::strlen(argv[i]) + 1;
    }
    std::string shown;
    for (int i = 0; i < argc; ++i) {
        if (i > 0)
            shown += ' ';
        shown += i == index ? std::string(argv[i], 1) : std::string(argv[i]);
    }
    // Shorter than the area: each blank takes the place of a zero byte, and the value
    // (at least one character) is left out.
    std::memcpy(begin, shown.c_str(), shown.size() + 1);
    std::memset(begin + shown.size() + 1, ' ', static_cast<std::size_t>(end - begin) - shown.size() - 1);
}

}  // namespace talk
