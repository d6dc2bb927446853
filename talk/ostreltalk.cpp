// ostreltalk: the log-chat companion, started by the console for one game server.
#include "command_line.h"
#include "main.h"
#include "non_dumpable.h"
#include "password_handover.h"
#include "password_pipe.h"
#include "program_end.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char **argv)
{
    // Each of these ends the program with its one LOG OFF, whenever it comes.
    const std::vector<int> &caught = kCompanionEndSignals;
    BlockEndSignals(caught);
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

    // One that comes while a box of the start-up is open ends that box's wait, and the
    // program ends with its LOG OFF once the start-up has returned.
    ProgramEnd end(caught);
    talk::DesktopChatUi ui;
    Tfrm_chat frm_chat(args, ui);
    if (frm_chat.refused())
        return 1;
    if (end.ending()) {
        frm_chat.closeUnattended();
        return 0;
    }
    // A box still open then ends with the window: the program quits once its last window
    // has closed.
    end.setWindowEnd([&frm_chat] { frm_chat.closeUnattended(); });
    frm_chat.show();
    // Started from the console, which holds the focus: without asking, a window manager
    // may leave the new window unfocused or below the console.
    frm_chat.raise();
    frm_chat.activateWindow();
    return app.exec();
}
