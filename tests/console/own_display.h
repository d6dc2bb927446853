// What the tests that connect this process to a real X display share: an Xvfb of their
// own and a wait that keeps the window's events flowing.
#pragma once

#include "child_process.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

namespace consoletest {

// Starts Xvfb on a display of its own choosing (-displayfd) and returns ":N", or nothing
// when it gave no number within 10 s.
std::optional<std::string> StartXvfb(std::optional<testsupport::ChildProcess> &xvfb);

// Runs the event loop until pred holds or ms have passed; the last answer of pred counts.
bool PumpUntil(const std::function<bool()> &pred, int ms);

// Runs a tool such as xdotool or xprop on this process's display: its standard output,
// trimmed, or nothing when it failed or took more than 10 s.
std::optional<QString> RunX11Tool(const QString &program, const QStringList &args);

// A click of button at p on the screen, as a user makes it.
bool ClickAt(const QPoint &p, int button);

}  // namespace consoletest
