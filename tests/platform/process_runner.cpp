/*
 * Starts helper programs through Spawn with their standard output on a pipe and each in a process
 * group of its own, so one kill of the group also ends anything they started. run waits for the
 * process to end or for its deadline, gathering output in slices through readSome; on time-out it
 * kills the group and reaps it. Running keeps a helper alive and hands out its output line by line
 * from a buffer, until kill or its destructor. NetNamespace creates and deletes a named namespace
 * with the ip tool and runs commands in it through run. TempDir is a mkdtemp folder removed with
 * its content.
 */
#include "process_runner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Starts argv with its output on a pipe, in a process group of its own.
int spawn(const std::vector<std::string> &argv, const EnvChanges &env, int &readFd)
{
    int fds[2];
    // Both ends carry close-on-exec, so no other program this process starts inherits them.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    SpawnOptions options;
    options.env = env;
    options.output = fds[1];
    options.keepStderr = true;
    options.ownGroup = true;
    int error = 0;
    // Spawn reports failure as a negative pid with errno in error. The parent's write end is
    // closed on both paths, so the read end reaches end of file once the child side has closed its
    // copies.
    const pid_t pid = Spawn(argv, options, &error);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    }
    readFd = fds[0];
    return pid;
}

enum class Read { Data, End, Late };

// Reads what is there, waiting at most until the deadline.
Read readSome(int fd, std::string &into, std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    // Rounding up keeps a deadline that is nearly due from becoming a zero wait: 1.2 ms left gives
    // a 2 ms poll, not 1.
    const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0)
        return Read::Late;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    // An interrupted poll counts as Data with nothing appended, so the caller loops and works out
    // the time left again.
    if (r < 0 && errno == EINTR)
        return Read::Data;
    if (r == 0)
        return Read::Late;
    char buf[4096];
    // Any other poll error reads as End, like end of file or a closed pipe.
    const ssize_t n = r < 0 ? -1 : ::read(fd, buf, sizeof buf);
    if (n <= 0)
        return Read::End;
    into.append(buf, static_cast<std::size_t>(n));
    return Read::Data;
}

// Waits through interruptions; gives -1 when the child was killed by a signal or waitpid fails.
int reap(int pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

RunResult run(const std::vector<std::string> &argv, const EnvChanges &env,
              std::chrono::milliseconds limit)
{
    using namespace std::chrono;
    int fd = -1;
    const int pid = spawn(argv, env, fd);
    const auto deadline = steady_clock::now() + limit;
    RunResult result;
    // Ends with the process, not with its output: a daemon it started may keep the pipe.
    int status = 0;
    bool ended = false;
    bool open = true;
    while (!ended && steady_clock::now() < deadline) {
        // Each slice lasts at most 50 ms, so a process that ends without closing its output is
        // still noticed promptly.
        if (open && readSome(fd, result.output, std::min(deadline, steady_clock::now() + milliseconds(50))) == Read::End)
            open = false;
        // Once the pipe is closed, this 10 ms wait keeps the loop from spinning on waitpid.
        if (!open)
            ::poll(nullptr, 0, 10);
        const int w = ::waitpid(pid, &status, WNOHANG);
        ended = w == pid || (w < 0 && errno != EINTR);
    }
    if (ended) {
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        char buf[4096];
        ssize_t n;
        while (open && (n = ::read(fd, buf, sizeof buf)) > 0)
            result.output.append(buf, static_cast<std::size_t>(n));
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        // exitCode stays -1; the negative pid kills the whole group, and reaping leaves no zombie.
        result.timedOut = true;
        ::kill(-pid, SIGKILL);
        reap(pid);
    }
    ::close(fd);
    return result;
}

Running::Running(const std::vector<std::string> &argv, const EnvChanges &env)
{
    m_pid = spawn(argv, env, m_fd);
}

Running::~Running()
{
    kill();
}

std::optional<std::string> Running::readLine(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // With "ok\nrest" buffered, this returns "ok" and keeps "rest"; text after the last
        // newline is never returned.
        const auto nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            std::string line = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            return line;
        }
        // After kill the descriptor is -1; a time-out or end of output gives nothing.
        if (m_fd < 0 || readSome(m_fd, m_buffer, deadline) != Read::Data)
            return std::nullopt;
    }
}

// Resetting both members makes a second call, such as the one from the destructor, do nothing.
void Running::kill()
{
    if (m_pid > 0) {
        ::kill(-m_pid, SIGKILL);
        reap(m_pid);
        m_pid = -1;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// The pid in the name keeps test processes that run at the same time apart.
NetNamespace::NetNamespace(const std::string &tag)
    : m_name("ostrel-" + tag + "-" + std::to_string(::getpid()))
{
    m_made = run({"ip", "netns", "add", m_name}).exitCode == 0;
    if (m_made)
        m_made = ip({"link", "set", "lo", "up"});
}

NetNamespace::~NetNamespace()
{
    if (m_made)
        run({"ip", "netns", "delete", m_name});
}

RunResult NetNamespace::exec(const std::vector<std::string> &argv) const
{
    std::vector<std::string> full{"ip", "netns", "exec", m_name};
    full.insert(full.end(), argv.begin(), argv.end());
    return run(full);
}

bool NetNamespace::ip(const std::vector<std::string> &args) const
{
    std::vector<std::string> full{"ip", "-n", m_name};
    full.insert(full.end(), args.begin(), args.end());
    return run(full).exitCode == 0;
}

TempDir::TempDir()
{
    // mkdtemp fills in the XXXXXX in place, hence the writable buffer.
    std::string tmpl = (std::filesystem::temp_directory_path() / "ostrel-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

}  // namespace testsupport
