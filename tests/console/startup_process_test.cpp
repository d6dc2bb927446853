// The built program with a config.dat and a standard list beside it: it loads the list and
// queries the start-up server before its window shows. The program looks for config.dat
// in the folder of its own file, so it runs as a copy in a folder of the test's own, on a
// virtual X server where the test can see when its window appears.
#include "fake_game_server.h"
#include "optionsfile.h"
#include "stdfuncs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

bool waitFor(const std::function<bool()> &pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (pred())
            return true;
        QThread::msleep(20);
    }
    return pred();
}

struct Child {
    std::unique_ptr<QProcess> p = std::make_unique<QProcess>();
    ~Child()
    {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
};

// Starts a program that prints one line when it is ready; returns that line.
QByteArray startWithLine(Child &c, const QString &program, const QStringList &args)
{
    c.p->start(program, args);
    if (!c.p->waitForStarted(5000))
        return {};
    QByteArray out;
    waitFor(
        [&] {
            c.p->waitForReadyRead(50);
            out += c.p->readAllStandardOutput();
            return out.contains('\n');
        },
        10000);
    return out.trimmed();
}

void writeFile(const QString &path, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TServerEntry entry(const std::string &name, const std::string &address)
{
    TServerEntry e;
    e.Name = name;
    e.Address = address;
    return e;
}

TEST(StartupProcessTest, TheStartupServerIsQueriedBeforeTheWindowShows)
{
    for (const char *tool : {"Xvfb", "xdotool", "dbus-daemon"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";

    QTemporaryDir folder, runtime;
    ASSERT_TRUE(folder.isValid() && runtime.isValid());
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString program = folder.filePath(QStringLiteral("ostrel"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSTREL_BIN), program));

    fake::FakeGameServer startup, other;
    startup.setDelay(600ms);  // long enough to look for the window while a reply is awaited
    const QString list = folder.filePath(QStringLiteral("standard.orq"));
    writeFile(list, EncodeServerList({entry("first", other.address()), entry("second", startup.address())}));
    TOptions o;
    o.LoadListOnStartup = 1;
    o.StandardListPath = list.toStdString();
    o.QueryOnStartup = 1;
    o.StartupServerNumber = 2;
    writeFile(folder.filePath(QStringLiteral("config.dat")), EncodeOptions(o));

    Child xvfb, bus, console;
    const QByteArray display = startWithLine(xvfb, QStringLiteral("Xvfb"),
                                             {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                              QStringLiteral("0"), QStringLiteral("1024x768x24"),
                                              QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_FALSE(display.isEmpty()) << "Xvfb gave no display number";
    const QByteArray address = startWithLine(
        bus, QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_FALSE(address.isEmpty());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(display));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(address));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    auto visibleWindows = [&] {
        QProcess x;
        x.setProcessEnvironment(env);
        x.start(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                 QString::number(console.p->processId()), QStringLiteral("--name"), QStringLiteral("^Ostrel$")});
        x.waitForFinished(5000);
        return !x.readAllStandardOutput().trimmed().isEmpty();
    };

    // Started from elsewhere: the program finds its files beside itself, not in the current folder.
    console.p->setProcessEnvironment(env);
    console.p->setWorkingDirectory(QDir::rootPath());
    console.p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    console.p->start(program, {});
    ASSERT_TRUE(console.p->waitForStarted(5000));

    ASSERT_TRUE(startup.waitForCount(1, 15s)) << "the start-up server was not queried";
    EXPECT_FALSE(visibleWindows()) << "the window showed before the start-up selection";
    ASSERT_TRUE(startup.waitForCount(3, 10s));
    EXPECT_FALSE(visibleWindows()) << "the window showed before the last reply";
    EXPECT_TRUE(waitFor(visibleWindows, 15000)) << "the window never showed";
    EXPECT_EQ(startup.commands(), std::vector<std::string>({"details", "players", "rules"}));
    EXPECT_TRUE(other.commands().empty()) << "the first server was queried instead";
    EXPECT_EQ(console.p->state(), QProcess::Running);
}

}  // namespace
