/*
 * Reads the SigCgt line of /proc/<pid>/status as a hex mask in which bit sig-1 marks a caught
 * signal; gives false when the file or line is absent.
 */
#include "caught_signals.h"

#include <fstream>
#include <string>

namespace testsupport {

bool CatchesSignal(pid_t pid, int sig)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1U;
    return false;
}

}  // namespace testsupport
