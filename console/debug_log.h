// The debug panel's text: read-only lines that wrap at the panel's width, at blanks where
// a row has one and anywhere within a longer run. An operator leaves the console querying
// for hours, so the log keeps only its newest lines, up to a bound of lines and of bytes
// (the oldest go first), and keeps them compactly (a dump as the datagram's bytes). An
// append lays nothing out: the view settles once per paint, or when it is next read (a
// view that showed the end moves to the new end, the scroll bar takes the new range), and
// wraps only the lines it shows, a dump by the widths of its bytes; each row on screen is
// laid out on its own and kept for the next paint. The text is selected with the mouse as
// in a read-only text edit (drag, double-click a word, Shift+click), Ctrl+A selects it
// all, and Ctrl+C or Ctrl+Insert copies it; a selection also becomes the X11 primary
// selection.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>
#include <QStringList>
#include <QTextLayout>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>


class DebugLog : public QAbstractScrollArea {
    Q_OBJECT

public:
    // What the log keeps: its newest lines, at most kMaxLines of them holding at most
    // kMaxBytes (a dump counts its datagram's bytes); the newest line is always kept.
    // A query cycle of a full server (32 players, 350 rules) logs about 24 lines and
    // 10 KB, so the log holds its last 400 cycles or so.
    static constexpr int kMaxLines = 10000;
    static constexpr std::size_t kMaxBytes = 4 << 20;

    explicit DebugLog(QWidget *parent = nullptr);

    // text: Windows-1252 bytes, one line.
    void appendLine(const std::string &text);
    // A datagram's dump line (two hex digits and a blank a byte), kept as the bytes; the
    // bytes [from, to) show as "** " and are not kept.
    void appendDump(const std::uint8_t *data, std::size_t n, std::size_t from, std::size_t to);
    void clear();

    int lineCount() const { return static_cast<int>(m_lines.size()); }
    std::size_t byteCount() const { return m_bytes; }  // what the kept lines hold
    QString lineText(int line) const;
    QString toPlainText() const;  // the lines joined by line feeds
    // The rows on screen from top to bottom, as wrapped; a row cut by the bottom edge counts.
    QStringList shownRows() const;

    // The selected text, its lines joined by line feeds: a wrapped line comes out whole.
    QString selectedText() const;
    void selectAll();
    void copy() const;  // the selection to the clipboard; nothing when none

    // Moves the view by whole rows (positive: towards the end).
    void scrollRows(int rows);
    void scrollToEnd();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    bool event(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Line {
        std::string bytes;  // the text, or a dump's bytes (its masked ones zero)
        std::uint32_t maskFrom = 0, maskTo = 0;  // a dump's bytes shown as "** "
        bool dump = false;
        mutable int rows = 0;  // its rows at the width laid out; 0 until counted
    };
    struct Position {
        int line = 0;
        int row = 0;  // the first row of line on screen
        friend auto operator<=>(const Position &, const Position &) = default;
    };
    struct Spot {  // a place between two characters of a line
        int line = 0;
        int column = 0;
        friend auto operator<=>(const Spot &, const Spot &) = default;
    };

    struct Wrapped {  // a line wrapped at the panel's width
        QString text;
        std::vector<int> starts;  // of its rows; a row ends where the next one starts
        std::vector<std::unique_ptr<QTextLayout>> layouts;  // each row's own, made when it shows
    };
    struct ByteWidth {  // of a dump's byte: its two digits, and with its blank
        qreal bare = -1, withBlank = -1;
    };
    static constexpr int kMaskedByte = 256;  // "**"

    void push(Line line);
    void dropOldest();
    std::int64_t idOf(int line) const { return m_dropped + line; }
    std::vector<int> wrapText(const QString &text) const;
    std::vector<int> wrapDump(const Line &l) const;
    const ByteWidth &byteWidth(int byte) const;
    std::unique_ptr<Wrapped> wrap(int line) const;
    QTextLayout &rowLayout(Wrapped &w, int r) const;
    int rowsOf(int line) const;
    int rowHeight() const;
    int textWidth() const;
    int rowsOnScreen() const;
    Position endPosition() const;  // the top that shows the last row at the bottom
    void settle() const;
    void setPosition(Position p);
    void syncScrollBar(Position end) const;
    void forgetLayout();
    template <class F>
    void forEachShownRow(F &&f) const;
    Spot spotAt(QPoint p) const;  // the nearest place to a point of the viewport
    std::pair<Spot, Spot> wordAround(Spot s) const;
    void select(Spot anchor, Spot cursor);
    void dragTo(QPoint p);
    void offerPrimarySelection() const;

    std::deque<Line> m_lines;
    std::size_t m_bytes = 0;     // what m_lines hold
    std::int64_t m_dropped = 0;  // lines dropped since the last clear: a line's id is its index plus this
    // The view, which catches up with new lines and sizes in settle().
    mutable Position m_top;
    mutable bool m_follow = true;  // the view shows the end and keeps it in view
    mutable bool m_stale = true;   // lines or the size changed since the view settled
    // By line id: the lines on screen at the last paint, and those counted since, wrapped
    // for the paint that shows them.
    mutable std::map<std::int64_t, std::unique_ptr<Wrapped>> m_wrapped;
    mutable std::array<ByteWidth, kMaskedByte + 1> m_byteWidths;  // at the current font
    int m_laidOutWidth = -1;
    int m_wheel = 0;  // a wheel turn not yet a whole row
    mutable bool m_settingBar = false;
    Spot m_anchor, m_cursor;         // the selection runs between them, in either order
    Spot m_wordStart, m_wordEnd;      // of a double-click's word: a drag extends by words
    bool m_byWords = false;
    bool m_dragging = false;
    QPoint m_mouse;                   // the last place of a drag, for the scroll past an edge
    QBasicTimer m_dragScroll;
};
