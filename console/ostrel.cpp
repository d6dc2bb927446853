// The console's start: the single-instance check, then the main window and its loop.
#include "codepage.h"
#include "dialogs.h"
#include "handler_text.h"
#include "main.h"
#include "platform/single_instance.h"
#include "termination_signal.h"

#include <QApplication>

#include <exception>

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
        // SIGTERM, which a session manager sends at the end of the session, ends the
        // program as the end of the session does.
        TerminationSignal term([&frm_main] { frm_main.Guarded([&frm_main] { frm_main.endSession(); }); });
        frm_main.show();
        return app.exec();
    } catch (const std::exception &e) {
        // The window's creation ends here when its UDP socket cannot be made. Every
        // handler catches its own exceptions, so none leaves app.exec() through Qt.
        CreateWidgetDialogs(nullptr)->message(BoxKind::Error, QStringLiteral("Ostrel"),
                                              DefaultHandlerText(FromCp1252(e.what())));
        return 1;
    }
}
