// A burst of 100,000 log lines from the server's address at full speed: lines per
// second rendered by the window (offscreen) beside a bare receiver on the same socket
// setup, with losses, repaints and peak memory; and the delay from a datagram's send
// to its line in the log at 1,000 lines per second.
#include "chat_ui.h"
#include "log_listener.h"
#include "main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QPlainTextEdit>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBurst = 100000;
// Where the sequence number stands in each line.
const std::size_t kSeqOffset = std::string("L 12/16/2026 - 10:00:00: \"Player<2><STEAM_0:1:1><CT>\" say \"message ").size();

class SilentUi : public talk::ChatUi {
public:
    void errorBox(QWidget *, const QString &, const QString &text) override { boxes.push_back(text); }
    std::optional<QString> runSaveDialog(QFileDialog &) override { return std::nullopt; }
    QStringList boxes;
};

std::string line(int seq)
{
    char msg[32];
    std::snprintf(msg, sizeof msg, "message %06d", seq);
    return std::string("L 12/16/2026 - 10:00:00: \"Player<2><STEAM_0:1:1><CT>\" say \"") + msg + "\"\n" + '\0';
}

int seqOf(const QString &text)
{
    const auto p = text.lastIndexOf("message ");
    return p < 0 ? -1 : text.mid(p + 8, 6).toInt();
}

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// The game server: a socket on 127.0.0.1 sending to the companion's port.
class Sender {
public:
    explicit Sender(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        m_to.sin_family = AF_INET;
        m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_to.sin_port = htons(static_cast<std::uint16_t>(port));
    }
    ~Sender() { ::close(m_fd); }
    void send(const std::string &s) { ::sendto(m_fd, s.data(), s.size(), 0, reinterpret_cast<sockaddr *>(&m_to), sizeof m_to); }

private:
    int m_fd;
    sockaddr_in m_to{};
};

long vmHwmKiB()
{
    std::ifstream in("/proc/self/status");
    std::string l;
    while (std::getline(in, l))
        if (l.rfind("VmHWM:", 0) == 0)
            return std::strtol(l.c_str() + 6, nullptr, 10);
    return -1;
}

// The kernel's drop count of the UDP sockets bound to port.
long kernelDrops(int port)
{
    std::ifstream udp("/proc/net/udp");
    std::string l;
    std::getline(udp, l);
    long drops = 0;
    while (std::getline(udp, l)) {
        std::istringstream in(l);
        std::vector<std::string> f;
        for (std::string w; in >> w;)
            f.push_back(w);
        if (f.size() >= 13 && std::stoi(f[1].substr(f[1].find(':') + 1), nullptr, 16) == port)
            drops += std::stol(f.back());
    }
    return drops;
}

// Counts the log's repaints and the longest pause between two of them.
class PaintWatch : public QObject {
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            stamps.push_back(Clock::now());
        return false;
    }
    std::vector<Clock::time_point> stamps;
};

void BM_Burst(benchmark::State &state)
{
    for (auto _ : state) {
        // The bare receiver: the listener's socket setup and a plain read loop.
        const int barePort = freePort();
        const int fd = talk::OpenLogSocket(barePort);
        int bareGot = 0, bareOutOfOrder = 0;
        Clock::time_point bareStart, bareEnd;
        std::thread reader([&] {
            char buf[talk::LogListener::kMaxDatagram];
            timeval tv{2, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            int last = -1;
            while (bareGot < kBurst) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;  // two seconds without data: the rest is lost
                const int seq = std::atoi(buf + kSeqOffset);
                if (seq <= last)
                    ++bareOutOfOrder;
                last = seq;
                ++bareGot;
                bareEnd = Clock::now();
            }
        });
        {
            Sender s(barePort);
            bareStart = Clock::now();
            for (int i = 0; i < kBurst; ++i)
                s.send(line(i));
        }
        reader.join();
        const long bareDrops = kernelDrops(barePort);
        ::close(fd);

        // The window.
        const int port = freePort();
        SilentUi ui;
        Tfrm_chat w({"-127.0.0.1", "-27015", "-1", "-pw", "-" + std::to_string(port)}, ui);
        w.show();
        PaintWatch paints;
        w.mem_display->viewport()->installEventFilter(&paints);
        QCoreApplication::processEvents();
        paints.stamps.clear();
        const auto start = Clock::now();
        std::thread sender([&] {
            Sender s(port);
            for (int i = 0; i < kBurst; ++i)
                s.send(line(i));
        });
        QTextDocument *doc = w.mem_display->document();
        auto lastProgress = Clock::now();
        int lastCount = 0;
        Clock::time_point end = start;
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const int count = doc->isEmpty() ? 0 : doc->blockCount();
            if (count != lastCount) {
                lastCount = count;
                lastProgress = end = Clock::now();
            }
            if (count >= kBurst || Clock::now() - lastProgress > std::chrono::seconds(3))
                break;
        }
        sender.join();
        int outOfOrder = 0, last = -1;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            const int seq = seqOf(b.text());
            if (seq <= last)
                ++outOfOrder;
            last = seq;
        }
        double maxGapMs = 0;
        int paintsInBurst = 0;
        for (std::size_t i = 0; i < paints.stamps.size(); ++i) {
            if (paints.stamps[i] > end)
                break;
            ++paintsInBurst;
            const auto prev = i == 0 ? start : paints.stamps[i - 1];
            maxGapMs = std::max(maxGapMs, std::chrono::duration<double, std::milli>(paints.stamps[i] - prev).count());
        }
        const double secs = std::chrono::duration<double>(end - start).count();
        const double bareSecs = std::chrono::duration<double>(bareEnd - bareStart).count();
        state.counters["window_lines_per_s"] = lastCount / secs;
        state.counters["bare_lines_per_s"] = bareGot / bareSecs;
        state.counters["window_lost"] = kBurst - lastCount;
        state.counters["window_kernel_drops"] = kernelDrops(port);
        state.counters["window_queue_drops"] = static_cast<double>(w.UDPServer.dropped());
        state.counters["window_out_of_order"] = outOfOrder;
        state.counters["bare_lost"] = kBurst - bareGot;
        state.counters["bare_kernel_drops"] = bareDrops;
        state.counters["bare_out_of_order"] = bareOutOfOrder;
        state.counters["repaints_per_s"] = paintsInBurst / secs;
        state.counters["max_repaint_gap_ms"] = maxGapMs;
        state.counters["VmHWM_MiB"] = vmHwmKiB() / 1024.0;
        w.UDPServer.stop();
        state.SetIterationTime(secs);
    }
}
BENCHMARK(BM_Burst)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_DelayAt1000PerSecond(benchmark::State &state)
{
    constexpr int kLines = 3000;
    for (auto _ : state) {
        const int port = freePort();
        SilentUi ui;
        Tfrm_chat w({"-127.0.0.1", "-27015", "-1", "-pw", "-" + std::to_string(port)}, ui);
        w.show();
        QCoreApplication::processEvents();
        std::vector<std::atomic<std::int64_t>> sentAt(kLines);
        std::vector<double> delays;
        delays.reserve(kLines);
        QTextDocument *doc = w.mem_display->document();
        // Every line that has come into the log since the last change, timed now.
        int seen = 0;
        QObject::connect(doc, &QTextDocument::contentsChanged, [&] {
            const auto now = Clock::now().time_since_epoch().count();
            for (QTextBlock b = doc->findBlockByNumber(seen); b.isValid(); b = b.next()) {
                if (!b.text().endsWith('"'))
                    break;  // the new line's block exists, its text is not in yet
                const int seq = seqOf(b.text());
                if (seq >= 0 && seq < kLines)
                    delays.push_back((now - sentAt[seq].load()) / 1e6);
                seen = b.blockNumber() + 1;
            }
        });
        std::atomic<bool> done{false};
        std::thread sender([&] {
            Sender s(port);
            const auto t0 = Clock::now();
            for (int i = 0; i < kLines; ++i) {
                std::this_thread::sleep_until(t0 + std::chrono::microseconds(1000 * i));
                sentAt[i] = Clock::now().time_since_epoch().count();
                s.send(line(i));
            }
            done = true;
        });
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while ((!done || static_cast<int>(delays.size()) < kLines) && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        sender.join();
        std::sort(delays.begin(), delays.end());
        const auto at = [&](double q) { return delays.empty() ? -1.0 : delays[static_cast<std::size_t>(q * (delays.size() - 1))]; };
        state.counters["lines_seen"] = static_cast<double>(delays.size());
        state.counters["median_delay_ms"] = at(0.5);
        state.counters["p99_delay_ms"] = at(0.99);
        state.counters["max_delay_ms"] = at(1.0);
        w.UDPServer.stop();
        state.SetIterationTime(kLines / 1000.0);
    }
}
BENCHMARK(BM_DelayAt1000PerSecond)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QTimer tick;  // wakes the benchmarks' event waits to look at their deadlines
    tick.start(50);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
