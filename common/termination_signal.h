// SIGTERM (the end of the desktop session, or `kill`) runs the program's own end, as
// the close box does. The handler only writes a byte to a pipe; the user-interface
// thread reads it through a socket notifier and runs the end there.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

class TerminationSignal : public QObject {
public:
    explicit TerminationSignal(std::function<void()> onTerminate, QObject *parent = nullptr);
    ~TerminationSignal() override;

private:
    std::function<void()> m_onTerminate;
    QSocketNotifier *m_notifier = nullptr;
};
