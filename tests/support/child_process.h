// Programs that a test starts: the one way the test suites start another process, and a
// handle that kills and reaps it when it goes, however the test ends.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// Environment changes: a value sets the variable, no value removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

struct SpawnOptions {
    EnvChanges env;
    std::map<int, int> fds;  // descriptor in the program -> ours, open across the exec
    int output = -1;         // becomes its standard output and error; -1: /dev/null
    bool keepStderr = false; // its standard error stays ours
    std::string folder;      // its current folder, when given
    bool ownGroup = false;   // a process group of its own
};

// Starts argv (argv[0] looked up in PATH when it holds no "/") with its standard input
// from /dev/null. Its pid, or -1 with the reason in *error.
pid_t Spawn(const std::vector<std::string> &argv, const SpawnOptions &options = {}, int *error = nullptr);

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string> &argv, const SpawnOptions &options = {});
    // The console's tests' form: env, and one descriptor kept as it is.
    ChildProcess(const std::vector<std::string> &argv, const EnvChanges &env, int keepFd = -1);
    ~ChildProcess();  // SIGTERM, after 2 s SIGKILL
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    void signal(int sig) const;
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

}  // namespace testsupport
