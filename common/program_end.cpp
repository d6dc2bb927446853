/*
 * Turns end signals into a call on the Qt thread: the handler writes one byte to a pipe, and a
 * notifier on its read end drains it and runs end(). BlockEndSignals keeps the signals pending
 * until ProgramEnd installs its handler; QuitWatcher runs its callback on the application's Quit
 * event.
 */
#include "program_end.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void onEndSignal(int)
{
    // errno is saved because write may change it under the interrupted code.
    const int saved = errno;
    const char b = 1;
    [[maybe_unused]] const auto w = ::write(g_pipe[1], &b, 1);
    errno = saved;
}

sigset_t setOf(const std::vector<int> &sigs)
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : sigs)
        sigaddset(&set, sig);
    return set;
}

}  // namespace

// Threads created afterwards inherit this mask, so a signal arriving before ProgramEnd exists
// waits pending instead of taking its default action.
void BlockEndSignals(const std::vector<int> &sigs)
{
    const sigset_t set = setOf(sigs);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

QuitWatcher::QuitWatcher(std::function<void()> onQuit, QObject *parent)
    : QObject(parent), m_onQuit(std::move(onQuit))
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool QuitWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit && m_onQuit)
        m_onQuit();
    return false;
}

ProgramEnd::ProgramEnd(const std::vector<int> &sigs, QObject *parent) : QObject(parent), m_signals(sigs)
{
    const sigset_t set = setOf(m_signals);
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // No pipe: the signals get their default action back.
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char buf[16];
        while (::read(g_pipe[0], buf, sizeof buf) > 0) {
        }
        end();
    });
    struct sigaction sa {};
    sa.sa_handler = onEndSignal;
    sigemptyset(&sa.sa_mask);
    // System calls interrupted by the handler resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    for (int sig : m_signals)
        ::sigaction(sig, &sa, nullptr);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

ProgramEnd::~ProgramEnd()
{
    if (g_pipe[0] < 0)
        return;
    struct sigaction sa {};
    // Default actions return before the pipe closes, so a late signal never writes to a closed
    // descriptor.
    sa.sa_handler = SIG_DFL;
    for (int sig : m_signals)
        ::sigaction(sig, &sa, nullptr);
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void ProgramEnd::end()
{
    m_ending = true;
    if (m_windowEnd)
        m_windowEnd();
    else
        QCoreApplication::exit(0);  // quit() does nothing before the main loop runs
}
