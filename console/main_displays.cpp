/*
 * Fills the main window's display widgets from query results and paints the cells of its string
 * grids. Byte totals are added through AddSaturated as data moves, and they reach the label only
 * when UpdateByteCounter is called. ShowServerDetails and ShowRules write the label and value
 * columns of their grids. ShowPlayerList rebuilds the player list while m_keepingPlayerRow is
 * raised and puts the selection back on the same player. The three draw handlers share paintCell
 * and differ only in where the text of a fixed cell starts.
 */
#include "main.h"

#include "codepage.h"
#include "pictures.h"
#include "player_names.h"
#include "stdfuncs.h"
#include "string_grid.h"

#include <QLabel>
#include <QPainter>
#include <QScopedValueRollback>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

namespace {

const QColor kCellColour(0xFF, 0xFF, 0xFF);
const QColor kFixedColour(0xC0, 0xC0, 0xC0);

// Only exactly 1 gives "Yes"; 0, 2 or any other value gives "No".
QString yesNo(std::uint8_t flag)
{
    return flag == 1 ? QStringLiteral("Yes") : QStringLiteral("No");
}

// One cell as all three draw handlers paint it: white, or silver with the text at the
// fixed cells' own offset. Selection and focus change nothing.
void paintCell(StringGrid *grid, int col, int row, const QRect &rect, bool fixed, QPainter &p,
               QPoint fixedOffset, QPoint cellOffset)
{
    // Every cell is first filled white; a fixed cell is then filled silver over it, and its text
    // moves from cellOffset to fixedOffset.
    p.fillRect(rect, kCellColour);
    QPoint at = rect.topLeft() + cellOffset;
    if (fixed) {
        p.fillRect(rect, kFixedColour);
        at = rect.topLeft() + fixedOffset;
    }
    p.setFont(grid->font());
    p.setPen(Qt::black);
    p.setClipRect(rect);
    // The right edge never lies left of the text start, so a wide offset in a narrow cell gives an
    // empty rectangle rather than an inverted one; the clip rect keeps the text inside the cell.
    const QRect textRect(at, QPoint(std::max(rect.right(), at.x()), rect.bottom()));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, grid->cell(col, row));
}

// "k" for thousands above 100000 bytes.
std::string byteCount(std::int32_t n)
{
    // 100000 is shown in full, while 123456 becomes 123 plus "k", the division dropping the
    // remainder. Negative values always take the first branch.
    if (n <= 100000)
        return FormatThousands(n);
    return FormatThousands(n / 1000) + "k";
}

}  // namespace

void Tfrm_main::AddBytesSent(std::int32_t n)
{
    BytesSent = AddSaturated(BytesSent, n);
}

void Tfrm_main::AddBytesReceived(std::int32_t n)
{
    BytesReceived = AddSaturated(BytesReceived, n);
}

void Tfrm_main::UpdateByteCounter()
{
    lbl_bytes->setText(FromCp1252("Bytes Send: " + byteCount(BytesSent) + " / Bytes Recieved: " +
                                  byteCount(BytesReceived)));
}

void Tfrm_main::ShowServerDetails(const TDetailInfo &info)
{
    const TDetailInfo D = info;
    static const char *const kLabels[] = {
        "Server Name", "Server IP", "Game", "running Map", "Player connected / max", "Password",
        "Server Type / OS", "Mod URL / Download URL", "Mod Size", "Mod Version",
        "\"Serveronly\" Mod", "Clientside Mod"};
    // Only IsMod equal to 1 adds the five mod rows, giving 12 rows and labels; any other value
    // gives the first 7.
    const bool mod = D.IsMod == 1;
    sg_details->setRowCount(mod ? 12 : 7);
    for (int row = 0; row < (mod ? 12 : 7); ++row)
        sg_details->setCell(0, row, QString::fromLatin1(kLabels[row]));

    sg_details->setCell(1, 0, FromServerText(D.HostName));
    sg_details->setCell(1, 1, FromServerText(D.Address));
    sg_details->setCell(1, 2, FromServerText(D.GameDesc));
    sg_details->setCell(1, 3, FromServerText(D.Map));
    sg_details->setCell(1, 4, QString::number(D.Players) + u'/' + QString::number(D.MaxPlayers));
    sg_details->setCell(1, 5, yesNo(D.PasswordProtected));
    // Any ServerType other than 'd' and any ServerOS other than 'l' take the second text.
    sg_details->setCell(1, 6, QString::fromLatin1(D.ServerType == 'd' ? "Dedicated" : "Linsten") +
                                  QString::fromLatin1(D.ServerOS == 'l' ? " / Linux" : " / Windows"));
    if (mod) {
        sg_details->setCell(1, 7, FromServerText(D.ModInfoURL + " / " + D.ModDownloadURL));
        sg_details->setCell(1, 8, QString::number(D.ModSize));
        sg_details->setCell(1, 9, QString::number(D.ModVersion));
        sg_details->setCell(1, 10, yesNo(D.ModServerOnly));
        sg_details->setCell(1, 11, yesNo(D.ModClientSide));
    }
}

void Tfrm_main::ShowPlayerList(const TQueryPlayerList &list)
{
    // The selection stays on the player it was on, while he is listed: at his old row
    // when it still shows his name, else at the one row that does.
    const QList<QTreeWidgetItem *> selection = lv_players->selectedItems();
    // Row and name are read before clear() deletes the items they come from.
    const int selectedRow = selection.isEmpty() ? -1 : lv_players->indexOfTopLevelItem(selection.first());
    const QString selectedName = selection.isEmpty() ? QString() : selection.first()->text(0);

    // Raised for the whole rebuild and reset to its former value on every exit, including an
    // exception.
    const QScopedValueRollback<bool> keeping(m_keepingPlayerRow, true);
    lv_players->clear();
    // Count is capped by the vector's size, so a Count larger than the items never reads past
    // them.
    const std::size_t n = std::min<std::size_t>(list.Count, list.Items.size());
    static const QIcon picture = PlayerPicture();
    std::vector<int> rowsOfName;
    for (std::size_t i = 0; i < n; ++i) {
        auto *item = new QTreeWidgetItem(lv_players);
        item->setText(0, ListedName(list.Items[i].Name.str()));
        item->setText(1, QString::number(list.Items[i].Frags));
        item->setTextAlignment(1, Qt::AlignCenter);
        item->setIcon(0, picture);
        // Compared on the displayed text after ListedName, the same form the old selection was
        // read in.
        if (selectedRow >= 0 && item->text(0) == selectedName)
            rowsOfName.push_back(static_cast<int>(i));
    }
    int keep = -1;
    // Example: "Bob" was selected at row 2. If Bob is now at rows 0 and 2, row 2 is kept. If Bob
    // is only at row 4, the selection moves to 4. If Bob is at rows 0 and 4, or absent, no current
    // item is set.
    if (std::find(rowsOfName.begin(), rowsOfName.end(), selectedRow) != rowsOfName.end())
        keep = selectedRow;
    else if (rowsOfName.size() == 1)
        keep = rowsOfName.front();
    if (keep >= 0)
        lv_players->setCurrentItem(lv_players->topLevelItem(keep));
}

void Tfrm_main::ShowRules(const TRuleList &list)
{
    // A negative Count counts as 0. Row 0 is the header, so Count 0 gives 1 row, and Count 3 with
    // 2 items gives 4 rows, the last of which this loop leaves as it was.
    const int count = std::max<int>(list.Count, 0);
    const int n = std::min<int>(count, static_cast<int>(list.Items.size()));
    sg_rules->setRowCount(std::max(count + 1, 1));
    sg_rules->setCell(0, 0, QStringLiteral("Rule"));
    sg_rules->setCell(1, 0, QStringLiteral("Value"));
    for (int i = 0; i < n; ++i) {
        sg_rules->setCell(0, i + 1, FromServerText(list.Items[static_cast<std::size_t>(i)].Name.str()));
        sg_rules->setCell(1, i + 1, FromServerText(list.Items[static_cast<std::size_t>(i)].Value.str()));
    }
}

void Tfrm_main::GridDrawCell(StringGrid *grid, int ACol, int ARow, const QRect &rect, bool fixed, QPainter &p)
{
    // Fixed cells start their text half a default column width in; ordinary cells start 1 pixel
    // in.
    paintCell(grid, ACol, ARow, rect, fixed, p, QPoint(grid->defaultColWidth() / 2, 0), QPoint(1, 0));
}

void Tfrm_main::sg_addplayerinfoDrawCell(StringGrid *grid, int ACol, int ARow, const QRect &rect, bool fixed,
                                         QPainter &p)
{
    paintCell(grid, ACol, ARow, rect, fixed, p, QPoint(5, 1), QPoint(1, 0));
}

void Tfrm_main::sg_banovervDrawCell(StringGrid *grid, int ACol, int ARow, const QRect &rect, bool fixed,
                                    QPainter &p)
{
    // Here fixed text starts a quarter of the default column width in and 1 pixel down.
    paintCell(grid, ACol, ARow, rect, fixed, p, QPoint(grid->defaultColWidth() / 4, 1), QPoint(1, 0));
}
