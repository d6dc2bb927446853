/*
 * Starts a private Xvfb and reads its display number through a pipe, then points this process's Qt
 * at that display with environment variables, or switches Qt to offscreen instead. It also runs
 * the Qt event loop while waiting for a condition, and runs X command-line tools such as xdotool
 * through QProcess.
 */
#include "own_display.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/select.h>
#include <unistd.h>
#include <vector>

namespace consoletest {

std::optional<std::string> StartXvfb(std::optional<testsupport::ChildProcess> &xvfb)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    xvfb.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                          "1024x768x24", "-nolisten", "tcp"},
                 std::map<std::string, std::optional<std::string>>{}, fds[1]);
    ::close(fds[1]);
    std::string number;
    if (xvfb->started()) {
        QElapsedTimer t;
        t.start();
        char c;
        // Xvfb writes its number and then a line feed. Digits are collected until the line feed,
        // end of file, a read error or the 10 s deadline.
        while (t.elapsed() < 10000) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fds[0], &set);
            timeval tv{0, 200000};
            // Each select waits at most 200 ms, so the deadline is checked often. A timeout or an
            // error just loops again.
            if (::select(fds[0] + 1, &set, nullptr, nullptr, &tv) <= 0)
                continue;
            if (::read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
    }
    ::close(fds[0]);
    // If nothing was read, there is no display. For example, the digits "99" give ":99".
    if (number.empty())
        return std::nullopt;
    return ":" + number;
}

std::string MissingTool(std::initializer_list<const char *> tools)
{
    // Tools are checked in the order given, so the message names the first missing one.
    for (const char *tool : tools)
        if (!testsupport::HaveProgram(tool))
            return std::string(tool) + " is not installed";
    return std::string();
}

std::string UseOwnDisplay(std::optional<testsupport::ChildProcess> &xvfb)
{
    const std::optional<std::string> display = StartXvfb(xvfb);
    if (!display)
        return "Xvfb gave no display within 10 s";
    ::setenv("DISPLAY", display->c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    return std::string();
}

void RunOffscreen()
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::unsetenv("DISPLAY");
}

bool PumpUntil(const std::function<bool()> &pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (pred())
            return true;
        ::usleep(10000);
    }
    // One more check after the deadline, so a condition that became true during the last 10 ms
    // sleep still counts.
    return pred();
}

std::optional<QString> RunX11Tool(const QString &program, const QStringList &args)
{
    QProcess x;
    x.start(program, args);
    // A crash, a nonzero exit code or a 10 s timeout all give nullopt.
    if (!x.waitForFinished(10000) || x.exitStatus() != QProcess::NormalExit || x.exitCode() != 0)
        return std::nullopt;
    return QString::fromLatin1(x.readAllStandardOutput()).trimmed();
}

bool ClickAt(const QPoint &p, int button)
{
    return RunX11Tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(p.x()),
                                                  QString::number(p.y()), QStringLiteral("click"),
                                                  QString::number(button)})
        .has_value();
}

}  // namespace consoletest
