// The request and reply exchange with one game server, and the datagram forms that
// both programs speak.
#pragma once

#include "mytypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class UdpEndpoint;

// Reply type bytes (offset 4 of a reply).
namespace ReplyDatagram {
constexpr std::uint8_t Details = 'm';
constexpr std::uint8_t Players = 'D';
constexpr std::uint8_t Rules = 'E';
constexpr std::uint8_t Challenge = 'c';
constexpr std::uint8_t Text = 'l';
constexpr int TypeOffset = 4;
constexpr int ChallengeOffset = 19;  // 4 + "challenge rcon" + blank
constexpr int MaxSize = 8192;  // of one datagram
}  // namespace ReplyDatagram

// Four bytes FF, the command text unchanged, one zero byte.
std::vector<std::uint8_t> CommandDatagram(const std::string &Cmd);

// "rcon " + challenge + " " + password + " " + command, single blanks, nothing quoted.
std::string RconRequest(const std::string &Challenge, const std::string &Password,
                        const std::string &Command);

// The request that obtains a challenge.
inline const std::string kChallengeRequest = "challenge rcon";

// The UDP port on which the companion listens for the server's log, and which the
// console names in its "logaddress" command.
constexpr std::int32_t DefaultLogPort = 3305;

// The challenge of a challenge reply: offset 19 up to the first line feed, or the end.
std::string ParseChallenge(const std::uint8_t *Buf, std::int32_t Len);

// The bytes [from, to) of a datagram that its dump masks: the password, in a datagram whose
// text begins with "rcon " + challenge + " " + password + " "; none in any other.
struct DumpMask {
    std::size_t from = 0, to = 0;
};
DumpMask PasswordSpan(const std::uint8_t *data, std::size_t n, const std::string &challenge,
                      const std::string &password);

// Three characters per byte: two upper-case hex digits and a blank, or "** " for a masked
// byte. With a challenge and a password, the password's span is masked, so the password
// never reaches a log.
std::string DumpLine(const std::uint8_t *data, std::size_t n, DumpMask mask);
std::string DumpLine(const std::uint8_t *data, std::size_t n, const std::string &challenge,
                     const std::string &password);

// What the exchange needs of the console, and nothing else.
class ExchangeHost {
public:
    virtual ~ExchangeHost() = default;

    virtual UdpEndpoint &UDPClient() = 0;
    virtual void AddBytesSent(std::int32_t n) = 0;
    virtual void AddBytesReceived(std::int32_t n) = 0;
    virtual void UpdateByteCounter() = 0;

    virtual std::string RconChallenge() const = 0;
    virtual void SetRconChallenge(const std::string &challenge) = 0;
    virtual std::string RconPassword() const = 0;
    // The selected entry has a password: only then may a challenge reply send a command.
    virtual bool HasRconPassword() const = 0;

    virtual void ShowServerDetails(const TDetailInfo &info) = 0;
    virtual void ShowPlayerList(const TQueryPlayerList &list) = 0;
    virtual void ShowRules(const TRuleList &list) = 0;

    virtual std::string RconCommandText() const = 0;              // the command a challenge reply chains
    virtual void AppendRconOutput(const std::string &line) = 0;   // a line at the end of mem_rcondata
    // A text reply's lines at the end of mem_rcondata, in order and in one insertion.
    virtual void AppendRconOutputLines(const std::vector<std::string> &lines) = 0;

    virtual void ShowWaitWindow() = 0;
    virtual void HideWaitWindow() = 0;
    virtual void PlayResSound(const std::string &name, bool wait) = 0;  // "TIMEOUT", not waiting
    virtual void ShowTimeoutBox() = 0;  // the modal error box "Ziel nicht erreichbar!"
};

// How many challenge replies may chain a command inside one another. A server that
// answers every chained command with yet another challenge reply stops here: beyond
// the bound the challenge is stored and nothing more is sent.
constexpr int kMaxChainDepth = 4;

// The sequence every exchange with the server goes through: frame Cmd and send it
// (after dropping what was queued before it), count it, log it with Log, wait for the
// reply that answers Cmd within the endpoint's receive time-out (ReadReply), with the
// wait window when ShowWait, count every datagram received and log it with Log, and
// after a time-out, when Notice, give the time-out notice. The reply taken (joined, when
// it came in several datagrams), nothing after a time-out. Send and receive errors pass
// on as exceptions.
std::optional<std::vector<std::uint8_t>> RequestReply(ExchangeHost &console, const std::string &Host,
                                                      std::int32_t Port, const std::string &Cmd,
                                                      const TLogProc &Log, bool ShowWait, bool Notice);

// One exchange (RequestReply with the time-out notice) whose reply is dispatched
// (HandleReply). True when a reply arrived, false after a time-out. With Reply, the
// reply taken is left there (empty after a time-out).
bool SendAndReceiveEx(ExchangeHost &console, const std::string &Host, std::int32_t Port,
                      const std::string &Cmd, const TLogProc &Log, bool EchoRcon, bool ShowWait,
                      std::vector<std::uint8_t> *Reply = nullptr);

// SendAndReceiveEx with the wait window shown.
bool SendAndReceive(ExchangeHost &console, const std::string &Host, std::int32_t Port,
                    const std::string &Cmd, const TLogProc &Log, bool EchoRcon);

// Dispatches one received reply by its type byte. Depth counts the challenge replies
// that chained the exchange which received it.
void HandleReply(ExchangeHost &console, const std::uint8_t *Buf, std::int32_t Len,
                 const std::string &Host, std::int32_t Port, const TLogProc &Log, bool EchoRcon,
                 int Depth = 0);
