// A burst of 100,000 log lines from the server's address, all queued before the receiver
// starts: lines per second rendered by the window (offscreen) beside a bare receiver with
// the listener's socket setup and its batched read, with losses, repaints and peak
// memory; and a steady 1,000 lines per second for 10 s: the companion's CPU (all its
// threads) and the delay from a datagram's send to its line in the log and to the paint
// that puts it on screen. Every stream comes from a sender process of its own (this
// program, started with --send), so the receivers' figures count the receiving alone.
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
#include <spawn.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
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

// seq, and the send time on the monotonic clock (shared by all processes) in ns.
std::string line(int seq, long long sentNs = 0)
{
    char msg[64];
    std::snprintf(msg, sizeof msg, "message %06d t=%lld", seq, sentNs);
    return std::string("L 12/16/2026 - 10:00:00: \"Player<2><STEAM_0:1:1><CT>\" say \"") + msg + "\"\n" + '\0';
}

long long sentAtOf(const QString &text)
{
    const auto p = text.lastIndexOf(" t=");
    return p < 0 ? -1 : text.mid(p + 3).chopped(1).toLongLong();
}

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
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

// The sender process: count lines to port, as fast as it can (perSecond 0) or paced.
int runSender(int port, int count, int perSecond)
{
    Sender s(port);
    const auto t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
        if (perSecond > 0)
            std::this_thread::sleep_until(t0 + std::chrono::microseconds(1000000LL * i / perSecond));
        s.send(line(i, nowNs()));
    }
    return 0;
}

class SenderProcess {
public:
    SenderProcess(int port, int count, int perSecond)
    {
        const std::string p = std::to_string(port), c = std::to_string(count), r = std::to_string(perSecond);
        char *argv[] = {const_cast<char *>("bench_talk"), const_cast<char *>("--send"), const_cast<char *>(p.c_str()),
                        const_cast<char *>(c.c_str()), const_cast<char *>(r.c_str()), nullptr};
        if (::posix_spawn(&m_pid, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0)
            m_pid = -1;
    }
    ~SenderProcess() { join(); }
    bool started() const { return m_pid > 0; }
    void join()
    {
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

double threadCpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double processCpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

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

// Room for a whole burst in a socket's receive buffer (beyond the system's cap only for a
// privileged process; otherwise the kernel's drops show in the figures).
void holdBurst(int fd)
{
    const int size = 256 << 20;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

// This process's UDP socket bound to port: the window's listener keeps its own.
int socketOnPort(int port)
{
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        int type = 0;
        socklen_t typeLen = sizeof type;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0 && a.sin_family == AF_INET &&
            ntohs(a.sin_port) == port && ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLen) == 0 &&
            type == SOCK_DGRAM)
            return fd;
    }
    return -1;
}

// The listener's read without the window: batches of 64 by recvmmsg, until count
// datagrams or two seconds without one. Returns the datagrams read; end is the time of
// the last.
int bareRead(int fd, int count, int &outOfOrder, Clock::time_point &end)
{
    constexpr unsigned kBatch = 64;
    std::vector<char> buffers(kBatch * talk::LogListener::kMaxDatagram);
    mmsghdr msgs[kBatch];
    iovec iov[kBatch];
    int got = 0, last = -1;
    outOfOrder = 0;
    while (got < count) {
        for (unsigned i = 0; i < kBatch; ++i) {
            iov[i] = {buffers.data() + i * talk::LogListener::kMaxDatagram, talk::LogListener::kMaxDatagram};
            msgs[i] = {};
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        const int n = ::recvmmsg(fd, msgs, kBatch, MSG_DONTWAIT, nullptr);
        if (n <= 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                break;  // two seconds without data: the rest is lost
            continue;
        }
        for (int i = 0; i < n; ++i) {
            const int seq = std::atoi(buffers.data() + i * talk::LogListener::kMaxDatagram + kSeqOffset);
            if (seq <= last)
                ++outOfOrder;
            last = seq;
        }
        got += n;
        end = Clock::now();
    }
    return got;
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
        // The bare receiver: the listener's socket setup and its batched read, started
        // once the sender has queued the whole burst.
        const int barePort = freePort();
        const int fd = talk::OpenLogSocket(barePort);
        holdBurst(fd);
        SenderProcess(barePort, kBurst, 0).join();
        int bareOutOfOrder = 0;
        const Clock::time_point bareStart = Clock::now();
        Clock::time_point bareEnd = bareStart;
        const int bareGot = bareRead(fd, kBurst, bareOutOfOrder, bareEnd);
        const long bareDrops = kernelDrops(barePort);
        ::close(fd);

        // The window.
        const int port = freePort();
        SilentUi ui;
        Tfrm_chat w({"-127.0.0.1", "-27015", "-1", "-pw", "-" + std::to_string(port)}, ui);
        w.show();
        holdBurst(socketOnPort(port));
        PaintWatch paints;
        w.mem_display->viewport()->installEventFilter(&paints);
        QCoreApplication::processEvents();
        // The window's thread waits while the sender queues the burst (its listener takes
        // what it can into its queue); the time runs from then on.
        SenderProcess(port, kBurst, 0).join();
        paints.stamps.clear();
        const auto start = Clock::now();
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
        state.counters["window_to_bare_time_per_line"] = secs / bareSecs * bareGot / std::max(1, lastCount);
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

// Delays in ms: median, 99th percentile, maximum.
void putDelays(benchmark::State &state, const char *name, std::vector<double> delays)
{
    std::sort(delays.begin(), delays.end());
    const auto at = [&](double q) { return delays.empty() ? -1.0 : delays[static_cast<std::size_t>(q * (delays.size() - 1))]; };
    state.counters[std::string(name) + "_median_ms"] = at(0.5);
    state.counters[std::string(name) + "_p99_ms"] = at(0.99);
    state.counters[std::string(name) + "_max_ms"] = at(1.0);
}

// At every paint of the view, the lines that came into the log since the one before are on
// screen: the view keeps the end in sight.
class ScreenDelays : public QObject {
public:
    explicit ScreenDelays(QTextDocument *doc) : m_doc(doc) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::Paint)
            return false;
        const long long now = nowNs();
        ++paints;
        for (QTextBlock b = m_doc->findBlockByNumber(m_seen); b.isValid(); b = b.next()) {
            if (const long long sent = sentAtOf(b.text()); sent > 0)
                delays.push_back((now - sent) / 1e6);
            m_seen = b.blockNumber() + 1;
        }
        return false;
    }
    std::vector<double> delays;
    int paints = 0;

private:
    QTextDocument *m_doc;
    int m_seen = 0;
};

void BM_Steady1000PerSecond(benchmark::State &state)
{
    constexpr int kLines = 10000;
    constexpr int kRate = 1000;
    for (auto _ : state) {
        const int port = freePort();
        SilentUi ui;
        Tfrm_chat w({"-127.0.0.1", "-27015", "-1", "-pw", "-" + std::to_string(port)}, ui);
        w.show();
        QCoreApplication::processEvents();
        QTextDocument *doc = w.mem_display->document();
        std::vector<double> inLog;
        inLog.reserve(kLines);
        int seen = 0;
        QObject::connect(doc, &QTextDocument::contentsChanged, [&] {
            const long long now = nowNs();
            for (QTextBlock b = doc->findBlockByNumber(seen); b.isValid(); b = b.next()) {
                if (!b.text().endsWith('"'))
                    break;  // the new line's block exists, its text is not in yet
                if (const long long sent = sentAtOf(b.text()); sent > 0)
                    inLog.push_back((now - sent) / 1e6);
                seen = b.blockNumber() + 1;
            }
        });
        ScreenDelays onScreen(doc);
        w.mem_display->viewport()->installEventFilter(&onScreen);
        const double cpu0 = processCpuSeconds(), ui0 = threadCpuSeconds();
        const auto start = Clock::now();
        SenderProcess sender(port, kLines, kRate);
        const auto deadline = start + std::chrono::seconds(20);
        while ((static_cast<int>(onScreen.delays.size()) < kLines) && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double secs = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = processCpuSeconds() - cpu0, uiCpu = threadCpuSeconds() - ui0;
        sender.join();
        state.counters["lines_on_screen"] = static_cast<double>(onScreen.delays.size());
        state.counters["cpu_percent_of_one_core"] = 100 * cpu / secs;
        state.counters["cpu_us_per_line"] = 1e6 * cpu / kLines;
        state.counters["ui_thread_cpu_percent"] = 100 * uiCpu / secs;
        state.counters["repaints_per_s"] = onScreen.paints / secs;
        putDelays(state, "in_log", inLog);
        putDelays(state, "on_screen", onScreen.delays);
        w.UDPServer.stop();
        state.SetIterationTime(secs);
    }
}
BENCHMARK(BM_Steady1000PerSecond)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::string(argv[1]) == "--send")
        return runSender(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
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
