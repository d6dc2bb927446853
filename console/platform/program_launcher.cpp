#include "program_launcher.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#if __has_include(<linux/close_range.h>)
#include <linux/close_range.h>
#endif

extern char **environ;

namespace {

constexpr int kHandOverFd = 3;

void writeErrno(int fd, int err)
{
    while (::write(fd, &err, sizeof err) < 0 && errno == EINTR) {
    }
}

// Moves fd above kHandOverFd (close-on-exec), so that placing the hand-over there
// cannot replace it.
int aboveHandOver(int fd)
{
    if (fd < 0 || fd > kHandOverFd)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kHandOverFd + 1);
    ::close(fd);
    return moved;
}

// A pipe that holds the bytes and whose write end is already closed: its read end,
// close-on-exec, or -1.
int filledPipe(const std::string &bytes)
{
    int fds[2];
    if (bytes.size() > PIPE_BUF || ::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    ssize_t n;
    while ((n = ::write(fds[1], bytes.data(), bytes.size())) < 0 && errno == EINTR) {
    }
    ::close(fds[1]);
    if (n != static_cast<ssize_t>(bytes.size())) {
        ::close(fds[0]);
        return -1;
    }
    return aboveHandOver(fds[0]);
}

class ForkLauncher final : public ProgramLauncher {
public:
    bool start(const std::string &program, const std::vector<std::string> &args,
               const std::optional<std::string> &handOver, const std::vector<int> &blocked) override
    {
        // Everything the children need is built before fork(): only async-signal-safe
        // calls may run between fork() and exec() in a program with threads.
        std::vector<char *> argv;
        argv.reserve(args.size() + 2);
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        sigset_t blockedAtStart;
        sigemptyset(&blockedAtStart);
        for (int sig : blocked)
            sigaddset(&blockedAtStart, sig);

        // Written in full and closed for writing before any fork, so the program reads
        // it to its end and no process of ours holds it open.
        const int handOverFd = handOver ? filledPipe(*handOver) : -1;
        if (handOver && handOverFd < 0)
            return false;
        auto closeHandOver = [handOverFd] {
            if (handOverFd >= 0)
                ::close(handOverFd);
        };

        // The pipe closes on a successful exec; a failed one sends its errno through it.
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            closeHandOver();
            return false;
        }
        pipeFds[0] = aboveHandOver(pipeFds[0]);
        pipeFds[1] = aboveHandOver(pipeFds[1]);
        if (pipeFds[0] < 0 || pipeFds[1] < 0) {
            for (int fd : pipeFds)
                if (fd >= 0)
                    ::close(fd);
            closeHandOver();
            return false;
        }

        // No signal is taken between fork() and exec(): our handlers would run in the
        // child as if the console had been signalled. The child sets every signal back to
        // its default before it lets them through again.
        sigset_t all, previous;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &previous);
        const pid_t child = ::fork();
        if (child != 0)
            ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (child < 0) {
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            closeHandOver();
            return false;
        }
        if (child == 0) {
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            for (int sig = 1; sig < NSIG; ++sig)
                ::sigaction(sig, &dfl, nullptr);  // refused for SIGKILL, SIGSTOP and libc's own
            // The middle process only starts a new session and the grandchild, then ends,
            // so the program is adopted by init and no zombie is left behind.
            ::close(pipeFds[0]);
            ::setsid();
            const pid_t grandchild = ::fork();
            if (grandchild < 0) {
                writeErrno(pipeFds[1], errno);
                ::_exit(127);
            }
            if (grandchild > 0)
                ::_exit(0);
#ifdef CLOSE_RANGE_CLOEXEC
            // No descriptor of ours (the single-instance lock, sockets) goes to the program.
            ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
#endif
            // dup2 leaves the new descriptor open across exec.
            if (handOverFd >= 0 && ::dup2(handOverFd, kHandOverFd) < 0) {
                writeErrno(pipeFds[1], errno);
                ::_exit(127);
            }
            // The mask goes across the exec, and one of blocked that came meanwhile stays
            // pending for the program.
            ::sigprocmask(SIG_SETMASK, &blockedAtStart, nullptr);
            ::execve(program.c_str(), argv.data(), environ);
            writeErrno(pipeFds[1], errno);
            ::_exit(127);
        }

        ::close(pipeFds[1]);
        closeHandOver();
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        int err = 0;
        ssize_t n;
        while ((n = ::read(pipeFds[0], &err, sizeof err)) < 0 && errno == EINTR) {
        }
        ::close(pipeFds[0]);
        const bool middleOk = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return middleOk && n == 0;
    }
};

}  // namespace

std::unique_ptr<ProgramLauncher> CreateProgramLauncher()
{
    return std::make_unique<ForkLauncher>();
}
