// An ExchangeHost for tests: one real UDP endpoint, and a record of every call the
// exchange makes and every log line it writes, in one ordered list.
#pragma once

#include "UDPIOfuncs.h"
#include "udp_endpoint.h"

#include <functional>
#include <string>
#include <vector>

// The endpoint with its socket in reach, so a test can see what is queued on it.
class TestEndpoint : public UdpEndpoint {
public:
    using UdpEndpoint::fd;
};

class ExchangeRecorder : public ExchangeHost {
public:
    TestEndpoint udp;

    // What the console would hold.
    std::int32_t bytesSent = 0;
    std::int32_t bytesReceived = 0;
    std::string challenge;
    std::string password;
    bool hasPassword = true;
    std::string command;  // the text of ed_rconcmd

    // What the exchange did, in order: "sent 12", "received 0", "counter", "wait shown",
    // "wait hidden", "sound TIMEOUT nowait", "timeout box", "details", "players", "rules",
    // "challenge <c>", "output <line>", "log <line>".
    std::vector<std::string> events;
    std::vector<TDetailInfo> details;
    std::vector<TQueryPlayerList> playerLists;
    std::vector<TRuleList> ruleLists;
    std::vector<std::string> output;  // mem_rcondata
    std::vector<std::string> logLines;

    std::function<void()> onTimeoutBox;  // runs inside the modal box
    std::function<void()> onWaitShown;

    TLogProc log()
    {
        return [this](const std::string &line) {
            logLines.push_back(line);
            events.push_back("log " + line);
        };
    }

    int count(const std::string &event) const;

    UdpEndpoint &UDPClient() override { return udp; }
    void AddBytesSent(std::int32_t n) override;
    void AddBytesReceived(std::int32_t n) override;
    void UpdateByteCounter() override { events.push_back("counter"); }
    std::string RconChallenge() const override { return challenge; }
    void SetRconChallenge(const std::string &c) override;
    std::string RconPassword() const override { return password; }
    bool HasRconPassword() const override { return hasPassword; }
    void ShowServerDetails(const TDetailInfo &info) override;
    void ShowPlayerList(const TQueryPlayerList &list) override;
    void ShowRules(const TRuleList &list) override;
    std::string RconCommandText() const override { return command; }
    void AppendRconOutput(const std::string &line) override;
    void AppendRconOutputLines(const std::vector<std::string> &lines) override;
    void ShowWaitWindow() override;
    void HideWaitWindow() override { events.push_back("wait hidden"); }
    void PlayResSound(const std::string &name, bool wait) override;
    void ShowTimeoutBox() override;
};
