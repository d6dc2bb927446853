/*
 * Shows one page at a time in a shared page area, chosen by a row of checkable tool buttons, one
 * per page. Each added page gets a button, a slot in the stack and a record in m_pages. The
 * button's id is the page's index in m_pages, so idClicked hands tabClicked an index that page(),
 * tag() and setActivePageIndex take directly. While no page is active, the stack shows an empty
 * widget. A tab click notifies through changed(); setActivePageIndex called from code does not.
 */
#include "page_control.h"

#include <QButtonGroup>
#include <QStackedWidget>
#include <QToolButton>

PageControl::PageControl(QWidget *parent)
    : QWidget(parent), m_tabs(new QButtonGroup(this)), m_stack(new QStackedWidget(this)),
      m_empty(new QWidget)
{
    m_tabs->setExclusive(true);
    // The empty widget goes into the stack before any page, so the control starts with nothing
    // shown while m_active is -1.
    m_stack->addWidget(m_empty);
    m_stack->setCurrentWidget(m_empty);
    connect(m_tabs, &QButtonGroup::idClicked, this, &PageControl::tabClicked);
}

int PageControl::addPage(QWidget *page, const QString &caption, const QIcon &picture, int tag)
{
    auto *button = new QToolButton(this);
    button->setText(caption);
    button->setIcon(picture);
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);  // flat, raised while the mouse is over it
    button->setCheckable(true);
    button->setFocusPolicy(Qt::TabFocus);
    // The index is read before the push, so the first page gets 0 and each later one the old
    // count; the same number becomes the button's id.
    const int index = pageCount();
    m_tabs->addButton(button, index);
    m_stack->addWidget(page);
    m_pages.push_back({page, button, tag});
    layoutTabs();
    return index;
}

QWidget *PageControl::page(int index) const
{
    return index >= 0 && index < pageCount() ? m_pages[static_cast<std::size_t>(index)].widget : nullptr;
}

int PageControl::indexOf(const QWidget *page) const
{
    for (int i = 0; i < pageCount(); ++i)
        if (m_pages[static_cast<std::size_t>(i)].widget == page)
            return i;
    return -1;
}

int PageControl::tag(int index) const
{
    return index >= 0 && index < pageCount() ? m_pages[static_cast<std::size_t>(index)].tag : 0;
}

QString PageControl::caption(int index) const
{
    return index >= 0 && index < pageCount() ? m_pages[static_cast<std::size_t>(index)].tab->text() : QString();
}

QToolButton *PageControl::tab(int index) const
{
    return index >= 0 && index < pageCount() ? m_pages[static_cast<std::size_t>(index)].tab : nullptr;
}

void PageControl::setActivePageIndex(int index)
{
    // -1 is let through as "no page"; any other index out of range changes nothing, m_active
    // included.
    if (index < -1 || index >= pageCount())
        return;
    m_active = index;
    if (index < 0) {
        // An exclusive group keeps one button checked: release it to uncheck all.
        m_tabs->setExclusive(false);
        for (const Page &p : m_pages)
            p.tab->setChecked(false);
        m_tabs->setExclusive(true);
        m_stack->setCurrentWidget(m_empty);
    } else {
        m_pages[static_cast<std::size_t>(index)].tab->setChecked(true);
        m_stack->setCurrentWidget(m_pages[static_cast<std::size_t>(index)].widget);
    }
}

QRect PageControl::pageArea() const
{
    // Example: at 400 by 300 the area starts at x 4, y 28 and is 392 wide and 268 high, a 4-pixel
    // margin around it below the 24-pixel tab row.
    return QRect(4, TabHeight + 4, width() - 8, height() - TabHeight - 8);
}

void PageControl::tabClicked(int index)
{
    // A click on the tab already active sends no changed(); for any other tab the page is switched
    // first, so a receiver finds it active.
    if (index == m_active)
        return;
    setActivePageIndex(index);
    emit changed();
}

void PageControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutTabs();
}

void PageControl::layoutTabs()
{
    // Tabs run left to right from x 2, each 6 pixels wider than its size hint, 3 apart and 22 high
    // from y 1: hints of 60 and 70 place them at x 2 (66 wide) and x 71 (76 wide).
    int x = 2;
    for (const Page &p : m_pages) {
        const int w = p.tab->sizeHint().width() + 6;
        p.tab->setGeometry(x, 1, w, TabHeight - 2);
        x += w + 3;
    }
    m_stack->setGeometry(pageArea());
}
