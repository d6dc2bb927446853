/*
 * Carries the caught signals to onTerminate on the thread that owns the object: the handler writes
 * one byte to a non-blocking pipe, and a socket notifier on the pipe's read end drains it and runs
 * the callback from the event loop. The pipe is file-scope, so one instance at a time; the
 * destructor restores the default actions before closing it.
 */
#include "termination_signal.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void onTermination(int)
{
    // The write may set errno, and the interrupted code must find its own value there.
    const int saved = errno;
    const char b = 1;
    [[maybe_unused]] const auto w = ::write(g_pipe[1], &b, 1);
    errno = saved;
}

}  // namespace

TerminationSignal::TerminationSignal(std::function<void()> onTerminate, QObject *parent)
    : TerminationSignal(std::vector<int>{SIGTERM}, std::move(onTerminate), parent)
{
}

TerminationSignal::TerminationSignal(std::vector<int> caught, std::function<void()> onTerminate, QObject *parent)
    : QObject(parent), m_signals(std::move(caught)), m_onTerminate(std::move(onTerminate))
{
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;  // no pipe: the signals keep their default action
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char buf[16];
        // The pipe is non-blocking, so the loop stops once it is empty; signals that came together
        // run the end once.
        while (::read(g_pipe[0], buf, sizeof buf) > 0) {
        }
        if (m_onTerminate)
            m_onTerminate();
    });
    struct sigaction sa {};
    sa.sa_handler = onTermination;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : m_signals)
        ::sigaction(sig, &sa, nullptr);
}

TerminationSignal::~TerminationSignal()
{
    if (g_pipe[0] < 0)
        return;
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    for (int sig : m_signals)
        ::sigaction(sig, &sa, nullptr);
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}
