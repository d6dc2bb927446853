// SIGTERM (the end of the desktop session, or `kill`), and any other signal asked for
// (SIGHUP, the end of the terminal), runs the program's own end, as the close box does.
// The handler only writes a byte to a pipe; the user-interface thread reads it through a
// socket notifier and runs the end there. One instance at a time.
#pragma once

#include <QObject>

#include <functional>
#include <vector>

class QSocketNotifier;

class TerminationSignal : public QObject {
public:
    explicit TerminationSignal(std::function<void()> onTerminate, QObject *parent = nullptr);
    TerminationSignal(std::vector<int> caught, std::function<void()> onTerminate, QObject *parent = nullptr);
    ~TerminationSignal() override;

private:
    std::vector<int> m_signals;
    std::function<void()> m_onTerminate;
    QSocketNotifier *m_notifier = nullptr;
};
