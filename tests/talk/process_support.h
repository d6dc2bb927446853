// Running the built companion as a process: start it with arguments and environment,
// watch its sockets and its process-list entry, end it, and give it a real X display.
#pragma once

#include "child_process.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace talktest {

class Process {
public:
    // Starts program with args (argv[1...]); env entries replace or add variables.
    // descriptor3, when given, becomes the program's descriptor 3; folder, when given,
    // its current folder.
    Process(const std::string &program, const std::vector<std::string> &args,
            const std::map<std::string, std::string> &env = {}, int descriptor3 = -1,
            const std::string &folder = {});
    ~Process();  // kills the process when it still runs
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    pid_t pid() const { return m_child.pid(); }
    void signal(int sig) const { m_child.signal(sig); }
    // Waits for the end; the exit status as waitpid gives it, or nothing after timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout) { return m_child.wait(timeout); }
    std::string output() const;  // what it wrote to stdout and stderr

private:
    int m_outputFd = -1;
    std::string m_outputPath;  // before m_child: the child writes there
    testsupport::ChildProcess m_child;
};

// True when pid holds a UDP socket bound to port (looked up in /proc/net/udp).
bool HoldsUdpPort(pid_t pid, int port);
// The process-list entry: its arguments as /proc/<pid>/cmdline shows them.
std::vector<std::string> CommandLineOf(pid_t pid);

// A virtual X display (Xvfb) of our own; the number is picked by Xvfb itself.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    bool ok() const { return !m_display.empty(); }
    const std::string &display() const { return m_display; }  // ":N"

    // Runs xdotool with args on this display; its output, or nothing when it failed.
    std::optional<std::string> xdotool(const std::vector<std::string> &args, int timeoutSeconds = 10) const;

private:
    pid_t m_pid = -1;
    std::string m_display;
};

}  // namespace talktest
