// Helper program for the platform tests: runs one platform call in a process of its own
// (another environment, a network namespace, a lock holder that can be killed) and
// prints the outcome on one line.
#include "icmp_ping.h"
#include "local_addresses.h"
#include "mytypes.h"
#include "program_launcher.h"
#include "secret_store_libsecret.h"
#include "single_instance.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <vector>

namespace {

const char *stateName(SingleInstance::State s)
{
    switch (s) {
    case SingleInstance::State::First: return "First";
    case SingleInstance::State::AlreadyRunning: return "AlreadyRunning";
    case SingleInstance::State::Unavailable: return "Unavailable";
    }
    return "?";
}

void say(const std::string &line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Written to a temporary name first, so a reader never sees half a file.
void writeFile(const std::string &path, const std::string &content)
{
    const std::string tmp = path + ".part";
    std::ofstream(tmp, std::ios::binary) << content;
    std::rename(tmp.c_str(), path.c_str());
}

bool waitForFile(const std::string &path)
{
    for (int i = 0; i < 1000; ++i) {  // 10 s at most
        if (::access(path.c_str(), F_OK) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

pid_t g_self = -1;
int g_marks = -1;

extern "C" void markForeignTerm(int)
{
    const int saved = errno;
    if (::getpid() != g_self) {
        const char b = 1;
        [[maybe_unused]] const auto w = ::write(g_marks, &b, 1);
    }
    errno = saved;
}

int run(const std::vector<std::string> &a)
{
    const std::string cmd = a.empty() ? "" : a[0];
    if (cmd == "secret-get" && a.size() == 3) {
        auto pw = CreateLibsecretStore()->get({{a[1], a[2]}}).at(0);
        say(pw ? "found:" + *pw : "none");
        return 0;
    }
    if (cmd == "secret-put" && a.size() == 4) {
        CreateLibsecretStore()->put({{{a[1], a[2]}, a[3]}});
        say("ok");
        return 0;
    }
    if (cmd == "ping" && a.size() == 3) {
        int idle = 0;
        const auto start = std::chrono::steady_clock::now();
        const auto rtt = CreateIcmpPinger()->ping(a[1], std::atoi(a[2].c_str()), [&] { ++idle; });
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start).count();
        say("rtt:" + std::to_string(rtt) + " idle:" + std::to_string(idle) +
            " ms:" + std::to_string(ms));
        return 0;
    }
    if (cmd == "addresses" && a.size() == 1) {
        std::string line;
        for (const std::string &addr : LocalIPv4Addresses())
            line += (line.empty() ? "" : " ") + addr;
        say(line);
        return 0;
    }
    if (cmd == "lock" && a.size() == 2) {
        SingleInstance lock(a[1]);
        say(stateName(lock.state()));
        return 0;
    }
    if (cmd == "hold-lock" && a.size() == 2) {  // holds it until killed (60 s at most)
        SingleInstance lock(a[1]);
        say(stateName(lock.state()));
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    if (cmd == "hold-lock-and-launch" && a.size() == 3) {
        // Takes the lock, then starts a detached sleeper that writes its pid to a[2].
        SingleInstance lock(a[1]);
        say(stateName(lock.state()));
        const bool started = CreateProgramLauncher()->start("/proc/self/exe", {"sleep", a[2]});
        say(started && waitForFile(a[2]) ? "launched" : "not launched");
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    if (cmd == "sleep" && a.size() == 2) {
        writeFile(a[1], std::to_string(::getpid()));
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    if (cmd == "args" && a.size() >= 2) {
        // Records its parent's pid, its open descriptors and its arguments, each ended
        // by a NUL.
        std::string fds;
        for (const auto &e : std::filesystem::directory_iterator("/proc/self/fd"))
            fds += (fds.empty() ? "" : " ") + e.path().filename().string();
        std::string content = std::to_string(::getppid()) + '\0' + fds + '\0';
        for (std::size_t i = 2; i < a.size(); ++i)
            content += a[i] + '\0';
        writeFile(a[1], content);
        return 0;
    }
    if (cmd == "handover" && a.size() == 2) {
        // Records what descriptor 3 holds, read to its end, or "closed".
        std::string content;
        char buf[256];
        ssize_t n = ::read(3, buf, sizeof buf);
        if (n < 0) {
            content = "closed";
        } else {
            for (; n > 0; n = ::read(3, buf, sizeof buf))
                content.append(buf, static_cast<std::size_t>(n));
        }
        writeFile(a[1], content);
        return 0;
    }
    if (cmd == "launch-while-signalled" && a.size() == 3) {
        // Starts a[1] programs while its own process group gets SIGTERM after SIGTERM,
        // with a handler that counts the ones taken by any process but this one, then
        // starts one that records its signal state in a[2]. Prints the count.
        g_self = ::getpid();
        int marks[2];
        if (::pipe2(marks, O_CLOEXEC | O_NONBLOCK) != 0)
            return 1;
        g_marks = marks[1];
        struct sigaction sa {};
        sa.sa_handler = markForeignTerm;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &sa, nullptr);
        std::signal(SIGHUP, SIG_IGN);
        std::atomic<bool> launching{true};
        std::thread storm([&] {
            while (launching)
                ::kill(0, SIGTERM);
        });
        auto launcher = CreateProgramLauncher();
        int started = 0;
        for (int i = 0; i < std::atoi(a[1].c_str()); ++i)
            started += launcher->start("/bin/true", {}) ? 1 : 0;
        launching = false;
        storm.join();
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        ::pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
        launcher->start("/proc/self/exe", {"signals", a[2]});
        char buf[4096];
        ssize_t n, foreign = 0;
        while ((n = ::read(marks[0], buf, sizeof buf)) > 0)
            foreign += n;
        say("taken in a child: " + std::to_string(foreign) + ", started " + std::to_string(started) +
            (waitForFile(a[2]) ? "" : ", no signal state"));
        return 0;
    }
    if (cmd == "signals" && a.size() == 2) {
        // Records the blocked, ignored and caught signals as the kernel shows them.
        std::ifstream status("/proc/self/status");
        std::string line, content;
        while (std::getline(status, line))
            if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0 || line.rfind("SigCgt:", 0) == 0)
                content += line + "\n";
        writeFile(a[1], content);
        return 0;
    }
    std::fputs("usage: platform_probe secret-get|secret-put|ping|addresses|lock|hold-lock|"
               "hold-lock-and-launch|sleep|args|handover|launch-while-signalled|signals ...\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const IcmpNotPermitted &e) {
        say(std::string("not permitted:") + e.what());
        return 1;
    } catch (const std::exception &e) {
        say(std::string("error:") + e.what());
        return 1;
    }
}
