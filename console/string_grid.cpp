/*
 * Shows a grid of one-line texts whose column widths, row heights and cells (kept as [row][col])
 * live in parallel vectors, so the vectors' sizes are the column and row counts. Scrolling goes by
 * whole rows and columns: each scroll bar's value counts the entries scrolled past the fixed ones.
 * offsetOf and indexAt map between indices and viewport pixels by walking the fixed entries, then
 * those from the first scrolled one on. Painting, hit testing, cellRect and the partial repaint in
 * setCell all rest on them. Each setter that changes sizes or counts recomputes the scroll ranges
 * and repaints the viewport.
 */
#include "string_grid.h"

#include "one_line.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <limits>

namespace {

// The offset of index among the shown ones (the fixed, then those from first on) along
// sizes, or -1 when it is scrolled out or starts at limit or beyond. The walk ends at
// limit, so a cell far below the view costs no more than one on screen.
int offsetOf(const std::vector<int> &sizes, int fixed, int first, int index, int line, int limit)
{
    const int count = static_cast<int>(sizes.size());
    if (index < 0 || index >= count)
        return -1;
    const int fixedEnd = std::min(fixed, count);
    // Entries between the fixed ones and first are scrolled away and have no offset.
    if (index >= fixedEnd && index < first)
        return -1;
    int x = 0;
    for (int i = 0; i < std::min(index, fixedEnd); ++i)
        x += sizes[static_cast<std::size_t>(i)] + line;
    for (int i = first; i < index && x < limit; ++i)
        x += sizes[static_cast<std::size_t>(i)] + line;
    // A cell that starts exactly at limit lies just past the last pixel and counts as not shown.
    return x < limit ? x : -1;
}

// The shown index at offset pos, or -1.
int indexAt(const std::vector<int> &sizes, int fixed, int first, int pos, int line)
{
    const int count = static_cast<int>(sizes.size());
    int x = 0;
    // shown counts entries walked; when it reaches the fixed count, i jumps ahead to first. With
    // no fixed entries the jump happens at once.
    for (int i = 0, shown = 0; i < count; ++shown) {
        if (shown == std::min(fixed, count))
            i = std::max(i, first);
        if (i >= count || x > pos)
            break;
        const int next = x + sizes[static_cast<std::size_t>(i)] + line;
        if (pos >= x && pos < next)
            return i;
        x = next;
        ++i;
    }
    return -1;
}

// Passed as limit so that offsetOf never stops early: cells below or right of the viewport still
// get their real offset.
constexpr int kUnlimited = std::numeric_limits<int>::max();

}  // namespace

StringGrid::StringGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(pal);
    viewport()->setBackgroundRole(QPalette::Base);
    // Starts as a 5 by 5 grid with the member defaults: one fixed row and column, 64 by 24 cells,
    // 1-pixel lines.
    setColCount(5);
    setRowCount(5);
}

void StringGrid::setColCount(int n)
{
    n = std::max(n, 1);
    // New columns take the current default width; shrinking drops the last columns' widths and
    // texts.
    m_colWidths.resize(static_cast<std::size_t>(n), m_defaultColWidth);
    for (auto &row : m_cells)
        row.resize(static_cast<std::size_t>(n));
    updateScrollBars();
    viewport()->update();
}

void StringGrid::setRowCount(int n)
{
    n = std::max(n, 1);
    m_rowHeights.resize(static_cast<std::size_t>(n), m_defaultRowHeight);
    // New rows get one empty text per column, so each row stays as long as m_colWidths.
    m_cells.resize(static_cast<std::size_t>(n), std::vector<QString>(static_cast<std::size_t>(colCount())));
    updateScrollBars();
    viewport()->update();
}

void StringGrid::setFixedRows(int n)
{
    // All rows may be fixed, which leaves nothing to scroll.
    m_fixedRows = std::clamp(n, 0, rowCount());
    updateScrollBars();
    viewport()->update();
}

void StringGrid::setFixedCols(int n)
{
    m_fixedCols = std::clamp(n, 0, colCount());
    updateScrollBars();
    viewport()->update();
}

void StringGrid::setDefaultColWidth(int w)
{
    m_defaultColWidth = w;
    // Overwrites widths set earlier through setColWidth as well.
    std::fill(m_colWidths.begin(), m_colWidths.end(), w);
    updateScrollBars();
    viewport()->update();
}

void StringGrid::setDefaultRowHeight(int h)
{
    m_defaultRowHeight = h;
    std::fill(m_rowHeights.begin(), m_rowHeights.end(), h);
    updateScrollBars();
    viewport()->update();
}

int StringGrid::colWidth(int col) const
{
    // 0 for an index outside the grid.
    return col >= 0 && col < colCount() ? m_colWidths[static_cast<std::size_t>(col)] : 0;
}

void StringGrid::setColWidth(int col, int w)
{
    if (col < 0 || col >= colCount())
        return;
    // A negative width becomes 0.
    m_colWidths[static_cast<std::size_t>(col)] = std::max(w, 0);
    updateScrollBars();
    viewport()->update();
}

int StringGrid::rowHeight(int row) const
{
    return row >= 0 && row < rowCount() ? m_rowHeights[static_cast<std::size_t>(row)] : 0;
}

void StringGrid::setGridLineWidth(int w)
{
    m_gridLineWidth = std::max(w, 0);
    updateScrollBars();
    viewport()->update();
}

QString StringGrid::cell(int col, int row) const
{
    if (col < 0 || col >= colCount() || row < 0 || row >= rowCount())
        return QString();
    return m_cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

void StringGrid::setCell(int col, int row, const QString &text)
{
    if (col < 0 || col >= colCount() || row < 0 || row >= rowCount())
        return;
    // A cell is one line: a line break inside a server's text must not start another.
    m_cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = OneLineText(text);
    // Only the cell's own rectangle is repainted, and only when it lies in the viewport; a
    // scrolled-out cell is drawn once it comes into view.
    const int x = offsetOf(m_colWidths, m_fixedCols, leftCol(), col, m_gridLineWidth, viewport()->width());
    const int y = offsetOf(m_rowHeights, m_fixedRows, topRow(), row, m_gridLineWidth, viewport()->height());
    if (x >= 0 && y >= 0)
        viewport()->update(QRect(x, y, colWidth(col), rowHeight(row)));
}

void StringGrid::moveColumn(int from, int to)
{
    if (from < 0 || to < 0 || from >= colCount() || to >= colCount() || from == to)
        return;
    // Take the item out, erase its slot, insert it at to. With from 1 and to 3, [a,b,c,d,e]
    // becomes [a,c,d,b,e], so the item ends at index to.
    auto move = [from, to](auto &v) {
        auto item = std::move(v[static_cast<std::size_t>(from)]);
        v.erase(v.begin() + from);
        v.insert(v.begin() + to, std::move(item));
    };
    // Widths and each row's texts move together, so a column keeps its width.
    move(m_colWidths);
    for (auto &row : m_cells)
        move(row);
    viewport()->update();
}

void StringGrid::moveRow(int from, int to)
{
    if (from < 0 || to < 0 || from >= rowCount() || to >= rowCount() || from == to)
        return;
    auto move = [from, to](auto &v) {
        auto item = std::move(v[static_cast<std::size_t>(from)]);
        v.erase(v.begin() + from);
        v.insert(v.begin() + to, std::move(item));
    };
    move(m_rowHeights);
    // A row's texts are one vector and move as a whole.
    move(m_cells);
    viewport()->update();
}

int StringGrid::topRow() const
{
    // Value 0 shows the row right after the fixed ones.
    return m_fixedRows + verticalScrollBar()->value();
}

int StringGrid::leftCol() const
{
    return m_fixedCols + horizontalScrollBar()->value();
}


int StringGrid::colLeft(int col) const
{
    // -1 for a column scrolled out; one right of the viewport still gets its offset.
    return offsetOf(m_colWidths, m_fixedCols, leftCol(), col, m_gridLineWidth, kUnlimited);
}

int StringGrid::rowTop(int row) const
{
    return offsetOf(m_rowHeights, m_fixedRows, topRow(), row, m_gridLineWidth, kUnlimited);
}

QRect StringGrid::cellRect(int col, int row) const
{
    const int x = colLeft(col);
    const int y = rowTop(row);
    // Scrolled-away cells give an empty rect; cells past the viewport's bottom or right give a
    // rect outside it.
    if (x < 0 || y < 0)
        return QRect();
    return QRect(x, y, colWidth(col), rowHeight(row));
}

bool StringGrid::cellAt(const QPoint &pos, int &col, int &row) const
{
    // Negative points lie outside the grid; a point past the last entry gives -1 as well.
    col = pos.x() < 0 ? -1 : indexAt(m_colWidths, m_fixedCols, leftCol(), pos.x(), m_gridLineWidth);
    row = pos.y() < 0 ? -1 : indexAt(m_rowHeights, m_fixedRows, topRow(), pos.y(), m_gridLineWidth);
    return col >= 0 && row >= 0;
}

QSize StringGrid::sizeHint() const
{
    return QSize(256, 128);
}

void StringGrid::paintEvent(QPaintEvent *event)
{
    const QRect dirty = event->rect();
    QPainter p(viewport());
    const QColor background = viewport()->palette().color(QPalette::Base);
    // Qt clips the painter to the updated region, so this fill only clears what is about to be
    // redrawn.
    p.fillRect(viewport()->rect(), background);
    const QColor lineColor(0xA0, 0xA0, 0xA0);
    // The shown indices: the fixed ones, then those from the first scrolled one on.
    auto next = [](int i, int fixed, int first) { return i + 1 == fixed ? std::max(i + 1, first) : i + 1; };
    const int firstRow = m_fixedRows > 0 ? 0 : topRow();
    const int firstCol = m_fixedCols > 0 ? 0 : leftCol();
    int y = 0;
    for (int r = firstRow; r < rowCount(); r = next(r, m_fixedRows, topRow())) {
        if (y >= viewport()->height())
            break;
        int x = 0;
        for (int c = firstCol; c < colCount(); c = next(c, m_fixedCols, leftCol())) {
            if (x >= viewport()->width())
                break;
            const QRect rect(x, y, colWidth(c), rowHeight(r));
            // The lines right of and below a cell belong to it, so a dirty area on a line repaints
            // the cell that draws it.
            if (!rect.adjusted(0, 0, m_gridLineWidth, m_gridLineWidth).intersects(dirty)) {
                x += colWidth(c) + m_gridLineWidth;
                continue;  // only the cells that changed are painted again
            }
            const bool fixed = r < m_fixedRows || c < m_fixedCols;
            p.save();
            p.setClipRect(rect);
            // The painter is saved and restored so that the callback's clip, pen and font do not
            // reach the grid lines or the next cell.
            if (m_draw) {
                m_draw(this, c, r, rect, fixed, p);
            } else {
                p.fillRect(rect, fixed ? palette().color(QPalette::Button) : background);
                p.drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                           cell(c, r));
            }
            p.restore();
            if (m_gridLineWidth > 0) {
                // Each cell draws its right and bottom lines, each one line width longer, so the
                // crossings between lines are filled.
                p.fillRect(QRect(rect.right() + 1, y, m_gridLineWidth, rect.height() + m_gridLineWidth), lineColor);
                p.fillRect(QRect(x, rect.bottom() + 1, rect.width() + m_gridLineWidth, m_gridLineWidth), lineColor);
            }
            x += colWidth(c) + m_gridLineWidth;
        }
        y += rowHeight(r) + m_gridLineWidth;
    }
}

void StringGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new viewport size changes how many entries fit, and with it the scroll range.
    updateScrollBars();
}

void StringGrid::mousePressEvent(QMouseEvent *event)
{
    // Every press ends a drag; only a left press on a header cell starts one.
    m_dragCol = m_dragRow = -1;
    int c = 0, r = 0;
    if (event->button() != Qt::LeftButton || !cellAt(event->position().toPoint(), c, r))
        return;
    // Columns are dragged by their cell in a fixed row, rows by their cell in a fixed column; the
    // two cases never overlap.
    if (m_colMoving && r < m_fixedRows && c >= m_fixedCols)
        m_dragCol = c;
    else if (m_rowMoving && c < m_fixedCols && r >= m_fixedRows)
        m_dragRow = r;
}

void StringGrid::mouseReleaseEvent(QMouseEvent *event)
{
    int c = 0, r = 0;
    if (event->button() == Qt::LeftButton && cellAt(event->position().toPoint(), c, r)) {
        // A drop moves only onto a scrolling column or row, so the fixed ones keep their place;
        // released outside any cell, nothing moves.
        if (m_dragCol >= 0 && c >= m_fixedCols)
            moveColumn(m_dragCol, c);
        else if (m_dragRow >= 0 && r >= m_fixedRows)
            moveRow(m_dragRow, r);
    }
    m_dragCol = m_dragRow = -1;
}

void StringGrid::scrollContentsBy(int, int)
{
    // Cells are placed from the scroll bars' values at paint time, so a full repaint takes the
    // place of shifting pixels.
    viewport()->update();
}

void StringGrid::updateScrollBars()
{
    // Scrolling goes by whole rows and columns; the fixed ones stay in place.
    auto lastStart = [](const std::vector<int> &sizes, int fixed, int line, int room) {
        int used = 0;
        for (int i = 0; i < std::min(fixed, static_cast<int>(sizes.size())); ++i)
            used += sizes[static_cast<std::size_t>(i)] + line;
        int start = static_cast<int>(sizes.size());
        int left = room - used + line;  // the last line may fall outside
        while (start > fixed) {
            const int s = sizes[static_cast<std::size_t>(start - 1)] + line;
            if (s > left)
                break;
            left -= s;
            --start;
        }
        // Never before the fixed ones, even when everything fits.
        return std::max(start, fixed);
    };
    const int maxTop = lastStart(m_rowHeights, m_fixedRows, m_gridLineWidth, viewport()->height());
    const int maxLeft = lastStart(m_colWidths, m_fixedCols, m_gridLineWidth, viewport()->width());
    verticalScrollBar()->setRange(0, maxTop - m_fixedRows);
    // A page is as many entries as are shown at the end: 10 - 7 gives 3.
    verticalScrollBar()->setPageStep(std::max(1, rowCount() - maxTop));
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, maxLeft - m_fixedCols);
    horizontalScrollBar()->setPageStep(std::max(1, colCount() - maxLeft));
    horizontalScrollBar()->setSingleStep(1);
}
