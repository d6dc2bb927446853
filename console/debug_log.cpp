#include "debug_log.h"

#include "UDPIOfuncs.h"
#include "codepage.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>

namespace {

constexpr int kMargin = 4;  // around the text, as a plain text edit keeps it
constexpr int kDragScrollMs = 50;  // a drag past an edge scrolls a row this often

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Ctrl+C, and on X11 also Ctrl+Insert.
bool isCopyKey(const QKeyEvent *event)
{
    return event->matches(QKeySequence::Copy);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A datagram's dump as DumpLine writes it ("FF 0A ", three characters a byte) as its
// bytes, or nothing when the text is anything else. Only an exact match is packed, so
// the text comes back unchanged.
bool packDump(const std::string &text, std::string &bytes)
{
    if (text.empty() || text.size() % 3 != 0)
        return false;
    bytes.resize(text.size() / 3);
    for (std::size_t i = 0, j = 0; i < text.size(); i += 3, ++j) {
        const int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0 || text[i + 2] != ' ')
            return false;
        bytes[j] = static_cast<char>(hi << 4 | lo);
    }
    return true;
}

}  // namespace

DebugLog::DebugLog(QWidget *parent) : QAbstractScrollArea(parent)
{
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // every line wraps at the width
    verticalScrollBar()->setSingleStep(1);
    // The bar counts lines; its steps and page steps move by rows, so a line longer
    // than the panel can be read row by row.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) {
        const int page = std::max(1, rowsOnScreen() - 1);
        int rows = 0;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: rows = 1; break;
        case QAbstractSlider::SliderSingleStepSub: rows = -1; break;
        case QAbstractSlider::SliderPageStepAdd: rows = page; break;
        case QAbstractSlider::SliderPageStepSub: rows = -page; break;
        default: return;
        }
        scrollRows(rows);
        verticalScrollBar()->setSliderPosition(m_top.line);  // the value the action ends at
    });
}

void DebugLog::appendLine(const std::string &text)
{
    Line line;
    line.dump = packDump(text, line.bytes);
    if (!line.dump)
        line.bytes = text;
    if (!isVisible()) {
        m_lines.push_back(std::move(line));
        m_barStale = true;
        return;
    }
    // A view that shows the end keeps showing it.
    const bool follow = m_top >= endPosition();
    m_lines.push_back(std::move(line));
    if (follow)
        m_top = endPosition();
    syncScrollBar();
    viewport()->update();
}

void DebugLog::clear()
{
    std::deque<Line>().swap(m_lines);
    m_shown.clear();
    forgetLayout();
    m_top = {};
    m_anchor = m_cursor = {};
    m_byWords = m_dragging = false;
    m_dragScroll.stop();
    syncScrollBar();
    viewport()->update();
}

QString DebugLog::lineText(int line) const
{
    if (line < 0 || line >= lineCount())
        return QString();
    const Line &l = m_lines[static_cast<std::size_t>(line)];
    if (!l.dump)
        return FromCp1252(l.bytes);
    return QString::fromLatin1(DumpLine(reinterpret_cast<const std::uint8_t *>(l.bytes.data()), l.bytes.size(),
                                        std::string(), std::string()));
}

QString DebugLog::toPlainText() const
{
    QStringList lines;
    lines.reserve(lineCount());
    for (int i = 0; i < lineCount(); ++i)
        lines.push_back(lineText(i));
    return lines.join(QLatin1Char('\n'));
}

int DebugLog::rowHeight() const
{
    return std::max(1, fontMetrics().height());
}

int DebugLog::textWidth() const
{
    return std::max(1, viewport()->width() - 2 * kMargin);
}

int DebugLog::rowsOnScreen() const
{
    return std::max(1, (viewport()->height() - kMargin) / rowHeight());
}

void DebugLog::layOut(int line, QTextLayout &layout) const
{
    layout.setText(lineText(line));
    layout.setFont(font());
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    const QString text = layout.text();
    const int h = rowHeight();
    const int width = textWidth();
    int y = 0;
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(width);
        // A row that ends inside a run of non-blanks ends after its last blank instead, as
        // a memo's word wrap does: a dump's byte keeps its two digits together. Only a run
        // wider than the row is split within it.
        const int start = row.textStart();
        const int end = start + row.textLength();
        if (end > start && end < text.size() && !isBlank(text[end]) && !isBlank(text[end - 1])) {
            int blank = end - 1;
            while (blank >= start && !isBlank(text[blank]))
                --blank;
            if (blank >= start)
                row.setNumColumns(blank + 1 - start, width);
        }
        row.setPosition(QPointF(0, y));
        y += h;
    }
    layout.endLayout();
    m_rows[line] = std::max(1, layout.lineCount());
}

int DebugLog::rowsOf(int line) const
{
    if (const auto it = m_rows.find(line); it != m_rows.end())
        return it->second;
    if (const auto it = m_shown.find(line); it != m_shown.end())
        return m_rows[line] = std::max(1, it->second->lineCount());
    QTextLayout layout;
    layOut(line, layout);
    return m_rows[line];
}

void DebugLog::forgetLayout()
{
    std::unordered_map<int, int>().swap(m_rows);
    m_shown.clear();
    m_laidOutWidth = viewport()->width();
}

DebugLog::Position DebugLog::endPosition() const
{
    int room = rowsOnScreen();
    for (int i = lineCount() - 1; i >= 0; --i) {
        const int rows = rowsOf(i);
        if (rows >= room)
            return {i, rows - room};
        room -= rows;
    }
    return {};
}

void DebugLog::setPosition(Position p)
{
    m_top = std::min(p, endPosition());
    syncScrollBar();
    viewport()->update();
}

void DebugLog::scrollRows(int rows)
{
    Position p = m_top;
    const Position end = endPosition();
    for (; rows > 0 && p < end; --rows) {
        if (p.row + 1 < rowsOf(p.line))
            ++p.row;
        else
            p = {p.line + 1, 0};
    }
    for (; rows < 0 && p > Position{}; ++rows) {
        if (p.row > 0)
            --p.row;
        else
            p = {p.line - 1, rowsOf(p.line - 1) - 1};
    }
    setPosition(p);
}

void DebugLog::scrollToEnd()
{
    setPosition(endPosition());
}

void DebugLog::syncScrollBar()
{
    const Position end = endPosition();
    m_top = std::min(m_top, end);
    if (m_top.line < lineCount())
        m_top.row = std::min(m_top.row, rowsOf(m_top.line) - 1);
    m_settingBar = true;
    verticalScrollBar()->setRange(0, end.line);
    verticalScrollBar()->setPageStep(rowsOnScreen());
    verticalScrollBar()->setValue(m_top.line);
    m_settingBar = false;
    m_barStale = false;
}

void DebugLog::scrollContentsBy(int, int)
{
    // A drag or a jump of the bar starts the view at the top of the line it points to.
    const int line = verticalScrollBar()->value();
    if (!m_settingBar && line != m_top.line)
        m_top = std::min(Position{line, 0}, endPosition());
    viewport()->update();
}

template <class F>
void DebugLog::forEachShownRow(F &&f) const
{
    const int h = rowHeight();
    const int bottom = viewport()->height();
    int y = kMargin - m_top.row * h;
    // The layouts on screen are kept for the next paint: a scroll by a few rows, or a new
    // line below a long one, lays out only what comes into view.
    std::map<int, std::unique_ptr<QTextLayout>> shown;
    for (int i = m_top.line; i < lineCount() && y < bottom; ++i) {
        auto &layout = shown[i];
        if (auto old = m_shown.find(i); old != m_shown.end()) {
            layout = std::move(old->second);
        } else {
            layout = std::make_unique<QTextLayout>();
            layOut(i, *layout);
        }
        f(i, *layout, y);
        y += layout->lineCount() * h;
    }
    m_shown = std::move(shown);
}

QStringList DebugLog::shownRows() const
{
    QStringList rows;
    const int h = rowHeight();
    const int bottom = viewport()->height();
    forEachShownRow([&](int, const QTextLayout &layout, int y) {
        for (int r = 0; r < layout.lineCount(); ++r) {
            const int top = y + r * h;
            if (top >= kMargin && top < bottom) {
                const QTextLine row = layout.lineAt(r);
                rows.push_back(layout.text().mid(row.textStart(), row.textLength()));
            }
        }
    });
    return rows;
}

void DebugLog::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::Text));
    const auto [from, to] = std::minmax(m_anchor, m_cursor);
    QTextLayout::FormatRange selected;
    selected.format.setBackground(palette().brush(QPalette::Highlight));
    selected.format.setForeground(palette().brush(QPalette::HighlightedText));
    forEachShownRow([&](int line, const QTextLayout &layout, int y) {
        QList<QTextLayout::FormatRange> ranges;
        if (from < to && line >= from.line && line <= to.line) {
            selected.start = line == from.line ? from.column : 0;
            selected.length = (line == to.line ? to.column : static_cast<int>(layout.text().size())) - selected.start;
            ranges.push_back(selected);
        }
        layout.draw(&p, QPointF(kMargin, y), ranges);
    });
}

void DebugLog::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (viewport()->width() != m_laidOutWidth)
        forgetLayout();  // rows wrap at the width; a change of height keeps them
    if (isVisible())
        syncScrollBar();
    else
        m_barStale = true;
}

void DebugLog::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    if (m_barStale)
        syncScrollBar();
}

void DebugLog::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        forgetLayout();
        m_barStale = true;
        if (isVisible())
            syncScrollBar();
    }
}

void DebugLog::wheelEvent(QWheelEvent *event)
{
    m_wheel += event->angleDelta().y();
    const int notches = m_wheel / 120;
    m_wheel %= 120;
    if (notches != 0)
        scrollRows(-notches * QApplication::wheelScrollLines());
    event->accept();
}

void DebugLog::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    if (isCopyKey(event)) {
        copy();
        event->accept();
        return;
    }
    const int page = std::max(1, rowsOnScreen() - 1);
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Down: scrollRows(1); break;
    case Qt::Key_Up: scrollRows(-1); break;
    case Qt::Key_PageDown: scrollRows(page); break;
    case Qt::Key_PageUp: scrollRows(-page); break;
    case Qt::Key_End:
        if (!ctrl)
            return QAbstractScrollArea::keyPressEvent(event);
        scrollToEnd();
        break;
    case Qt::Key_Home:
        if (!ctrl)
            return QAbstractScrollArea::keyPressEvent(event);
        setPosition({});
        break;
    default: return QAbstractScrollArea::keyPressEvent(event);
    }
    event->accept();
}

bool DebugLog::event(QEvent *event)
{
    // The panel's own keys win over the window's shortcuts while it has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::SelectAll) || isCopyKey(key)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

QString DebugLog::selectedText() const
{
    const auto [from, to] = std::minmax(m_anchor, m_cursor);
    if (!(from < to))
        return QString();
    QStringList parts;
    for (int i = from.line; i <= to.line; ++i) {
        const QString text = lineText(i);
        const int start = i == from.line ? from.column : 0;
        const int end = i == to.line ? to.column : static_cast<int>(text.size());
        parts.push_back(text.mid(start, end - start));
    }
    return parts.join(QLatin1Char('\n'));
}

void DebugLog::selectAll()
{
    if (m_lines.empty())
        return;
    select({}, {lineCount() - 1, static_cast<int>(lineText(lineCount() - 1).size())});
    offerPrimarySelection();
}

void DebugLog::copy() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void DebugLog::offerPrimarySelection() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = selectedText();
    if (clipboard->supportsSelection() && !text.isEmpty())
        clipboard->setText(text, QClipboard::Selection);
}

void DebugLog::select(Spot anchor, Spot cursor)
{
    if (anchor == m_anchor && cursor == m_cursor)
        return;
    m_anchor = anchor;
    m_cursor = cursor;
    viewport()->update();
}

DebugLog::Spot DebugLog::spotAt(QPoint p) const
{
    if (m_lines.empty())
        return {};
    // A point above or below the rows on screen counts as on the first or the last of them.
    const int y = std::clamp(p.y(), kMargin, std::max(kMargin, viewport()->height() - 1));
    const int h = rowHeight();
    std::optional<Spot> hit;
    Spot last;
    forEachShownRow([&](int line, const QTextLayout &layout, int top) {
        for (int r = 0; r < layout.lineCount() && !hit; ++r) {
            const int rowTop = top + r * h;
            if (y >= rowTop && y < rowTop + h)
                hit = Spot{line, layout.lineAt(r).xToCursor(p.x() - kMargin)};
        }
        last = {line, static_cast<int>(layout.text().size())};
    });
    return hit.value_or(last);
}

std::pair<DebugLog::Spot, DebugLog::Spot> DebugLog::wordAround(Spot s) const
{
    const QString text = lineText(s.line);
    const int size = static_cast<int>(text.size());
    if (size == 0)
        return {s, s};
    // The character right of the place, or left of it at a word's end.
    int c = std::min(s.column, size - 1);
    if ((s.column >= size || isBlank(text[s.column])) && s.column > 0 && !isBlank(text[s.column - 1]))
        c = s.column - 1;
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(c);
    const int start = words.isAtBoundary() ? c : static_cast<int>(words.toPreviousBoundary());
    words.setPosition(c);
    const int end = static_cast<int>(words.toNextBoundary());
    return {{s.line, std::max(0, start)}, {s.line, end < 0 ? size : end}};
}

void DebugLog::dragTo(QPoint p)
{
    const Spot s = spotAt(p);
    if (!m_byWords)
        return select(m_anchor, s);
    const auto [start, end] = wordAround(s);
    if (start < m_wordStart)
        select(m_wordEnd, start);
    else
        select(m_wordStart, std::max(end, m_wordEnd));
}

void DebugLog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const Spot s = spotAt(event->position().toPoint());
    select(event->modifiers() & Qt::ShiftModifier ? m_anchor : s, s);
    m_byWords = false;
    m_dragging = true;
    event->accept();
}

void DebugLog::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseDoubleClickEvent(event);
    std::tie(m_wordStart, m_wordEnd) = wordAround(spotAt(event->position().toPoint()));
    select(m_wordStart, m_wordEnd);
    m_byWords = true;
    m_dragging = true;
    event->accept();
}

void DebugLog::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return QAbstractScrollArea::mouseMoveEvent(event);
    m_mouse = event->position().toPoint();
    dragTo(m_mouse);
    // Past the top or the bottom edge the view scrolls on while the button is held.
    if (m_mouse.y() < 0 || m_mouse.y() >= viewport()->height())
        m_dragScroll.start(kDragScrollMs, this);
    else
        m_dragScroll.stop();
    event->accept();
}

void DebugLog::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    m_dragging = false;
    m_dragScroll.stop();
    offerPrimarySelection();
    event->accept();
}

void DebugLog::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_dragScroll.timerId())
        return QAbstractScrollArea::timerEvent(event);
    if (!m_dragging) {
        m_dragScroll.stop();
        return;
    }
    scrollRows(m_mouse.y() < 0 ? -1 : 1);
    dragTo(m_mouse);
}
