// The built console ends on SIGTERM, as a session manager sends it at the end of the
// session, whatever the tray option. It runs from a folder of its own with its config.dat.
#include "child_process.h"
#include "fake_game_server.h"
#include "optionsfile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

using namespace consoletest;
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
    ASSERT_TRUE(fake::waitUntil([&] { return CatchesSignal(console.pid(), SIGTERM); }, 15s))
        << "the console never took SIGTERM over";

    ::kill(console.pid(), SIGTERM);
    const auto status = console.wait(10s);
    ASSERT_TRUE(status) << "the console did not end";
    EXPECT_TRUE(WIFEXITED(*status)) << "it did not end by itself";
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

INSTANTIATE_TEST_SUITE_P(Session, SessionProcessTest, ::testing::Bool(),
                         [](const auto &info) { return std::string(info.param ? "TrayOptionSet" : "TrayOptionClear"); });

}  // namespace
