// The console in sustained use, in-process and offscreen, against the loopback fake game
// server with 32 clients and 200 rules:
// - one automatic query cycle (details, players, rules) with the debug panel hidden,
//   with the log sink and with no log at all: CPU of the window's thread per cycle, and
//   the heap's growth per cycle beside the bytes received. Once back to back with hot
//   caches and no paint; once more with the events and paints that follow each cycle
//   timed too, back to back and paced (an idle pause before each cycle, as the query
//   timer leaves one), with no log, the panel hidden and the panel shown;
// - showing the panel after 1,650 cycles (and with an empty log, for scale), scrolling
//   it to the end and to the middle, and "Clear Log";
// - the rules display of 200 and of 1,000 rules, per rule.
// CPU is the user-interface thread's own (the fake server runs on a thread of its own).
// At the end the program prints the ratios of the medians. On a shared machine:
//   bench_console --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
//                 --benchmark_report_aggregates_only=true
#include "console_fixture.h"
#include "fake_game_server.h"
#include "main.h"
#include "page_control.h"
#include "debug_log.h"
#include "median_reporter.h"
#include "string_grid.h"

#include <QApplication>
#include <QScrollBar>
#include <QToolButton>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace consoletest;

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double wallSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

std::size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;  // large blocks are mapped apart from the heap
}

// A server with 32 clients and 200 rules, the size the cost was first measured at.
struct BigServer {
    fake::FakeGameServer server;
    BigServer()
    {
        server.players.clear();
        for (int i = 0; i < 32; ++i)
            server.players.push_back({"Player number " + std::to_string(i), i * 3 - 10, static_cast<std::uint8_t>(i + 1)});
        server.details.players = 32;
        server.details.maxPlayers = 32;
        server.rules.clear();
        for (int i = 0; i < 200; ++i)
            server.rules.push_back({"sv_rule_number_" + std::to_string(i), std::to_string(i * 17)});
    }
};

// The real window with recorders in place of boxes, sound and the rest, shown, with the
// debug panel hidden as at start, and the big server selected.
struct Console {
    QTemporaryDir folder;
    std::unique_ptr<Tfrm_main> form;
    RecordingDialogs *dialogs = nullptr;
    explicit Console(const BigServer &big)
    {
        ConsoleServices services;
        auto d = std::make_unique<RecordingDialogs>();
        dialogs = d.get();
        services.dialogs = std::move(d);
        services.sound = std::make_unique<RecordingSound>();
        services.secrets = std::make_unique<FakeSecretStore>();
        services.pinger = std::make_unique<FakePinger>();
        services.launcher = std::make_unique<FakeLauncher>();
        services.localAddresses = [] { return std::vector<std::string>{"192.0.2.5"}; };
        services.systemTrayAvailable = [] { return true; };
        services.programFolder = folder.path().toStdString();
        form = std::make_unique<Tfrm_main>(std::move(services));
        form->show();
        form->UDPClient_.setReceiveTimeout(2000);
        form->SelectedHost = big.server.host();
        form->SelectedPort = big.server.port();
        form->ServerSelected = 1;
        QCoreApplication::processEvents();
    }
};

BigServer *g_server = nullptr;

// Runs the benchmark's cycles, each timed by cycle() in seconds of the window's thread,
// and counts the heap's growth beside the bytes received.
template <class Cycle>
void measureCycles(benchmark::State &state, Console &c, Cycle &&cycle)
{
    for (int i = 0; i < 5; ++i)
        c.form->querytimerTimer();  // first allocations, caches
    QCoreApplication::processEvents();
    g_server->server.clearReceived();
    const std::int64_t received0 = c.form->BytesReceived;
    const std::size_t heap0 = heapInUse();
    std::int64_t cycles = 0;
    std::size_t answered = 0;
    for (auto _ : state) {
        state.SetIterationTime(cycle());
        if (++cycles % 64 == 0) {
            answered += g_server->server.commands().size();
            g_server->server.clearReceived();  // the server's record would count as the console's
        }
    }
    answered += g_server->server.commands().size();
    g_server->server.clearReceived();
    const double growth = static_cast<double>(heapInUse()) - static_cast<double>(heap0);
    const double received = static_cast<double>(c.form->BytesReceived - received0);
    if (answered != static_cast<std::size_t>(3 * cycles) || !c.dialogs->boxes.empty())
        state.SkipWithError("a cycle was not answered");
    state.counters["heap_growth_per_cycle_B"] = growth / static_cast<double>(cycles);
    state.counters["received_per_cycle_B"] = received / static_cast<double>(cycles);
    state.counters["growth_per_byte_received"] = received > 0 ? growth / received : 0;
}

// Arg 1: with the log sink; 0: no log at all. Back to back, no paint.
void BM_QueryCycle(benchmark::State &state)
{
    Console c(*g_server);
    if (state.range(0) == 0)
        c.form->LogCallback = TLogProc();
    measureCycles(state, c, [&] {
        const double t0 = threadCpuSeconds();
        c.form->querytimerTimer();
        return threadCpuSeconds() - t0;
    });
}
BENCHMARK(BM_QueryCycle)->Arg(1)->Arg(0)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Args: the log (0: none, 1: the panel hidden, 2: the panel shown) and the idle pause
// before each cycle in ms (0: back to back). A cycle is timed with the events that follow
// it, its paints included, as a tick of the query timer runs in the event loop.
void BM_QueryCycleInUse(benchmark::State &state)
{
    const int log = static_cast<int>(state.range(0));
    const auto pause = static_cast<useconds_t>(state.range(1) * 1000);
    Console c(*g_server);
    if (log == 0)
        c.form->LogCallback = TLogProc();
    if (log == 2)
        c.form->SpeedButton1Click();
    measureCycles(state, c, [&] {
        if (pause > 0)
            ::usleep(pause);
        const double t0 = threadCpuSeconds();
        c.form->querytimerTimer();
        QCoreApplication::processEvents();
        return threadCpuSeconds() - t0;
    });
}
BENCHMARK(BM_QueryCycleInUse)
    ->ArgsProduct({{0, 1, 2}, {0}})
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryCycleInUse)
    ->ArgsProduct({{0, 1, 2}, {50}})
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// How long the window's thread takes for f and the paint of w that follows it, in ms.
template <class F>
void timed(benchmark::State &state, const char *name, QWidget &w, F &&f)
{
    const double c0 = threadCpuSeconds(), w0 = wallSeconds();
    f();
    w.repaint();
    QCoreApplication::processEvents();
    state.counters[std::string(name) + "_cpu_ms"] = (threadCpuSeconds() - c0) * 1e3;
    state.counters[std::string(name) + "_wall_ms"] = (wallSeconds() - w0) * 1e3;
}

void BM_PanelAfterCycles(benchmark::State &state)
{
    const int cycles = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Console c(*g_server);
        const std::size_t heap0 = heapInUse();
        for (int i = 0; i < cycles; ++i) {
            c.form->querytimerTimer();
            if (i % 64 == 0)
                g_server->server.clearReceived();
        }
        g_server->server.clearReceived();
        if (!c.dialogs->boxes.empty())
            state.SkipWithError("a cycle was not answered");
        state.counters["heap_growth_MiB"] = (static_cast<double>(heapInUse()) - static_cast<double>(heap0)) / (1 << 20);
        Tfrm_main &f = *c.form;
        timed(state, "open", f, [&] { f.SpeedButton1Click(); });
        QScrollBar *bar = f.mem_status->verticalScrollBar();
        timed(state, "scroll_to_end", *f.mem_status, [&] { bar->setValue(bar->maximum()); });
        timed(state, "scroll_to_middle", *f.mem_status, [&] { bar->setValue(bar->maximum() / 2); });
        timed(state, "clear", *f.mem_status, [&] { f.ClearLog1Click(); });
        timed(state, "close", f, [&] { f.SpeedButton1Click(); });
        state.SetIterationTime(state.counters["open_wall_ms"] / 1e3);
    }
}
BENCHMARK(BM_PanelAfterCycles)->Arg(0)->Arg(1650)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Arg: the number of rules; the time is the display's per rule, and the paint that
// follows it is counted beside.
void BM_ShowRules(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    Console c(*g_server);
    c.form->pc_Server->setActivePageIndex(2);  // the Rules page, so the grid is on screen
    QCoreApplication::processEvents();
    TRuleList lists[2];
    for (int v = 0; v < 2; ++v) {
        lists[v].Count = static_cast<std::int16_t>(n);
        for (int i = 0; i < n; ++i)
        {
            TRuleRec rule;
            rule.Name = "sv_rule_number_" + std::to_string(i);
            rule.Value = std::to_string(i * 17 + v);
            lists[v].Items.push_back(rule);
        }
    }
    int turn = 0;
    double paint = 0;
    for (auto _ : state) {
        const double t0 = threadCpuSeconds();
        c.form->ShowRules(lists[turn ^= 1]);
        const double t1 = threadCpuSeconds();
        QCoreApplication::processEvents();
        paint += threadCpuSeconds() - t1;
        state.SetIterationTime((t1 - t0) / n);
    }
    state.counters["paint_us"] = 1e6 * paint / static_cast<double>(state.iterations());
    if (c.form->sg_rules->rowCount() != n + 1)
        state.SkipWithError("the grid does not hold the rules");
}
BENCHMARK(BM_ShowRules)->Arg(200)->Arg(1000)->Iterations(100)->UseManualTime()->Unit(benchmark::kMicrosecond);

void printRatio(const MedianReporter &r, const char *what, const std::string &a, const std::string &b)
{
    const double x = r.median(a), y = r.median(b);
    if (x > 0 && y > 0)
        std::printf("%s: median %s %.3f us, median %s %.3f us, ratio %.3f\n", what, a.c_str(), x * 1e6, b.c_str(),
                    y * 1e6, x / y);
}

}  // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BigServer server;
    g_server = &server;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printRatio(reporter, "CPU per query cycle, hidden log against no log", "BM_QueryCycle/1", "BM_QueryCycle/0");
    for (const char *pause : {"0", "50"}) {
        const std::string none = std::string("BM_QueryCycleInUse/0/") + pause;
        const std::string paced = std::string(pause) == "0" ? "back to back" : "paced";
        printRatio(reporter, ("with its paints, " + paced + ", hidden log against no log").c_str(),
                   std::string("BM_QueryCycleInUse/1/") + pause, none);
        printRatio(reporter, ("with its paints, " + paced + ", shown log against no log").c_str(),
                   std::string("BM_QueryCycleInUse/2/") + pause, none);
    }
    printRatio(reporter, "rules display per rule, 1,000 against 200", "BM_ShowRules/1000", "BM_ShowRules/200");
    return 0;
}
