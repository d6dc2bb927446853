// The console's start: the single-instance check, then the main window and its loop.
#include "codepage.h"
#include "dialogs.h"
#include "handler_text.h"
#include "main.h"
#include "non_dumpable.h"
#include "platform/single_instance.h"
#include "termination_signal.h"

#include <QApplication>
#include <QEvent>

#include <exception>

namespace {

// Notes the application's quit (the session manager's, say). One that comes before the
// main loop runs would be lost, since that loop starts afresh: it ends the wait of a box
// of the start-up, and the program ends once the start-up has returned.
class QuitSeen final : public QObject {
public:
    explicit QuitSeen(bool &seen) : m_seen(seen) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            m_seen = true;
            if (!mainLoopRuns)
                QCoreApplication::exit(0);
        }
        return false;
    }
    bool mainLoopRuns = false;

private:
    bool &m_seen;
};

}  // namespace

int main(int argc, char *argv[])
{
    MakeNonDumpable();  // the window will hold rcon passwords
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrel"));
    // The window decides when the program ends (quitRequested): a box closed while the
    // window hides behind its icon must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // The end of the session (SIGTERM, or the session manager's quit) can come at any
    // moment of the start-up, a box of it open or not: the program ends once the step
    // that runs has returned. Leaving the event loops ends the wait of any open box
    // (exit(), since quit() does nothing before the main loop runs).
    bool ending = false;
    Tfrm_main *window = nullptr;
    QuitSeen quitSeen(ending);
    app.installEventFilter(&quitSeen);
    TerminationSignal term([&] {
        ending = true;
        if (window)
            window->Guarded([window] { window->endSession(); });
        else
            QCoreApplication::exit(0);
    });

    // Held until the program ends; the kernel drops the lock however it ends.
    SingleInstance instance("Ostrel");
    if (instance.state() == SingleInstance::State::AlreadyRunning) {
        const QString question = FromCp1252("Ostrel l\xE4uft bereits!!!\r\n"
                                            "Soll eine weitere Instanz ge\xF6" "ffnen werden?\r\n"
                                            "(Dies kann zu Problemen f\xFChren)");
        if (!CreateWidgetDialogs(nullptr)->askYesNo(QStringLiteral("Warning"), question) || ending)
            return 0;
    }

    try {
        Tfrm_main frm_main(ConsoleServices::real());
        window = &frm_main;
        QObject::connect(&frm_main, &Tfrm_main::quitRequested, &app, [&ending] {
            ending = true;
            QCoreApplication::exit(0);
        }, Qt::QueuedConnection);
        if (!ending)  // else it came while the window was made
            frm_main.show();
        quitSeen.mainLoopRuns = true;
        const int rc = ending ? 0 : app.exec();
        // Nothing may run from the loop while the window goes.
        frm_main.stopTimersAndSounds();
        window = nullptr;
        return rc;
    } catch (const std::exception &e) {
        window = nullptr;  // a signal during the box below finds no window
        // The window's creation ends here when its UDP socket cannot be made. Every
        // handler catches its own exceptions, so none leaves app.exec() through Qt.
        CreateWidgetDialogs(nullptr)->message(BoxKind::Error, QStringLiteral("Ostrel"),
                                              DefaultHandlerText(FromCp1252(e.what())));
        return 1;
    }
}
