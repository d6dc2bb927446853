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
        try {
            hide();
        } catch (...) {
        }
    }

private:
    ExchangeHost &m_console;
    bool m_shown;
};

bool exchange(ExchangeHost &console, const std::string &Host, std::int32_t Port,
              const std::string &Cmd, const TLogProc &Log, bool EchoRcon, bool ShowWait, int depth)
{
    const std::vector<std::uint8_t> datagram = CommandDatagram(Cmd);
    const auto n = static_cast<std::int32_t>(datagram.size());
    UdpEndpoint &udp = console.UDPClient();
    const std::vector<std::vector<std::uint8_t>> stale = SendRequest(udp, Host, Port, datagram);
    console.AddBytesSent(n);
    if (Log) {
        Log("Daten gesendet (" + FormatThousands(n) + ")");
        Log(DumpLine(datagram.data(), datagram.size(), console.RconChallenge(), console.RconPassword()));
    }

    ReceivedReply got;
    {
        WaitWindowScope wait(console, ShowWait);
        got = ReadReply(udp);
        console.AddBytesReceived(AddSaturated(TotalSize(stale), TotalSize(got.datagrams)));
        console.UpdateByteCounter();
        wait.hide();
    }

    if (Log) {
        // What was queued before the request first, then what the wait received.
        const auto logReceived = [&](const std::vector<std::uint8_t> &d, const std::string &fromHost,
                                     std::int32_t fromPort) {
            Log("Daten Empfangen von " + fromHost + ":" + std::to_string(fromPort) + " (" +
                FormatThousands(static_cast<std::int32_t>(d.size())) + " bytes)");
            Log(DumpLine(d.data(), d.size(), std::string(), std::string()));
        };
        for (const auto &d : stale)
            logReceived(d, udp.peerAddress(), udp.port());
        for (const auto &d : got.datagrams)
            logReceived(d, got.fromHost, got.fromPort);
    }
    if (got.arrived()) {
        HandleReply(console, got.reply().data(), static_cast<std::int32_t>(got.reply().size()), Host, Port, Log,
                    EchoRcon, depth);
        return true;
    }

    console.PlayResSound("TIMEOUT", false);
    console.ShowTimeoutBox();
    if (Log)
        Log("TimeOut!!!");
    return false;
}

}  // namespace

std::vector<std::uint8_t> CommandDatagram(const std::string &Cmd)
{
    std::vector<std::uint8_t> d;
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
    for (std::int32_t i = ReplyDatagram::ChallengeOffset; i < Len && Buf[i] != 0x0A; ++i)
        challenge += static_cast<char>(Buf[i]);
    return challenge;
}

std::string DumpLine(const std::uint8_t *data, std::size_t n, const std::string &challenge,
                     const std::string &password)
{
    static const char hex[] = "0123456789ABCDEF";
    // The masked span: the password inside "rcon <challenge> <password> " at offset 4.
    std::size_t maskFrom = 0, maskTo = 0;
    if (!password.empty()) {
        const std::string prefix = "rcon " + challenge + " " + password + " ";
        if (n >= 4 + prefix.size() &&
            std::equal(prefix.begin(), prefix.end(), reinterpret_cast<const char *>(data) + 4)) {
            maskFrom = 10 + challenge.size();
            maskTo = maskFrom + password.size();
        }
    }
    std::string line;
    line.reserve(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        if (i >= maskFrom && i < maskTo) {
            line += "** ";
        } else {
            line += hex[data[i] >> 4];
            line += hex[data[i] & 0x0F];
            line += ' ';
        }
    }
    return line;
}

bool SendAndReceiveEx(ExchangeHost &console, const std::string &Host, std::int32_t Port,
                      const std::string &Cmd, const TLogProc &Log, bool EchoRcon, bool ShowWait)
{
    return exchange(console, Host, Port, Cmd, Log, EchoRcon, ShowWait, 0);
}

bool SendAndReceive(ExchangeHost &console, const std::string &Host, std::int32_t Port,
                    const std::string &Cmd, const TLogProc &Log, bool EchoRcon)
{
    return exchange(console, Host, Port, Cmd, Log, EchoRcon, true, 0);
}

void HandleReply(ExchangeHost &console, const std::uint8_t *Buf, std::int32_t Len,
                 const std::string &Host, std::int32_t Port, const TLogProc &Log, bool EchoRcon,
                 int Depth)
{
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
        exchange(console, Host, Port,
                 RconRequest(console.RconChallenge(), console.RconPassword(), command), Log,
                 EchoRcon, true, Depth + 1);
        break;
    }
    case ReplyDatagram::Text:
        if (EchoRcon)
            if (auto lines = DecodeTextReply(Buf, Len))
                for (const std::string &line : *lines)
                    console.AppendRconOutput(line);
        break;
    default:
        break;
    }
}
