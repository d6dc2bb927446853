// The Admin page under a reply as large as the exchange's: console output in 64 'l'
// datagrams, 63 of them of 8 KiB (about 504 KiB), all of it short lines ("ab") or all of
// it empty lines, sent with Send on the shown page of the real window, offscreen, against the
// loopback fake game server. For each: the time the window's thread is held by the
// first such reply (its paint included), wall and CPU, and the memory (RSS) above what
// the window took before it, after one reply and after three; with the debug log's sink
// as the window has it, and without it (the page alone).
//
// Memory is the process's, so run one benchmark per process, old build and new build
// in turn:
//   for i in 1 2 3 4 5; do for b in OLD NEW; do for k in 0/0 0/1 1/0 1/1; do
//     $b/bench_admin_output --benchmark_filter="BM_AdminReply/$k/"; done; done; done
#include "bench_clocks.h"
#include "console_fixture.h"
#include "fake_game_server.h"
#include "main.h"
#include "page_control.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace consoletest;

// The reply's text: `line` and a line feed, over and over, in 63 'l' datagrams of 8 KiB
// and a short one that ends the output, as the engine ends it.
constexpr std::size_t kChunk = 8192 - 7;  // FF FF FF FF 'l', the text, 00 00
std::string replyText(const std::string &line)
{
    const std::size_t lines = 63 * kChunk / (line.size() + 1) + 100;
    std::string text;
    text.reserve(lines * (line.size() + 1));
    for (std::size_t i = 0; i < lines; ++i)
        text += line + "\n";
    return text;
}

// Args: the lines (0: "ab", 1: empty) and the debug log's sink (0: none, 1: as the window has it).
void BM_AdminReply(benchmark::State &state)
{
    const std::string line = state.range(0) == 0 ? "ab" : "";
    const std::vector<fake::Bytes> reply = fake::textChunks(replyText(line), kChunk);
    fake::FakeGameServer server;
    server.setResponder([&](const std::string &cmd) {
        if (cmd.find(" cvarlist") != std::string::npos)
            return reply;
        return server.defaultResponder()(cmd);
    });

    QTemporaryDir folder;
    ConsoleServices services;
    services.dialogs = std::make_unique<RecordingDialogs>();
    services.sound = std::make_unique<RecordingSound>();
    services.secrets = std::make_unique<FakeSecretStore>();
    services.pinger = std::make_unique<FakePinger>();
    services.launcher = std::make_unique<FakeLauncher>();
    services.localAddresses = [] { return std::vector<std::string>{"192.0.2.5"}; };
    services.systemTrayAvailable = [] { return true; };
    services.programFolder = folder.path().toStdString();
    auto form = std::make_unique<Tfrm_main>(std::move(services));
    Tfrm_main &f = *form;
    f.show();
    f.pc_Server->setActivePageIndex(f.pc_Server->indexOf(f.tb_admin));
    f.UDPClient_.setReceiveTimeout(5000);
    f.ServerSelected = 1;
    f.SelectedHost = server.host();
    f.SelectedPort = server.port();
    f.RconEnabled = 1;
    f.RconPassword_ = server.password;
    f.RconChallenge_ = server.challenge;
    if (state.range(1) == 0)
        f.LogCallback = TLogProc();
    QCoreApplication::processEvents();

    const auto send = [&](const char *command) {
        f.ed_rconcmd->setText(QString::fromLatin1(command));
        f.btn_sendrconcmd->click();
        f.repaint();
        QCoreApplication::processEvents();
    };
    send("status");  // first allocations: the socket, the page's first lines
    // Room for the whole reply in the socket's queue: the server sends it back to back.
    if (!RoomInReceiveQueue(f.UDPClient_.localPort(), 8 << 20)) {
        state.SkipWithError("no room for the reply in the socket's queue");
        return;
    }
    f.btn_clearlog->click();
    QCoreApplication::processEvents();
    const double rss0 = statusKiB("VmRSS:") / 1024.0;

    double rssAfterOne = 0;
    for (auto _ : state) {
        const double c0 = threadCpuSeconds(), w0 = wallSeconds();
        send("cvarlist");
        state.SetIterationTime(wallSeconds() - w0);
        state.counters["cpu_s"] = threadCpuSeconds() - c0;
        rssAfterOne = statusKiB("VmRSS:") / 1024.0;
    }
    const QString last = f.mem_rcondata->document()->lastBlock().text();
    const bool whole = f.BytesReceived >= static_cast<std::int32_t>(63 * 8192);
    send("cvarlist");
    send("cvarlist");
    state.counters["rss_above_start_MiB"] = rssAfterOne - rss0;
    state.counters["rss_after_three_MiB"] = statusKiB("VmRSS:") / 1024.0 - rss0;
    state.counters["lines_kept"] = f.mem_rcondata->document()->blockCount();
    if (!whole || last != QString::fromStdString(line))
        state.SkipWithError("the reply did not arrive whole");
}
BENCHMARK(BM_AdminReply)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
