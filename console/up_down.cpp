/*
 * Keeps a whole-number position within a minimum and maximum and writes it as text into the
 * associated QLineEdit. The arrow buttons and the edit's Up and Down keys all go through stepBy,
 * which starts from the number the edit shows. setPosition then clamps, asks the Changing callback
 * and writes the text. The control sits at the edit's right edge, its height split between the two
 * buttons.
 */
#include "up_down.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

UpDown::UpDown(QLineEdit *associate, QWidget *parent)
    : QWidget(parent), m_associate(associate), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    // Without focus the buttons leave typing in the edit; auto-repeat turns a held button into
    // repeated clicks.
    for (QToolButton *b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIconSize(QSize(7, 7));
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
    m_associate->installEventFilter(this);
    m_associate->setText(QString::number(m_position));
    attach();
}

int UpDown::clamp(int value) const
{
    // A range set upside down keeps the position at the minimum.
    if (value > m_max)
        value = m_max;
    // Checked after the maximum, so the minimum wins: range 10 to 5 turns 7 into 5, then into 10.
    if (value < m_min)
        value = m_min;
    return value;
}

void UpDown::setPosition(int position)
{
    position = clamp(position);
    if (position == m_position)
        return;
    // A refused change leaves both the position and the edit's text as they were.
    if (m_changing && !m_changing(position))
        return;
    m_position = position;
    m_associate->setText(QString::number(m_position));
}

void UpDown::stepBy(int steps)
{
    // A step starts from the number the edit shows, typed or not, held in the range.
    bool typed = false;
    const int shown = m_associate->text().trimmed().toInt(&typed);
    // Text that is not a number falls back to the stored position.
    const long long base = typed ? clamp(shown) : m_position;
    // Computed in long long so that steps times increment cannot overflow before bounding:
    // position 95, increment 10, one step up gives 105, bounded to 100.
    const long long target = base + static_cast<long long>(steps) * m_increment;
    const int bounded = target > m_max ? m_max : target < m_min ? m_min : static_cast<int>(target);
    setPosition(bounded);
}

void UpDown::attach()
{
    const QRect e = m_associate->geometry();
    // Placed in parent coordinates, at the first pixel right of the edit.
    setGeometry(e.right() + 1, e.top(), ButtonWidth, e.height());
}

bool UpDown::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_associate && event->type() == QEvent::KeyPress && isEnabled()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            stepBy(key == Qt::Key_Up ? 1 : -1);
            // Returning true keeps the key from reaching the edit.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpDown::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The down button takes the odd pixel: a height of 21 gives 10 up and 11 down.
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}
