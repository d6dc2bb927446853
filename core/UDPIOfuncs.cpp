/*
 * Runs one request and reply exchange with a game server through the console's UDP endpoint and
 * passes the reply to the console. RequestReply frames the command, sends and counts it, and logs
 * it with any rcon password masked; it then waits for the reply under an optional wait window and
 * logs what came back. exchange hands that reply to HandleReply, which decodes it by its type
 * byte. A challenge reply stores the challenge and, when a password is set, sends the rcon command
 * through exchange again with Depth one higher, which bounds the recursion at kMaxChainDepth.
 */
#include "UDPIOfuncs.h"

#include "datafuncs.h"
#include "reply_reader.h"
#include "stdfuncs.h"
#include "udp_endpoint.h"

namespace {

// Hides the wait window on every way out of an exchange once it has been shown.
class WaitWindowScope {
public:
    WaitWindowScope(ExchangeHost &console, bool show) : m_console(console), m_shown(show)
    {
        if (m_shown)
            m_console.ShowWaitWindow();
    }
    void hide()
    {
        if (m_shown) {
            m_shown = false;
            m_console.HideWaitWindow();
        }
    }
    ~WaitWindowScope()
    {
        // The destructor may run while an exception from ReadReply unwinds the stack, and a second
        // exception escaping it would end the program, so a failure to hide is swallowed.
        try {
            hide();
        } catch (...) {
        }
    }

private:
    ExchangeHost &m_console;
    bool m_shown;
};

bool exchange(ExchangeHost &console, const std::string &Host, std::int32_t Port, const std::string &Cmd,
              const TLogProc &Log, bool EchoRcon, bool ShowWait, int depth, std::vector<std::uint8_t> *Reply)
{
    auto reply = RequestReply(console, Host, Port, Cmd, Log, ShowWait, true);
    // Reply is filled before the time-out return, so after a time-out the caller finds it empty.
    if (Reply)
        *Reply = reply ? *reply : std::vector<std::uint8_t>();
    if (!reply)
        return false;
    HandleReply(console, reply->data(), static_cast<std::int32_t>(reply->size()), Host, Port, Log, EchoRcon, depth);
    return true;
}

// A datagram's dump: its bytes to a sink that takes them, else its line.
void logDump(const TLogProc &Log, const std::vector<std::uint8_t> &d, DumpMask mask)
{
    // A dump sink gets the raw bytes with the mask bounds; without one the bytes reach Log as a
    // hex line.
    if (Log.dump())
        Log.dump()(d.data(), d.size(), mask.from, mask.to);
    else
        Log(DumpLine(d.data(), d.size(), mask));
}

}  // namespace

std::vector<std::uint8_t> CommandDatagram(const std::string &Cmd)
{
    std::vector<std::uint8_t> d;
    // Four FF bytes, the text and a zero byte: "challenge rcon" (14 characters) becomes 19 bytes.
    d.reserve(Cmd.size() + 5);
    d.insert(d.end(), 4, 0xFF);
    d.insert(d.end(), Cmd.begin(), Cmd.end());
    d.push_back(0x00);
    return d;
}

std::string RconRequest(const std::string &Challenge, const std::string &Password,
                        const std::string &Command)
{
    return "rcon " + Challenge + " " + Password + " " + Command;
}

std::string ParseChallenge(const std::uint8_t *Buf, std::int32_t Len)
{
    std::string challenge;
    // A Len of 19 or less gives an empty challenge; with no line feed, the rest of the reply is
    // taken.
    for (std::int32_t i = ReplyDatagram::ChallengeOffset; i < Len && Buf[i] != 0x0A; ++i)
        challenge += static_cast<char>(Buf[i]);
    return challenge;
}

DumpMask PasswordSpan(const std::uint8_t *data, std::size_t n, const std::string &challenge,
                      const std::string &password)
{
    if (password.empty())
        return {};
    const std::string prefix = "rcon " + challenge + " " + password + " ";
    // The length check comes first, so the comparison never reads past n bytes.
    if (n < 4 + prefix.size() || !std::equal(prefix.begin(), prefix.end(), reinterpret_cast<const char *>(data) + 4))
        return {};
    // Four FF bytes, "rcon " (5) and the blank after the challenge (1) place the password at 10
    // plus the challenge length: challenge "123" with password "pw" gives [13, 15).
    const std::size_t from = 10 + challenge.size();
    return {from, from + password.size()};
}

std::string DumpLine(const std::uint8_t *data, std::size_t n, DumpMask mask)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string line;
    line.reserve(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        if (i >= mask.from && i < mask.to) {
            line += "** ";
        } else {
            line += hex[data[i] >> 4];
            line += hex[data[i] & 0x0F];
            line += ' ';
        }
    }
    return line;
}

std::string DumpLine(const std::uint8_t *data, std::size_t n, const std::string &challenge,
                     const std::string &password)
{
    return DumpLine(data, n, PasswordSpan(data, n, challenge, password));
}

std::optional<std::vector<std::uint8_t>> RequestReply(ExchangeHost &console, const std::string &Host,
                                                      std::int32_t Port, const std::string &Cmd,
                                                      const TLogProc &Log, bool ShowWait, bool Notice)
{
    const std::vector<std::uint8_t> datagram = CommandDatagram(Cmd);
    const auto n = static_cast<std::int32_t>(datagram.size());
    UdpEndpoint &udp = console.UDPClient();
    ReceivedReply got;
    SendRequest(udp, Host, Port, datagram, got);
    console.AddBytesSent(n);
    if (Log) {
        Log("Daten gesendet (" + FormatThousands(n) + ")");
        // The mask uses the console's current challenge and password, the same values HandleReply
        // builds the chained rcon request from, so that request's password is hidden.
        logDump(Log, datagram,
                PasswordSpan(datagram.data(), datagram.size(), console.RconChallenge(), console.RconPassword()));
    }

    {
        // The window is held only across the wait, and the destructor still hides it if ReadReply
        // throws.
        WaitWindowScope wait(console, ShowWait);
        ReadReply(udp, ReplyTypeFor(Cmd), got);
        console.AddBytesReceived(got.byteCount());
        console.UpdateByteCounter();
        // Hiding explicitly lets an exception from HideWaitWindow reach the caller, where the
        // destructor would swallow it.
        wait.hide();
    }

    if (Log) {
        // What was queued before the request first, then what the wait received; all of
        // it came from the server, to which the socket is connected.
        const std::string from = "Daten Empfangen von " + udp.peerAddress() + ":" + std::to_string(udp.port()) + " (";
        for (const auto &d : got.datagrams) {
            Log(from + FormatThousands(static_cast<std::int32_t>(d.size())) + " bytes)");
            logDump(Log, d, DumpMask());
        }
        if (got.dropped > 0)
            Log("Daten verworfen (" + FormatThousands(got.dropped) + " Datagramme)");
    }
    if (!got.arrived() && Notice) {
        console.PlayResSound("TIMEOUT", false);
        console.ShowTimeoutBox();
        if (Log)
            Log("TimeOut!!!");
    }
    return std::move(got.reply);
}

bool SendAndReceiveEx(ExchangeHost &console, const std::string &Host, std::int32_t Port,
                      const std::string &Cmd, const TLogProc &Log, bool EchoRcon, bool ShowWait,
                      std::vector<std::uint8_t> *Reply)
{
    return exchange(console, Host, Port, Cmd, Log, EchoRcon, ShowWait, 0, Reply);
}

bool SendAndReceive(ExchangeHost &console, const std::string &Host, std::int32_t Port,
                    const std::string &Cmd, const TLogProc &Log, bool EchoRcon)
{
    return exchange(console, Host, Port, Cmd, Log, EchoRcon, true, 0, nullptr);
}

void HandleReply(ExchangeHost &console, const std::uint8_t *Buf, std::int32_t Len,
                 const std::string &Host, std::int32_t Port, const TLogProc &Log, bool EchoRcon,
                 int Depth)
{
    // Fewer than five bytes hold no type byte at offset 4, so the datagram is ignored.
    if (Len < 5)
        return;
    switch (Buf[ReplyDatagram::TypeOffset]) {
    case ReplyDatagram::Details: {
        TDetailInfo info;
        DecodeDetails(Buf, Len, info);
        console.ShowServerDetails(info);
        break;
    }
    case ReplyDatagram::Players: {
        TQueryPlayerList list;
        DecodePlayers(Buf, Len, list);
        console.ShowPlayerList(list);
        break;
    }
    case ReplyDatagram::Rules: {
        TRuleList list;
        DecodeRules(Buf, Len, list);
        console.ShowRules(list);
        break;
    }
    case ReplyDatagram::Challenge: {
        console.SetRconChallenge(ParseChallenge(Buf, Len));
        // A server without a password gets no rcon command, and so no other's password.
        if (Depth >= kMaxChainDepth || !console.HasRconPassword())
            break;
        const std::string command = console.RconCommandText();
        if (EchoRcon)
            console.AppendRconOutput("Sending :\"" + command + "\"");
        // The chained exchange passes Depth + 1 and no Reply, so its reply is dispatched here
        // again but never reaches the outer caller; starting from 0, at most four commands chain.
        exchange(console, Host, Port,
                 RconRequest(console.RconChallenge(), console.RconPassword(), command), Log,
                 EchoRcon, true, Depth + 1, nullptr);
        break;
    }
    // Text replies are shown only with EchoRcon, and their lines are appended in one call.
    case ReplyDatagram::Text:
        if (EchoRcon)
            if (auto lines = DecodeTextReply(Buf, Len))
                console.AppendRconOutputLines(*lines);
        break;
    default:
        break;
    }
}
