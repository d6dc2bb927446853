// A grid of texts addressed by column and row, with fixed header rows and columns that
// do not scroll, and cells that the owner draws through a callback.
#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include <functional>
#include <vector>

class StringGrid : public QAbstractScrollArea {
    Q_OBJECT

public:
    // rect is the cell without its grid lines; the painter is clipped to it.
    using DrawCell = std::function<void(StringGrid *grid, int col, int row, const QRect &rect,
                                        bool fixed, QPainter &p)>;

    explicit StringGrid(QWidget *parent = nullptr);

    int colCount() const { return static_cast<int>(m_colWidths.size()); }
    void setColCount(int n);  // at least 1; new columns get the default width
    int rowCount() const { return static_cast<int>(m_rowHeights.size()); }
    void setRowCount(int n);  // at least 1; rows beyond the new count are dropped
    int fixedRows() const { return m_fixedRows; }
    void setFixedRows(int n);
    int fixedCols() const { return m_fixedCols; }
    void setFixedCols(int n);

    int defaultColWidth() const { return m_defaultColWidth; }
    void setDefaultColWidth(int w);  // also gives every column this width
    int defaultRowHeight() const { return m_defaultRowHeight; }
    void setDefaultRowHeight(int h);  // also gives every row this height
    int colWidth(int col) const;
    void setColWidth(int col, int w);
    int rowHeight(int row) const;
    int gridLineWidth() const { return m_gridLineWidth; }
    void setGridLineWidth(int w);

    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString &text);

    void setOnDrawCell(DrawCell draw) { m_draw = std::move(draw); viewport()->update(); }

    // Dragging a fixed cell moves its column (fixed row) or its row (fixed column).
    void setColMoving(bool on) { m_colMoving = on; }
    void setRowMoving(bool on) { m_rowMoving = on; }
    void moveColumn(int from, int to);
    void moveRow(int from, int to);

    int topRow() const;   // the first scrolled row on show
    int leftCol() const;  // the first scrolled column on show
    // A cell's rectangle in viewport coordinates without grid lines; empty when hidden.
    QRect cellRect(int col, int row) const;
    // The cell under a viewport point, or false.
    bool cellAt(const QPoint &pos, int &col, int &row) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollBars();
    int colLeft(int col) const;
    int rowTop(int row) const;

    std::vector<int> m_colWidths;
    std::vector<int> m_rowHeights;
    std::vector<std::vector<QString>> m_cells;  // [row][col]
    int m_fixedRows = 1;
    int m_fixedCols = 1;
    int m_defaultColWidth = 64;
    int m_defaultRowHeight = 24;
    int m_gridLineWidth = 1;
    bool m_colMoving = false;
    bool m_rowMoving = false;
    int m_dragCol = -1;
    int m_dragRow = -1;
    DrawCell m_draw;
};
