// Watches the process list for a program, as any user of the machine can: it reads the
// secret from its standard input (one line), says "ready" once it has looked at every
// process, then reads the command line and the environment of each process started
// from the program file, again and again, until its standard input ends (or a minute
// has passed). After one last look it prints what it saw:
// "seen <processes> reads <command lines read> environ <environments read> found <n>".
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// The whole file, or nothing when it cannot be read.
bool readAll(const std::string &path, std::string &out)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    out.clear();
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return n == 0;
}

struct Watch {
    std::string program, secret;
    std::set<int> seen;
    long reads = 0, environs = 0, found = 0;

    void look()
    {
        DIR *proc = ::opendir("/proc");
        if (!proc)
            return;
        while (const dirent *e = ::readdir(proc)) {
            const int pid = std::atoi(e->d_name);
            if (pid <= 0)
                continue;
            const std::string base = std::string("/proc/") + e->d_name;
            std::string cmdline;
            if (!readAll(base + "/cmdline", cmdline) ||
                (cmdline.compare(0, program.size() + 1, program + '\0') != 0 &&
                 cmdline.compare(0, program.size() + 1, program + ' ') != 0))
                continue;
            seen.insert(pid);
            ++reads;
            found += cmdline.find(secret) != std::string::npos;
            std::string environ;
            if (readAll(base + "/environ", environ)) {
                ++environs;
                found += environ.find(secret) != std::string::npos;
            }
        }
        ::closedir(proc);
    }
};

bool inputEnded()
{
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    char c;
    return ::read(0, &c, 1) <= 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    Watch w{argv[1], {}, {}, 0, 0, 0};
    if (!std::getline(std::cin, w.secret) || w.secret.empty())
        return 2;
    w.look();
    std::printf("ready\n");
    std::fflush(stdout);
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!inputEnded() && std::chrono::steady_clock::now() < until) {
        w.look();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the pace of the look, not a wait
    }
    w.look();
    std::printf("seen %zu reads %ld environ %ld found %ld\n", w.seen.size(), w.reads, w.environs, w.found);
    return 0;
}
