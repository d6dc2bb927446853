/*
 * Tests the program launcher's start by launching the probe program in a mode that writes what it
 * saw to a file in a TempDir, then waiting for that file and comparing its content. The checks
 * cover arguments passed unchanged with no shell, no child left behind and a parent other than the
 * test, which descriptors the program gets, the hand-over bytes on descriptor 3, the signal masks
 * it starts with, and false for programs that cannot start. waitForFile polls because the started
 * program is not a child the test can wait for; the probe renames each file into place, so seeing
 * it means it is complete.
 */
#include "process_runner.h"
#include "program_launcher.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <optional>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;

namespace {

const std::string kProbe = OSTREL_PROBE;

// Polls every 5 ms until the limit runs out.
bool waitForFile(const std::string &path, std::chrono::seconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::access(path.c_str(), F_OK) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Only NUL-ended pieces count: "a\0\0b\0x" gives {"a", "", "b"} and drops "x".
std::vector<std::string> splitNul(const std::string &s)
{
    std::vector<std::string> out;
    std::size_t from = 0, nul;
    while ((nul = s.find('\0', from)) != std::string::npos) {
        out.push_back(s.substr(from, nul - from));
        from = nul + 1;
    }
    return out;
}

// No child of ours is left, neither running nor a zombie.
bool noChildren()
{
    int status;
    // ECHILD comes only when no child exists: a running one makes waitpid return 0, and a zombie
    // would be reaped, returning its pid.
    return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

TEST(ProgramLauncher, ArgumentsArriveUnchangedAndNoShellRuns)
{
    TempDir dir;
    const std::string out = dir.file("args");
    // Shell quoting, substitutions, a semicolon, an empty value and a non-UTF-8 byte; each would
    // change or create a file if a shell took part.
    const std::vector<std::string> values = {
        "-127.0.0.1",
        "-27015",
        "-pass with  blanks",
        "-\"quoted\" and 'single'",
        "-$(touch " + dir.file("by-substitution") + ")",
        "-; touch " + dir.file("by-semicolon"),
        "-`touch " + dir.file("by-backquote") + "`",
        "-",
        "",
        "-M\xFCller \\ * ?",
    };
    std::vector<std::string> args{"args", out};
    args.insert(args.end(), values.begin(), values.end());

    // A descriptor without close-on-exec must not reach the program either.
    const int leaky = ::open("/dev/null", O_RDONLY);
    // At 3 or above it is an extra descriptor that would show in the probe's listing if inherited.
    ASSERT_GE(leaky, 3);
    auto launcher = CreateProgramLauncher();
    const bool started = launcher->start(kProbe, args);
    ::close(leaky);
    ASSERT_TRUE(started);
    EXPECT_TRUE(noChildren()) << "the start left a child behind";

    ASSERT_TRUE(waitForFile(out));
    std::ifstream in(out, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> got = splitNul(content);
    ASSERT_FALSE(got.empty());
    ASSERT_GE(got.size(), 2u);
    // got[0] is the parent pid the probe recorded.
    EXPECT_NE(got[0], std::to_string(::getpid())) << "the program is still our child";
    // 0 to 2, and the one it lists the folder with.
    std::istringstream fds(got[1]);
    std::vector<std::string> open{std::istream_iterator<std::string>(fds), {}};
    // An inherited descriptor, such as leaky, would make five.
    EXPECT_EQ(open.size(), 4u) << "descriptors: " << got[1];
    // What remains after the parent pid and the descriptor list are the arguments.
    got.erase(got.begin(), got.begin() + 2);
    EXPECT_EQ(got, values);
    for (const char *name : {"by-substitution", "by-semicolon", "by-backquote"})
        EXPECT_NE(::access(dir.file(name).c_str(), F_OK), 0) << name << ": a shell ran";
}

TEST(ProgramLauncher, HandOverArrivesWholeOnDescriptorThree)
{
    struct Case {
        const char *name;
        std::optional<std::string> handOver;
        std::string read;
    };
    // A nullopt hand-over leaves descriptor 3 closed, so the probe's first read fails and it
    // records "closed".
    const Case cases[] = {
        {"a secret", std::string("top secret\0 pw", 14), std::string("top secret\0 pw", 14)},
        {"an empty one", std::string(), std::string()},
        {"none", std::nullopt, "closed"},
    };
    auto launcher = CreateProgramLauncher();
    for (const Case &c : cases) {
        TempDir dir;
        const std::string out = dir.file("read");
        ASSERT_TRUE(launcher->start(kProbe, {"handover", out}, c.handOver)) << c.name;
        ASSERT_TRUE(waitForFile(out)) << c.name;
        // The probe renames the file into place once it has read to the end.
        std::ifstream in(out, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.read) << c.name;
    }
    // PIPE_BUF + 1 bytes is one more than a single pipe write is guaranteed to carry whole.
    EXPECT_FALSE(launcher->start(kProbe, {"handover", "/dev/null"}, std::string(PIPE_BUF + 1, 'x')))
        << "more than one pipe write can hold";
    EXPECT_TRUE(noChildren());
}

TEST(ProgramLauncher, NoSignalIsTakenByOurHandlersInTheChildAndTheProgramStartsWithTheDefaults)
{
    TempDir dir;
    const std::string state = dir.file("signals");
    // The probe launches 100 programs while its group is flooded with SIGTERM; 60 s allows for
    // that.
    const RunResult r = run({kProbe, "launch-while-signalled", "100", state}, {}, std::chrono::seconds(60));
    // The output lacks ", no signal state", so the last program wrote its masks.
    EXPECT_EQ(r.output, "taken in a child: 0, started 100\n");
    // The launcher blocked SIGUSR1 and ignored SIGHUP; the signals from 32 on belong to
    // the C library, which keeps what it inherited. What the program catches is its own
    // (a sanitizer's runtime catches some).
    std::ifstream in(state);
    std::map<std::string, std::uint64_t> masks;
    std::string name, hex;
    while (in >> name >> hex)
        if (name != "SigCgt:")
            masks[name] = std::stoull(hex, nullptr, 16) & 0x7FFFFFFFu;
    EXPECT_EQ(masks, (std::map<std::string, std::uint64_t>{{"SigBlk:", 0}, {"SigIgn:", 0}}));
}

// The signals asked for arrive blocked, and no others: a program that takes them over
// once its handler is in place gets one that came while it still loaded.
TEST(ProgramLauncher, TheSignalsAskedForArriveBlocked)
{
    TempDir dir;
    const std::string state = dir.file("signals");
    ASSERT_TRUE(CreateProgramLauncher()->start(kProbe, {"signals", state}, std::nullopt, {SIGTERM, SIGHUP, SIGINT}));
    ASSERT_TRUE(waitForFile(state));
    std::ifstream in(state);
    std::string name, hex;
    // Starting from all bits set makes a missing SigBlk line fail the check.
    std::uint64_t blocked = ~0ULL;
    while (in >> name >> hex)
        if (name == "SigBlk:")
            blocked = std::stoull(hex, nullptr, 16) & 0x7FFFFFFFu;
    // SIGHUP 1, SIGINT 2 and SIGTERM 15 on Linux give bits 0, 1 and 14: 0x4003.
    EXPECT_EQ(blocked, (1u << (SIGTERM - 1)) | (1u << (SIGHUP - 1)) | (1u << (SIGINT - 1)));
}

TEST(ProgramLauncher, FalseWhenTheProgramCannotStart)
{
    TempDir dir;
    const std::string notExecutable = dir.file("plain-file");
    // A script with a shebang but without the execute bit.
    std::ofstream(notExecutable) << "#!/bin/sh\nexit 0\n";
    ::chmod(notExecutable.c_str(), 0644);
    const std::string folder = dir.path();

    auto launcher = CreateProgramLauncher();
    // A missing path, a file without the execute bit, a folder and an empty name: each must give
    // false and leave no child.
    for (const std::string &program : {dir.file("missing"), notExecutable, folder, std::string()}) {
        EXPECT_FALSE(launcher->start(program, {"-x"})) << "'" << program << "'";
        EXPECT_TRUE(noChildren()) << "'" << program << "'";
    }
}

}  // namespace
