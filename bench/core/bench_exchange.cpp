// One "players" exchange (no log, no wait window) against the fake game server, and a
// bare request and reply over a plain blocking socket to the same fake server, both on
// loopback, so the ratio holds the exchange's own cost alone; and a "status" exchange
// whose reply comes in two datagrams beside a bare reader of the same two datagrams. At
// the end the program prints the ratios of the medians.
// On a shared machine many short repetitions in random order keep load changes from
// falling on one side only (one command line):
//   bench_exchange --benchmark_repetitions=30 --benchmark_min_time=0.1
//                  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include "UDPIOfuncs.h"
#include "fake_game_server.h"
#include "median_reporter.h"
#include "udp_endpoint.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <arpa/inet.h>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The console's side, reduced to what an exchange without log or wait window touches.
class CountingHost : public ExchangeHost {
public:
    UdpEndpoint udp;
    std::int64_t sent = 0, received = 0, replies = 0, lines = 0;

    UdpEndpoint &UDPClient() override { return udp; }
    void AddBytesSent(std::int32_t n) override { sent += n; }
    void AddBytesReceived(std::int32_t n) override { received += n; }
    void UpdateByteCounter() override {}
    std::string RconChallenge() const override { return {}; }
    void SetRconChallenge(const std::string &) override {}
    std::string RconPassword() const override { return {}; }
    bool HasRconPassword() const override { return false; }
    void ShowServerDetails(const TDetailInfo &) override { ++replies; }
    void ShowPlayerList(const TQueryPlayerList &list) override { replies += list.Count ? 1 : 0; }
    void ShowRules(const TRuleList &) override { ++replies; }
    std::string RconCommandText() const override { return {}; }
    void AppendRconOutput(const std::string &) override { ++lines; }
    void AppendRconOutputLines(const std::vector<std::string> &l) override { lines += static_cast<std::int64_t>(l.size()); }
    void ShowWaitWindow() override {}
    void HideWaitWindow() override {}
    void PlayResSound(const std::string &, bool) override {}
    void ShowTimeoutBox() override {}
};

void BM_Exchange(benchmark::State &state)
{
    fake::FakeGameServer server;
    CountingHost host;
    std::int64_t n = 0;
    for (auto _ : state) {
        if (!SendAndReceiveEx(host, server.host(), server.port(), "players", TLogProc(), true, false)) {
            state.SkipWithError("time-out");
            break;
        }
        if (++n % 4096 == 0)
            server.clearReceived();  // the server's record would grow without end
    }
    if (host.replies != n)
        state.SkipWithError("a reply was not shown");
}

// A "status" of 20 players: the output comes back as two 'l' datagrams.
std::string twoDatagramStatus()
{
    std::vector<fake::EngineRow> rows;
    for (int slot = 1; slot <= 20; ++slot)
        rows.push_back({slot, "Player " + std::to_string(slot), 100 + slot, "STEAM_0:1:" + std::to_string(slot), slot,
                        false, 0, 0, 0, 60 * slot, 40, 0, "192.0.2." + std::to_string(slot) + ":27005"});
    return fake::engineStatus(rows);
}

// The status through the remote console, joined into one reply: the second datagram
// follows the first at once, and the reader waits for no third since the second is
// well below the server's chunk size.
void BM_StatusExchange(benchmark::State &state)
{
    fake::FakeGameServer server;
    server.statusText = twoDatagramStatus();
    if (fake::textChunks(server.statusText).size() != 2) {
        state.SkipWithError("the status is not two datagrams");
        return;
    }
    const auto lineCount = static_cast<std::int64_t>(std::count(server.statusText.begin(), server.statusText.end(), '\n'));
    CountingHost host;
    const std::string cmd = RconRequest(server.challenge, server.password, "status");
    std::int64_t n = 0;
    for (auto _ : state) {
        if (!SendAndReceiveEx(host, server.host(), server.port(), cmd, TLogProc(), true, false)) {
            state.SkipWithError("time-out");
            break;
        }
        if (++n % 4096 == 0)
            server.clearReceived();
    }
    if (host.lines != n * lineCount)
        state.SkipWithError("the status was not shown whole");
}

// 127.0.0.1 at port.
sockaddr_in loopbackAddress(std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

int udpSocket(sockaddr_in &bound)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bound = loopbackAddress(0);
    ::bind(fd, reinterpret_cast<sockaddr *>(&bound), sizeof bound);
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &len);
    return fd;
}

void BM_BareRoundTrip(benchmark::State &state)
{
    fake::FakeGameServer server;
    const sockaddr_in to = loopbackAddress(server.port());
    sockaddr_in local{};
    const int fd = udpSocket(local);
    const fake::Bytes request = CommandDatagram("players");
    std::uint8_t buf[8192];
    std::int64_t n = 0;
    for (auto _ : state) {
        ::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
        sockaddr_in from{};
        socklen_t len = sizeof from;
        if (::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &len) <= 0) {
            state.SkipWithError("recvfrom failed");
            break;
        }
        benchmark::DoNotOptimize(buf);
        if (++n % 4096 == 0)
            server.clearReceived();  // as in the exchange's loop
    }
    ::close(fd);
}

// The same status request over a plain blocking socket, and its two datagrams read as
// they come: what the status exchange costs beyond the wire.
void BM_BareStatusReader(benchmark::State &state)
{
    fake::FakeGameServer server;
    server.statusText = twoDatagramStatus();
    const sockaddr_in to = loopbackAddress(server.port());
    sockaddr_in local{};
    const int fd = udpSocket(local);
    const fake::Bytes request = CommandDatagram(RconRequest(server.challenge, server.password, "status"));
    std::uint8_t buf[2][8192];
    std::int64_t n = 0;
    for (auto _ : state) {
        ::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
        bool failed = false;
        for (auto &b : buf) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            failed = failed || ::recvfrom(fd, b, sizeof b, 0, reinterpret_cast<sockaddr *>(&from), &len) <= 0;
        }
        if (failed) {
            state.SkipWithError("recvfrom failed");
            break;
        }
        benchmark::DoNotOptimize(buf);
        if (++n % 4096 == 0)
            server.clearReceived();
    }
    ::close(fd);
}

BENCHMARK(BM_Exchange)->UseRealTime();
BENCHMARK(BM_BareRoundTrip)->UseRealTime();
BENCHMARK(BM_StatusExchange)->UseRealTime();
BENCHMARK(BM_BareStatusReader)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double exchange = reporter.median("BM_Exchange"), bare = reporter.median("BM_BareRoundTrip");
    if (exchange > 0 && bare > 0)
        std::printf("median exchange %.2f us, median bare round trip %.2f us, ratio %.3f\n", exchange * 1e6,
                    bare * 1e6, exchange / bare);
    const double status = reporter.median("BM_StatusExchange"), reader = reporter.median("BM_BareStatusReader");
    if (status > 0 && reader > 0)
        std::printf("median two-datagram status exchange %.2f us, median bare reader of the same datagrams %.2f us, "
                    "ratio %.3f\n",
                    status * 1e6, reader * 1e6, status / reader);
    return 0;
}
