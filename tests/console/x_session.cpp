/*
 * Gives the console's process tests a bounded wait, programs that die with their owner, and a
 * private X session. StartWithLine launches a server and reads its standard output up to the first
 * line feed, which is how Xvfb reports its display number and dbus-daemon its bus address. start
 * runs it for Xvfb and then for the bus, and fills display and env only when both have answered.
 * windows runs xdotool with env, so it needs a successful start first. Each server sits in a
 * Child, so it is killed when the XSession goes.
 */
#include "x_session.h"

#include <QFile>
#include <QStandardPaths>

#include <thread>

namespace consoletest {

// Checks pred every 20 ms until the deadline and then asks once more, so a condition that came
// true during the last sleep still counts; with a zero timeout the loop is skipped and pred runs
// once.
bool WaitUntil(const std::function<bool()> &pred, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
}

Child::~Child()
{
    // Only a running process is killed; waitForFinished then gives it up to 5 s to exit, so the
    // QProcess is not destroyed while its child still runs.
    if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
    }
}

namespace {

// Starts a server that prints one line when it is ready; returns that line.
QByteArray StartWithLine(Child &c, const QString &program, const QStringList &args)
{
    c.p->start(program, args);
    // An empty result is how start learns of the failure.
    if (!c.p->waitForStarted(5000))
        return {};
    QByteArray out;
    // Each poll waits up to 50 ms for output and appends it, so a line that arrives in pieces is
    // joined; after 10 s with no line feed, whatever arrived is returned anyway.
    WaitUntil(
        [&] {
            c.p->waitForReadyRead(50);
            out += c.p->readAllStandardOutput();
            return out.contains('\n');
        },
        std::chrono::seconds(10));
    // Xvfb writing "1\n" yields "1"; text after the first line feed that came in the same read is
    // kept.
    return out.trimmed();
}

}  // namespace

std::optional<QString> XSession::MissingTool()
{
    for (const char *tool : {"Xvfb", "xdotool", "dbus-daemon"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    return std::nullopt;
}

bool XSession::start(QString *error)
{
    if (!m_runtime.isValid()) {
        *error = QStringLiteral("no runtime folder");
        return false;
    }
    // The runtime folder is made owner-only (0700), as XDG_RUNTIME_DIR requires.
    QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // -displayfd picks a free display and writes its number to standard output;
    // -noreset keeps the server accepting clients when its last one goes away.
    const QByteArray number =
        StartWithLine(m_xvfb, QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                       QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (number.isEmpty()) {
        *error = QStringLiteral("Xvfb gave no display number");
        return false;
    }
    display = QStringLiteral(":") + QString::fromLatin1(number);

    // The bus starts only after Xvfb has answered, so a failed Xvfb leaves no dbus-daemon behind.
    const QByteArray address = StartWithLine(
        m_bus, QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (address.isEmpty()) {
        *error = QStringLiteral("dbus-daemon gave no address");
        return false;
    }

    // env is filled only after both servers answered; after a failed start it keeps what it held
    // before.
    env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(address));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return true;
}

QStringList XSession::windows(qint64 pid, const QString &caption) const
{
    QProcess x;
    x.setProcessEnvironment(env);
    // The caption goes into the anchored pattern as it is, so characters with a meaning in a
    // regular expression keep that meaning.
    x.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                                        QStringLiteral("^%1$").arg(caption)});
    x.waitForFinished(5000);
    // One window id per line; no match, or a run not finished within 5 s, gives an empty list.
    return QString::fromLatin1(x.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace consoletest
