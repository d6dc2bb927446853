#include "debug_log.h"

#include "UDPIOfuncs.h"
#include "codepage.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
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
// Lines wrapped to count their rows are kept for the paint to come, up to this many; a
// count that runs over more lines wraps the rest for the count alone.
constexpr std::size_t kKeptCounts = 32;

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Ctrl+C, and on X11 also Ctrl+Insert.
bool isCopyKey(const QKeyEvent *event)
{
    return event->matches(QKeySequence::Copy);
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
    line.bytes = text;
    push(std::move(line));
}

void DebugLog::appendDump(const std::uint8_t *data, std::size_t n, std::size_t from, std::size_t to)
{
    Line line;
    line.dump = true;
    line.bytes.assign(reinterpret_cast<const char *>(data), n);
    to = std::min(to, n);
    from = std::min(from, to);
    // The masked bytes hold a password: they are never kept.
    std::fill(line.bytes.begin() + static_cast<std::ptrdiff_t>(from),
              line.bytes.begin() + static_cast<std::ptrdiff_t>(to), '\0');
    line.maskFrom = static_cast<std::uint32_t>(from);
    line.maskTo = static_cast<std::uint32_t>(to);
    push(std::move(line));
}

void DebugLog::push(Line line)
{
    m_bytes += line.bytes.size();
    m_lines.push_back(std::move(line));
    while (m_lines.size() > static_cast<std::size_t>(kMaxLines) || (m_bytes > kMaxBytes && m_lines.size() > 1))
        dropOldest();
    m_stale = true;
    if (!isVisible()) {
        m_follow = false;  // shown again, the view starts where it was
        return;
    }
    viewport()->update();
}

void DebugLog::dropOldest()
{
    m_bytes -= m_lines.front().bytes.size();
    m_lines.pop_front();
    m_wrapped.erase(m_dropped++);
    // What was in the dropped line moves to the start of the new first line, so a
    // selection that reached into it keeps what is left, and one within it is empty.
    const auto up = [](Spot &s) { s = s.line > 0 ? Spot{s.line - 1, s.column} : Spot{}; };
    up(m_anchor);
    up(m_cursor);
    up(m_wordStart);
    up(m_wordEnd);
    m_top = m_top.line > 0 ? Position{m_top.line - 1, m_top.row} : Position{};
}

void DebugLog::clear()
{
    std::deque<Line>().swap(m_lines);
    m_bytes = 0;
    m_dropped = 0;
    m_wrapped.clear();
    m_top = {};
    m_follow = true;
    m_stale = true;
    m_anchor = m_cursor = {};
    m_byWords = m_dragging = false;
    m_dragScroll.stop();
    settle();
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
                                        DumpMask{l.maskFrom, l.maskTo}));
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

// Row starts of a text as a memo's word wrap sets them: a row ends after its last blank
// that fits, and only a run of non-blanks wider than the row is split within it.
std::vector<int> DebugLog::wrapText(const QString &text) const
{
    QTextLayout layout(text, font());
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    const int width = textWidth();
    std::vector<int> starts;
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(width);
        const int start = row.textStart();
        const int end = start + row.textLength();
        if (end > start && end < text.size() && !isBlank(text[end]) && !isBlank(text[end - 1])) {
            int blank = end - 1;
            while (blank >= start && !isBlank(text[blank]))
                --blank;
            if (blank >= start)
                row.setNumColumns(blank + 1 - start, width);
        }
        starts.push_back(start);
    }
    layout.endLayout();
    if (starts.empty())
        starts.push_back(0);
    return starts;
}

// The same wrap for a dump, from the widths of its bytes ("FF " and "FF"), without laying
// its text out: a row holds the bytes whose width, the last one's blank not counted, fits.
// Empty when a row cannot hold one byte (the text's wrap splits it).
std::vector<int> DebugLog::wrapDump(const Line &l) const
{
    const qreal width = textWidth();
    std::vector<int> starts{0};
    qreal x = 0;  // the row so far, with its last byte's blank
    for (std::size_t i = 0; i < l.bytes.size(); ++i) {
        const bool masked = i >= l.maskFrom && i < l.maskTo;
        const ByteWidth &w = byteWidth(masked ? kMaskedByte : static_cast<unsigned char>(l.bytes[i]));
        if (w.bare > width)
            return {};
        if (x > 0 && x + w.bare > width) {
            starts.push_back(static_cast<int>(3 * i));
            x = 0;
        }
        x += w.withBlank;
    }
    return starts;
}

const DebugLog::ByteWidth &DebugLog::byteWidth(int byte) const
{
    ByteWidth &w = m_byteWidths[static_cast<std::size_t>(byte)];
    if (w.withBlank < 0) {
        static const char hex[] = "0123456789ABCDEF";
        const char pair[] = {hex[byte >> 4 & 0x0F], hex[byte & 0x0F], '\0'};
        const QString digits = QLatin1String(byte == kMaskedByte ? "**" : pair);
        const QFontMetricsF fm(font());
        w.bare = fm.horizontalAdvance(digits);
        w.withBlank = fm.horizontalAdvance(digits + QLatin1Char(' '));
    }
    return w;
}

std::unique_ptr<DebugLog::Wrapped> DebugLog::wrap(int line) const
{
    const Line &l = m_lines[static_cast<std::size_t>(line)];
    auto w = std::make_unique<Wrapped>();
    w->text = lineText(line);
    if (l.dump)
        w->starts = wrapDump(l);
    if (w->starts.empty())
        w->starts = wrapText(w->text);
    w->layouts.resize(w->starts.size());
    l.rows = static_cast<int>(w->starts.size());
    return w;
}

QTextLayout &DebugLog::rowLayout(Wrapped &w, int r) const
{
    std::unique_ptr<QTextLayout> &row = w.layouts[static_cast<std::size_t>(r)];
    if (!row) {
        const int start = w.starts[static_cast<std::size_t>(r)];
        const int end = r + 1 < static_cast<int>(w.starts.size()) ? w.starts[static_cast<std::size_t>(r) + 1]
                                                                   : static_cast<int>(w.text.size());
        row = std::make_unique<QTextLayout>(w.text.mid(start, end - start), font());
        QTextOption option(Qt::AlignLeft | Qt::AlignTop);
        option.setWrapMode(QTextOption::NoWrap);
        row->setTextOption(option);
        row->setCacheEnabled(true);
        row->beginLayout();
        QTextLine l = row->createLine();
        l.setNumColumns(end - start);
        l.setPosition(QPointF(0, 0));
        row->endLayout();
    }
    return *row;
}

int DebugLog::rowsOf(int line) const
{
    const Line &l = m_lines[static_cast<std::size_t>(line)];
    if (l.rows > 0)
        return l.rows;
    auto w = wrap(line);
    if (m_wrapped.size() < kKeptCounts)
        m_wrapped[idOf(line)] = std::move(w);
    return l.rows;
}

void DebugLog::forgetLayout()
{
    m_wrapped.clear();
    m_byteWidths.fill(ByteWidth());
    for (const Line &l : m_lines)
        l.rows = 0;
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

// Once per paint, or before anything reads the view: a view that showed the end moves to
// the new end, any other keeps its top line, and the scroll bar takes the new range.
void DebugLog::settle() const
{
    if (!m_stale)
        return;
    m_stale = false;
    syncScrollBar(endPosition());
}

void DebugLog::setPosition(Position p)
{
    settle();
    const Position end = endPosition();
    m_top = std::min(p, end);
    m_follow = m_top >= end;
    syncScrollBar(end);
    viewport()->update();
}

void DebugLog::scrollRows(int rows)
{
    settle();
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

void DebugLog::syncScrollBar(Position end) const
{
    m_top = m_follow ? end : std::min(m_top, end);
    if (m_top.line < lineCount())
        m_top.row = std::min(m_top.row, rowsOf(m_top.line) - 1);
    m_follow = m_top >= end;
    // The bar's signals may come back here (a bar that appears narrows the viewport):
    // what follows reads the view afresh.
    m_settingBar = true;
    verticalScrollBar()->setRange(0, end.line);
    verticalScrollBar()->setPageStep(rowsOnScreen());
    verticalScrollBar()->setValue(m_top.line);
    m_settingBar = false;
}

void DebugLog::scrollContentsBy(int, int)
{
    // A drag or a jump of the bar starts the view at the top of the line it points to.
    if (m_settingBar)
        return;
    const int line = verticalScrollBar()->value();
    if (line != m_top.line)
        setPosition({line, 0});
}

template <class F>
void DebugLog::forEachShownRow(F &&f) const
{
    settle();
    const int h = rowHeight();
    const int bottom = viewport()->height();
    int y = kMargin;
    // The wrapped lines on screen, with their rows' layouts, are kept for the next paint:
    // a scroll by a few rows, or a new line below, lays out only what comes into view.
    std::map<std::int64_t, std::unique_ptr<Wrapped>> shown;
    for (int i = m_top.line; i < lineCount() && y < bottom; ++i) {
        auto &w = shown[idOf(i)];
        if (auto kept = m_wrapped.find(idOf(i)); kept != m_wrapped.end())
            w = std::move(kept->second);
        else
            w = wrap(i);
        const int rows = static_cast<int>(w->starts.size());
        for (int r = i == m_top.line ? m_top.row : 0; r < rows && y < bottom; ++r, y += h)
            f(i, *w, r, rowLayout(*w, r), y);
    }
    m_wrapped = std::move(shown);
}

QStringList DebugLog::shownRows() const
{
    QStringList rows;
    forEachShownRow([&](int, const Wrapped &, int, const QTextLayout &row, int) { rows.push_back(row.text()); });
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
    // Only the rows in view are drawn, each from a layout of its own.
    forEachShownRow([&](int line, const Wrapped &w, int r, const QTextLayout &row, int y) {
        QList<QTextLayout::FormatRange> ranges;
        if (from < to && line >= from.line && line <= to.line) {
            const int start = w.starts[static_cast<std::size_t>(r)];
            const int end = start + static_cast<int>(row.text().size());
            const int a = std::max(start, line == from.line ? from.column : 0);
            const int b = std::min(end, line == to.line ? to.column : end);
            if (a < b) {
                selected.start = a - start;
                selected.length = b - a;
                ranges.push_back(selected);
            }
        }
        row.draw(&p, QPointF(kMargin, y), ranges);
    });
}

void DebugLog::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (viewport()->width() != m_laidOutWidth)
        forgetLayout();  // rows wrap at the width; a change of height keeps them
    m_stale = true;
    if (isVisible())
        settle();
}

void DebugLog::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    settle();
}

void DebugLog::hideEvent(QHideEvent *event)
{
    QAbstractScrollArea::hideEvent(event);
    settle();  // the place where the view stays while lines come unseen
}

void DebugLog::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        forgetLayout();
        m_stale = true;
        if (isVisible())
            settle();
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
    forEachShownRow([&](int line, const Wrapped &w, int r, const QTextLayout &row, int top) {
        if (!hit && y >= top && y < top + h)
            hit = Spot{line, w.starts[static_cast<std::size_t>(r)] + row.lineAt(0).xToCursor(p.x() - kMargin)};
        last = {line, static_cast<int>(w.text.size())};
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
