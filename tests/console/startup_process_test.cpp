// The built program with a config.dat and a standard list beside it: it loads the list and
// queries the start-up server before its window shows. The program looks for config.dat
// in the folder of its own file, so it runs as a copy in a folder of the test's own, on a
// virtual X server where the test can see when its window appears.
#include "fake_game_server.h"
#include "optionsfile.h"
#include "stdfuncs.h"
#include "x_session.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>

using namespace consoletest;
using namespace std::chrono_literals;

namespace {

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

// A copy of the built program in a folder of the test's own, and a display to show on.
class StartupProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto tool = XSession::MissingTool())
            GTEST_SKIP() << tool->toStdString() << " is not installed";
        ASSERT_TRUE(folder.isValid());
        program = folder.filePath(QStringLiteral("ostrel"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(OSTREL_BIN), program));
        QString error;
        ASSERT_TRUE(x.start(&error)) << error.toStdString();
    }

    // Starts the copy on the display, from another folder than its own; its errors go
    // to this program's. False when it did not start.
    bool start(Child &console)
    {
        console.p->setProcessEnvironment(x.env);
        console.p->setWorkingDirectory(QDir::rootPath());
        console.p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        console.p->start(program, {});
        return console.p->waitForStarted(5000);
    }

    QTemporaryDir folder;
    QString program;
    XSession x;
};

TEST_F(StartupProcessTest, TheStartupServerIsQueriedBeforeTheWindowShows)
{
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

    Child console;
    auto visibleWindows = [&] { return !x.windows(console.p->processId(), QStringLiteral("Ostrel")).isEmpty(); };

    // Started from elsewhere: the program finds its files beside itself, not in the current folder.
    ASSERT_TRUE(start(console));

    ASSERT_TRUE(startup.waitForCount(1, 15s)) << "the start-up server was not queried";
    EXPECT_FALSE(visibleWindows()) << "the window showed before the start-up selection";
    ASSERT_TRUE(startup.waitForCount(3, 10s));
    EXPECT_FALSE(visibleWindows()) << "the window showed before the last reply";
    EXPECT_TRUE(WaitUntil(visibleWindows, 15s)) << "the window never showed";
    EXPECT_EQ(startup.commands(), std::vector<std::string>({"details", "players", "rules"}));
    EXPECT_TRUE(other.commands().empty()) << "the first server was queried instead";
    EXPECT_EQ(console.p->state(), QProcess::Running);
}

// SIGTERM (the end of the session) while a box of the start-up waits for the operator
// ends the console: nobody closes the box.
TEST_F(StartupProcessTest, SigtermWhileAStartupBoxIsOpenEndsTheConsole)
{
    TOptions o;
    o.LoadListOnStartup = 1;
    o.StandardListPath = folder.filePath(QStringLiteral("fehlt.orq")).toStdString();  // its box: "... nicht gefunden"
    writeFile(folder.filePath(QStringLiteral("config.dat")), EncodeOptions(o));

    Child console;
    ASSERT_TRUE(start(console));
    ASSERT_TRUE(WaitUntil([&] { return !x.windows(console.p->processId(), QStringLiteral("Error")).isEmpty(); }, 15s))
        << "the start-up box never showed";

    ::kill(static_cast<pid_t>(console.p->processId()), SIGTERM);
    ASSERT_TRUE(console.p->waitForFinished(10000)) << "the console went on running";
    EXPECT_EQ(console.p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.p->exitCode(), 0);
}

// The default handler's box is captioned with the title of the program's file.
TEST_F(StartupProcessTest, TheDefaultHandlersBoxIsCaptionedWithTheProgramFilesTitle)
{
    const QString renamed = folder.filePath(QStringLiteral("Myconsole.X"));
    ASSERT_TRUE(QFile::rename(program, renamed));
    program = renamed;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("config.dat")));  // unreadable: the handler's box

    Child console;
    ASSERT_TRUE(start(console));
    EXPECT_TRUE(WaitUntil([&] { return !x.windows(console.p->processId(), QStringLiteral("Myconsole")).isEmpty(); }, 15s))
        << "no box captioned Myconsole";
}

}  // namespace
