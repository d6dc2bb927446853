// The Players page: the remote-console player status, the details of the selected
// player, kick and ban.
#include "main.h"

#include "UDPIOfuncs.h"
#include "codepage.h"
#include "datafuncs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Shows the wait window and removes it on every way out of the wait.
class StatusWait {
public:
    explicit StatusWait(Tfrm_main &form) : m_form(form) { m_form.ShowWaitWindow(); }
    ~StatusWait()
    {
        try {
            m_form.HideWaitWindow();
        } catch (...) {
        }
    }
    StatusWait(const StatusWait &) = delete;
    StatusWait &operator=(const StatusWait &) = delete;

private:
    Tfrm_main &m_form;
};

}  // namespace

void Tfrm_main::QueryRconStatus()
{
    // Its wait runs the window's events like any exchange: none may start meanwhile.
    BusyScope busy(*this);

    // No log sink and no echo: the request carries the password.
    const std::vector<std::uint8_t> datagram = CommandDatagram(RconRequest(RconChallenge_, RconPassword_, "status"));
    AddBytesSent(static_cast<std::int32_t>(datagram.size()));
    UDPClient_.send(SelectedHost, SelectedPort, datagram.data(), datagram.size());

    std::vector<std::uint8_t> reply(ReplyDatagram::MaxSize);
    std::string fromHost;
    std::int32_t fromPort = 0;
    int n = 0;
    {
        StatusWait wait(*this);
        // Takes only a datagram of SelectedHost:SelectedPort, the peer just sent to.
        n = UDPClient_.receive(reply.data(), ReplyDatagram::MaxSize, fromHost, fromPort);
        AddBytesReceived(n);
        UpdateByteCounter();
    }
    if (n == 0)
        return;  // silent: the list stays as it was

    const auto lines = DecodeTextReply(reply.data(), n);
    PlayerInfo.Clear();
    if (lines)
        PlayerInfo.LoadFromStatus(*lines);
}
