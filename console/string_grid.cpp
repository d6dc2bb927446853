#include "string_grid.h"

#include "one_line.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

StringGrid::StringGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(pal);
    viewport()->setBackgroundRole(QPalette::Base);
    setColCount(5);
    setRowCount(5);
}

void StringGrid::setColCount(int n)
{
    n = std::max(n, 1);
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
    m_cells.resize(static_cast<std::size_t>(n), std::vector<QString>(static_cast<std::size_t>(colCount())));
    updateScrollBars();
    viewport()->update();
}

void StringGrid::setFixedRows(int n)
{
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
    return col >= 0 && col < colCount() ? m_colWidths[static_cast<std::size_t>(col)] : 0;
}

void StringGrid::setColWidth(int col, int w)
{
    if (col < 0 || col >= colCount())
        return;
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
    const QRect r = cellRect(col, row);
    if (!r.isEmpty())
        viewport()->update(r);
}

void StringGrid::moveColumn(int from, int to)
{
    if (from < 0 || to < 0 || from >= colCount() || to >= colCount() || from == to)
        return;
    auto move = [from, to](auto &v) {
        auto item = std::move(v[static_cast<std::size_t>(from)]);
        v.erase(v.begin() + from);
        v.insert(v.begin() + to, std::move(item));
    };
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
    move(m_cells);
    viewport()->update();
}

int StringGrid::topRow() const
{
    return m_fixedRows + verticalScrollBar()->value();
}

int StringGrid::leftCol() const
{
    return m_fixedCols + horizontalScrollBar()->value();
}

std::vector<int> StringGrid::visibleCols() const
{
    std::vector<int> cols;
    for (int c = 0; c < std::min(m_fixedCols, colCount()); ++c)
        cols.push_back(c);
    for (int c = leftCol(); c < colCount(); ++c)
        cols.push_back(c);
    return cols;
}

std::vector<int> StringGrid::visibleRows() const
{
    std::vector<int> rows;
    for (int r = 0; r < std::min(m_fixedRows, rowCount()); ++r)
        rows.push_back(r);
    for (int r = topRow(); r < rowCount(); ++r)
        rows.push_back(r);
    return rows;
}

int StringGrid::colLeft(int col) const
{
    int x = 0;
    for (int c : visibleCols()) {
        if (c == col)
            return x;
        x += colWidth(c) + m_gridLineWidth;
    }
    return -1;
}

int StringGrid::rowTop(int row) const
{
    int y = 0;
    for (int r : visibleRows()) {
        if (r == row)
            return y;
        y += rowHeight(r) + m_gridLineWidth;
    }
    return -1;
}

QRect StringGrid::cellRect(int col, int row) const
{
    const int x = colLeft(col);
    const int y = rowTop(row);
    if (x < 0 || y < 0)
        return QRect();
    return QRect(x, y, colWidth(col), rowHeight(row));
}

bool StringGrid::cellAt(const QPoint &pos, int &col, int &row) const
{
    int x = 0;
    col = -1;
    for (int c : visibleCols()) {
        if (pos.x() >= x && pos.x() < x + colWidth(c) + m_gridLineWidth) {
            col = c;
            break;
        }
        x += colWidth(c) + m_gridLineWidth;
    }
    int y = 0;
    row = -1;
    for (int r : visibleRows()) {
        if (pos.y() >= y && pos.y() < y + rowHeight(r) + m_gridLineWidth) {
            row = r;
            break;
        }
        y += rowHeight(r) + m_gridLineWidth;
    }
    return col >= 0 && row >= 0;
}

QSize StringGrid::sizeHint() const
{
    return QSize(256, 128);
}

void StringGrid::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const QColor background = viewport()->palette().color(QPalette::Base);
    p.fillRect(viewport()->rect(), background);
    const QColor lineColor(0xA0, 0xA0, 0xA0);
    const std::vector<int> cols = visibleCols();
    const std::vector<int> rows = visibleRows();
    int y = 0;
    for (int r : rows) {
        if (y >= viewport()->height())
            break;
        int x = 0;
        for (int c : cols) {
            if (x >= viewport()->width())
                break;
            const QRect rect(x, y, colWidth(c), rowHeight(r));
            const bool fixed = r < m_fixedRows || c < m_fixedCols;
            p.save();
            p.setClipRect(rect);
            if (m_draw) {
                m_draw(this, c, r, rect, fixed, p);
            } else {
                p.fillRect(rect, fixed ? palette().color(QPalette::Button) : background);
                p.drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                           cell(c, r));
            }
            p.restore();
            if (m_gridLineWidth > 0) {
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
    updateScrollBars();
}

void StringGrid::mousePressEvent(QMouseEvent *event)
{
    m_dragCol = m_dragRow = -1;
    int c = 0, r = 0;
    if (event->button() != Qt::LeftButton || !cellAt(event->position().toPoint(), c, r))
        return;
    if (m_colMoving && r < m_fixedRows && c >= m_fixedCols)
        m_dragCol = c;
    else if (m_rowMoving && c < m_fixedCols && r >= m_fixedRows)
        m_dragRow = r;
}

void StringGrid::mouseReleaseEvent(QMouseEvent *event)
{
    int c = 0, r = 0;
    if (event->button() == Qt::LeftButton && cellAt(event->position().toPoint(), c, r)) {
        if (m_dragCol >= 0 && c >= m_fixedCols)
            moveColumn(m_dragCol, c);
        else if (m_dragRow >= 0 && r >= m_fixedRows)
            moveRow(m_dragRow, r);
    }
    m_dragCol = m_dragRow = -1;
}

void StringGrid::scrollContentsBy(int, int)
{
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
        return std::max(start, fixed);
    };
    const int maxTop = lastStart(m_rowHeights, m_fixedRows, m_gridLineWidth, viewport()->height());
    const int maxLeft = lastStart(m_colWidths, m_fixedCols, m_gridLineWidth, viewport()->width());
    verticalScrollBar()->setRange(0, maxTop - m_fixedRows);
    verticalScrollBar()->setPageStep(std::max(1, rowCount() - maxTop));
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, maxLeft - m_fixedCols);
    horizontalScrollBar()->setPageStep(std::max(1, colCount() - maxLeft));
    horizontalScrollBar()->setSingleStep(1);
}
