/*
 * Test doubles for the console window's outside services, and a gtest fixture that wires them into
 * a real Tfrm_main. Each recorder or fake appends every call to a public vector and answers from
 * public fields a test sets beforehand. make builds one of each, keeps a raw pointer to it, and
 * moves ownership into the ConsoleServices passed to Tfrm_main. The form is built once per fixture
 * and torn down in the destructor. exchange runs one request against the fake server through the
 * form's handler gate, and RoomInReceiveQueue enlarges a socket's receive buffer by finding it
 * among the process's open descriptors.
 */
#include "console_fixture.h"

#include "UDPIOfuncs.h"
#include "mytypes.h"
#include "platform/local_addresses.h"
#include "platform/program_launcher.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace consoletest {

void RecordingDialogs::message(BoxKind kind, const QString &caption, const QString &text)
{
    // The box is recorded before the callback runs, so onMessage sees it already counted in boxes.
    boxes.push_back({kind, caption, text});
    if (onMessage)
        onMessage(boxes.back());
}

bool RecordingDialogs::askYesNo(const QString &, const QString &text)
{
    // The caption is ignored, and every question gets the same scripted answerYes.
    questions.push_back(text);
    return answerYes;
}

std::optional<QString> RecordingDialogs::openFile(const FileDialogSetup &setup)
{
    // The request is recorded even when the answer is a cancel.
    openRequests.push_back(setup);
    return openAnswer;
}

std::optional<QString> RecordingDialogs::saveFile(const FileDialogSetup &setup)
{
    saveRequests.push_back(setup);
    return saveAnswer;
}

std::vector<QString> RecordingDialogs::texts() const
{
    std::vector<QString> out;
    for (const Box &b : boxes)
        out.push_back(b.text);
    return out;
}

void RecordingSound::play(const std::string &name, bool wait)
{
    plays.push_back({name, wait});
    if (onPlay)
        onPlay(plays.back());
}

std::vector<std::optional<std::string>> FakeSecretStore::get(const std::vector<SecretKey> &keys)
{
    // The call is counted before the failure check, so a call that throws still shows in getCalls.
    ++getCalls;
    if (failWith)
        throw Exception(*failWith);
    std::vector<std::optional<std::string>> out;
    for (const SecretKey &k : keys) {
        // Keys match on the name and address pair. An unknown key leaves nullopt in its slot, so
        // out has one entry per key, in order.
        const auto it = entries.find({k.name, k.address});
        out.push_back(it == entries.end() ? std::nullopt : std::optional<std::string>(it->second));
    }
    return out;
}

void FakeSecretStore::put(const std::vector<std::pair<SecretKey, std::string>> &secrets)
{
    ++putCalls;
    if (failWith)
        throw Exception(*failWith);
    for (const auto &[key, password] : secrets) {
        // Putting the same key again overwrites its password, but putNames still gains the name a
        // second time.
        entries[{key.name, key.address}] = password;
        putNames.push_back(key.name);
    }
}

std::uint32_t FakePinger::ping(const std::string &host, int, const IdleHook &idle)
{
    hosts.push_back(host);
    // The host is recorded before either throw. failWith is checked first, so when both are set
    // Exception wins over IcmpNotPermitted.
    if (failWith)
        throw Exception(*failWith);
    if (refuseWith)
        throw IcmpNotPermitted(*refuseWith);
    // With waitMs 0 the loop never runs, and the idle hook is not called. With 100 it sleeps in 20
    // ms steps, about five times, calling idle after each.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (idle)
            idle();
    }
    return reply;
}

bool FakeLauncher::start(const std::string &program, const std::vector<std::string> &args,
                         const std::optional<std::string> &handOver, const std::vector<int> &blocked)
{
    starts.push_back({program, args, handOver, blocked});
    return result;
}

ConsoleServices CompanionLaunchServices(RecordingDialogs **boxes)
{
    ConsoleServices services;
    auto dialogs = std::make_unique<RecordingDialogs>();
    // The pointer is taken before ownership moves into services.
    if (boxes)
        *boxes = dialogs.get();
    services.dialogs = std::move(dialogs);
    services.sound = std::make_unique<RecordingSound>();
    services.secrets = std::make_unique<FakeSecretStore>();
    services.pinger = std::make_unique<FakePinger>();
    services.launcher = CreateProgramLauncher();
    services.localAddresses = [] { return LocalIPv4Addresses(); };
    services.programFolder = ProgramFolder();
    return services;
}

ConsoleFixture::ConsoleFixture() = default;

ConsoleFixture::~ConsoleFixture()
{
    // Hiding comes before destruction. processEvents then runs what was posted meanwhile, so none
    // of it reaches the next test.
    if (m_form) {
        m_form->hide();
        m_form.reset();
    }
    processEvents();
}

Tfrm_main &ConsoleFixture::make(bool show)
{
    // Only the first call decides whether the form is shown. A later unshownForm() returns the
    // form that form() already showed.
    if (m_form)
        return *m_form;
    ConsoleServices services;
    auto d = std::make_unique<RecordingDialogs>();
    auto s = std::make_unique<RecordingSound>();
    auto k = std::make_unique<FakeSecretStore>();
    auto p = std::make_unique<FakePinger>();
    auto l = std::make_unique<FakeLauncher>();
    // The unique_ptrs move into services, so these raw pointers are how tests reach the fakes.
    dialogs = d.get();
    sound = s.get();
    secrets = k.get();
    pinger = p.get();
    launcher = l.get();
    services.dialogs = std::move(d);
    services.sound = std::move(s);
    services.secrets = std::move(k);
    services.pinger = std::move(p);
    services.launcher = std::move(l);
    // These lambdas read the fixture fields at call time, so a test may change localAddresses or
    // trayAvailable after the form exists.
    services.localAddresses = [this] { return localAddresses; };
    services.systemTrayAvailable = [this] {
        return trayAvailable ? *trayAvailable : QSystemTrayIcon::isSystemTrayAvailable();
    };
    services.programFolder = programFolder();
    m_form = std::make_unique<Tfrm_main>(std::move(services));
    if (show)
        m_form->show();
    m_form->UDPClient_.setReceiveTimeout(kReceiveTimeoutMs);
    return *m_form;
}

Tfrm_main &ConsoleFixture::form()
{
    return make(true);
}

Tfrm_main &ConsoleFixture::unshownForm()
{
    return make(false);
}

std::string ConsoleFixture::programFolder() const
{
    return m_folder.path().toStdString();
}

std::string ConsoleFixture::folderFile(const std::string &name) const
{
    return programFolder() + "/" + name;
}

void ConsoleFixture::writeFolderFile(const std::string &name, const std::vector<std::uint8_t> &bytes) const
{
    std::ofstream out(folderFile(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::optional<bool> ConsoleFixture::exchange(const std::string &cmd, bool showWait, bool echoRcon)
{
    Tfrm_main &f = form();
    std::optional<bool> result;
    f.runExchangeHandler([&] {
        // result is written only if the gate runs the lambda and SendAndReceiveEx returns.
        // Otherwise it stays empty.
        result = SendAndReceiveEx(f, server.host(), server.port(), cmd, f.LogCallback, echoRcon, showWait);
    });
    return result;
}

void ConsoleFixture::processEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::unique_ptr<QTimer> During(int ms, std::function<void()> f)
{
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    // The timer is the connection's context, so destroying it disconnects f.
    QObject::connect(timer.get(), &QTimer::timeout, std::move(f));
    timer->start(ms);
    return timer;
}

bool RoomInReceiveQueue(std::uint16_t localPort, int bytes)
{
    // The socket is found among this process's open files by the port it is bound to.
    DIR *dir = ::opendir("/proc/self/fd");
    int found = -1;
    while (const dirent *e = dir ? ::readdir(dir) : nullptr) {
        // atoi gives 0 for "." and "..". These names are excluded by fd > 2 together with the
        // standard streams.
        const int fd = std::atoi(e->d_name);
        sockaddr_in a{};
        socklen_t len = sizeof a;
        if (fd > 2 && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0 && a.sin_family == AF_INET &&
            ntohs(a.sin_port) == localPort)
            found = fd;
    }
    if (dir)
        ::closedir(dir);
    // SO_RCVBUFFORCE can exceed the system maximum but needs CAP_NET_ADMIN. Failing that,
    // SO_RCVBUF is tried, which the kernel caps.
    return found >= 0 && (::setsockopt(found, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0 ||
                          ::setsockopt(found, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0);
}

}  // namespace consoletest
