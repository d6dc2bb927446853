// What the tests that connect this process to a real X display share: an Xvfb of their
// own and a wait that keeps the window's events flowing.
#pragma once

#include "child_process.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

namespace consoletest {

// Starts Xvfb on a display of its own choosing (-displayfd) and returns ":N", or nothing
// when it gave no number within 10 s.
std::optional<std::string> StartXvfb(std::optional<testsupport::ChildProcess> &xvfb);

// "<tool> is not installed" for the first of the tools that is missing, or nothing.
std::string MissingTool(std::initializer_list<const char *> tools);

// Starts Xvfb and points this process's Qt at it: an error text when it gave no display.
std::string UseOwnDisplay(std::optional<testsupport::ChildProcess> &xvfb);

// Without a display the tests skip or fail: Qt runs offscreen.
void RunOffscreen();

// Runs the event loop until pred holds or ms have passed; the last answer of pred counts.
bool PumpUntil(const std::function<bool()> &pred, int ms);

// Runs a tool such as xdotool or xprop on this process's display: its standard output,
// trimmed, or nothing when it failed or took more than 10 s.
std::optional<QString> RunX11Tool(const QString &program, const QStringList &args);

// A click of button at p on the screen, as a user makes it.
bool ClickAt(const QPoint &p, int button);

}  // namespace consoletest
