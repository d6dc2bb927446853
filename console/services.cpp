/*
 * Fills one ConsoleServices value with the real platform services: the embedded sound player, the
 * libsecret store, the pinger, the program launcher, the local address lookup and the program
 * folder.
 */
#include "main.h"

#include "platform/icmp_ping.h"
#include "platform/local_addresses.h"
#include "platform/program_launcher.h"
#include "platform/secret_store_libsecret.h"
#include "platform/sound_player.h"

#include <QCoreApplication>

ConsoleServices ConsoleServices::real()
{
    ConsoleServices s;
    s.sound = CreateResourceSoundPlayer();
    // While the store works the window keeps painting, as during an exchange.
    s.secrets = CreateLibsecretStore([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    s.pinger = CreateIcmpPinger();
    s.launcher = CreateProgramLauncher();
    // Wrapped in a lambda, so the addresses are looked up anew each time it is called.
    s.localAddresses = [] { return LocalIPv4Addresses(); };
    s.programFolder = ProgramFolder();
    return s;
}
