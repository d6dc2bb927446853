/*
 * Starts programs with posix_spawn. Spawn builds the environment and descriptor layout, and
 * ChildProcess owns the resulting pid, killing and reaping it when destroyed. WaitForExit polls
 * waitpid without blocking, and HaveProgram searches PATH. ChildProcess::wait records a reaped
 * child, so later signals and the destructor leave that pid alone.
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

namespace testsupport {

pid_t Spawn(const std::vector<std::string> &argv, const SpawnOptions &options, int *error)
{
    std::vector<std::string> envText;
    // Drops every inherited variable that options.env names, then adds back only those with a
    // value, so a nullopt entry removes the variable.
    for (char **e = environ; *e; ++e) {
        const std::string entry(*e);
        if (!options.env.count(entry.substr(0, entry.find('='))))
            envText.push_back(entry);
    }
    for (const auto &[name, value] : options.env)
        if (value)
            envText.push_back(name + "=" + *value);
    // envp and args point into envText and argv, which must stay alive and unchanged until the
    // spawn call below.
    std::vector<char *> envp, args;
    for (std::string &e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Opened only when no output is given; close-on-exec keeps this descriptor out of the child,
    // while its copies on 1 and 2 stay open there.
    const int devnull = options.output < 0 ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    const int output = options.output < 0 ? devnull : options.output;
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, 1);
        if (!options.keepStderr)
            posix_spawn_file_actions_adddup2(&actions, output, 2);
    }
    for (const auto &[theirs, ours] : options.fds)
        posix_spawn_file_actions_adddup2(&actions, ours, theirs);  // dup2 onto itself clears close-on-exec
    if (!options.folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (options.ownGroup) {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        // Process group 0 gives the child a new group whose id is its own pid.
        posix_spawnattr_setpgroup(&attr, 0);
    }
    pid_t pid = -1;
    // An empty argv fails with EINVAL and spawns nothing.
    const int rc = argv.empty() ? EINVAL
                   : argv[0].find('/') == std::string::npos
                       ? ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data())
                       : ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (devnull >= 0)
        ::close(devnull);
    // *error gets the posix_spawn result, 0 on success.
    if (error)
        *error = rc;
    return rc == 0 ? pid : -1;
}

ChildProcess::ChildProcess(const std::vector<std::string> &argv, const SpawnOptions &options)
    : m_pid(Spawn(argv, options))
{
}

ChildProcess::ChildProcess(const std::vector<std::string> &argv, const EnvChanges &env, int keepFd)
    : ChildProcess(argv, SpawnOptions{env, keepFd >= 0 ? std::map<int, int>{{keepFd, keepFd}} : std::map<int, int>{}})
{
}

ChildProcess::~ChildProcess()
{
    // Nothing to do for a child that never started or was already reaped.
    if (m_pid <= 0 || m_reaped)
        return;
    ::kill(m_pid, SIGTERM);
    // SIGTERM gets 2 s; after that, SIGKILL and a blocking waitpid, so no zombie remains.
    if (!wait(std::chrono::seconds(2))) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

void ChildProcess::signal(int sig) const
{
    if (m_pid > 0 && !m_reaped)
        ::kill(m_pid, sig);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout)
{
    if (m_pid <= 0)
        return std::nullopt;
    const std::optional<int> status = WaitForExit(m_pid, timeout);
    // Once reaped, the pid may belong to another process, so signal and the destructor must skip
    // it.
    if (status)
        m_reaped = true;
    return status;
}

std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        // WNOHANG gives 0 while pid still runs; an error other than EINTR, such as ECHILD for a
        // pid that is not ours, ends the wait at once. Otherwise it polls every millisecond until
        // the deadline.
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return status;
        if (r < 0 && errno != EINTR)
            return std::nullopt;
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool HaveProgram(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    // Empty PATH entries are skipped; with PATH unset, /usr/bin and /bin are searched.
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

}  // namespace testsupport
