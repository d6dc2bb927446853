// An end of the program asked for from outside at any moment from the start of main: a
// caught signal (the end of the desktop session or of the terminal, Ctrl-C), or the
// application's quit. Before the window exists such an end leaves every event loop (so
// the wait of an open box ends) and main, seeing ending(), ends once the running step has
// returned; afterwards it runs the window's own end, as the close box does.
#pragma once

#include <QObject>

#include <csignal>
#include <functional>
#include <vector>

class QSocketNotifier;

// The signals that end the companion with its one LOG OFF: the end of the session or of
// the terminal, and Ctrl-C. The console starts it with them blocked, so one that comes
// while the system still loads it waits for its handler.
inline const std::vector<int> kCompanionEndSignals = {SIGTERM, SIGHUP, SIGINT};

// Blocks sigs in the calling thread and in every thread it starts later. The first thing
// main does: a signal that comes before ProgramEnd is in place waits for it instead of
// killing the program unasked.
void BlockEndSignals(const std::vector<int> &sigs);

// Runs onQuit when the application is asked to quit (QEvent::Quit: the session manager's
// "die", or a quit of our own). The event goes on as usual.
class QuitWatcher final : public QObject {
public:
    explicit QuitWatcher(std::function<void()> onQuit, QObject *parent = nullptr);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_onQuit;
};

// Takes over the signals that BlockEndSignals held and then lets them through: one that
// came before is delivered now. The handler only writes a byte to a pipe; the
// user-interface thread reads it through a socket notifier and runs the end there, so
// nothing happens before an event loop runs. One instance at a time, made after the
// application object.
class ProgramEnd : public QObject {
public:
    explicit ProgramEnd(const std::vector<int> &sigs, QObject *parent = nullptr);
    ~ProgramEnd() override;
    ProgramEnd(const ProgramEnd &) = delete;
    ProgramEnd &operator=(const ProgramEnd &) = delete;

    // The window's end, for the ends that come once it exists; nothing once it is gone.
    void setWindowEnd(std::function<void()> end) { m_windowEnd = std::move(end); }
    // An end was asked for (also one noted with markEnding).
    bool ending() const { return m_ending; }
    void markEnding() { m_ending = true; }
    // The end as a signal gives it.
    void end();

private:
    std::vector<int> m_signals;
    std::function<void()> m_windowEnd;
    bool m_ending = false;
    QSocketNotifier *m_notifier = nullptr;
};
