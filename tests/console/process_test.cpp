// The built program: a second start asks the single-instance question. The question is a
// real message box, so this runs on a virtual X server of its own and answers with keys.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString kOstrel = QStringLiteral(OSTREL_BIN);

bool waitUntil(const std::function<bool()> &pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (pred())
            return true;
        QThread::msleep(50);
    }
    return pred();
}

// A process that is killed when the test ends, however it ends.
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

class SingleInstanceProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *tool : {"Xvfb", "xdotool", "dbus-daemon"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // -displayfd picks a free display and writes its number to standard output;
        // -noreset keeps the server accepting clients when its last one goes away.
        xvfb.p->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                                               QStringLiteral("-screen"), QStringLiteral("0"),
                                               QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp")});
        ASSERT_TRUE(xvfb.p->waitForStarted(5000));
        QByteArray number;
        ASSERT_TRUE(waitUntil(
            [&] {
                xvfb.p->waitForReadyRead(100);
                number += xvfb.p->readAllStandardOutput();
                return number.contains('\n');
            },
            10000))
            << "Xvfb gave no display number";
        display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

        bus.p->start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(bus.p->waitForStarted(5000));
        QByteArray address;
        ASSERT_TRUE(waitUntil(
            [&] {
                bus.p->waitForReadyRead(100);
                address += bus.p->readAllStandardOutput();
                return address.contains('\n');
            },
            10000));

        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(address.trimmed()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }

    void startConsole(Child &c)
    {
        c.p->setProcessEnvironment(env);
        c.p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        c.p->start(kOstrel, {});
        ASSERT_TRUE(c.p->waitForStarted(5000));
    }

    // The visible windows of a process with exactly this caption.
    QStringList windows(const QProcess &owner, const QString &caption)
    {
        QProcess x;
        x.setProcessEnvironment(env);
        x.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--pid"), QString::number(owner.processId()),
                                            QStringLiteral("--name"), QStringLiteral("^%1$").arg(caption)});
        x.waitForFinished(5000);
        return QString::fromLatin1(x.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    bool waitForWindow(const QProcess &owner, const QString &caption, QString *id = nullptr)
    {
        return waitUntil(
            [&] {
                const QStringList w = windows(owner, caption);
                if (!w.isEmpty() && id)
                    *id = w.front();
                return !w.isEmpty();
            },
            15000);
    }

    void press(const QString &window, const QString &key)
    {
        QProcess x;
        x.setProcessEnvironment(env);
        x.start(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window,
                                            QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key});
        x.waitForFinished(5000);
    }

    QTemporaryDir runtime;
    Child xvfb, bus;
    QString display;
    QProcessEnvironment env;
};

TEST_F(SingleInstanceProcessTest, ASecondConsoleAsksAndEndsOnNo)
{
    Child first;
    startConsole(first);
    ASSERT_TRUE(waitForWindow(*first.p, QStringLiteral("Ostrel"))) << "the first console shows no window";
    EXPECT_TRUE(windows(*first.p, QStringLiteral("Warning")).isEmpty()) << "the first console asked";

    Child second;
    startConsole(second);
    QString box;
    ASSERT_TRUE(waitForWindow(*second.p, QStringLiteral("Warning"), &box)) << "the second console did not ask";
    EXPECT_TRUE(windows(*second.p, QStringLiteral("Ostrel")).isEmpty()) << "a window exists before the answer";

    press(box, QStringLiteral("Escape"));  // Escape answers No
    ASSERT_TRUE(second.p->waitForFinished(10000)) << "No did not end the second console";
    EXPECT_EQ(second.p->exitStatus(), QProcess::NormalExit);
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
        first.p->kill();
        first.p->waitForFinished(5000);
    }
    Child next;
    startConsole(next);
    EXPECT_TRUE(waitForWindow(*next.p, QStringLiteral("Ostrel"))) << "a killed console kept the lock";
    EXPECT_TRUE(windows(*next.p, QStringLiteral("Warning")).isEmpty());
}

}  // namespace
