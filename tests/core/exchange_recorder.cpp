/*
 * Records each call the exchange makes on its host as a string in events, in call order, while
 * keeping what a console would hold: byte totals, the challenge, the decoded records and the
 * output lines. Tests compare events or count one kind of event.
 */
#include "exchange_recorder.h"

#include "stdfuncs.h"

#include <algorithm>

// Counts whole-string matches, so count("sent 12") ignores sends of other sizes.
int ExchangeRecorder::count(const std::string &event) const
{
    return static_cast<int>(std::count(events.begin(), events.end(), event));
}

void ExchangeRecorder::AddBytesSent(std::int32_t n)
{
    // The total goes through AddSaturated; the event keeps only this call's amount.
    bytesSent = AddSaturated(bytesSent, n);
    events.push_back("sent " + std::to_string(n));
}

void ExchangeRecorder::AddBytesReceived(std::int32_t n)
{
    bytesReceived = AddSaturated(bytesReceived, n);
    events.push_back("received " + std::to_string(n));
}

void ExchangeRecorder::SetRconChallenge(const std::string &c)
{
    challenge = c;
    events.push_back("challenge " + c);
}

void ExchangeRecorder::ShowServerDetails(const TDetailInfo &info)
{
    details.push_back(info);
    events.push_back("details");
}

void ExchangeRecorder::ShowPlayerList(const TQueryPlayerList &list)
{
    playerLists.push_back(list);
    events.push_back("players");
}

void ExchangeRecorder::ShowRules(const TRuleList &list)
{
    ruleLists.push_back(list);
    events.push_back("rules");
}

void ExchangeRecorder::AppendRconOutput(const std::string &line)
{
    output.push_back(line);
    events.push_back("output " + line);
}

void ExchangeRecorder::AppendRconOutputLines(const std::vector<std::string> &lines)
{
    // Each line goes through AppendRconOutput, so each gets its own "output" event, as a single
    // call would.
    for (const std::string &line : lines)
        AppendRconOutput(line);
}

void ExchangeRecorder::ShowWaitWindow()
{
    events.push_back("wait shown");
    // The hook runs after the event is stored, so it can already see it in events.
    if (onWaitShown)
        onWaitShown();
}

void ExchangeRecorder::PlayResSound(const std::string &name, bool wait)
{
    events.push_back("sound " + name + (wait ? " wait" : " nowait"));
}

void ExchangeRecorder::ShowTimeoutBox()
{
    events.push_back("timeout box");
    if (onTimeoutBox)
        onTimeoutBox();
}
