// The console's start: the single-instance check, then the main window and its loop.
#include "codepage.h"
#include "dialogs.h"
#include "main.h"
#include "platform/single_instance.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_termPipe[2] = {-1, -1};

extern "C" void onTerminate(int)
{
    // Only a byte to the pipe here; the user-interface thread does the work.
    const int saved = errno;
    const char b = 1;
    [[maybe_unused]] const auto n = ::write(g_termPipe[1], &b, 1);
    errno = saved;
}

// SIGTERM, which a session manager sends at the end of the session, ends the program as
// the end of the session does. Without the pipe SIGTERM keeps its default action.
void WatchTermination(Tfrm_main &form)
{
    if (::pipe2(g_termPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read, &form);
    QObject::connect(notifier, &QSocketNotifier::activated, &form, [&form] {
        char buf[16];
        while (::read(g_termPipe[0], buf, sizeof buf) > 0) {
        }
        form.Guarded([&form] { form.endSession(); });
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrel"));
    // The window decides when the program ends (quitRequested): a box closed while the
    // window hides behind its icon must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // Held until the program ends; the kernel drops the lock however it ends.
    SingleInstance instance("Ostrel");
    if (instance.state() == SingleInstance::State::AlreadyRunning) {
        const QString question = FromCp1252("Ostrel l\xE4uft bereits!!!\r\n"
                                            "Soll eine weitere Instanz ge\xF6" "ffnen werden?\r\n"
                                            "(Dies kann zu Problemen f\xFChren)");
        if (!CreateWidgetDialogs(nullptr)->askYesNo(QStringLiteral("Warning"), question))
            return 0;
    }

    try {
        Tfrm_main frm_main(ConsoleServices::real());
        QObject::connect(&frm_main, &Tfrm_main::quitRequested, &app, &QApplication::quit, Qt::QueuedConnection);
        WatchTermination(frm_main);
        frm_main.show();
        return app.exec();
    } catch (const std::exception &e) {
        // Only the window's creation can end here (its UDP socket could not be made).
        CreateWidgetDialogs(nullptr)->message(BoxKind::Error, QStringLiteral("Ostrel"),
                                              Tfrm_main::DefaultHandlerText(FromCp1252(e.what())));
        return 1;
    }
}
