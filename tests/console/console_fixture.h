// A console window for tests: the real Tfrm_main with recorders and fakes for everything
// it does outside (boxes, file dialogs, sound, secret store, ping, program start), a
// program folder of its own, a short receive time-out, and a fake game server on loopback.
#pragma once

#include "dialogs.h"
#include "fake_game_server.h"
#include "debug_log.h"
#include "main.h"

#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace consoletest {

// Records every box instead of showing it; file dialogs answer from a script.
class RecordingDialogs : public Dialogs {
public:
    struct Box {
        BoxKind kind;
        QString caption;
        QString text;
    };
    std::vector<Box> boxes;
    std::function<void(const Box &)> onMessage;  // runs where the box would be up

    std::vector<QString> questions;
    bool answerYes = true;

    std::vector<FileDialogSetup> openRequests, saveRequests;
    std::optional<QString> openAnswer, saveAnswer;  // none: cancelled

    void message(BoxKind kind, const QString &caption, const QString &text) override;
    bool askYesNo(const QString &caption, const QString &text) override;
    std::optional<QString> openFile(const FileDialogSetup &setup) override;
    std::optional<QString> saveFile(const FileDialogSetup &setup) override;

    std::vector<QString> texts() const;
};

class RecordingSound : public SoundPlayer {
public:
    struct Play {
        std::string name;
        bool wait;
    };
    std::vector<Play> plays;
    std::function<void(const Play &)> onPlay;
    void play(const std::string &name, bool wait) override;
};

class FakeSecretStore : public SecretStore {
public:
    std::map<std::pair<std::string, std::string>, std::string> entries;
    std::optional<std::string> failWith;  // raise Exception with this message
    int getCalls = 0, putCalls = 0;       // calls, each for any number of keys
    std::vector<std::string> putNames;    // the name of every password put
    std::vector<std::optional<std::string>> get(const std::vector<SecretKey> &keys) override;
    void put(const std::vector<std::pair<SecretKey, std::string>> &secrets) override;
};

class FakePinger : public IcmpPinger {
public:
    std::vector<std::string> hosts;
    std::uint32_t reply = 1;
    int waitMs = 0;                      // how long ping() waits, running the idle hook
    std::optional<std::string> failWith;
    std::optional<std::string> refuseWith;  // raise IcmpNotPermitted with this message
    std::uint32_t ping(const std::string &host, int timeoutMs, const IdleHook &idle) override;
};

class FakeLauncher : public ProgramLauncher {
public:
    struct Start {
        std::string program;
        std::vector<std::string> args;
        std::optional<std::string> handOver;
        std::vector<int> blocked;
    };
    std::vector<Start> starts;
    bool result = true;
    bool start(const std::string &program, const std::vector<std::string> &args,
               const std::optional<std::string> &handOver, const std::vector<int> &blocked) override;
};

class ConsoleFixture : public ::testing::Test {
protected:
    static constexpr int kReceiveTimeoutMs = 400;

    ConsoleFixture();
    ~ConsoleFixture() override;

    // The window, made and shown at first use: put files into the program folder first.
    Tfrm_main &form();
    // Made, but not shown (FormShow has not run).
    Tfrm_main &unshownForm();
    bool formMade() const { return m_form != nullptr; }

    std::string programFolder() const;
    std::string folderFile(const std::string &name) const;
    void writeFolderFile(const std::string &name, const std::vector<std::uint8_t> &bytes) const;

    // One exchange with the fake server as a handler makes it: through the window's
    // exchange gate, with the window's log sink. Returns its result; none when the gate
    // refused to start it (another exchange under way) or it raised (see the boxes).
    std::optional<bool> exchange(const std::string &cmd, bool showWait = true, bool echoRcon = true);

    // Runs what is queued for the event loop (deferred closes, posted events).
    static void processEvents();

    fake::FakeGameServer server;
    std::vector<std::string> localAddresses{"192.0.2.5"};
    // Whether the desktop has a notification area; none asks Qt (a real one under Xvfb).
    std::optional<bool> trayAvailable = true;
    RecordingDialogs *dialogs = nullptr;
    RecordingSound *sound = nullptr;
    FakeSecretStore *secrets = nullptr;
    FakePinger *pinger = nullptr;
    FakeLauncher *launcher = nullptr;

private:
    Tfrm_main &make(bool show);

    QTemporaryDir m_folder;
    std::unique_ptr<Tfrm_main> m_form;
};

// The services of a console that starts the built companion beside this test program:
// the real program start, address list and program folder, with recorders and fakes
// for the rest. boxes, when given, points at the recorder of the boxes afterwards.
ConsoleServices CompanionLaunchServices(RecordingDialogs **boxes = nullptr);

// Calls f from the event loop after ms (while a wait runs its idle hook, say). Nothing is
// called once the returned timer has gone.
[[nodiscard]] std::unique_ptr<QTimer> During(int ms, std::function<void()> f);

// Gives this process's UDP socket bound to localPort a receive queue of `bytes`, so that
// a reply the server sends back to back fits whole. False when there is no such socket
// or the queue cannot grow.
bool RoomInReceiveQueue(std::uint16_t localPort, int bytes);

}  // namespace consoletest
