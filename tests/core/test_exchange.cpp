// The exchange over real sockets: the console's endpoint against the fake game server
// on 127.0.0.1, a stranger on 127.0.0.2, and a recorder in the console's place.
#include <atomic>
#include <thread>
#include "UDPIOfuncs.h"

#include "exchange_recorder.h"
#include "fake_game_server.h"
#include "reply_reader.h"
#include "stdfuncs.h"
#include "udp_endpoint.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using fake::Bytes;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The dump with nothing masked, for comparing log lines with expected bytes.
std::string hex(const Bytes &b)
{
    return DumpLine(b.data(), b.size(), "", "");
}

std::string hexText(const std::string &s)
{
    return hex(fake::bytesOf(s));
}

// Polls for input only, so the datagram stays queued. Returns true when something is readable
// within the given time, and false on a time-out or a poll error.
bool readable(int fd, milliseconds within)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(within.count())) > 0;
}

long msSince(Clock::time_point t)
{
    return static_cast<long>(std::chrono::duration_cast<milliseconds>(Clock::now() - t).count());
}

class Exchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.udp.setReceiveTimeout(3000);  // replies that must come get plenty of time
        // The recorder uses the fake server's password, so a chained rcon command carries the
        // password the server holds.
        host.password = server.password;
        // The command a challenge reply chains: here it leads to "rcon <challenge> secret say hi".
        host.command = "say hi";
    }

    // One exchange with the fixture's server. With log false an empty TLogProc is passed, so
    // nothing is logged. echo and wait go through as the last two flags; with the last one false,
    // no wait window is shown.
    bool ex(const std::string &cmd, bool log, bool echo, bool wait)
    {
        return SendAndReceiveEx(host, server.host(), server.port(), cmd, log ? host.log() : TLogProc(), echo, wait);
    }

    // The log line for a received datagram as the recorder stores it, "log " included. The count
    // goes through FormatThousands, so 8,192 is written "8.192", as
    // LargeRepliesTakenWholeAndLogged checks.
    std::string receivedLine(std::size_t n) const
    {
        return "log Daten Empfangen von 127.0.0.1:" + std::to_string(server.port()) + " (" +
               FormatThousands(static_cast<std::int32_t>(n)) + " bytes)";
    }

    fake::FakeGameServer server;
    ExchangeRecorder host;
};

TEST_F(Exchange, PlayersRequestItsLogLinesAndTheOrderOfEvents)
{
    const Bytes reply = fake::playersReply(server.players);
    ASSERT_TRUE(SendAndReceive(host, server.host(), server.port(), "players", host.log(), true));

    // The order: the send count, then the request's two log lines, then the wait window shown
    // before the receive and hidden after it. The received datagram's log lines come only after
    // the window is hidden, and the parsed list comes last.
    const std::vector<std::string> expected{
        "sent 12",
        "log Daten gesendet (12)",
        "log FF FF FF FF 70 6C 61 79 65 72 73 00 ",
        "wait shown",
        "received " + std::to_string(reply.size()),
        "counter",
        "wait hidden",
        receivedLine(reply.size()),
        "log " + hex(reply),
        "players",
    };
    EXPECT_EQ(host.events, expected);
    EXPECT_EQ(host.bytesSent, 12);
    EXPECT_EQ(host.bytesReceived, static_cast<std::int32_t>(reply.size()));
    ASSERT_EQ(host.playerLists.size(), 1u);
    // The fake server lists two players. The second one's -2 frags check that negative scores come
    // through signed.
    ASSERT_EQ(host.playerLists[0].Count, 2);
    EXPECT_EQ(host.playerLists[0].Items[1].Name.str(), "Bob");
    EXPECT_EQ(host.playerLists[0].Items[1].Frags, -2);

    const auto got = server.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, CommandDatagram("players"));
    // After the exchange the endpoint stays connected to the server's address and port.
    EXPECT_EQ(host.udp.host(), server.host());
    EXPECT_EQ(host.udp.port(), server.port());
}

TEST_F(Exchange, EveryExchangeSendsFromTheSameLocalPort)
{
    ASSERT_TRUE(ex("details", false, true, false));
    ASSERT_TRUE(ex("rules", false, true, false));
    const auto got = server.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].fromPort, host.udp.localPort());
    EXPECT_EQ(got[1].fromPort, host.udp.localPort());
    // "details" and "rules" with their five framing bytes each: 12 + 10.
    EXPECT_EQ(host.bytesSent, 12 + 10);
    ASSERT_EQ(host.details.size(), 1u);
    EXPECT_EQ(host.details[0].HostName, "Fake Server");
    ASSERT_EQ(host.ruleLists.size(), 1u);
    EXPECT_EQ(host.ruleLists[0].Items[0].Name.str(), "mp_timelimit");
}

TEST_F(Exchange, ServersInTurnShareTheOneLocalPort)
{
    // The socket is connected to each server in turn; its port stays the same.
    fake::FakeGameServer other("127.0.0.3");
    // Going back to the first server after the other checks that reconnecting returns to it on the
    // same local port.
    for (fake::FakeGameServer *s : {&server, &other, &server}) {
        host.details.clear();
        ASSERT_TRUE(SendAndReceiveEx(host, s->host(), s->port(), "details", TLogProc(), true, false));
        EXPECT_EQ(host.details.size(), 1u);
    }
    for (const auto &got : {server.received(), other.received()})
        for (const fake::Received &r : got)
            EXPECT_EQ(r.fromPort, host.udp.localPort());
    EXPECT_EQ(server.received().size(), 2u);
    EXPECT_EQ(other.received().size(), 1u);
}

TEST_F(Exchange, NoLogNoWaitWindow)
{
    ASSERT_TRUE(ex("details", false, false, false));
    const auto n = fake::detailsReply(server.details).size();
    // Without a log and a wait window, only the send, the receive, the counter and the parsed
    // reply remain.
    EXPECT_EQ(host.events, (std::vector<std::string>{"sent 12", "received " + std::to_string(n), "counter", "details"}));
}

TEST_F(Exchange, LargeRepliesTakenWholeAndLogged)
{
    // 1,400 bytes and 8,192 bytes; 8,193 bytes is refused as a receive error in
    // OversizedDatagramIsAReceiveErrorAndTheEndpointGoesOn.
    for (const std::size_t size : {1400u, 8192u}) {
        SCOPED_TRACE(size);
        Bytes reply(size, 0x5A);
        reply[0] = reply[1] = reply[2] = reply[3] = 0xFF;
        reply[4] = 'm';
        // A distinct last byte makes a cut-off tail show up in the dump.
        reply[size - 1] = 0xA7;
        server.setResponder([reply](const std::string &) { return std::vector<Bytes>{reply}; });
        host.logLines.clear();
        const std::int32_t before = host.bytesReceived;

        ASSERT_TRUE(ex("details", true, true, true));
        // Two lines for the request and two for the received datagram.
        ASSERT_EQ(host.logLines.size(), 4u);
        EXPECT_EQ("log " + host.logLines[2], receivedLine(size));
        // Three characters per byte: two hex digits and a blank.
        EXPECT_EQ(host.logLines[3].size(), size * 3);
        EXPECT_EQ(host.logLines[3], hex(reply));
        EXPECT_EQ(host.bytesReceived - before, static_cast<std::int32_t>(size));
    }
    EXPECT_EQ(host.logLines[2], "Daten Empfangen von 127.0.0.1:" + std::to_string(server.port()) + " (8.192 bytes)");
}

// A receive error: the wait window goes, nothing is counted, refreshed or logged.
void expectReceiveError(const ExchangeRecorder &host)
{
    EXPECT_EQ(host.bytesReceived, 0);
    EXPECT_EQ(host.count("counter"), 0);
    EXPECT_EQ(host.count("wait shown"), 1);
    EXPECT_EQ(host.count("wait hidden"), 1);
    EXPECT_EQ(host.logLines.size(), 2u);  // the request's two lines only
    ASSERT_FALSE(host.events.empty());
    EXPECT_EQ(host.events.back(), "wait hidden");
    EXPECT_EQ(host.events.size(), 5u);  // sent, its two log lines, wait shown, wait hidden
}

TEST_F(Exchange, EmptyDatagramIsAReceiveError)
{
    // The server answers with one datagram of zero bytes.
    server.setResponder([](const std::string &) { return std::vector<Bytes>{Bytes{}}; });
    try {
        ex("details", true, true, true);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        // An empty datagram from the server is thrown with the code 0 in the message.
        EXPECT_STREQ(e.what(), "UDP Receive Error = 0.");
    }
    expectReceiveError(host);
}

TEST_F(Exchange, OversizedDatagramIsAReceiveErrorAndTheEndpointGoesOn)
{
    server.setResponder([](const std::string &cmd) {
        if (cmd == "details")
            return std::vector<Bytes>{Bytes(8193, 0xFF)};
        return std::vector<Bytes>{fake::rulesReply({{"a", "b"}})};
    });
    EXPECT_THROW(ex("details", true, true, true), Exception);
    expectReceiveError(host);

    // The oversized datagram is gone; the next exchange gets its own reply.
    host.events.clear();
    ASSERT_TRUE(ex("rules", false, true, false));
    EXPECT_EQ(host.count("rules"), 1);
}

TEST_F(Exchange, TimeOutAfterTheFullReceiveTimeOut)
{
    server.silenceAll();
    host.udp.setReceiveTimeout(300);
    const auto start = Clock::now();
    long atBox = -1;
    // Records when the time-out box appears. It must not come before the 300 ms time-out, and it
    // must come well before two seconds.
    host.onTimeoutBox = [&] { atBox = msSince(start); };

    EXPECT_FALSE(ex("details", true, true, true));
    EXPECT_GE(atBox, 300);
    EXPECT_LT(atBox, 2000);
    // A time-out still records "received 0" and the counter before the window is hidden. Then come
    // the sound, the box and the log line, unlike a receive error, which ends at "wait hidden".
    const std::vector<std::string> expected{
        "sent 12", "log Daten gesendet (12)", "log FF FF FF FF 64 65 74 61 69 6C 73 00 ",
        "wait shown", "received 0", "counter", "wait hidden",
        "sound TIMEOUT nowait", "timeout box", "log TimeOut!!!",
    };
    EXPECT_EQ(host.events, expected);
    EXPECT_EQ(host.bytesReceived, 0);
}

TEST_F(Exchange, TimeOutWithoutLogAndWaitWindowStillGivesTheNotice)
{
    server.silenceAll();
    host.udp.setReceiveTimeout(300);
    EXPECT_FALSE(ex("rcon 1 pw kick #1", false, false, false));
    // "rcon 1 pw kick #1" is 17 bytes, plus 5 is 22. The sound and the box still come without a
    // log or a wait window.
    EXPECT_EQ(host.events, (std::vector<std::string>{"sent 22", "received 0", "counter", "sound TIMEOUT nowait",
                                                     "timeout box"}));
}

TEST_F(Exchange, AWaitKeepsTheTimeOutItBeganWith)
{
    server.silenceAll();
    host.udp.setReceiveTimeout(400);
    // The hook raises the time-out to 10 s in the middle of the wait. The wait must still end near
    // 400 ms, so its deadline is fixed when it begins, while the new value stays for later
    // exchanges.
    host.udp.setIdleHook([&] { host.udp.setReceiveTimeout(10000); });
    const auto start = Clock::now();
    EXPECT_FALSE(ex("details", false, true, false));
    EXPECT_LT(msSince(start), 3000);
    EXPECT_EQ(host.udp.receiveTimeout(), 10000);
}

TEST_F(Exchange, ServerThatIsNotRunningTimesOut)
{
    // A port nobody listens on: the ICMP answer is no reply and no error.
    std::uint16_t deadPort = 0;
    {
        // The stranger's socket is closed at the end of this scope, which leaves its port with
        // nobody listening.
        fake::Stranger gone("127.0.0.1");
        deadPort = gone.port();
    }
    host.udp.setReceiveTimeout(300);
    EXPECT_FALSE(SendAndReceiveEx(host, "127.0.0.1", deadPort, "details", host.log(), true, true));
    EXPECT_EQ(host.count("timeout box"), 1);
}

TEST_F(Exchange, LateReplyIsDrainedByTheNextExchange)
{
    host.udp.setReceiveTimeout(300);
    // A 600 ms delay against a 300 ms time-out makes the details reply arrive after its exchange
    // has given up.
    server.setDelay(milliseconds(600));
    EXPECT_FALSE(ex("details", false, true, false));

    // The details reply arrives after its exchange has given up.
    ASSERT_TRUE(readable(host.udp.fd(), milliseconds(3000)));
    server.setDelay(milliseconds(0));
    host.events.clear();
    host.logLines.clear();
    host.udp.setReceiveTimeout(3000);
    EXPECT_TRUE(ex("players", true, true, false));
    EXPECT_EQ(host.events.back(), "players");
    // The drained details reply is logged but not parsed. Only the players reply is taken.
    EXPECT_TRUE(host.details.empty());
    EXPECT_EQ(host.playerLists.size(), 1u);
    // The drained datagram is logged like any received one, before the request.
    const Bytes late = fake::detailsReply(server.details);
    // At least six log lines: the request's two, the drained datagram's two and the reply's two.
    ASSERT_GE(host.logLines.size(), 6u);
    EXPECT_EQ("log " + host.logLines[2], receivedLine(late.size()));
    EXPECT_EQ(host.logLines[3], hex(late));

    // And the next exchange finds nothing left over.
    EXPECT_TRUE(ex("rules", false, true, false));
    EXPECT_EQ(host.ruleLists.size(), 1u);
    EXPECT_EQ(host.playerLists.size(), 1u);
}

TEST_F(Exchange, StrayDatagramQueuedBeforeARequestIsNotItsReply)
{
    server.silenceAll();
    host.udp.setReceiveTimeout(300);
    EXPECT_FALSE(ex("details", false, true, false));  // connects the endpoint to the server
    // The server sends a details reply that nobody asked for, which is queued before the players
    // request goes out.
    server.sendTo("127.0.0.1", host.udp.localPort(), fake::detailsReply(server.details));
    ASSERT_TRUE(readable(host.udp.fd(), milliseconds(3000)));
    host.events.clear();

    const auto start = Clock::now();
    // The players exchange must run its full 300 ms and time out, and the queued details reply is
    // not parsed.
    EXPECT_FALSE(ex("players", false, true, true));
    EXPECT_GE(msSince(start), 300);
    EXPECT_TRUE(host.details.empty());
    EXPECT_EQ(host.count("timeout box"), 1);
}

TEST_F(Exchange, ReplyThatArrivesWhileTheLastIdleHookRunsIsNoTimeOut)
{
    // The idle hook of the last slice outlasts the deadline (a modal box, say), and the
    // reply comes meanwhile.
    host.udp.setReceiveTimeout(300);
    // At 280 ms the reply arrives just before the 300 ms deadline, while the last idle hook runs.
    server.setDelay(milliseconds(280));
    Clock::time_point start;
    // The hook blocks until the reply is readable and until 320 ms have passed, so the deadline is
    // already over when the hook returns. The queued reply must still be taken.
    host.udp.setIdleHook([&] {
        EXPECT_TRUE(readable(host.udp.fd(), milliseconds(3000)));
        EXPECT_TRUE(fake::waitUntil([&] { return Clock::now() > start + milliseconds(320); }, milliseconds(3000)));
    });
    start = Clock::now();
    EXPECT_TRUE(ex("players", false, true, false));
    EXPECT_EQ(host.playerLists.size(), 1u);
    EXPECT_EQ(host.count("timeout box"), 0);
}

TEST_F(Exchange, ReplyWithinASliceEndsTheWaitWhenItArrives)
{
    // A reply at 80 ms falls inside the first 250 ms slice.
    server.setDelay(milliseconds(80));
    const auto start = Clock::now();
    EXPECT_TRUE(ex("players", false, true, true));
    const long took = msSince(start);
    EXPECT_GE(took, 80);
    EXPECT_LT(took, 240);  // not at the end of the 250 ms slice
}

TEST_F(Exchange, IdleHookRunsBetweenSlicesOfALongWait)
{
    // A 600 ms delay within the 3,000 ms time-out: slices end at 250 and 500 ms, so the hook runs
    // two or three times.
    server.setDelay(milliseconds(600));
    int idles = 0;
    host.udp.setIdleHook([&] { ++idles; });
    EXPECT_TRUE(ex("players", false, true, true));
    EXPECT_GE(idles, 2);
    EXPECT_LE(idles, 3);
    EXPECT_EQ(host.playerLists.size(), 1u);
}

TEST_F(Exchange, StrangersAreDroppedWithoutEndingTheWait)
{
    server.silenceAll();
    host.udp.setReceiveTimeout(600);
    fake::Stranger stranger;                  // another address
    fake::Stranger otherPort("127.0.0.1");    // the server's address, another port
    const std::uint16_t us = host.udp.localPort();
    // Each stranger sends a details reply, an empty datagram, a 9,000-byte datagram and a
    // challenge reply. Coming from the server, these would be parsed, raise an error, raise an
    // error and store a challenge.
    auto pester = [&] {
        for (fake::Stranger *s : {&stranger, &otherPort}) {
            s->sendTo("127.0.0.1", us, fake::detailsReply({}));
            s->sendTo("127.0.0.1", us, Bytes{});  // empty: an error only from the server
            s->sendTo("127.0.0.1", us, Bytes(9000, 0xFF));
            s->sendTo("127.0.0.1", us, fake::challengeReply("666"));
        }
    };
    pester();  // already waiting when the exchange begins
    int idles = 0;
    host.udp.setIdleHook([&] {
        if (idles++ == 0)
            pester();  // and in the middle of the wait
    });

    const auto start = Clock::now();
    EXPECT_FALSE(ex("details", true, true, true));
    // The strangers' datagrams do not end the wait. It runs the full 600 ms, and nothing from them
    // is counted, parsed or stored.
    EXPECT_GE(msSince(start), 600);
    EXPECT_GE(idles, 1);
    EXPECT_EQ(host.count("timeout box"), 1);
    EXPECT_TRUE(host.details.empty());
    EXPECT_EQ(host.challenge, "");
    EXPECT_EQ(host.bytesReceived, 0);
    EXPECT_EQ(host.logLines.size(), 3u);  // two for the request, "TimeOut!!!"
}

TEST_F(Exchange, AStrangersFloodDoesNotStarveTheIdleHook)
{
    server.silenceAll();
    host.udp.setReceiveTimeout(800);
    fake::Stranger stranger;
    std::atomic<bool> stop{false};
    // A details reply every 20 ms keeps the socket readable for the whole 800 ms time-out.
    std::thread flood([&] {
        // Bounded: at most 800 ms of datagrams, one every 20 ms.
        for (int i = 0; i < 40 && !stop; ++i) {
            stranger.sendTo("127.0.0.1", host.udp.localPort(), fake::detailsReply({}));
            std::this_thread::sleep_for(milliseconds(20));
        }
    });
    int idles = 0;
    host.udp.setIdleHook([&] { ++idles; });
    EXPECT_FALSE(ex("details", false, true, false));
    stop = true;
    flood.join();
    // The idle hook must still run at least twice while datagrams keep arriving.
    EXPECT_GE(idles, 2);
}

TEST_F(Exchange, StrangerBeforeTheServersReplyChangesNothing)
{
    fake::Stranger stranger;
    server.setDelay(milliseconds(100));
    // The stranger sends once the wait window is shown, so its datagram comes during the wait and
    // ahead of the reply delayed by 100 ms.
    host.onWaitShown = [&] { stranger.sendTo("127.0.0.1", host.udp.localPort(), fake::detailsReply({})); };
    EXPECT_TRUE(ex("players", true, true, true));
    EXPECT_TRUE(host.details.empty());
    EXPECT_EQ(host.playerLists.size(), 1u);
    // Only the server's reply is counted and logged, so its log line is the third, right after the
    // request's two.
    EXPECT_EQ(host.bytesReceived, static_cast<std::int32_t>(fake::playersReply(server.players).size()));
    EXPECT_EQ("log " + host.logLines[2], receivedLine(fake::playersReply(server.players).size()));
}

TEST_F(Exchange, OnlyTheReplyTypeThatAnswersTheRequestIsTaken)
{
    // Each request gets datagrams that answer another request first, then its own reply.
    host.challenge = server.challenge;
    const Bytes details = fake::detailsReply(server.details), players = fake::playersReply(server.players),
                rules = fake::rulesReply(server.rules), challenge = fake::challengeReply("999"),
                text = fake::textReply("kick ok\n");
    // before holds datagrams that answer other requests, or no request at all, and they reach the
    // wait ahead of the real reply. shown is the event the exchange must end with.
    const struct {
        const char *name;
        std::string cmd;
        std::vector<Bytes> before;
        Bytes reply;
        const char *shown;
    } cases[] = {
        {"details", "details", {players, rules, challenge, text, {0xFF, 0xFF, 0xFF, 0xFF}}, details, "details"},
        {"players", "players", {details, fake::bytesOf(std::string("\xFF\xFF\xFF\xFF" "d\x01\x01" "a\0\0\0\0\0\0\0\0\0", 17))},
         players, "players"},
        {"rules", "rules", {details, players}, rules, "rules"},
        {"rules in split parts", "rules", fake::splitReply(players, 5, 2), rules, "rules"},
        {"challenge", kChallengeRequest, {details, text}, challenge, "challenge 999"},
        {"rcon command", RconRequest(server.challenge, server.password, "kick #1"), {challenge, details}, text,
         "output kick ok"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> sent = c.before;
        sent.push_back(c.reply);
        server.setResponder([sent](const std::string &) { return sent; });
        host.hasPassword = false;  // the challenge reply chains nothing
        host.events.clear();
        host.logLines.clear();
        host.bytesReceived = 0;
        std::vector<std::uint8_t> taken;
        // The last argument receives the bytes of the datagram the exchange accepted as its reply.
        EXPECT_TRUE(SendAndReceiveEx(host, server.host(), server.port(), c.cmd, host.log(), true, false, &taken));
        EXPECT_EQ(taken, c.reply);
        ASSERT_FALSE(host.events.empty());
        EXPECT_EQ(host.events.back(), std::string(c.shown));
        // The details, players and rules cases each parse exactly one list. The challenge and
        // output cases, whose shown text has a blank, parse none.
        EXPECT_EQ(host.count("details") + host.count("players") + host.count("rules"),
                  std::string(c.shown).find(' ') == std::string::npos ? 1 : 0);
        // Every datagram is counted and logged, the passed-over ones included.
        std::int32_t bytes = 0;
        for (const Bytes &d : sent)
            bytes += static_cast<std::int32_t>(d.size());
        EXPECT_EQ(host.bytesReceived, bytes);
        // Two lines for the request and two for every datagram received.
        EXPECT_EQ(host.logLines.size(), 2 + 2 * sent.size());
    }
    // Only the rcon case shows output, once, although a text reply is also sent ahead of the
    // details and challenge replies.
    EXPECT_EQ(host.output, std::vector<std::string>{"kick ok"});
}

TEST_F(Exchange, ALateReplyOfTheRequestBeforeIsPassedOver)
{
    // The server answers "details" twice; the second copy reaches the next request's wait.
    server.setResponder([&](const std::string &cmd) {
        if (cmd == "details")
            return std::vector<Bytes>{fake::detailsReply(server.details)};
        // Every command other than "details" gets a stale details reply first, which the players
        // exchange has to pass over.
        return std::vector<Bytes>{fake::detailsReply(server.details), fake::playersReply(server.players)};
    });
    ASSERT_TRUE(ex("players", false, true, false));
    EXPECT_TRUE(host.details.empty());
    ASSERT_EQ(host.playerLists.size(), 1u);
    EXPECT_EQ(host.playerLists[0].Count, 2);
}

TEST_F(Exchange, DispatchIgnoresTypesItDoesNotHandle)
{
    const Bytes ignored[] = {
        fake::bytesOf(std::string("\xFF\xFF\xFF\xFF" "d\x01\x01" "a\0\0\0\0\0\0\0\0\0", 17)),
        fake::bytesOf(std::string("\xFF\xFF\xFF\xFF" "e\x01\0a\0b\0", 11)),
        fake::bytesOf("\xFF\xFF\xFF\xFF" "Challenge rcon 5\n"),
        {0xFF, 0xFF, 0xFF, 0xFF},
    };
    // Each datagram goes straight to HandleReply. A type it does not handle, a challenge with a
    // capital C, or a bare header must cause no event and no send.
    for (const Bytes &d : ignored)
        HandleReply(host, d.data(), static_cast<std::int32_t>(d.size()), server.host(), server.port(), host.log(), true);
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(server.commands().empty());
}

TEST_F(Exchange, DatagramsThatAreNoReplyAreLoggedAndPassedOver)
{
    // Only a datagram that starts FF FF FF FF is a reply; the wait goes on after the others.
    const Bytes notReplies[] = {{0x6D}, fake::bytesOf("\xFF\xFF\xFF" "m"), fake::bytesOf("\xFE\xFF\xFF\xFF\x01")};
    for (const Bytes &junk : notReplies) {
        SCOPED_TRACE(hex(junk));
        server.setResponder([&](const std::string &) {
            return std::vector<Bytes>{junk, fake::playersReply(server.players)};
        });
        host.logLines.clear();
        host.playerLists.clear();
        EXPECT_TRUE(ex("players", true, true, false));
        EXPECT_EQ(host.playerLists.size(), 1u);
        // The request's two lines, the junk datagram's two and the reply's two.
        ASSERT_EQ(host.logLines.size(), 6u);
        EXPECT_EQ(host.logLines[3], hex(junk));
    }
}

TEST_F(Exchange, ALoneNonReplyEndsInTheTimeOut)
{
    host.udp.setReceiveTimeout(300);
    // A single byte that does not start with four FF bytes.
    server.setResponder([](const std::string &) { return std::vector<Bytes>{{0x6D}}; });
    EXPECT_FALSE(ex("details", true, true, false));
    // The byte is counted, but it is no reply, so the wait goes on into the time-out.
    EXPECT_EQ(host.bytesReceived, 1);
    EXPECT_EQ(host.count("timeout box"), 1);
    EXPECT_EQ(host.logLines.back(), "TimeOut!!!");
}

TEST_F(Exchange, SendToAnUnusableAddressRaisesAndCountsNothing)
{
    // "" is what the selection gets from an address whose ":" comes too early.
    EXPECT_THROW(SendAndReceiveEx(host, "", server.port(), "details", host.log(), true, true), Exception);
    // Port 70000 lies beyond 16 bits and -1 is negative. Both raise before anything is sent or
    // counted.
    EXPECT_THROW(SendAndReceiveEx(host, "127.0.0.1", 70000, "details", host.log(), true, true), Exception);
    EXPECT_THROW(SendAndReceiveEx(host, "127.0.0.1", -1, "details", host.log(), true, true), Exception);
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(host.bytesSent, 0);
    EXPECT_TRUE(server.commands().empty());
}

TEST_F(Exchange, TextReplyShownOnlyWithEchoRcon)
{
    host.challenge = server.challenge;
    const std::string status = RconRequest(host.challenge, host.password, "status");
    // Without echo the status text is parsed but nothing is shown.
    ASSERT_TRUE(ex(status, false, false, true));
    EXPECT_TRUE(host.output.empty());

    ASSERT_TRUE(ex(status, false, true, true));
    ASSERT_EQ(host.output.size(), 10u);  // seven header lines, two players, the closing line
    EXPECT_EQ(host.output[0], "hostname:  Fake Server");
    EXPECT_EQ(host.output[5], "");
    EXPECT_EQ(host.output[9], "2 users");
}

TEST_F(Exchange, DumpOfARconRequestMasksThePassword)
{
    host.challenge = server.challenge;
    ASSERT_TRUE(ex(RconRequest(host.challenge, host.password, "status"), true, true, true));
    // The request dump is the second log line. The six bytes of "secret" become six "**".
    EXPECT_EQ(host.logLines[1], "FF FF FF FF " + hexText("rcon 1234567890 ") + "** ** ** ** ** ** " +
                                    hexText(" status") + "00 ");
    // The password appears in no log line, neither as hex nor as plain text.
    for (const std::string &line : host.logLines) {
        EXPECT_EQ(line.find(hexText("secret")), std::string::npos) << line;
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
}

// A sink that takes dumps gets each datagram's bytes, with the password's span for a sent
// rcon command, in place of the dump's line, in the order the lines would come.
TEST_F(Exchange, ASinkThatTakesDumpsGetsTheBytesInPlaceOfTheLines)
{
    host.challenge = server.challenge;
    std::vector<std::string> events;
    std::vector<Bytes> dumps;
    // The first callback takes log lines and the second takes dumps, with the byte span to mask
    // given as from and to.
    const TLogProc log([&](const std::string &line) { events.push_back(line); },
                       [&](const std::uint8_t *data, std::size_t n, std::size_t from, std::size_t to) {
                           dumps.emplace_back(data, data + n);
                           events.push_back("dump " + std::to_string(from) + "-" + std::to_string(to));
                       });
    const std::string request = RconRequest(host.challenge, host.password, "status");
    ASSERT_TRUE(SendAndReceiveEx(host, server.host(), server.port(), request, log, true, false));
    const std::vector<Bytes> replies = fake::textChunks(fake::statusOutput(server.status));
    ASSERT_EQ(replies.size(), 1u);
    const std::size_t from = 10 + host.challenge.size();  // "FF FF FF FF rcon <challenge> "
    const std::vector<std::string> expected = {
        "Daten gesendet (" + FormatThousands(static_cast<std::int32_t>(request.size() + 5)) + ")",
        "dump " + std::to_string(from) + "-" + std::to_string(from + host.password.size()),
        receivedLine(replies[0].size()).substr(4),
        "dump 0-0",
    };
    EXPECT_EQ(events, expected);
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_EQ(dumps[0], CommandDatagram(request));
    EXPECT_EQ(dumps[1], replies[0]);
}

TEST_F(Exchange, ChallengeReplyChainsTheCommandWithEcho)
{
    const Bytes challengeReply = fake::challengeReply(server.challenge);
    // Built from the stored challenge, the fixture's password and host.command.
    const std::string chained = "rcon 1234567890 secret say hi";
    const Bytes textReply = fake::textReply("say hi ok\n");
    ASSERT_TRUE(SendAndReceive(host, server.host(), server.port(), kChallengeRequest, host.log(), true));

    // After the challenge is stored, echo shows the command being sent. Then a whole second
    // exchange follows for the chained rcon request, with the password masked in its dump.
    const std::vector<std::string> expected{
        "sent 19",
        "log Daten gesendet (19)",
        "log " + hex(CommandDatagram(kChallengeRequest)),
        "wait shown",
        "received " + std::to_string(challengeReply.size()),
        "counter",
        "wait hidden",
        receivedLine(challengeReply.size()),
        "log " + hex(challengeReply),
        "challenge 1234567890",
        "output Sending :\"say hi\"",
        "sent " + std::to_string(chained.size() + 5),
        "log Daten gesendet (" + std::to_string(chained.size() + 5) + ")",
        "log FF FF FF FF " + hexText("rcon 1234567890 ") + "** ** ** ** ** ** " + hexText(" say hi") + "00 ",
        "wait shown",
        "received " + std::to_string(textReply.size()),
        "counter",
        "wait hidden",
        receivedLine(textReply.size()),
        "log " + hex(textReply),
        "output say hi ok",
    };
    EXPECT_EQ(host.events, expected);
    EXPECT_EQ(server.commands(), (std::vector<std::string>{"challenge rcon", chained}));
    // 19 bytes for the challenge request plus the chained request and its five framing bytes.
    EXPECT_EQ(host.bytesSent, static_cast<std::int32_t>(19 + chained.size() + 5));
    EXPECT_EQ(host.bytesReceived, static_cast<std::int32_t>(challengeReply.size() + textReply.size()));
}

TEST_F(Exchange, ChallengeReplyChainsTheCommandWithoutEcho)
{
    ASSERT_TRUE(ex(kChallengeRequest, true, false, true));
    EXPECT_EQ(server.commands(), (std::vector<std::string>{"challenge rcon", "rcon 1234567890 secret say hi"}));
    EXPECT_TRUE(host.output.empty());
    // The wait window is shown once for each of the two exchanges.
    EXPECT_EQ(host.count("wait shown"), 2);
    EXPECT_EQ(host.logLines.size(), 8u);  // four lines per exchange
    EXPECT_EQ(host.challenge, "1234567890");
}

TEST_F(Exchange, ChallengeReplyChainsNothingWithoutAPassword)
{
    // Without a password the challenge is stored, but no rcon command follows and no second wait
    // begins.
    host.hasPassword = false;
    ASSERT_TRUE(ex(kChallengeRequest, true, true, true));
    EXPECT_EQ(server.commands(), (std::vector<std::string>{"challenge rcon"}));
    EXPECT_EQ(host.challenge, "1234567890");
    EXPECT_TRUE(host.output.empty());
    EXPECT_EQ(host.count("wait shown"), 1);
}

TEST_F(Exchange, EmptyCommandFieldStillChains)
{
    host.command = "";
    ASSERT_TRUE(ex(kChallengeRequest, false, true, false));  // the outer exchange shows no wait window
    EXPECT_EQ(server.commands(), (std::vector<std::string>{"challenge rcon", "rcon 1234567890 secret "}));
    ASSERT_FALSE(host.output.empty());
    EXPECT_EQ(host.output[0], "Sending :\"\"");
    // The chained exchange always shows it, after the challenge has been stored.
    const auto stored = std::find(host.events.begin(), host.events.end(), "challenge 1234567890");
    const auto shown = std::find(host.events.begin(), host.events.end(), "wait shown");
    EXPECT_EQ(host.count("wait shown"), 1);
    // The challenge is stored before the chained exchange shows its window.
    EXPECT_LT(stored, shown);
}

TEST_F(Exchange, ChainedTimeOutGivesItsOwnNoticeAndTheOuterIsTrue)
{
    // Only the chained command goes unanswered. The challenge exchange succeeds, so the outer call
    // returns true while the chained one times out with its own notice.
    server.silence({"rcon 1234567890 secret say hi"});
    host.udp.setReceiveTimeout(300);
    EXPECT_TRUE(ex(kChallengeRequest, true, true, true));
    EXPECT_EQ(host.count("timeout box"), 1);
    EXPECT_EQ(host.count("sound TIMEOUT nowait"), 1);
    EXPECT_EQ(host.events.back(), "log TimeOut!!!");
}

TEST_F(Exchange, ChainingStopsAtTheBound)
{
    // A chained exchange takes only text, so a chain grows only through HandleReply.
    const Bytes reply = fake::challengeReply("c9");
    // One below kMaxChainDepth, the challenge reply still sends one command. At kMaxChainDepth
    // nothing is sent, but the challenge is stored both times.
    for (int depth : {kMaxChainDepth - 1, kMaxChainDepth}) {
        SCOPED_TRACE(depth);
        server.clearReceived();
        HandleReply(host, reply.data(), static_cast<std::int32_t>(reply.size()), server.host(), server.port(),
                    host.log(), true, depth);
        EXPECT_EQ(host.challenge, "c9");
        EXPECT_EQ(server.commands().size(), depth < kMaxChainDepth ? 1u : 0u);
    }
}

TEST_F(Exchange, AChallengeReplyToTheChainedCommandChainsNoMore)
{
    // A server that answers every command with a new challenge.
    int issued = 0;
    server.setResponder([&issued](const std::string &) {
        // Every command is answered with a new challenge: c1, c2 and so on.
        return std::vector<Bytes>{fake::challengeReply("c" + std::to_string(++issued))};
    });
    host.udp.setReceiveTimeout(300);
    ASSERT_TRUE(ex(kChallengeRequest, true, true, true));
    // Only the first chain goes out. The chained exchange takes only text, so the c2 reply is
    // passed over and the chained wait times out.
    EXPECT_EQ(server.commands(), (std::vector<std::string>{"challenge rcon", "rcon c1 secret say hi"}));
    EXPECT_EQ(host.challenge, "c1");
    EXPECT_EQ(host.count("timeout box"), 1);
    EXPECT_EQ(host.count("wait hidden"), 2);
}

// ---- replies as real servers send them ----

TEST_F(Exchange, SplitRepliesAreJoinedInIndexOrder)
{
    std::vector<std::pair<std::string, std::string>> rules;
    for (int i = 0; i < 120; ++i)
        rules.emplace_back("rule_" + std::to_string(i), std::to_string(i * 7));
    const Bytes whole = fake::rulesReply(rules);
    const std::vector<Bytes> parts = fake::splitReply(whole, 77, 3);
    // A part that looks like a challenge reply, of another request id and never completed.
    Bytes challengeLike = fake::splitReply(fake::challengeReply("6666666666"), 78, 2)[0];
    const Bytes strayChallenge = fake::challengeReply("5555555555");
    challengeLike.insert(challengeLike.begin() + 9, strayChallenge.begin(), strayChallenge.end());

    const struct {
        const char *name;
        std::vector<Bytes> sent;
        // Whether the exchange returns true and parses the rules.
        bool whole;
    } cases[] = {
        {"three parts in order", parts, true},
        {"out of order, amid another id's part", {parts[2], challengeLike, parts[0], parts[1]}, true},
        {"a part twice", {parts[1], parts[1], parts[0], parts[2]}, true},
        {"a part missing: time-out", {parts[0], parts[2]}, false},
    };
    host.udp.setReceiveTimeout(400);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.setResponder([&c](const std::string &) { return c.sent; });
        host.ruleLists.clear();
        host.events.clear();
        EXPECT_EQ(ex("rules", true, true, false), c.whole);
        EXPECT_EQ(host.challenge, "");
        if (c.whole) {
            ASSERT_EQ(host.ruleLists.size(), 1u);
            ASSERT_EQ(host.ruleLists[0].Count, 120);
            EXPECT_EQ(host.ruleLists[0].Items[119].Name.str(), "rule_119");
            // Rule 119 has the value 119 × 7 = 833, which checks that the last part was joined in
            // its place.
            EXPECT_EQ(host.ruleLists[0].Items[119].Value.str(), "833");
        } else {
            EXPECT_TRUE(host.ruleLists.empty());
            EXPECT_EQ(host.count("timeout box"), 1);
        }
    }
}

TEST_F(Exchange, ConsoleOutputInSeveralDatagramsIsShownWholeOnce)
{
    host.challenge = server.challenge;
    std::string text;
    for (int i = 0; text.size() < 3500; ++i)
        text += "line " + std::to_string(i) + " of a long console output\n";
    server.setResponder([&](const std::string &cmd) {
        if (cmd.find(" cvarlist") != std::string::npos)
            return fake::textChunks(text, 1400);  // three datagrams, cut inside lines
        // Every other command is answered with its last word and " ok", so later exchanges can be
        // told apart.
        return fake::textChunks(cmd.substr(cmd.rfind(' ') + 1) + " ok\n");
    });
    ASSERT_GE(fake::textChunks(text, 1400).size(), 3u);

    ASSERT_TRUE(ex(RconRequest(host.challenge, host.password, "cvarlist"), true, true, false));
    std::string shown;
    for (const std::string &line : host.output)
        shown += line + "\n";
    EXPECT_EQ(shown, text);
    EXPECT_EQ(host.count(receivedLine(1405 + 2)), 2);  // every datagram logged

    host.output.clear();
    // The next exchange shows only its own output: nothing of the joined reply carries over.
    ASSERT_TRUE(ex(RconRequest(host.challenge, host.password, "next"), false, true, false));
    EXPECT_EQ(host.output, std::vector<std::string>{"next ok"});
}

TEST_F(Exchange, AShortTextReplyEndsTheWaitAtOnce)
{
    host.challenge = server.challenge;
    // A reply just below the size that may continue takes no extra wait.
    const std::string text(ReplyJoin::ContinuationText - 1, 'a');
    // Below ContinuationText the single datagram cannot continue, so the reply ends on arrival.
    server.setResponder([&](const std::string &) { return fake::textChunks(text, 1400); });
    const auto start = Clock::now();
    ASSERT_TRUE(ex(RconRequest(host.challenge, host.password, "x"), false, true, false));
    EXPECT_LT(msSince(start), ReplyJoin::ContinuationWait.count());
    EXPECT_EQ(host.output, std::vector<std::string>{text});
}

TEST_F(Exchange, ContinuationsEndByTheTimeOutAndTheWindowKeepsItsTicks)
{
    // One command answered with 1,000-byte 'l' datagrams that keep coming for longer than
    // the time-out: every datagram may continue, so only the deadline ends the join.
    host.challenge = server.challenge;
    host.udp.setReceiveTimeout(1000);
    // 999 bytes of text and a line feed, 1,000 in all, so every piece may continue.
    const Bytes piece = fake::textReply(std::string(999, 'x') + "\n");
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread flood;
    server.setResponder([&](const std::string &) {
        // The responder starts a thread that sends a piece every 40 ms after the first piece has
        // been returned.
        flood = std::thread([&] {
            for (int i = 0; i < 100 && !stop; ++i) {  // at most four seconds
                std::this_thread::sleep_for(milliseconds(40));
                server.sendTo("127.0.0.1", host.udp.localPort(), piece);
                ++sent;
            }
        });
        // The returned piece counts as sent too, so sent × piece size can be compared with the
        // bytes received.
        ++sent;
        return std::vector<Bytes>{piece};
    });
    int idles = 0;
    host.udp.setIdleHook([&] { ++idles; });
    const auto start = Clock::now();
    EXPECT_TRUE(ex(RconRequest(host.challenge, host.password, "cvarlist"), false, true, false));
    const long took = msSince(start);
    // The flood outlasts the exchange.
    EXPECT_TRUE(fake::waitUntil([&] { return sent * piece.size() > static_cast<std::size_t>(host.bytesReceived); },
                                milliseconds(3000)));
    stop = true;
    if (flood.joinable())
        flood.join();
    // The time-out is 1,000 ms, so the join must end by the deadline and not follow the flood.
    EXPECT_LT(took, 1300);
    // Datagrams keep every slice busy: the hook still runs every idle slice or so.
    EXPECT_GE(idles, took / 400) << "the continuation waits ran no idle hook";
    // What was joined by the deadline is the reply: every piece received.
    EXPECT_GE(host.output.size(), 3u);
    // Each piece shows one output line, so the number of lines equals the bytes received divided
    // by the piece size.
    EXPECT_EQ(host.output.size(), static_cast<std::size_t>(host.bytesReceived) / piece.size());
}

TEST_F(Exchange, NothingIsReadAfterTheDeadlineButOneLastRead)
{
    // The last idle hook outlasts the deadline while five datagrams that answer no
    // "details" queue up: one last read takes one of them, and the wait ends.
    server.silenceAll();
    host.udp.setReceiveTimeout(300);
    const Bytes junk = fake::textReply("not the details");
    Clock::time_point start;
    host.udp.setIdleHook([&] {
        // Five text datagrams that answer no details request are queued while the hook runs. The
        // hook then holds on until 320 ms have passed.
        for (int i = 0; i < 5; ++i)
            server.sendTo("127.0.0.1", host.udp.localPort(), junk);
        EXPECT_TRUE(readable(host.udp.fd(), milliseconds(3000)));
        EXPECT_TRUE(fake::waitUntil([&] { return Clock::now() > start + milliseconds(320); }, milliseconds(3000)));
    });
    start = Clock::now();
    EXPECT_FALSE(ex("details", true, false, false));
    // Exactly one of the five is read and counted.
    EXPECT_EQ(host.bytesReceived, static_cast<std::int32_t>(junk.size()));
    EXPECT_EQ(host.count(receivedLine(junk.size())), 1);
    EXPECT_TRUE(readable(host.udp.fd(), milliseconds(0))) << "the rest is left queued";
}

TEST_F(Exchange, AnEmptyDatagramAfterACompleteLongReplyEndsTheJoin)
{
    host.challenge = server.challenge;
    const std::string text(1200, 'a');
    // 1,200 bytes of text may continue, and the empty datagram that follows ends the join without
    // a receive error.
    server.setResponder([&](const std::string &) { return std::vector<Bytes>{fake::textReply(text), Bytes{}}; });
    ASSERT_TRUE(ex(RconRequest(host.challenge, host.password, "cvarlist"), true, true, false));
    EXPECT_EQ(host.output, std::vector<std::string>{text});
    EXPECT_EQ(host.count(receivedLine(0)), 1);  // logged like any datagram
}

TEST_F(Exchange, SixtyFourDatagramsAreKeptAndLoggedTheRestCounted)
{
    const Bytes junk = fake::textReply("junk");
    const Bytes reply = fake::detailsReply(server.details);
    server.setResponder([&](const std::string &) {
        // 100 junk text datagrams are sent ahead of the details reply.
        std::vector<Bytes> sent(100, junk);
        sent.push_back(reply);
        return sent;
    });
    std::vector<std::uint8_t> taken;
    ASSERT_TRUE(SendAndReceiveEx(host, server.host(), server.port(), "details", host.log(), true, false, &taken));
    EXPECT_EQ(taken, reply) << "the reply counts although it is not kept for the log";
    EXPECT_EQ(host.details.size(), 1u);
    EXPECT_EQ(host.bytesReceived, static_cast<std::int32_t>(100 * junk.size() + reply.size()));
    // Only the first MaxKeptDatagrams datagrams get their log lines.
    EXPECT_EQ(host.count(receivedLine(junk.size())), static_cast<int>(ReplyJoin::MaxKeptDatagrams));
    // The reply is the 101st datagram, past the kept ones, so it gets no log line of its own.
    EXPECT_EQ(host.count(receivedLine(reply.size())), 0);
    // 101 datagrams less the 64 kept leaves 37, which are counted in one line.
    EXPECT_EQ(host.count("log Daten verworfen (37 Datagramme)"), 1);
    // The request's two lines, two per kept datagram and the line for the rest: 2 + 128 + 1 = 131.
    EXPECT_EQ(host.logLines.size(), 2 + 2 * ReplyJoin::MaxKeptDatagrams + 1);
}

TEST_F(Exchange, ADatagramTooBigForTheNetworkLeavesTheSocketAsItWas)
{
    // Connects the endpoint to the fixture's server first.
    ASSERT_TRUE(ex("details", false, false, false));
    fake::FakeGameServer other("127.0.0.3");
    // Datagrams of 65,507 bytes and more: the command and its five framing bytes.
    EXPECT_THROW(
        {
            try {
                // 65,503 bytes plus five framing bytes is 65,508, one more than the 65,507 a
                // datagram may carry.
                SendAndReceiveEx(host, other.host(), other.port(), std::string(65503, 'a'), TLogProc(), true, false);
            } catch (const Exception &e) {
                EXPECT_STREQ(e.what(), "Package Size Too Big.");
                throw;
            }
        },
        Exception);
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    // After the refused send, the socket is still connected to the first server, nothing reached
    // the other server, and the byte count is still 12.
    ASSERT_EQ(::getpeername(host.udp.fd(), reinterpret_cast<sockaddr *>(&peer), &len), 0);
    EXPECT_EQ(DottedAddress(peer.sin_addr), server.host());
    EXPECT_EQ(ntohs(peer.sin_port), server.port());
    EXPECT_TRUE(other.commands().empty());
    EXPECT_EQ(host.bytesSent, 12);

    // The plain send leaves the limit to the system, with the same text.
    fake::Stranger sender("127.0.0.1");
    // A separate unconnected socket for the plain SendDatagram.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const std::vector<std::uint8_t> big(65508, 0x41);
    // 65,507 bytes go through, and 65,508 raises with the same text as above.
    for (const std::size_t n : {65507u, 65508u}) {
        SCOPED_TRACE(n);
        if (n <= 65507)
            EXPECT_NO_THROW(SendDatagram(fd, "127.0.0.1", sender.port(), big.data(), n));
        else
            try {
                SendDatagram(fd, "127.0.0.1", sender.port(), big.data(), n);
                ADD_FAILURE() << "no exception";
            } catch (const Exception &e) {
                EXPECT_STREQ(e.what(), "Package Size Too Big.");
            }
    }
    ::close(fd);
}

TEST_F(Exchange, AStrangersFloodNeverReachesTheQueue)
{
    // 200 datagrams a second of 1,400 bytes, between the exchanges and during them:
    // enough to fill the socket's receive buffer within a second if they were queued.
    ASSERT_TRUE(ex("details", false, true, false));
    fake::Stranger stranger;
    const std::uint16_t us = host.udp.localPort();
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        const Bytes junk(1400, 0x41);
        for (int i = 0; i < 400 && !stop; ++i) {  // at most two seconds
            stranger.sendTo("127.0.0.1", us, junk);
            std::this_thread::sleep_for(milliseconds(5));
        }
    });
    // For a second of flooding the endpoint's socket never becomes readable, so the stranger's
    // datagrams are not queued on it.
    EXPECT_FALSE(readable(host.udp.fd(), milliseconds(1000))) << "a stranger's datagram was queued";
    // Exchanges with the server still succeed while the flood goes on.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(ex("players", false, true, false));
    stop = true;
    flood.join();
    EXPECT_EQ(host.playerLists.size(), 5u);
}

TEST_F(Exchange, AnAddressOfFourNumbersGoesOutWithoutALookUp)
{
    // Forms the address check accepts: a name look-up would fail or hang on them.
    for (const char *address : {"x7f.0.0.1", "$7F.0.0.1", "0x7F.0.0.1", "127.0.0.1"}) {
        SCOPED_TRACE(address);
        // The prefixes x, $ and 0x each mark a hex octet, so all four forms give 127.0.0.1.
        EXPECT_EQ(DottedAddress(ResolveIPv4(address)), "127.0.0.1");
        host.details.clear();
        EXPECT_TRUE(SendAndReceiveEx(host, address, server.port(), "details", TLogProc(), true, false));
        EXPECT_EQ(host.details.size(), 1u);
    }
    // x7f is 127 and $a is 10, giving 127.1.10.255.
    EXPECT_EQ(DottedAddress(ResolveIPv4("x7f.1.$a.255")), "127.1.10.255");
    // Four numbers, one of them beyond a byte: no address, and no look-up either.
    EXPECT_THROW(ResolveIPv4("300.0.0.1"), Exception);
    EXPECT_THROW(ResolveIPv4("-1.0.0.1"), Exception);
}

}  // namespace


#include "sliced_wait.h"

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The wait that other waits of the console (the ICMP echo) are built on.
class SlicedWait : public ::testing::Test {
protected:
    // A pair of Unix datagram sockets: the test writes on m_fds[1], and WaitReadable watches
    // m_fds[0].
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM, 0, m_fds), 0); }
    void TearDown() override
    {
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }
    int m_fds[2] = {-1, -1};
};

TEST_F(SlicedWait, DataAlreadyThereEndsTheWaitAtOnce)
{
    ASSERT_EQ(::write(m_fds[1], "x", 1), 1);
    int idles = 0;
    const auto start = Clock::now();
    // A datagram that is already queued ends the wait at once, before any idle call.
    EXPECT_TRUE(WaitReadable(m_fds[0], start + milliseconds(3000), [&] { ++idles; }));
    EXPECT_LT(msSince(start), 100);
    EXPECT_EQ(idles, 0);
}

TEST_F(SlicedWait, NothingArrivesIdleAfterEachEmptySliceThenFalse)
{
    int idles = 0;
    const auto start = Clock::now();
    EXPECT_FALSE(WaitReadable(m_fds[0], start + milliseconds(600), [&] { ++idles; }));
    EXPECT_GE(msSince(start), 600);
    // After 250 and 500 ms; a last slice that the clock ends a hair early may add one.
    EXPECT_GE(idles, 2);
    EXPECT_LE(idles, 3);
}

TEST_F(SlicedWait, DataWrittenByTheIdleHookEndsTheNextSlice)
{
    int idles = 0;
    const auto start = Clock::now();
    // The hook writes on its first call, so the next slice sees data at once: one idle call, well
    // under two slices.
    EXPECT_TRUE(WaitReadable(m_fds[0], start + milliseconds(3000), [&] {
        if (++idles == 1) {
            ASSERT_EQ(::write(m_fds[1], "x", 1), 1);
        }
    }));
    EXPECT_EQ(idles, 1);
    EXPECT_LT(msSince(start), 500);
}

}  // namespace
