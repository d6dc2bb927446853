// The companion launch: "Chat" tells the selected server to send its log to this
// workstation, then starts ostreltalk for it.
#include "main.h"

#include "codepage.h"
#include "password_handover.h"
#include "program_end.h"

#include <QToolButton>

#include <string>
#include <vector>

void Tfrm_main::connectLaunchArea()
{
    connect(btn_cht, &QToolButton::clicked, this, [this] { runExchangeHandler([this] { btn_chtClick(); }); });
}

void Tfrm_main::btn_chtClick()
{
    // Without a challenge this click only obtains one; the next click starts the companion.
    if (!RconChallengeKnown(false))
        return;

    // Each command uses the challenge as it stands then (a refused one is replaced); a
    // time-out does not stop the sequence.
    for (const char *command : {"LOG ON", "mp_logmessages 1"})
        RconExchange(command, LogCallback, false, true, true);

    const std::vector<std::string> addresses = m_services.localAddresses();
    if (addresses.empty())
        throw Exception("Keine lokale IP-Adresse gefunden");
    const std::string &address = addresses.size() >= 2 ? addresses[1] : addresses[0];
    RconExchange("logaddress " + address + " " + std::to_string(DefaultLogPort), LogCallback, false, true, true);

    // An argument list reaches the companion unchanged: no shell, no quoting, so a blank
    // or a double quote in a value stays part of that value. The password goes through
    // a pipe of its own: every user of the machine can read a command line. Its end
    // signals wait, blocked, until its handler is in place. Whether the companion started
    // is not looked at.
    m_services.launcher->start(m_services.programFolder + "/ostreltalk",
                               {"-" + SelectedHost, "-" + std::to_string(SelectedPort), "-" + RconChallenge_,
                                "-" + kHandedOverPassword},
                               RconPassword_, kCompanionEndSignals);
}
