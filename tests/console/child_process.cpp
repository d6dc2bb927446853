/*
 * Starts test programs with posix_spawnp, an edited environment, output sent to /dev/null and one
 * descriptor kept open, and reaps them by polling waitpid; the destructor ends any program not yet
 * reaped, with SIGTERM and then SIGKILL.
 */
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace consoletest {

ChildProcess::ChildProcess(const std::vector<std::string> &argv,
                           const std::map<std::string, std::optional<std::string>> &env, int keepFd)
{
    std::vector<std::string> envText;
    // An inherited variable is kept unless env names it, the name being all before the first '=';
    // env's valued entries follow.
    for (char **e = environ; *e; ++e) {
        const std::string entry(*e);
        if (!env.count(entry.substr(0, entry.find('='))))
            envText.push_back(entry);
    }
    for (const auto &[name, value] : env)
        if (value)
            envText.push_back(name + "=" + *value);
    std::vector<char *> envp, args;
    for (std::string &e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // When /dev/null cannot be opened, the program's output stays as inherited.
    const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devnull >= 0) {
        posix_spawn_file_actions_adddup2(&actions, devnull, 1);
        posix_spawn_file_actions_adddup2(&actions, devnull, 2);
    }
    if (keepFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, keepFd, keepFd);  // clears its close-on-exec
    // On failure m_pid is -1, so started() is false and wait() and the destructor do nothing.
    if (posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (devnull >= 0)
        ::close(devnull);
}

ChildProcess::~ChildProcess()
{
    if (m_pid <= 0 || m_reaped)
        return;
    ::kill(m_pid, SIGTERM);
    // Only a reaped status ends the wait; a program still running 2 s after SIGTERM is killed and
    // reaped blocking.
    if (!wait(std::chrono::seconds(2))) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout)
{
    if (m_pid <= 0)
        return std::nullopt;
    const std::optional<int> status = WaitForExit(m_pid, timeout);
    if (status)
        m_reaped = true;
    return status;
}

std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        // WNOHANG gives 0 while it runs, so this polls every 10 ms; EINTR retries, other errors
        // give nothing.
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return status;
        if (r < 0 && errno != EINTR)
            return std::nullopt;
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool HaveProgram(const std::string &name)
{
    // Empty PATH components are skipped.
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

}  // namespace consoletest
