// Pages with flat-button tabs (hot tracking, a picture each) over one page area, where
// no page at all may be active: the page area then stays empty.
#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

#include <vector>

class QButtonGroup;
class QStackedWidget;
class QToolButton;

class PageControl : public QWidget {
    Q_OBJECT

public:
    static constexpr int TabHeight = 24;

    explicit PageControl(QWidget *parent = nullptr);

    // Adds a page behind a new tab; returns its index. The control owns the page.
    int addPage(QWidget *page, const QString &caption, const QIcon &picture, int tag);

    int pageCount() const { return static_cast<int>(m_pages.size()); }
    QWidget *page(int index) const;
    int indexOf(const QWidget *page) const;  // -1 when it is not a page of this control
    int tag(int index) const;
    QString caption(int index) const;
    QToolButton *tab(int index) const;

    int activePageIndex() const { return m_active; }  // -1: no page active
    QWidget *activePage() const { return page(m_active); }
    // From code: no notification. -1 leaves no page active.
    void setActivePageIndex(int index);

    // The rectangle that pages fill, in the control's coordinates.
    QRect pageArea() const;

signals:
    // The operator turned to another page; it is the active page when this arrives.
    void changed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Page {
        QWidget *widget;
        QToolButton *tab;
        int tag;
    };
    void tabClicked(int index);
    void layoutTabs();

    std::vector<Page> m_pages;
    QButtonGroup *m_tabs;
    QStackedWidget *m_stack;
    QWidget *m_empty;
    int m_active = -1;
};
