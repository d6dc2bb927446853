/*
 * Runs the companion and other helpers as child processes and inspects them through /proc. Process
 * sends the child's stdout and stderr to a fresh temporary file, which output() rereads by path
 * and the destructor removes. HoldsUdpPort pairs the socket inodes bound to a port with the links
 * in the process's descriptor folder. VirtualDisplay starts Xvfb, learns its display number
 * through a pipe, and runs xdotool against that display.
 */
#include "process_support.h"

#include "child_process.h"
#include "fake_game_server.h"
#include "udp_sockets.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace talktest {
namespace {

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

namespace {

testsupport::SpawnOptions processOptions(const std::map<std::string, std::string> &env, int output, int descriptor3,
                                         const std::string &folder)
{
    testsupport::SpawnOptions options;
    options.env.insert(env.begin(), env.end());
    options.output = output;
    if (descriptor3 >= 0)
        options.fds[3] = descriptor3;
    options.folder = folder;
    return options;
}

std::string outputFile(int &fd)
{
    // mkstemp replaces the six X in tmpl, so the returned path names the file just opened in fd;
    // on failure fd is -1.
    char tmpl[] = "/tmp/talk-process-XXXXXX";
    fd = ::mkstemp(tmpl);
    return tmpl;
}

}  // namespace

// m_outputFd is declared first, so it holds -1 before m_outputPath's initializer fills it in, and
// m_child reads it only after that; the parent's copy is closed once the child holds its own.
Process::Process(const std::string &program, const std::vector<std::string> &args,
                 const std::map<std::string, std::string> &env, int descriptor3, const std::string &folder)
    : m_outputPath(outputFile(m_outputFd)),
      m_child([&] {
          std::vector<std::string> argv = {program};
          argv.insert(argv.end(), args.begin(), args.end());
          return argv;
      }(),
              processOptions(env, m_outputFd, descriptor3, folder))
{
    ::close(m_outputFd);
}

Process::~Process()
{
    m_child.signal(SIGKILL);  // the child's own end then only reaps it
    ::unlink(m_outputPath.c_str());
}

std::string Process::output() const { return readFile(m_outputPath); }

bool HoldsUdpPort(pid_t pid, int port)
{
    // Descriptor links to sockets read "socket:[<inode>]", so these strings compare directly with
    // readlink's text.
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
        // readlink writes no terminator; the zeroed buffer and the size - 1 bound supply one. An
        // unreadable link is skipped.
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
        // Each argument ends in a NUL, so "a\0b\0" gives {"a", "b"}; two NULs in a row give an
        // empty argument, and trailing text without a NUL is kept below.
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

VirtualDisplay::VirtualDisplay()
{
    // On any early return m_display stays empty, so ok() is false and m_pid stays -1.
    if (!testsupport::HaveProgram("Xvfb"))
        return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    const std::string fdText = std::to_string(fds[1]);
    testsupport::SpawnOptions options;
    options.fds[fds[1]] = fds[1];
    m_pid = testsupport::Spawn({"Xvfb", "-displayfd", fdText, "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                               options);
    ::close(fds[1]);
    if (m_pid < 0) {
        ::close(fds[0]);
        return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Xvfb writes the number and a newline, as in "1\n", giving ":1". A poll error, a failed read
    // or EOF stops the loop, and so does the ten-second deadline.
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
    // Each argument is single-quoted for the shell, with a quote inside written as '\'', so it's
    // becomes 'it'\''s'.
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
    // A non-zero status, whether from xdotool or from timeout cutting it short, counts as failure,
    // and the output is discarded.
    if (::pclose(p) != 0)
        return std::nullopt;
    return out;
}

}  // namespace talktest
