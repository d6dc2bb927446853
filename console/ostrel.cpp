// The console's start: the single-instance check, then the main window and its loop.
#include "codepage.h"
#include "dialogs.h"
#include "handler_text.h"
#include "main.h"
#include "non_dumpable.h"
#include "platform/single_instance.h"
#include "program_end.h"

#include <QApplication>

#include <exception>

int main(int argc, char *argv[])
{
    BlockEndSignals({SIGTERM});  // the end of the session, at any moment from here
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
    ProgramEnd end({SIGTERM});
    // One that comes before the main loop runs would be lost, since that loop starts afresh.
    bool mainLoopRuns = false;
    QuitWatcher quitSeen([&] {
        end.markEnding();
        if (!mainLoopRuns)
            QCoreApplication::exit(0);
    });

    // Held until the program ends; the kernel drops the lock however it ends.
    SingleInstance instance("Ostrel");
    if (instance.state() == SingleInstance::State::AlreadyRunning) {
        const QString question = FromCp1252("Ostrel l\xE4uft bereits!!!\r\n"
                                            "Soll eine weitere Instanz ge\xF6" "ffnen werden?\r\n"
                                            "(Dies kann zu Problemen f\xFChren)");
        if (!CreateWidgetDialogs(nullptr)->askYesNo(QStringLiteral("Warning"), question) || end.ending())
            return 0;
    }

    try {
        Tfrm_main frm_main(ConsoleServices::real());
        end.setWindowEnd([&frm_main] { frm_main.Guarded([&frm_main] { frm_main.endSession(); }); });
        QObject::connect(&frm_main, &Tfrm_main::quitRequested, &app, [&end] {
            end.markEnding();
            QCoreApplication::exit(0);
        }, Qt::QueuedConnection);
        if (!end.ending())  // else it came while the window was made
            frm_main.show();
        mainLoopRuns = true;
        const int rc = end.ending() ? 0 : app.exec();
        // Nothing may run from the loop while the window goes.
        frm_main.stopTimersAndSounds();
        end.setWindowEnd(nullptr);
        return rc;
    } catch (const std::exception &e) {
        end.setWindowEnd(nullptr);  // a signal during the box below finds no window
        // The window's creation ends here when its UDP socket cannot be made. Every
        // handler catches its own exceptions, so none leaves app.exec() through Qt.
        CreateWidgetDialogs(nullptr)->message(BoxKind::Error, ProgramTitle(),
                                              DefaultHandlerText(FromCp1252(e.what())));
        return 1;
    }
}
