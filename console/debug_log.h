// The debug panel's text: read-only lines that wrap anywhere at the panel's width.
// An operator leaves the console querying for hours with the panel hidden, so the lines
// are kept compactly (a hex dump as the bytes it spells) and only the lines on screen
// are ever laid out; appending while hidden costs no layout at all.
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <QStringList>
#include <QTextLayout>

#include <deque>
#include <map>
#include <memory>
#include <string>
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

    std::deque<Line> m_lines;
    Position m_top;
    mutable std::unordered_map<int, int> m_rows;  // rows of the lines laid out at this width
    mutable std::map<int, std::unique_ptr<QTextLayout>> m_shown;  // the lines of the last paint
    int m_laidOutWidth = -1;
    int m_wheel = 0;                               // a wheel turn not yet a whole row
    bool m_barStale = true;
    bool m_settingBar = false;
};
