// Runs a helper program for a test: its own process group, a chosen environment, its
// standard output collected, bounded in time.
#pragma once

#include "child_process.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
    int exitCode = -1;   // -1 when it did not end by itself (killed, or the time ran out)
    bool timedOut = false;
    std::string output;  // standard output
};

// Searches PATH for argv[0] when it holds no "/".
RunResult run(const std::vector<std::string> &argv, const EnvChanges &env = {},
              std::chrono::milliseconds limit = std::chrono::seconds(30));

// A started helper that keeps running until stop(); reads its output line by line.
class Running {
public:
    Running(const std::vector<std::string> &argv, const EnvChanges &env = {});
    ~Running();
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;

    // The next line of its output, or nothing when none comes within the limit.
    std::optional<std::string> readLine(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Kills its process group and reaps it.
    void kill();
    int pid() const { return m_pid; }

private:
    int m_pid = -1;
    int m_fd = -1;
    std::string m_buffer;
};

// A network namespace of the test's own with its loopback up, deleted at the end of its
// scope. Nothing sent inside it leaves it.
class NetNamespace {
public:
    explicit NetNamespace(const std::string &tag);
    ~NetNamespace();
    NetNamespace(const NetNamespace &) = delete;
    NetNamespace &operator=(const NetNamespace &) = delete;
    bool made() const { return m_made; }
    const std::string &name() const { return m_name; }
    RunResult exec(const std::vector<std::string> &argv) const;  // ip netns exec
    bool ip(const std::vector<std::string> &args) const;         // ip -n NAME args...

private:
    std::string m_name;
    bool m_made = false;
};

// A temporary folder, removed with its content at the end of its scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return m_path; }
    std::string file(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

}  // namespace testsupport
