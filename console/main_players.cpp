// The Players page: the remote-console player status, the details of the selected
// player, kick and ban.
#include "main.h"

#include "UDPIOfuncs.h"
#include "codepage.h"
#include "datafuncs.h"
#include "one_line.h"
#include "player_names.h"
#include "stdfuncs.h"
#include "string_grid.h"

#include <QLineEdit>
#include <QMetaObject>
#include <QTimer>
#include <QTreeWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kDetailValueColumn = 1;
constexpr int kDetailRows = 8;

// The names that the rows of the list show, in row order.
QStringList listedRows(const QTreeWidget *list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0);
    return rows;
}

// A nick is the player of a row when it names that row and no other row of the list:
// one that names two rows (two players of one name, a cut nick that both start with)
// is known to be neither's.
bool isPlayerOfRow(const std::string &nick, const QStringList &rows, int row)
{
    for (int i = 0; i < rows.size(); ++i)
        if (NickNamesRow(nick, rows[i]) != (i == row))
            return false;
    return true;
}

// The record at the row's index, when it is the row's player.
std::optional<TPlayerRec> recordAtRow(const TPlayerInfo &info, const QStringList &rows, int row)
{
    if (!info.HasRecord(row))
        return std::nullopt;
    TPlayerRec rec;
    info.GetPlayer(row, rec);
    if (!isPlayerOfRow(rec.Nick.str(), rows, row))
        return std::nullopt;
    return rec;
}

int selectedRow(const QTreeWidget *list)
{
    const QList<QTreeWidgetItem *> selection = list->selectedItems();
    return selection.isEmpty() ? -1 : list->indexOfTopLevelItem(selection.first());
}

}  // namespace

void Tfrm_main::QueryRconStatus()
{
    // Its wait runs the window's events like any exchange: none may start meanwhile.
    BusyScope busy(*this);

    // The sequence of every exchange, with the wait window, but no log sink (the request
    // carries the password), no echo and no time-out notice: silent, the list stays as it
    // was. A status of many players comes in several datagrams and is read whole.
    std::vector<std::uint8_t> reply;
    if (!RconExchange("status", TLogProc(), false, true, false, &reply))
        return;
    // Only a status replaces the records: a refusal, or any other text, leaves them.
    if (const auto lines = DecodeTextReply(reply.data(), static_cast<std::int32_t>(reply.size())))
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
    // The refill kept the selection on its player: his details come from the new status.
    const QList<QTreeWidgetItem *> selection = lv_players->selectedItems();
    if (!selection.isEmpty())
        lv_playersSelectItem(selection.first(), true, false);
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

bool Tfrm_main::canFetchStatus() const
{
    return ServerSelected != 0 && RconEnabled != 0 && !RconChallenge_.empty();
}

std::optional<TPlayerRec> Tfrm_main::PlayerOfRow(int row, bool mayFetch)
{
    // The list follows every players reply, the records only the last status: the two
    // can stand for different players at one index.
    const QStringList rows = listedRows(lv_players);
    if (row < 0 || row >= rows.size())
        return std::nullopt;
    if (const std::optional<TPlayerRec> rec = recordAtRow(PlayerInfo, rows, row))
        return rec;
    if (mayFetch && canFetchStatus())
        QueryRconStatus();
    std::optional<TPlayerRec> found;
    TPlayerRec rec;
    for (std::int32_t i = 0; i < PlayerInfo.FCount(); ++i) {
        if (!PlayerInfo.HasRecord(i))
            continue;
        PlayerInfo.GetPlayer(i, rec);
        if (!isPlayerOfRow(rec.Nick.str(), rows, row))
            continue;
        if (found)
            return std::nullopt;  // two records of his name: neither is known to be his
        found = rec;
    }
    return found;
}

void Tfrm_main::lv_playersSelectItem(QTreeWidgetItem *item, bool selected, bool mayFetch)
{
    if (!selected || !item)
        return;
    const int index = lv_players->indexOfTopLevelItem(item);
    showPlayerDetails(PlayerOfRow(index, false));
    // The row's index holds another's record: the status is fetched once. Its wait runs
    // the window's events, which may refill the list, so the fetch runs after the list's
    // selection signal has returned and takes the selection as it finds it then.
    if (!mayFetch || m_playerFetchQueued || !canFetchStatus() ||
        recordAtRow(PlayerInfo, listedRows(lv_players), index))
        return;
    m_playerFetchQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_playerFetchQueued = false;
            runExchangeHandler([this] { fetchSelectedPlayer(); });
        },
        Qt::QueuedConnection);
}

void Tfrm_main::fetchSelectedPlayer()
{
    const int row = selectedRow(lv_players);
    if (row < 0 || !canFetchStatus() || recordAtRow(PlayerInfo, listedRows(lv_players), row))
        return;
    QueryRconStatus();
    // The selection as the wait left it: another row, another list, or none.
    const int now = selectedRow(lv_players);
    if (now >= 0)
        showPlayerDetails(PlayerOfRow(now, false));
}

void Tfrm_main::showPlayerDetails(const std::optional<TPlayerRec> &player)
{
    if (!player) {
        ClearPlayerDetails();  // rather than another player's
        return;
    }
    const TPlayerRec &rec = *player;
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

bool Tfrm_main::SendRconCommand(const std::string &Cmd, bool *Refused)
{
    if (Refused)
        *Refused = false;
    if (!RconTargetReady())
        return false;
    if (RconChallenge_.empty()) {
        m_services.dialogs->message(BoxKind::Error, QStringLiteral("Error"), QStringLiteral("Interner Error 112"));
        return false;
    }
    // No log sink: nothing of an administration command reaches the debug log.
    std::vector<std::uint8_t> reply;
    const bool answered = RconExchange(Cmd, TLogProc(), false, false, true, &reply);
    ed_rconcmd->clear();
    if (!answered)
        return false;
    // The operator must not take a refused command for done.
    if (const auto refusal = DecodeRconRefusal(reply.data(), static_cast<std::int32_t>(reply.size()))) {
        QStringList text;
        for (const std::string &line : refusal->lines)
            text << OneLineText(FromServerText(line));
        m_services.dialogs->message(BoxKind::Error, QStringLiteral("Error"), text.join(u'\n'));
        if (Refused)
            *Refused = true;
        return false;
    }
    return true;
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
    const std::optional<TPlayerRec> rec =
        form.PlayerOfRow(form.lv_players->indexOfTopLevelItem(selection.first()), true);
    if (!rec) {
        form.services().dialogs->message(BoxKind::Error, QStringLiteral("Error"),
                                         QStringLiteral("Spieler nicht eindeutig gefunden!"));
        return;
    }
    const std::string id = std::to_string(rec->UserID);

    // A command that the server refuses ends the item: nothing after it is sent.
    std::vector<std::string> commands;
    if (banMinutes) {
        commands.push_back("banid " + std::to_string(*banMinutes) + " #" + id);
        commands.push_back("writeid");
    }
    commands.push_back("kick #" + id);
    for (const std::string &command : commands) {
        bool refused = false;
        form.SendRconCommand(command, &refused);
        if (refused)
            return;
    }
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
