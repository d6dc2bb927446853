// Programs that a test starts: killed and reaped when the object goes, however the
// test ends.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace consoletest {

class ChildProcess {
public:
    // argv[0] is looked up in PATH. env entries replace variables; an entry without a
    // value removes one. keepFd stays open in the program. Output goes to /dev/null.
    explicit ChildProcess(const std::vector<std::string> &argv,
                          const std::map<std::string, std::optional<std::string>> &env = {}, int keepFd = -1);
    ~ChildProcess();  // SIGTERM, after 2 s SIGKILL
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // The status as waitpid gives it, or nothing when it still runs after timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout);

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

// Reaps pid (a child, or an orphan of this subreaper) within timeout: its status as
// waitpid gives it, or nothing when it still runs or is not ours to wait for.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds timeout);

bool HaveProgram(const std::string &name);

}  // namespace consoletest
