// The built console ends on SIGTERM, as a session manager sends it at the end of the
// session, whatever the tray option. It runs from a folder of its own with its config.dat.
#include "child_process.h"
#include "caught_signals.h"
#include "core_dumps.h"
#include "fake_game_server.h"
#include "optionsfile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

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

INSTANTIATE_TEST_SUITE_P(Session, SessionProcessTest, ::testing::Bool(),
                         [](const auto &info) { return std::string(info.param ? "TrayOptionSet" : "TrayOptionClear"); });

}  // namespace
