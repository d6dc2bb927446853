// What the process tests of the built console share: a bounded wait on a condition, a
// program that goes when the test ends, and a private X display with its own session bus
// for programs that must show real windows.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace consoletest {

// Polls pred until it holds or timeout has passed; the last answer of pred counts.
bool WaitUntil(const std::function<bool()> &pred, std::chrono::milliseconds timeout);

// A program that is killed when the test ends, however it ends.
struct Child {
    std::unique_ptr<QProcess> p = std::make_unique<QProcess>();
    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child();
};

// Xvfb on a free display (-displayfd, -noreset) and a dbus-daemon of its own; env is the
// system environment pointed at both, with a private XDG_RUNTIME_DIR and Qt on xcb.
class XSession {
public:
    // The first of the tools needed (Xvfb, xdotool, dbus-daemon) that is not installed.
    static std::optional<QString> MissingTool();

    // Starts both servers; on failure says why.
    bool start(QString *error);

    // The ids of the visible windows of process pid whose caption is exactly caption.
    QStringList windows(qint64 pid, const QString &caption) const;

    QString display;
    QProcessEnvironment env;

private:
    QTemporaryDir m_runtime;
    Child m_xvfb, m_bus;
};

}  // namespace consoletest
