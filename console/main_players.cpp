// The Players page: the remote-console player status, the details of the selected
// player, kick and ban.
#include "main.h"

#include "UDPIOfuncs.h"
#include "codepage.h"
#include "datafuncs.h"
#include "stdfuncs.h"
#include "string_grid.h"

#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kDetailValueColumn = 1;
constexpr int kDetailRows = 8;

}  // namespace

void Tfrm_main::QueryRconStatus()
{
    // Its wait runs the window's events like any exchange: none may start meanwhile.
    BusyScope busy(*this);

    // The sequence of every exchange, with the wait window, but no log sink (the request
    // carries the password), no echo and no time-out notice: silent, the list stays as it
    // was. A status of many players comes in several datagrams and is read whole.
    const auto reply = RequestReply(*this, SelectedHost, SelectedPort, RconRequest(RconChallenge_, RconPassword_, "status"),
                                    TLogProc(), true, false);
    if (!reply)
        return;
    const auto lines = DecodeTextReply(reply->data(), static_cast<std::int32_t>(reply->size()));
    PlayerInfo.Clear();
    if (lines)
        PlayerInfo.LoadFromStatus(*lines);
}

void Tfrm_main::RefreshPlayers()
{
    if (ServerSelected == 0)
        return;
    // While the automatic query runs it keeps the list up to date itself.
    if (querytimer->isActive())
        return;
    ClearPlayerDetails();
    SendAndReceive(*this, SelectedHost, SelectedPort, "players", LogCallback, true);
    if (RconEnabled != 0)
        QueryRconStatus();
}

void Tfrm_main::ClearPlayerDetails()
{
    for (int row = 0; row < kDetailRows; ++row)
        sg_addplayerinfo->setCell(kDetailValueColumn, row, QString());
}

void Tfrm_main::btn_refreshClick()
{
    RefreshPlayers();
}

void Tfrm_main::lv_playersSelectItem(QTreeWidgetItem *item, bool selected)
{
    if (!selected || !item)
        return;
    // Row i stands for status record i; a row without one leaves the details as they are.
    const int index = lv_players->indexOfTopLevelItem(item);
    if (!PlayerInfo.HasRecord(index))
        return;
    TPlayerRec rec;
    PlayerInfo.GetPlayer(index, rec);
    const QString values[kDetailRows] = {
        FromServerText(rec.Nick.str()),
        QString::number(rec.UserID),
        FromServerText(rec.WonID.str()),
        QString::number(rec.Frags),
        QString::number(rec.Ping) + QStringLiteral("ms"),
        QString::number(rec.Loss),
        FromServerText(rec.Time.str()),
        FromServerText(rec.Address.str()),
    };
    for (int row = 0; row < kDetailRows; ++row)
        sg_addplayerinfo->setCell(kDetailValueColumn, row, values[row]);
}

bool Tfrm_main::SendRconCommand(const std::string &Cmd)
{
    if (!RconTargetReady())
        return false;
    if (RconChallenge_.empty()) {
        m_services.dialogs->message(BoxKind::Error, QStringLiteral("Error"), QStringLiteral("Interner Error 112"));
        return false;
    }
    // No log sink: nothing of an administration command reaches the debug log.
    const bool answered = SendAndReceiveEx(*this, SelectedHost, SelectedPort,
                                           RconRequest(RconChallenge_, RconPassword_, Cmd), TLogProc(), false, false);
    ed_rconcmd->clear();
    return answered;
}

namespace {

// Kick (no ban length) or ban the selected player, each command its own exchange, then
// refresh the page.
void administer(Tfrm_main &form, std::optional<int> banMinutes)
{
    const QList<QTreeWidgetItem *> selection = form.lv_players->selectedItems();
    if (selection.isEmpty()) {
        form.services().dialogs->message(BoxKind::Error, QStringLiteral("Error"),
                                         FromCp1252("Kein Spieler gew\xE4hlt!"));
        return;
    }
    // A row without a status record raises here, before anything is sent.
    TPlayerRec rec;
    form.PlayerInfo.GetPlayer(form.lv_players->indexOfTopLevelItem(selection.first()), rec);
    const std::string id = std::to_string(rec.UserID);

    if (banMinutes) {
        form.SendRconCommand("banid " + std::to_string(*banMinutes) + " #" + id);
        form.SendRconCommand("writeid");
    }
    form.SendRconCommand("kick #" + id);
    form.RefreshPlayers();
}

}  // namespace

void Tfrm_main::kick1Click()
{
    administer(*this, std::nullopt);
}

void Tfrm_main::ban1min1Click()
{
    administer(*this, 1);
}

void Tfrm_main::Ban2min1Click()
{
    administer(*this, 2);
}

void Tfrm_main::Ban5min1Click()
{
    administer(*this, 5);
}

void Tfrm_main::Ban10min1Click()
{
    administer(*this, 10);
}

void Tfrm_main::Banpermanent1Click()
{
    administer(*this, 0);  // 0 bans for good
}
