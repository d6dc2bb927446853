// The console in sustained use, in-process and offscreen, against loopback fake game
// servers with 32 clients: one with 200 rules in one datagram, one with 350 rules in
// split parts of about 1,400 bytes, as real servers send a long rules list:
// - one automatic query cycle (details, players, rules) with the debug panel hidden,
//   with the log sink and with no log at all: CPU of the window's thread per cycle, and
//   the heap's growth per cycle beside the bytes received. Once back to back with hot
//   caches and no paint; once more with the events and paints that follow each cycle
//   timed too, back to back and paced (an idle pause before each cycle, as the query
//   timer leaves one), with no log, the panel hidden, the panel shown from the start (its
//   view follows the end) and the panel shown after lines came (it opens at the top, as
//   after "show Debuginfos" in use);
// - the same cycle once the log holds more lines than it keeps (the steady state of a
//   long session), and the memory of a long session at that state;
// - showing the panel after 1,650 cycles (and with an empty log, for scale), scrolling
//   it to the end and to the middle, and "Clear Log" with the memory before and after;
// - the rules display of 200 and of 1,000 rules, per rule.
// CPU is the user-interface thread's own (the fake server runs on a thread of its own).
// At the end the program prints the ratios of the medians. On a shared machine:
//   bench_console --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
//                 --benchmark_report_aggregates_only=true
#include "bench_clocks.h"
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

std::size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;  // large blocks are mapped apart from the heap
}

std::size_t residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

constexpr double kMiB = 1 << 20;

// A server with 32 clients and `rules` rules: 200 in one datagram, the size the cost was
// first measured at, or 350 in split parts of at most 1,400 bytes of payload each.
struct BigServer {
    fake::FakeGameServer server;
    explicit BigServer(int rules)
    {
        server.players.clear();
        for (int i = 0; i < 32; ++i)
            server.players.push_back({"Player number " + std::to_string(i), i * 3 - 10, static_cast<std::uint8_t>(i + 1)});
        server.details.players = 32;
        server.details.maxPlayers = 32;
        server.rules.clear();
        for (int i = 0; i < rules; ++i)
            server.rules.push_back({"sv_rule_number_" + std::to_string(i), std::to_string(i * 17)});
        const std::size_t size = fake::rulesReply(server.rules).size();
        server.ruleParts = size > 8192 ? static_cast<int>((size + 1399) / 1400) : 1;
    }
};

BigServer *g_servers[2] = {};  // 0: 200 rules in one datagram; 1: 350 rules in split parts

// The real window with recorders in place of boxes, sound and the rest, shown, with the
// debug panel hidden as at start, and the big server selected.
struct Console {
    QTemporaryDir folder;
    std::unique_ptr<Tfrm_main> form;
    RecordingDialogs *dialogs = nullptr;
    BigServer &big;
    explicit Console(BigServer &server) : big(server)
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

    // n query cycles, the events after each one processed; false when one went unanswered.
    bool cycles(int n)
    {
        for (int i = 0; i < n; ++i) {
            form->querytimerTimer();
            QCoreApplication::processEvents();
            if (i % 64 == 0)
                big.server.clearReceived();  // the server's record would count as the console's
        }
        big.server.clearReceived();
        return dialogs->boxes.empty();
    }
};

// The debug log of a benchmark: none, the panel hidden, the panel shown before the first
// line (its view follows the end), or shown after lines came (it opens at the top).
enum LogMode { kNoLog = 0, kHidden = 1, kShownAtEnd = 2, kShownAtTop = 3 };

void setUpLog(Console &c, int mode)
{
    if (mode == kNoLog)
        c.form->LogCallback = TLogProc();
    if (mode == kShownAtEnd)
        c.form->SpeedButton1Click();
    if (mode == kShownAtTop) {
        c.cycles(1);
        c.form->SpeedButton1Click();
        QCoreApplication::processEvents();
    }
}

// Runs the benchmark's cycles, each timed by cycle() in seconds of the window's thread,
// and counts the heap's growth beside the bytes received.
template <class Cycle>
void measureCycles(benchmark::State &state, Console &c, Cycle &&cycle)
{
    fake::FakeGameServer &server = c.big.server;
    for (int i = 0; i < 5; ++i)
        c.form->querytimerTimer();  // first allocations, caches
    QCoreApplication::processEvents();
    server.clearReceived();
    const std::int64_t received0 = c.form->BytesReceived;
    const std::size_t heap0 = heapInUse();
    std::int64_t cycles = 0;
    std::size_t answered = 0;
    for (auto _ : state) {
        state.SetIterationTime(cycle());
        if (++cycles % 64 == 0) {
            answered += server.commands().size();
            server.clearReceived();  // the server's record would count as the console's
        }
    }
    answered += server.commands().size();
    server.clearReceived();
    const double growth = static_cast<double>(heapInUse()) - static_cast<double>(heap0);
    const double received = static_cast<double>(c.form->BytesReceived - received0);
    if (answered != static_cast<std::size_t>(3 * cycles) || !c.dialogs->boxes.empty())
        state.SkipWithError("a cycle was not answered");
    state.counters["heap_growth_per_cycle_B"] = growth / static_cast<double>(cycles);
    state.counters["received_per_cycle_B"] = received / static_cast<double>(cycles);
    state.counters["growth_per_byte_received"] = received > 0 ? growth / received : 0;
    state.counters["log_lines"] = c.form->mem_status->lineCount();
}

// Arg 1: with the log sink; 0: no log at all. Back to back, no paint.
void BM_QueryCycle(benchmark::State &state)
{
    Console c(*g_servers[0]);
    if (state.range(0) == 0)
        c.form->LogCallback = TLogProc();
    measureCycles(state, c, [&] {
        const double t0 = threadCpuSeconds();
        c.form->querytimerTimer();
        return threadCpuSeconds() - t0;
    });
}
BENCHMARK(BM_QueryCycle)->Arg(1)->Arg(0)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A cycle timed with the events that follow it, its paints included, as a tick of the
// query timer runs in the event loop; `pause`: the idle time before each cycle in ms.
void cyclesInUse(benchmark::State &state, Console &c, int pauseMs)
{
    const auto pause = static_cast<useconds_t>(pauseMs * 1000);
    measureCycles(state, c, [&] {
        if (pause > 0)
            ::usleep(pause);
        const double t0 = threadCpuSeconds();
        c.form->querytimerTimer();
        QCoreApplication::processEvents();
        return threadCpuSeconds() - t0;
    });
}

// Args: the log (LogMode), the idle pause before each cycle in ms (0: back to back) and
// the server (0: 200 rules in one datagram, 1: 350 rules in split parts).
void BM_QueryCycleInUse(benchmark::State &state)
{
    Console c(*g_servers[state.range(2)]);
    setUpLog(c, static_cast<int>(state.range(0)));
    cyclesInUse(state, c, static_cast<int>(state.range(1)));
}
BENCHMARK(BM_QueryCycleInUse)
    ->ArgsProduct({{kNoLog, kHidden, kShownAtEnd, kShownAtTop}, {0}, {0, 1}})
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryCycleInUse)
    ->ArgsProduct({{kNoLog, kHidden, kShownAtEnd, kShownAtTop}, {50}, {0}})
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The cycles that fill the log past what it keeps: 350 split rules log about 24 lines
// and 9 KB a cycle, so 800 cycles log some 19,000 lines and 7 MB.
constexpr int kFillCycles = 800;

// The cycle once the log is full (350 rules in split parts, back to back). Arg: LogMode;
// with no log, the same cycles ran before, for the ratio.
void BM_QueryCycleAtBound(benchmark::State &state)
{
    Console c(*g_servers[1]);
    const int mode = static_cast<int>(state.range(0));
    if (mode == kNoLog)
        c.form->LogCallback = TLogProc();
    if (mode == kShownAtEnd)
        c.form->SpeedButton1Click();
    if (!c.cycles(kFillCycles))
        return state.SkipWithError("a cycle was not answered");
    if (mode == kShownAtTop) {
        c.form->SpeedButton1Click();
        QCoreApplication::processEvents();
    }
    cyclesInUse(state, c, 0);
}
BENCHMARK(BM_QueryCycleAtBound)
    ->Arg(kNoLog)
    ->Arg(kHidden)
    ->Arg(kShownAtEnd)
    ->Arg(kShownAtTop)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A long session with the panel hidden (350 split rules, back to back): the resident
// size and the heap in use after the log is full and every 1,500 cycles after, which stay
// flat once the log keeps no more. The time is the CPU of all its cycles.
void BM_LongSession(benchmark::State &state)
{
    for (auto _ : state) {
        Console c(*g_servers[1]);
        const double t0 = threadCpuSeconds();
        if (!c.cycles(kFillCycles))
            return state.SkipWithError("a cycle was not answered");
        for (int mark = 0; mark <= 4; ++mark) {
            if (mark > 0 && !c.cycles(1500))
                return state.SkipWithError("a cycle was not answered");
            const std::string at = std::to_string(kFillCycles + mark * 1500);
            state.counters["rss_MiB_at_" + at] = static_cast<double>(residentBytes()) / kMiB;
            state.counters["heap_MiB_at_" + at] = static_cast<double>(heapInUse()) / kMiB;
        }
        state.counters["log_lines"] = c.form->mem_status->lineCount();
        state.SetIterationTime(threadCpuSeconds() - t0);
    }
}
BENCHMARK(BM_LongSession)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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
        Console c(*g_servers[0]);
        fake::FakeGameServer &server = c.big.server;
        const std::size_t heap0 = heapInUse();
        for (int i = 0; i < cycles; ++i) {
            c.form->querytimerTimer();
            if (i % 64 == 0)
                server.clearReceived();
        }
        server.clearReceived();
        if (!c.dialogs->boxes.empty())
            state.SkipWithError("a cycle was not answered");
        state.counters["heap_growth_MiB"] = (static_cast<double>(heapInUse()) - static_cast<double>(heap0)) / kMiB;
        Tfrm_main &f = *c.form;
        timed(state, "open", f, [&] { f.SpeedButton1Click(); });
        QScrollBar *bar = f.mem_status->verticalScrollBar();
        timed(state, "scroll_to_end", *f.mem_status, [&] { bar->setValue(bar->maximum()); });
        timed(state, "scroll_to_middle", *f.mem_status, [&] { bar->setValue(bar->maximum() / 2); });
        state.counters["rss_before_clear_MiB"] = static_cast<double>(residentBytes()) / kMiB;
        state.counters["heap_before_clear_MiB"] = static_cast<double>(heapInUse()) / kMiB;
        timed(state, "clear", *f.mem_status, [&] { f.ClearLog1Click(); });
        state.counters["rss_after_clear_MiB"] = static_cast<double>(residentBytes()) / kMiB;
        state.counters["heap_after_clear_MiB"] = static_cast<double>(heapInUse()) / kMiB;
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
    Console c(*g_servers[0]);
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
    BigServer whole(200), split(350);
    g_servers[0] = &whole;
    g_servers[1] = &split;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printRatio(reporter, "CPU per query cycle, hidden log against no log", "BM_QueryCycle/1", "BM_QueryCycle/0");
    const char *modes[] = {"", "hidden log", "shown log at the end", "shown log at the top"};
    struct Series {
        const char *args;  // pause/server
        const char *what;
    };
    for (const Series &s : {Series{"0/0", "back to back, 200 rules"}, Series{"0/1", "back to back, 350 split rules"},
                            Series{"50/0", "paced, 200 rules"}}) {
        for (int mode = kHidden; mode <= kShownAtTop; ++mode) {
            const std::string what = "with its paints, " + std::string(s.what) + ", " + modes[mode] + " against no log";
            printRatio(reporter, what.c_str(), "BM_QueryCycleInUse/" + std::to_string(mode) + "/" + s.args,
                       std::string("BM_QueryCycleInUse/0/") + s.args);
        }
    }
    for (int mode = kHidden; mode <= kShownAtTop; ++mode) {
        const std::string what =
            "with its paints, the log full, 350 split rules, " + std::string(modes[mode]) + " against no log";
        printRatio(reporter, what.c_str(), "BM_QueryCycleAtBound/" + std::to_string(mode), "BM_QueryCycleAtBound/0");
    }
    printRatio(reporter, "rules display per rule, 1,000 against 200", "BM_ShowRules/1000", "BM_ShowRules/200");
    return 0;
}
