// A game server on loopback for tests: answers the out-of-band queries and remote-
// console commands from a script, stays silent on demand, and records every datagram
// it receives. A Stranger plays another host (127.0.0.2 by default).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <netinet/in.h>

namespace fake {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string &s);
std::string textOf(const Bytes &b);

// Reply builders (four bytes FF, the type byte, the body).
struct Details {
    std::string address = "127.0.0.1:27015", hostName = "Fake Server", map = "de_dust2",
                gameDir = "cstrike", gameDesc = "Counter-Strike";
    std::uint8_t players = 2, maxPlayers = 16, protocol = 47, serverType = 'd', serverOS = 'l',
                 password = 0, isMod = 0;
    std::string modInfoURL, modDownloadURL;
    std::int32_t modVersion = 0, modSize = 0;
    std::uint8_t modServerOnly = 0, modClientSide = 0;
};
struct Player {
    std::string name;
    std::int32_t frags = 0;
    std::uint8_t index = 0;
};
Bytes detailsReply(const Details &d);
Bytes playersReply(const std::vector<Player> &players);
Bytes rulesReply(const std::vector<std::pair<std::string, std::string>> &rules);
Bytes challengeReply(const std::string &challenge);  // "challenge rcon <c>\n\0"
Bytes textReply(const std::string &text);            // 'l', the text, "\0\0"

// Console output as the engine sends it: 'l' datagrams of at most `chunk` bytes of text
// each, cut wherever the chunk is full (inside a line too), each ending "\0\0".
std::vector<Bytes> textChunks(const std::string &text, std::size_t chunk = 1400);

// One reply split into `parts` parts of about equal size: FE FF FF FF, the request id,
// (index << 4) | total, the payload. Joined in index order they are the reply.
std::vector<Bytes> splitReply(const Bytes &reply, std::int32_t id, int parts);

// A real-looking "status" output: seven header lines, one line per player, one closing line.
struct StatusPlayer {
    std::string nick;  // without quotes
    int userId = 0;
    std::string wonId = "STEAM_0:1:1234";
    int frags = 0;
    std::string time = "12:34";
    int ping = 50, loss = 0;
    std::string address = "192.0.2.10:27005";
};
std::string statusOutput(const std::vector<StatusPlayer> &players);

// A row of "status" in the engine's own format.
struct EngineRow {
    int slot = 1;
    std::string name;  // without quotes
    int userId = 0;
    std::string uniqueId = "STEAM_0:1:1234";
    int frags = 0;
    bool hltv = false;  // prints "hltv:<spectators>/<maxSpectators> delay:<delay>" for the frags
    int spectators = 0, maxSpectators = 128, delay = 30;
    int seconds = 0;    // connect time: "mm:ss", or "h:mm:ss" from an hour on
    int ping = 0, loss = 0;
    std::string address;  // none printed when empty (a bot)
};
std::string engineStatusRow(const EngineRow &row);
// The header lines (with an "ipx" line after "tcp/ip" when asked: eight, not seven),
// the column line, the rows and "<n> users".
std::string engineStatus(const std::vector<EngineRow> &rows, bool ipxLine = false);

// How servers refuse an rcon command with a stale challenge (the server restarted):
// the engine prints the line "Bad rcon_password." before the reason; others the reason.
inline const std::string kEngineStaleChallenge = "Bad rcon_password.\nBad challenge.\n";
inline const std::string kBareStaleChallenge = "Bad challenge.\n";

struct Received {
    Bytes data;
    std::string command;  // the text between the four FF bytes and the trailing zero
    std::string fromHost;
    std::uint16_t fromPort = 0;
};

class FakeGameServer {
public:
    // Returns the datagrams to send back for one received command text.
    using Responder = std::function<std::vector<Bytes>(const std::string &command)>;

    explicit FakeGameServer(const std::string &ip = "127.0.0.1", std::uint16_t port = 0);
    ~FakeGameServer();
    FakeGameServer(const FakeGameServer &) = delete;
    FakeGameServer &operator=(const FakeGameServer &) = delete;

    std::string host() const { return m_ip; }
    std::uint16_t port() const { return m_port; }
    std::string address() const { return m_ip + ":" + std::to_string(m_port); }

    // The script that the default responder follows.
    std::string challenge = "1234567890";
    std::string password = "secret";
    Details details;
    std::vector<Player> players{{"Alice", 10, 1}, {"Bob", -2, 2}};
    std::vector<std::pair<std::string, std::string>> rules{{"mp_timelimit", "20"}, {"sv_gravity", "800"}};
    std::vector<StatusPlayer> status{{"Alice", 7, "STEAM_0:1:1111", 10}, {"Bob Builder", 8, "STEAM_0:0:2222", -2}};
    // Used for "status" in place of `status` when not empty.
    std::string statusText;
    // Rules replies go out as this many split parts (1: a single datagram).
    int ruleParts = 1;
    // The text reply to an rcon command with a stale challenge: the engine's two lines;
    // other servers answer kBareStaleChallenge.
    std::string staleChallengeReply = kEngineStaleChallenge;

    // Replaces the default responder (answers details, players, rules, challenge rcon,
    // and "rcon <challenge> <password> ..." with the status output for "status" and
    // the line "<command> ok" for anything else; a wrong challenge gets
    // staleChallengeReply, a wrong password "Bad rcon_password."). Console output goes
    // out in textChunks, as the engine's. A test may change `challenge` (a restarted
    // server) between requests.
    void setResponder(Responder r);
    Responder defaultResponder();

    // Commands that get no answer (matched against the whole text, or "*" for all).
    void silence(std::set<std::string> commands);
    void silenceAll() { silence({"*"}); }
    void speak() { silence({}); }
    // Holds every answer back by this long.
    void setDelay(std::chrono::milliseconds d);

    std::vector<Received> received() const;
    std::vector<std::string> commands() const;  // the command texts received, in order
    bool waitForCount(std::size_t n, std::chrono::milliseconds timeout) const;
    void clearReceived();

    // Sends from the server's socket, unasked.
    void sendTo(const std::string &ip, std::uint16_t port, const Bytes &datagram);

private:
    void run();

    std::string m_ip;
    std::uint16_t m_port = 0;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::vector<Received> m_received;
    Responder m_responder;
    std::set<std::string> m_silenced;
    std::chrono::milliseconds m_delay{0};
    std::thread m_thread;
};

// Another host on loopback that can send datagrams from its own address.
class Stranger {
public:
    explicit Stranger(const std::string &ip = "127.0.0.2");
    ~Stranger();
    Stranger(const Stranger &) = delete;
    Stranger &operator=(const Stranger &) = delete;
    void sendTo(const std::string &ip, std::uint16_t port, const Bytes &datagram);
    std::uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

// Waits until pred() holds, checking every few milliseconds, at most timeout.
bool waitUntil(const std::function<bool()> &pred, std::chrono::milliseconds timeout);

}  // namespace fake
