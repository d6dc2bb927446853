// A burst of 100,000 log lines from the server's address, all queued before the receiver
// starts: lines per second rendered by the window (offscreen) beside a bare receiver with
// the listener's socket setup and its batched read, both timed from the first datagram,
// with losses, repaints and peak memory; a steady 1,000 lines per second for 10 s, into
// an empty log and into one already at its capacity: the companion's CPU (all its
// threads) and the delay from a datagram's send to its line in the log and to the paint
// that puts it on screen; and a flood of 8 KiB lines at the built companion: its peak
// memory. Every stream comes from a sender process of its own (this program, started
// with --send), so the receivers' figures count the receiving alone.
#include "bench_clocks.h"
#include "chat_ui.h"
#include "log_listener.h"
#include "main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QPlainTextEdit>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstring>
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

// seq, and the send time on the monotonic clock (shared by all processes) in ns; the
// message is padded so that the datagram takes size bytes, when it is given.
std::string line(int seq, long long sentNs = 0, std::size_t size = 0)
{
    char msg[64];
    std::snprintf(msg, sizeof msg, "message %06d t=%lld", seq, sentNs);
    std::string text = std::string("L 12/16/2026 - 10:00:00: \"Player<2><STEAM_0:1:1><CT>\" say \"") + msg;
    if (text.size() + 3 < size)
        text.append(size - 3 - text.size(), 'x');
    return text + "\"\n" + '\0';
}

Clock::time_point timeOfNs(long long ns)
{
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns)));
}

long long sentAtOf(const QString &text)
{
    const auto p = text.lastIndexOf(" t=");
    return p < 0 ? -1 : text.mid(p + 3).chopped(1).toLongLong();
}

// The send time in a datagram of line(), or -1.
long long sentAtOf(const char *datagram)
{
    const char *t = std::strstr(datagram + kSeqOffset, " t=");
    return t ? std::atoll(t + 3) : -1;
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

// The sender process: count lines of size bytes (0: the short line) to port, as fast as
// it can (perSecond 0) or paced.
int runSender(int port, int count, int perSecond, std::size_t size)
{
    Sender s(port);
    const auto t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
        if (perSecond > 0)
            std::this_thread::sleep_until(t0 + std::chrono::microseconds(1000000LL * i / perSecond));
        s.send(line(i, nowNs(), size));
    }
    return 0;
}

class SenderProcess {
public:
    SenderProcess(int port, int count, int perSecond, std::size_t size = 0)
    {
        const std::string p = std::to_string(port), c = std::to_string(count), r = std::to_string(perSecond),
                          z = std::to_string(size);
        char *argv[] = {const_cast<char *>("bench_talk"), const_cast<char *>("--send"), const_cast<char *>(p.c_str()),
                        const_cast<char *>(c.c_str()), const_cast<char *>(r.c_str()), const_cast<char *>(z.c_str()),
                        nullptr};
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

double processCpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The kernel's drop counts of the UDP sockets bound to port, one per socket.
std::vector<long> socketDrops(int port)
{
    std::ifstream udp("/proc/net/udp");
    std::string l;
    std::getline(udp, l);
    std::vector<long> drops;
    while (std::getline(udp, l)) {
        std::istringstream in(l);
        std::vector<std::string> f;
        for (std::string w; in >> w;)
            f.push_back(w);
        if (f.size() >= 13 && std::stoi(f[1].substr(f[1].find(':') + 1), nullptr, 16) == port)
            drops.push_back(std::stol(f.back()));
    }
    return drops;
}

long kernelDrops(int port)
{
    long sum = 0;
    for (const long d : socketDrops(port))
        sum += d;
    return sum;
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
// datagrams or two seconds without one. Returns the datagrams read; first is the send
// time of the first, end the time the last was read.
int bareRead(int fd, int count, int &outOfOrder, Clock::time_point &first, Clock::time_point &end)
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
        if (got == 0)
            first = timeOfNs(sentAtOf(buffers.data()));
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
        // once the sender has queued the whole burst; its time runs from the first datagram.
        const int barePort = freePort();
        const int fd = talk::OpenLogSocket(barePort);
        holdBurst(fd);
        SenderProcess(barePort, kBurst, 0).join();
        int bareOutOfOrder = 0;
        Clock::time_point bareStart = Clock::now();
        Clock::time_point bareEnd = bareStart;
        const int bareGot = bareRead(fd, kBurst, bareOutOfOrder, bareStart, bareEnd);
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
        // The window's thread waits while the sender queues the burst; its listener takes
        // what it can into its queue meanwhile, so the time runs from the first datagram,
        // as the bare receiver's does. Repaint gaps count from the thread's release.
        SenderProcess(port, kBurst, 0).join();
        paints.stamps.clear();
        const auto released = Clock::now();
        QTextDocument *doc = w.mem_display->document();
        auto lastProgress = Clock::now();
        int lastCount = 0;
        Clock::time_point end = released;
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
        const Clock::time_point start = lastCount > 0 ? timeOfNs(sentAtOf(doc->begin().text())) : released;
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
            const auto prev = i == 0 ? released : paints.stamps[i - 1];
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
        state.counters["repaints_per_s"] = paintsInBurst / std::max(1e-9, std::chrono::duration<double>(end - released).count());
        state.counters["max_repaint_gap_ms"] = maxGapMs;
        state.counters["VmHWM_MiB"] = statusKiB() / 1024.0;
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

// The stream's lines at the end of the log that came after the one of sequence number
// seen, oldest first; seen becomes the newest. Lines without a send time (the filling)
// end the walk, as does a last block whose text is not in yet.
std::vector<QTextBlock> newLines(QTextDocument *doc, int &seen)
{
    std::vector<QTextBlock> found;
    QTextBlock b = doc->lastBlock();
    if (b.isValid() && !b.text().endsWith('"'))
        b = b.previous();
    for (; b.isValid() && sentAtOf(b.text()) > 0 && seqOf(b.text()) > seen; b = b.previous())
        found.push_back(b);
    std::reverse(found.begin(), found.end());
    if (!found.empty())
        seen = seqOf(found.back().text());
    return found;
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
        for (const QTextBlock &b : newLines(m_doc, m_seen))
            delays.push_back((now - sentAtOf(b.text())) / 1e6);
        return false;
    }
    std::vector<double> delays;
    int paints = 0;

private:
    QTextDocument *m_doc;
    int m_seen = -1;
};

// lines chat lines like the stream's, without a send time: the log as a long session
// leaves it. They go in as a steady stream's do, a frame's worth of lines in one edit,
// each frame painted with the end in view, so that every line is laid out once, when it
// shows, between the other work of the window; it takes a fraction of the session's time.
void fillLog(QPlainTextEdit *view, int lines)
{
    constexpr int kFrameLines = 16;
    QTextCharFormat chat;
    chat.setForeground(Qt::black);
    chat.setFontWeight(QFont::Normal);
    QTextDocument *doc = view->document();
    for (int i = 0; i < lines;) {
        QTextCursor c(doc);
        c.beginEditBlock();
        c.movePosition(QTextCursor::End);
        for (const int end = std::min(lines, i + kFrameLines); i < end; ++i) {
            if (!doc->isEmpty())
                c.insertBlock(QTextBlockFormat(), chat);
            c.insertText(QStringLiteral("Player :  \"message %1 t=0\"").arg(i % 1000000, 6, 10, QLatin1Char('0')), chat);
        }
        c.endEditBlock();
        view->moveCursor(QTextCursor::End);
        view->viewport()->repaint();
    }
}

// The argument: the lines in the log when the stream starts (0, or the log's capacity, so
// that every line that comes makes the oldest go).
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
        const auto fillStart = Clock::now();
        fillLog(w.mem_display, static_cast<int>(state.range(0)));
        state.counters["fill_s"] = std::chrono::duration<double>(Clock::now() - fillStart).count();
        state.counters["lines_in_log_before"] = w.mem_display->document()->blockCount();
        QTextDocument *doc = w.mem_display->document();
        std::vector<double> inLog;
        inLog.reserve(kLines);
        int seen = -1;
        QObject::connect(doc, &QTextDocument::contentsChanged, [&] {
            const long long now = nowNs();
            for (const QTextBlock &b : newLines(doc, seen))
                inLog.push_back((now - sentAtOf(b.text())) / 1e6);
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
        state.counters["lines_in_log_after"] = doc->blockCount();
        state.counters["cpu_percent_of_one_core"] = 100 * cpu / secs;
        state.counters["cpu_us_per_line"] = 1e6 * cpu / kLines;
        state.counters["ui_thread_cpu_percent"] = 100 * uiCpu / secs;
        state.counters["repaints_per_s"] = onScreen.paints / secs;
        state.counters["VmHWM_MiB"] = statusKiB() / 1024.0;
        state.counters["VmRSS_MiB"] = statusKiB("VmRSS:") / 1024.0;
        putDelays(state, "in_log", inLog);
        putDelays(state, "on_screen", onScreen.delays);
        w.UDPServer.stop();
        state.SetIterationTime(secs);
    }
}
BENCHMARK(BM_Steady1000PerSecond)
    ->ArgName("lines_before")
    ->Arg(0)
    ->Arg(Tfrm_chat::kMaxLogLines)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The built companion beside this program, its log on port: the pid, or -1.
pid_t startCompanion(int port)
{
    std::string exe(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n <= 0)
        return -1;
    exe.resize(static_cast<std::size_t>(n));
    const std::string program = exe.substr(0, exe.rfind('/') + 1) + "ostreltalk";
    const std::string listen = "-" + std::to_string(port);
    char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>("-127.0.0.1"), const_cast<char *>("-27015"),
                    const_cast<char *>("-1"), const_cast<char *>("-pw"), const_cast<char *>(listen.c_str()), nullptr};
    pid_t pid = -1;
    return ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// The CPU time of process pid so far, in clock ticks (-1 once it is gone).
long long cpuTicksOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return -1;
    // The fields after the program's name, which may hold blanks: utime and stime are
    // the 12th and 13th of them.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string f;
    long long ticks = 0;
    for (int i = 1; i <= 13 && fields >> f; ++i)
        if (i >= 12)
            ticks += std::atoll(f.c_str());
    return ticks;
}

// 100,000 lines of 8 KiB, as fast as the sender can, at the built companion: its peak
// memory once it has taken what reached it (its CPU time stands still for half a second).
void BM_Flood8KiB(benchmark::State &state)
{
    constexpr int kFlood = 100000;
    constexpr std::size_t kSize = talk::LogListener::kMaxDatagram;
    for (auto _ : state) {
        const int port = freePort();
        const pid_t companion = startCompanion(port);
        if (companion <= 0) {
            state.SkipWithError("the companion did not start");
            break;
        }
        const auto bound = Clock::now() + std::chrono::seconds(20);
        while (socketDrops(port).empty() && Clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto start = Clock::now();
        SenderProcess(port, kFlood, 0, kSize).join();
        const double sendSecs = std::chrono::duration<double>(Clock::now() - start).count();
        const auto idleBound = Clock::now() + std::chrono::seconds(60);
        for (long long before = -2, now = cpuTicksOf(companion); now != before && Clock::now() < idleBound;
             now = cpuTicksOf(companion)) {
            before = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        const double drainSecs = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["companion_VmHWM_MiB"] = statusKiB("VmHWM:", std::to_string(companion)) / 1024.0;
        state.counters["companion_cpu_s"] = static_cast<double>(cpuTicksOf(companion)) / ::sysconf(_SC_CLK_TCK);
        state.counters["send_s"] = sendSecs;
        state.counters["kernel_drops"] = kernelDrops(port);
        ::kill(companion, SIGTERM);  // it ends with its LOG OFF
        ::waitpid(companion, nullptr, 0);
        state.SetIterationTime(drainSecs);
    }
}
BENCHMARK(BM_Flood8KiB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 6 && std::string(argv[1]) == "--send")
        return runSender(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::strtoul(argv[5], nullptr, 10));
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
