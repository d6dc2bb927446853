#include "process_support.h"

#include "fake_game_server.h"
#include "udp_sockets.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace talktest {
namespace {

std::vector<std::string> environmentWith(const std::map<std::string, std::string> &env)
{
    std::vector<std::string> out;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!env.count(name))
            out.push_back(entry);
    }
    for (const auto &[k, v] : env)
        out.push_back(k + "=" + v);
    return out;
}

std::vector<char *> pointers(std::vector<std::string> &strings)
{
    std::vector<char *> p;
    for (auto &s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

Process::Process(const std::string &program, const std::vector<std::string> &args,
                 const std::map<std::string, std::string> &env, int descriptor3, const std::string &folder)
{
    char tmpl[] = "/tmp/talk-process-XXXXXX";
    const int fd = ::mkstemp(tmpl);
    m_outputPath = tmpl;
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envv = environmentWith(env);
    auto argp = pointers(argv);
    auto envp = pointers(envv);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fd, 1);
    posix_spawn_file_actions_adddup2(&fa, fd, 2);
    if (descriptor3 >= 0)
        posix_spawn_file_actions_adddup2(&fa, descriptor3, 3);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&fa, folder.c_str());
    if (::posix_spawn(&m_pid, program.c_str(), &fa, nullptr, argp.data(), envp.data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fd);
}

Process::~Process()
{
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    ::unlink(m_outputPath.c_str());
}

void Process::signal(int sig) const
{
    if (m_pid > 0 && !m_reaped)
        ::kill(m_pid, sig);
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout)
{
    if (m_pid <= 0)
        return std::nullopt;
    std::optional<int> result;
    fake::waitUntil(
        [&] {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_reaped = true;
                result = status;
            }
            return result.has_value();
        },
        timeout);
    return result;
}

std::string Process::output() const { return readFile(m_outputPath); }

bool HoldsUdpPort(pid_t pid, int port)
{
    std::vector<std::string> inodes;
    for (const auto &row : UdpSockets())
        if (row.localPort == port)
            inodes.push_back("socket:[" + row.inode + "]");
    const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    DIR *d = ::opendir(fdDir.c_str());
    if (!d)
        return false;
    bool found = false;
    while (dirent *e = ::readdir(d)) {
        char target[256] = {};
        const std::string link = fdDir + "/" + e->d_name;
        if (::readlink(link.c_str(), target, sizeof target - 1) > 0)
            for (const auto &i : inodes)
                found = found || i == target;
    }
    ::closedir(d);
    return found;
}

std::vector<std::string> CommandLineOf(pid_t pid)
{
    const std::string raw = readFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> args;
    std::string cur;
    for (char c : raw) {
        if (c == '\0') {
            args.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        args.push_back(cur);
    return args;
}

bool HaveProgram(const std::string &name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

VirtualDisplay::VirtualDisplay()
{
    if (!HaveProgram("Xvfb"))
        return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    const std::string fdText = std::to_string(fds[1]);
    std::vector<std::string> argv = {"Xvfb", "-displayfd", fdText, "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
    auto argp = pointers(argv);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], fds[1]);  // clears close-on-exec for the child
    const int rc = ::posix_spawnp(&m_pid, "Xvfb", &fa, nullptr, argp.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        m_pid = -1;
        return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && ::poll(&p, 1, 200) >= 0) {
        char c;
        if (p.revents && ::read(fds[0], &c, 1) == 1) {
            if (c == '\n')
                break;
            number += c;
        } else if (p.revents) {
            break;
        }
    }
    ::close(fds[0]);
    if (!number.empty())
        m_display = ":" + number;
}

VirtualDisplay::~VirtualDisplay()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::optional<std::string> VirtualDisplay::xdotool(const std::vector<std::string> &args, int timeoutSeconds) const
{
    std::string cmd = "DISPLAY=" + m_display + " timeout " + std::to_string(timeoutSeconds) + " xdotool";
    for (const auto &a : args) {
        std::string quoted = "'";
        for (char c : a)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        cmd += " " + quoted + "'";
    }
    FILE *p = ::popen(cmd.c_str(), "r");
    if (!p)
        return std::nullopt;
    std::string out;
    char buf[256];
    while (const size_t n = std::fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    if (::pclose(p) != 0)
        return std::nullopt;
    return out;
}

}  // namespace talktest
