// The debug panel's text: read-only lines that wrap at the panel's width, at blanks where
// a row has one and anywhere within a longer run. An operator leaves the console querying
// for hours with the panel hidden, so the lines are kept compactly (a hex dump as the
// bytes it spells) and only the lines on screen are ever laid out; appending while hidden
// costs no layout at all. The text is selected with the mouse as in a read-only text
// edit (drag, double-click a word, Shift+click), Ctrl+A selects it all, and Ctrl+C or
// Ctrl+Insert copies it; a selection also becomes the X11 primary selection.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>
#include <QStringList>
#include <QTextLayout>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <unordered_map>


class DebugLog : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit DebugLog(QWidget *parent = nullptr);

    // text: Windows-1252 bytes, one line.
    void appendLine(const std::string &text);
    void clear();

    int lineCount() const { return static_cast<int>(m_lines.size()); }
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
        std::string bytes;  // the text, or for a hex dump the bytes it spells
        bool dump = false;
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

    void layOut(int line, QTextLayout &layout) const;
    int rowsOf(int line) const;
    int rowHeight() const;
    int textWidth() const;
    int rowsOnScreen() const;
    Position endPosition() const;  // the top that shows the last row at the bottom
    void setPosition(Position p);
    void syncScrollBar();
    void forgetLayout();
    template <class F>
    void forEachShownRow(F &&f) const;
    Spot spotAt(QPoint p) const;  // the nearest place to a point of the viewport
    std::pair<Spot, Spot> wordAround(Spot s) const;
    void select(Spot anchor, Spot cursor);
    void dragTo(QPoint p);
    void offerPrimarySelection() const;

    std::deque<Line> m_lines;
    Position m_top;
    mutable std::unordered_map<int, int> m_rows;  // rows of the lines laid out at this width
    mutable std::map<int, std::unique_ptr<QTextLayout>> m_shown;  // the lines of the last paint
    int m_laidOutWidth = -1;
    int m_wheel = 0;                               // a wheel turn not yet a whole row
    bool m_barStale = true;
    bool m_settingBar = false;
    Spot m_anchor, m_cursor;         // the selection runs between them, in either order
    Spot m_wordStart, m_wordEnd;      // of a double-click's word: a drag extends by words
    bool m_byWords = false;
    bool m_dragging = false;
    QPoint m_mouse;                   // the last place of a drag, for the scroll past an edge
    QBasicTimer m_dragScroll;
};
