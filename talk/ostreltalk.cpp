// ostreltalk: the log-chat companion, started by the console for one game server.
#include "command_line.h"
#include "main.h"
#include "non_dumpable.h"
#include "password_handover.h"
#include "password_pipe.h"
#include "termination_signal.h"

#include <QApplication>

#include <csignal>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    MakeNonDumpable();  // before the password is read
    // The arguments are read before Qt sees them: Qt would take a value such as
    // "-style" or "-display" for its own option.
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string program = argv[0];
    // A password typed as the fourth argument: any local user can read the process list.
    if (!talk::TakeHandedOverPassword(args, kPasswordDescriptor))
        talk::HideArgumentValue(argc, argv, 4);

    int qtArgc = 1;
    char *qtArgv[] = {program.data(), nullptr};
    QApplication app(qtArgc, qtArgv);

    // SIGTERM and SIGHUP are taken over before the start-up runs: one that comes while a
    // box of the start-up is open ends that box's wait (leaving the event loops), and
    // the program ends with its one LOG OFF once the start-up has returned.
    Tfrm_chat *window = nullptr;
    bool ending = false;
    TerminationSignal term({SIGTERM, SIGHUP}, [&] {
        ending = true;
        if (window)
            window->close();
        else
            QCoreApplication::exit(0);
    });

    talk::DesktopChatUi ui;
    Tfrm_chat frm_chat(args, ui);
    if (frm_chat.refused())
        return 1;
    window = &frm_chat;
    if (ending) {
        frm_chat.close();
        return 0;
    }
    frm_chat.show();
    // Started from the console, which holds the focus: without asking, a window manager
    // may leave the new window unfocused or below the console.
    frm_chat.raise();
    frm_chat.activateWindow();
    return app.exec();
}
