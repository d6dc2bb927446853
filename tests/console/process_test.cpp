// The built program: a second start asks the single-instance question. The question is a
// real message box, so this runs on a virtual X server of its own and answers with keys.
#include "x_session.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using namespace consoletest;
using namespace std::chrono_literals;

namespace {

// Path of the program under test, taken from the OSTREL_BIN compile definition; each test starts
// it with no arguments.
const QString kOstrel = QStringLiteral(OSTREL_BIN);

class SingleInstanceProcessTest : public ::testing::Test {
protected:
    // A missing helper tool skips the test rather than failing it; otherwise each test gets a
    // fresh X server, and a failed start stops the test with the reported error.
    void SetUp() override
    {
        if (const auto tool = XSession::MissingTool())
            GTEST_SKIP() << tool->toStdString() << " is not installed";
        QString error;
        ASSERT_TRUE(x.start(&error)) << error.toStdString();
    }

    // Gives the program the X session's environment so its windows appear on that server, and
    // forwards its stderr to the test output. The fatal assertion only returns from this helper,
    // so callers go on even if the start failed.
    void startConsole(Child &c)
    {
        c.p->setProcessEnvironment(x.env);
        c.p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        c.p->start(kOstrel, {});
        ASSERT_TRUE(c.p->waitForStarted(5000));
    }

    // The visible windows of a process with exactly this caption.
    QStringList windows(const QProcess &owner, const QString &caption)
    {
        return x.windows(owner.processId(), caption);
    }

    // Polls for up to 15 seconds; when found, the first matching window id is written to id, if
    // given.
    bool waitForWindow(const QProcess &owner, const QString &caption, QString *id = nullptr)
    {
        return WaitUntil(
            [&] {
                const QStringList w = windows(owner, caption);
                if (!w.isEmpty() && id)
                    *id = w.front();
                return !w.isEmpty();
            },
            15s);
    }

    // windowfocus --sync waits until the window really has focus, and --clearmodifiers keeps held
    // modifiers out of the key. The outcome of xdotool is not checked; the caller's following wait
    // shows whether the key had its effect.
    void press(const QString &window, const QString &key)
    {
        QProcess xdotool;
        xdotool.setProcessEnvironment(x.env);
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window,
                                                  QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key});
        xdotool.waitForFinished(5000);
    }

    // One X session per test, shared by all helpers; its env is what every started process
    // receives.
    XSession x;
};

TEST_F(SingleInstanceProcessTest, ASecondConsoleAsksAndEndsOnNo)
{
    Child first;
    startConsole(first);
    ASSERT_TRUE(waitForWindow(*first.p, QStringLiteral("Ostrel"))) << "the first console shows no window";
    // With no other instance running, the question must not appear.
    EXPECT_TRUE(windows(*first.p, QStringLiteral("Warning")).isEmpty()) << "the first console asked";

    Child second;
    startConsole(second);
    QString box;
    ASSERT_TRUE(waitForWindow(*second.p, QStringLiteral("Warning"), &box)) << "the second console did not ask";
    // The question comes before the main window is created.
    EXPECT_TRUE(windows(*second.p, QStringLiteral("Ostrel")).isEmpty()) << "a window exists before the answer";

    press(box, QStringLiteral("Escape"));  // Escape answers No
    ASSERT_TRUE(second.p->waitForFinished(10000)) << "No did not end the second console";
    EXPECT_EQ(second.p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.p->exitCode(), 0);
    // Answering in the second console must leave the first one running.
    EXPECT_EQ(first.p->state(), QProcess::Running);
}

// The end of the session while the question waits, before any window of the console
// exists: the second console ends, nobody answering, and makes no window.
TEST_F(SingleInstanceProcessTest, SigtermDuringTheQuestionEndsTheSecondConsole)
{
    Child first;
    startConsole(first);
    ASSERT_TRUE(waitForWindow(*first.p, QStringLiteral("Ostrel")));

    Child second;
    startConsole(second);
    ASSERT_TRUE(waitForWindow(*second.p, QStringLiteral("Warning")));
    ::kill(static_cast<pid_t>(second.p->processId()), SIGTERM);
    ASSERT_TRUE(second.p->waitForFinished(10000)) << "the question kept the console running";
    // NormalExit means the program caught SIGTERM and exited by itself with code 0; being ended by
    // the signal would report a crash exit instead.
    EXPECT_EQ(second.p->exitStatus(), QProcess::NormalExit) << "killed by the signal, not ended";
    EXPECT_EQ(second.p->exitCode(), 0);
    EXPECT_EQ(first.p->state(), QProcess::Running);
}

TEST_F(SingleInstanceProcessTest, YesStartsAnotherConsole)
{
    Child first;
    startConsole(first);
    ASSERT_TRUE(waitForWindow(*first.p, QStringLiteral("Ostrel")));

    Child second;
    startConsole(second);
    QString box;
    ASSERT_TRUE(waitForWindow(*second.p, QStringLiteral("Warning"), &box));
    // Return presses the default button, which is Yes.
    press(box, QStringLiteral("Return"));  // Yes is the default button
    EXPECT_TRUE(waitForWindow(*second.p, QStringLiteral("Ostrel"))) << "Yes did not go on with the start";
    EXPECT_EQ(second.p->state(), QProcess::Running);
}

TEST_F(SingleInstanceProcessTest, TheLockEndsWithTheConsole)
{
    {
        Child first;
        startConsole(first);
        ASSERT_TRUE(waitForWindow(*first.p, QStringLiteral("Ostrel")));
        // kill() sends SIGKILL, so the console cannot release anything itself; the inner scope
        // ends this Child before the next one starts.
        first.p->kill();
        first.p->waitForFinished(5000);
    }
    Child next;
    startConsole(next);
    // Starting without a question shows the lock went away with the killed process.
    EXPECT_TRUE(waitForWindow(*next.p, QStringLiteral("Ostrel"))) << "a killed console kept the lock";
    EXPECT_TRUE(windows(*next.p, QStringLiteral("Warning")).isEmpty());
}

}  // namespace
