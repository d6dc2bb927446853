// The built console ends on SIGTERM, as a session manager sends it at the end of the
// session, whatever the tray option and whenever in its start it comes. It runs from a
// folder of its own with its config.dat.
#include "child_process.h"
#include "caught_signals.h"
#include "core_dumps.h"
#include "fake_game_server.h"
#include "optionsfile.h"
#include "stdfuncs.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// True once pid has mapped Qt's platform plugin: its main runs and makes the application.
bool LoadsQtPlatform(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/platforms/libqoffscreen.so") != std::string::npos)
            return true;
    return false;
}

void writeBytes(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class SessionProcessTest : public ::testing::TestWithParam<bool> {};

TEST_P(SessionProcessTest, SigtermEndsTheConsole)
{
    QTemporaryDir folder, runtime;
    ASSERT_TRUE(folder.isValid() && runtime.isValid());
    const std::filesystem::path dir = folder.path().toStdString();
    std::filesystem::permissions(runtime.path().toStdString(), std::filesystem::perms::owner_all);
    std::filesystem::copy_file(OSTREL_BIN, dir / "ostrel");
    TOptions options;
    options.TrayIconEnabled = GetParam() ? 1 : 0;
    const auto bytes = EncodeOptions(options);
    std::ofstream(dir / "config.dat", std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    ChildProcess console({(dir / "ostrel").string()}, {{"QT_QPA_PLATFORM", "offscreen"},
                                                       {"DISPLAY", std::nullopt},
                                                       {"XDG_RUNTIME_DIR", runtime.path().toStdString()}});
    ASSERT_TRUE(console.started());
    ASSERT_TRUE(fake::waitUntil([&] { return testsupport::CatchesSignal(console.pid(), SIGTERM); }, 15s))
        << "the console never took SIGTERM over";

    ::kill(console.pid(), SIGTERM);
    const auto status = console.wait(10s);
    ASSERT_TRUE(status) << "the console did not end";
    EXPECT_TRUE(WIFEXITED(*status)) << "it did not end by itself";
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// A crash writes no core file: the console's memory holds rcon passwords.
TEST(CrashProcessTest, ACrashDumpsNoCore)
{
    QTemporaryDir folder, runtime;
    ASSERT_TRUE(folder.isValid() && runtime.isValid());
    const std::filesystem::path dir = folder.path().toStdString();
    std::filesystem::permissions(runtime.path().toStdString(), std::filesystem::perms::owner_all);
    rlimit before{};
    ::getrlimit(RLIMIT_CORE, &before);
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &unlimited), 0);
    // Core files land in the current folder of the process that crashes.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir);

    // A process that may dump shows that this system writes core files at all.
    const bool systemDumps = testsupport::SystemWritesCoreFiles(dir.c_str());

    std::optional<int> crashed;
    {
        ChildProcess console({OSTREL_BIN}, {{"QT_QPA_PLATFORM", "offscreen"},
                                            {"DISPLAY", std::nullopt},
                                            {"XDG_RUNTIME_DIR", runtime.path().toStdString()}});
        std::filesystem::current_path(here);
        ::setrlimit(RLIMIT_CORE, &before);
        ASSERT_TRUE(console.started());
        // Once SIGTERM is its own, the window is up.
        ASSERT_TRUE(fake::waitUntil([&] { return testsupport::CatchesSignal(console.pid(), SIGTERM); }, 15s));
        ::kill(console.pid(), SIGSEGV);
        crashed = console.wait(10s);
    }
    std::filesystem::current_path(here);
    ::setrlimit(RLIMIT_CORE, &before);
    if (!systemDumps)
        GTEST_SKIP() << "no core dump here: none by this system, or a sanitizer takes the signal";
    ASSERT_TRUE(crashed.has_value());
    EXPECT_TRUE(WIFSIGNALED(*crashed) && WTERMSIG(*crashed) == SIGSEGV);
    EXPECT_FALSE(WCOREDUMP(*crashed));
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// The end of the session at any moment of the start once the console's own code runs
// (the moment is counted from the load of Qt's platform, inside the making of the
// application, before the handler is in place), through the query of the start-up server
// before the window shows, and on: the console ends by its own handler (status 0: neither
// killed nor a core), and its single-instance lock is free again. Several start at once,
// each from a folder, with a lock folder and a server of its own.
TEST(StartupSignalTest, SigtermAtAnyMomentOfTheStartEndsTheConsoleCleanly)
{
    constexpr int kStarts = 32, kAtOnce = 4;
    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    // Half of them within a millisecond of the platform's load, while the handler is being
    // put in place; the others anywhere in the start-up query and after.
    std::uniform_int_distribution<int> soonUs(0, 1000), laterUs(0, 1500000);
    for (int round = 0; round < kStarts / kAtOnce; ++round) {
        struct Start {
            QTemporaryDir folder, runtime;
            fake::FakeGameServer server;
            std::unique_ptr<ChildProcess> console;
            std::chrono::steady_clock::time_point signalAt{};
            bool signalled = false;
        };
        std::vector<std::unique_ptr<Start>> starts;
        int left = 0;
        auto signalTheDue = [&] {
            const auto now = std::chrono::steady_clock::now();
            for (auto &st : starts)
                if (!st->signalled && now >= st->signalAt) {
                    st->console->signal(SIGTERM);
                    st->signalled = true;
                    --left;
                }
        };
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        for (int k = 0; k < kAtOnce; ++k) {
            auto st = std::make_unique<Start>();
            ASSERT_TRUE(st->folder.isValid() && st->runtime.isValid());
            const std::filesystem::path dir = st->folder.path().toStdString();
            std::filesystem::permissions(st->runtime.path().toStdString(), std::filesystem::perms::owner_all);
            std::filesystem::copy_file(OSTREL_BIN, dir / "ostrel");
            TServerEntry entry;
            entry.Name = "startup";
            entry.Address = st->server.address();
            writeBytes(dir / "standard.orq", EncodeServerList({entry}));
            TOptions options;
            options.LoadListOnStartup = 1;
            options.StandardListPath = (dir / "standard.orq").string();
            options.QueryOnStartup = 1;
            options.StartupServerNumber = 1;
            writeBytes(dir / "config.dat", EncodeOptions(options));
            st->server.setDelay(300ms);  // the start-up query takes a while before the window shows
            st->console = std::make_unique<ChildProcess>(
                std::vector<std::string>{(dir / "ostrel").string()},
                EnvChanges{{"QT_QPA_PLATFORM", "offscreen"},
                           {"DISPLAY", std::nullopt},
                           {"XDG_RUNTIME_DIR", st->runtime.path().toStdString()}});
            ASSERT_TRUE(st->console->started());
            // One start is watched at a time, without a pause, so that its moment is seen
            // within a read of its maps (half a millisecond); the earlier ones get their
            // signals meanwhile.
            while (!LoadsQtPlatform(st->console->pid()) && std::chrono::steady_clock::now() < deadline)
                signalTheDue();
            st->signalAt = std::chrono::steady_clock::now() +
                           std::chrono::microseconds(k % 2 == 0 ? soonUs(random) : laterUs(random));
            starts.push_back(std::move(st));
            ++left;
        }
        while (left > 0) {
            signalTheDue();
            std::this_thread::sleep_for(200us);
        }
        for (std::size_t k = 0; k < starts.size(); ++k) {
            SCOPED_TRACE("start " + std::to_string(round * kAtOnce + k + 1) + ", seed " + std::to_string(seed));
            Start &st = *starts[k];
            const auto status = st.console->wait(30s);
            ASSERT_TRUE(status) << "the console did not end; the start-up server got "
                                << st.server.commands().size() << " queries";
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
                << (WIFSIGNALED(*status) ? "ended by signal " + std::to_string(WTERMSIG(*status))
                                         : "exit status " + std::to_string(WEXITSTATUS(*status)));
            const std::string lock = st.runtime.path().toStdString() + "/Ostrel";
            const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
            if (fd >= 0) {  // none when the signal came before the console took it
                EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the lock is still held";
                ::close(fd);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Session, SessionProcessTest, ::testing::Bool(),
                         [](const auto &info) { return std::string(info.param ? "TrayOptionSet" : "TrayOptionClear"); });

}  // namespace
