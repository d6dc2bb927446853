#include "main.h"

#include "platform/icmp_ping.h"
#include "platform/local_addresses.h"
#include "platform/program_launcher.h"
#include "platform/secret_store_libsecret.h"
#include "platform/sound_player.h"

ConsoleServices ConsoleServices::real()
{
    ConsoleServices s;
    s.sound = CreateResourceSoundPlayer();
    s.secrets = CreateLibsecretStore();
    s.pinger = CreateIcmpPinger();
    s.launcher = CreateProgramLauncher();
    s.localAddresses = [] { return LocalIPv4Addresses(); };
    s.programFolder = ProgramFolder();
    return s;
}
