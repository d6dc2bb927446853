/*
 * A UDP server that answers datagrams prefixed with four 0xFF bytes, running on its own thread.
 * run records each datagram, takes a snapshot of the responder, silence set and delay under
 * m_mutex, then sends the responder's packets back to the sender. Tests set the public fields that
 * defaultResponder reads, replace or silence answers, and wait on m_cv through waitForCount. The
 * free functions build the reply byte layouts and console status text; Stranger sends from a
 * socket of its own.
 */
#include "fake_game_server.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace fake {

namespace {

// Little-endian two's complement: -1 gives FF FF FF FF and 258 gives 02 01 00 00.
void put32(Bytes &b, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

// Strings go out NUL-terminated, so an empty string is the single byte 0.
void putText(Bytes &b, const std::string &s)
{
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

Bytes header(char type)
{
    return Bytes{0xFF, 0xFF, 0xFF, 0xFF, static_cast<std::uint8_t>(type)};
}

// Port 0 lets the kernel choose; boundPort reports the port actually bound, read back with
// getsockname. Failure to create or bind throws, and a failed bind closes the socket first.
int boundSocket(const std::string &ip, std::uint16_t port, std::uint16_t &boundPort)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("fake: socket failed");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        throw std::runtime_error("fake: bind " + ip + " failed: " + std::strerror(errno));
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    boundPort = ntohs(a.sin_port);
    return fd;
}

void sendFrom(int fd, const std::string &ip, std::uint16_t port, const Bytes &d)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof a);
}

// The dotted text of an address, without the printf that inet_ntop goes through.
std::string dotted(in_addr a)
{
    const std::uint32_t u = ntohl(a.s_addr);
    return std::to_string(u >> 24) + "." + std::to_string((u >> 16) & 0xFF) + "." +
           std::to_string((u >> 8) & 0xFF) + "." + std::to_string(u & 0xFF);
}

}  // namespace

Bytes bytesOf(const std::string &s) { return Bytes(s.begin(), s.end()); }
std::string textOf(const Bytes &b) { return std::string(b.begin(), b.end()); }

// Five NUL-terminated strings, then seven single bytes. The mod block of two strings, a zero, two
// 32-bit fields and two bytes is added only when isMod is exactly 1.
Bytes detailsReply(const Details &d)
{
    Bytes b = header('m');
    for (const std::string *s : {&d.address, &d.hostName, &d.map, &d.gameDir, &d.gameDesc})
        putText(b, *s);
    for (std::uint8_t v : {d.players, d.maxPlayers, d.protocol, d.serverType, d.serverOS, d.password, d.isMod})
        b.push_back(v);
    if (d.isMod == 1) {
        putText(b, d.modInfoURL);
        putText(b, d.modDownloadURL);
        b.push_back(0);  // reserved
        put32(b, d.modVersion);
        put32(b, d.modSize);
        b.push_back(d.modServerOnly);
        b.push_back(d.modClientSide);
    }
    return b;
}

Bytes playersReply(const std::vector<Player> &players)
{
    Bytes b = header('D');
    // The count is one byte, so 256 players would be written as 0.
    b.push_back(static_cast<std::uint8_t>(players.size()));
    for (const Player &p : players) {
        b.push_back(p.index);
        putText(b, p.name);
        put32(b, p.frags);
        put32(b, 0x42C80000);  // 100.0f seconds connected
    }
    return b;
}

Bytes rulesReply(const std::vector<std::pair<std::string, std::string>> &rules)
{
    Bytes b = header('E');
    // Rule count as 16 bits, low byte first: 3 rules give 03 00.
    const auto n = static_cast<std::uint16_t>(rules.size());
    b.push_back(static_cast<std::uint8_t>(n & 0xFF));
    b.push_back(static_cast<std::uint8_t>(n >> 8));
    for (const auto &[name, value] : rules) {
        putText(b, name);
        putText(b, value);
    }
    return b;
}

Bytes challengeReply(const std::string &challenge)
{
    // Unlike the other replies, no type byte follows the four 0xFF bytes.
    Bytes b{0xFF, 0xFF, 0xFF, 0xFF};
    const std::string text = "challenge rcon " + challenge + "\n";
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    return b;
}

Bytes textReply(const std::string &text)
{
    Bytes b = header('l');
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    b.push_back(0);
    return b;
}

std::vector<Bytes> textChunks(const std::string &text, std::size_t chunk)
{
    std::vector<Bytes> out;
    // The out.empty() test makes empty text still give one empty packet. Text of 10 characters
    // with chunk 4 gives packets holding 4, 4 and 2 characters.
    for (std::size_t at = 0; at < text.size() || out.empty(); at += chunk)
        out.push_back(textReply(text.substr(at, chunk)));
    return out;
}

std::vector<Bytes> splitReply(const Bytes &reply, std::int32_t id, int parts)
{
    std::vector<Bytes> out;
    // Slice length is reply size divided by parts, rounded up. A 10-byte reply in 3 parts gives
    // slices [0,4), [4,8) and [8,10); a 2-byte reply in 3 parts gives [0,1), [1,2) and an empty
    // [2,2).
    const std::size_t size = (reply.size() + static_cast<std::size_t>(parts) - 1) / static_cast<std::size_t>(parts);
    for (int i = 0; i < parts; ++i) {
        Bytes b{0xFE, 0xFF, 0xFF, 0xFF};
        put32(b, id);
        // Packet index in the high four bits and part count in the low four, so both must stay
        // below 16 to fit.
        b.push_back(static_cast<std::uint8_t>(i << 4 | parts));
        const std::size_t from = std::min(reply.size(), static_cast<std::size_t>(i) * size);
        const std::size_t to = std::min(reply.size(), from + size);
        b.insert(b.end(), reply.begin() + static_cast<std::ptrdiff_t>(from), reply.begin() + static_cast<std::ptrdiff_t>(to));
        out.push_back(std::move(b));
    }
    return out;
}

std::string engineStatusRow(const EngineRow &r)
{
    // snprintf cuts any piece longer than 511 characters.
    char buf[512];
    std::string line;
    std::snprintf(buf, sizeof buf, "#%2i %8s %i %s", r.slot, ("\"" + r.name + "\"").c_str(), r.userId,
                  r.uniqueId.c_str());
    line += buf;
    if (r.hltv)
        std::snprintf(buf, sizeof buf, " hltv:%i/%i delay:%i", r.spectators, r.maxSpectators, r.delay);
    else
        std::snprintf(buf, sizeof buf, " %3i", r.frags);
    line += buf;
    // One hour or more prints as h:mm:ss, less as mm:ss: 3725 seconds gives " 1:02:05" and 65
    // gives " 01:05".
    if (r.seconds >= 3600)
        std::snprintf(buf, sizeof buf, " %2i:%02i:%02i", r.seconds / 3600, r.seconds / 60 % 60, r.seconds % 60);
    else
        std::snprintf(buf, sizeof buf, " %02i:%02i", r.seconds / 60, r.seconds % 60);
    line += buf;
    std::snprintf(buf, sizeof buf, " %4i  %3i", r.ping, r.loss);
    line += buf;
    if (!r.address.empty())
        line += " " + r.address;
    return line + "\n";
}

// Fixed header lines with an optional ipx line; the player count and the closing users line both
// come from rows.size().
std::string engineStatus(const std::vector<EngineRow> &rows, bool ipxLine)
{
    std::string s;
    s += "hostname:  Fake Server\n";
    s += "version :  48/1.1.2.7/Stdio 8684 secure  (10)\n";
    s += "tcp/ip  :  127.0.0.1:27015\n";
    if (ipxLine)
        s += "ipx     :  00000000:00c04f000000:27015\n";
    s += "map     :  de_dust2 at: 0 x, 0 y, 0 z\n";
    s += "players :  " + std::to_string(rows.size()) + " active (32 max)\n";
    s += "\n";
    s += "#      name userid uniqueid frag time ping loss adr\n";
    for (const EngineRow &r : rows)
        s += engineStatusRow(r);
    s += std::to_string(rows.size()) + " users\n";
    return s;
}

std::string statusOutput(const std::vector<StatusPlayer> &players)
{
    std::string s;
    s += "hostname:  Fake Server\n";
    s += "version :  47/1.1.2.7 4554 secure\n";
    s += "tcp/ip  :  127.0.0.1:27015\n";
    s += "map     :  de_dust2 at: 0 x, 0 y, 0 z\n";
    s += "players :  " + std::to_string(players.size()) + " active (16 max)\n";
    s += "\n";
    s += "#      name userid uniqueid frag time ping loss adr\n";
    // Rows are numbered from 1 in order, and time is inserted as given.
    int n = 1;
    for (const StatusPlayer &p : players) {
        s += "# " + std::to_string(n++) + " \"" + p.nick + "\" " + std::to_string(p.userId) + " " + p.wonId +
             "   " + std::to_string(p.frags) + " " + p.time + "  " + std::to_string(p.ping) + "    " +
             std::to_string(p.loss) + " " + p.address + "\n";
    }
    s += std::to_string(players.size()) + " users\n";
    return s;
}

FakeGameServer::FakeGameServer(const std::string &ip, std::uint16_t port) : m_ip(ip)
{
    // The socket is bound and the responder set before the thread starts, so run never sees an
    // unbound socket.
    m_fd = boundSocket(ip, port, m_port);
    m_responder = defaultResponder();
    m_thread = std::thread([this] { run(); });
}

FakeGameServer::~FakeGameServer()
{
    // run sees m_stop within one 20 ms receive timeout; the socket is closed only after join so
    // the thread never uses a closed descriptor.
    m_stop = true;
    m_thread.join();
    ::close(m_fd);
}

FakeGameServer::Responder FakeGameServer::defaultResponder()
{
    // The fields are read each time a request is answered, so values set after construction apply
    // to later requests.
    return [this](const std::string &cmd) -> std::vector<Bytes> {
        if (cmd == "details")
            return {detailsReply(details)};
        if (cmd == "players")
            return {playersReply(players)};
        if (cmd == "rules")
            return ruleParts > 1 ? splitReply(rulesReply(rules), 0x1234, ruleParts) : std::vector<Bytes>{rulesReply(rules)};
        if (cmd == "challenge rcon")
            return {challengeReply(challenge)};
        // With challenge "123" and password "pw", "rcon 123 pw status" runs status, "rcon 999 pw
        // status" gets staleChallengeReply, and "rcon 123 xx status" gets the bad password text.
        const std::string prefix = "rcon " + challenge + " " + password + " ";
        if (cmd.rfind("rcon ", 0) == 0) {
            // The engine tests the challenge first, then the password.
            if (cmd.rfind("rcon " + challenge + " ", 0) != 0)
                return {textReply(staleChallengeReply)};
            if (cmd.rfind(prefix, 0) != 0)
                return {textReply("Bad rcon_password.\n")};
            const std::string command = cmd.substr(prefix.size());
            if (command == "status")
                return textChunks(statusText.empty() ? statusOutput(status) : statusText);
            return textChunks(command + " ok\n");
        }
        // Unknown commands get no reply.
        return {};
    };
}

void FakeGameServer::setResponder(Responder r)
{
    std::lock_guard lock(m_mutex);
    m_responder = std::move(r);
}

void FakeGameServer::silence(std::set<std::string> commands)
{
    std::lock_guard lock(m_mutex);
    m_silenced = std::move(commands);
}

void FakeGameServer::setDelay(std::chrono::milliseconds d)
{
    std::lock_guard lock(m_mutex);
    m_delay = d;
}

void FakeGameServer::run()
{
    // 65536 bytes hold any UDP payload in one receive.
    std::vector<std::uint8_t> buf(65536);
    // A blocking receive that gives up every 20 ms to look at m_stop: one system call
    // per request, so the server adds little to a measured round trip.
    timeval tv{0, 20000};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    while (!m_stop) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr *>(&from), &len);
        // A timeout or error; the loop goes back to check m_stop.
        if (n < 0)
            continue;
        Received r;
        r.data.assign(buf.begin(), buf.begin() + n);
        // Only datagrams of at least 5 bytes that start with four 0xFF bytes get a command: the
        // rest minus one trailing NUL, so FF FF FF FF "details" 00 gives "details". All others
        // keep an empty command.
        if (n >= 5 && r.data[0] == 0xFF && r.data[1] == 0xFF && r.data[2] == 0xFF && r.data[3] == 0xFF)
            r.command.assign(r.data.begin() + 4, r.data.end() - (r.data.back() == 0 ? 1 : 0));
        r.fromHost = dotted(from.sin_addr);
        r.fromPort = ntohs(from.sin_port);

        const std::string command = r.command;
        Responder responder;
        bool silent;
        std::chrono::milliseconds delay;
        {
            std::lock_guard lock(m_mutex);
            responder = m_responder;
            // "*" silences every command.
            silent = m_silenced.count("*") || m_silenced.count(command);
            delay = m_delay;
            m_received.push_back(std::move(r));
        }
        // Wakes waitForCount after the lock is released.
        m_cv.notify_all();
        if (silent || !responder)
            continue;
        if (delay.count() > 0)
            std::this_thread::sleep_for(delay);
        // Replies go to the sender's address, from the server's own port.
        for (const Bytes &reply : responder(command))
            ::sendto(m_fd, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr *>(&from), len);
    }
}

std::vector<Received> FakeGameServer::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

std::vector<std::string> FakeGameServer::commands() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    for (const Received &r : m_received)
        out.push_back(r.command);
    return out;
}

// Returns true as soon as at least n datagrams are recorded, counting any made before the call;
// false after timeout.
bool FakeGameServer::waitForCount(std::size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [&] { return m_received.size() >= n; });
}

void FakeGameServer::clearReceived()
{
    std::lock_guard lock(m_mutex);
    m_received.clear();
}

// Sends from the server's socket, so the datagram's source port is the server's port.
void FakeGameServer::sendTo(const std::string &ip, std::uint16_t port, const Bytes &datagram)
{
    sendFrom(m_fd, ip, port, datagram);
}

// Port 0 gives an ephemeral port, so its datagrams come from a source other than the server.
Stranger::Stranger(const std::string &ip) { m_fd = boundSocket(ip, 0, m_port); }
Stranger::~Stranger() { ::close(m_fd); }
void Stranger::sendTo(const std::string &ip, std::uint16_t port, const Bytes &datagram)
{
    sendFrom(m_fd, ip, port, datagram);
}

bool waitUntil(const std::function<bool()> &pred, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    // pred is checked at least once, so one already true gives true even with a zero timeout;
    // otherwise it is polled every 2 ms until the deadline.
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace fake
