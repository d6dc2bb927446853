// A pair of arrow buttons bound to an edit: a whole-number position within a range,
// stepped by the arrows or by the arrow keys in the edit, shown in the edit as a plain
// number. It never wraps around; text typed into the edit does not move it, but the
// next step starts from the number typed.
#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

class UpDown : public QWidget {
    Q_OBJECT

public:
    // Asked before each change with the new position; false refuses it.
    using Changing = std::function<bool(int newPosition)>;

    static constexpr int ButtonWidth = 17;

    // Placed at the right of the edit, as high as it.
    explicit UpDown(QLineEdit *associate, QWidget *parent);

    int position() const { return m_position; }
    // Clamped into the range; asks the Changing callback when the position really changes.
    void setPosition(int position);
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    // The range alone: the position stays until the next change.
    void setMinimum(int min) { m_min = min; }
    void setMaximum(int max) { m_max = max; }
    void setRange(int min, int max) { m_min = min; m_max = max; }
    int increment() const { return m_increment; }
    void setIncrement(int step) { m_increment = step; }
    void setOnChanging(Changing changing) { m_changing = std::move(changing); }

    // One arrow step up (steps > 0) or down (steps < 0).
    void stepBy(int steps);

    QLineEdit *associate() const { return m_associate; }
    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

    // Puts the control beside its edit again (after the edit moved).
    void attach();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int clamp(int value) const;

    QLineEdit *m_associate;
    QToolButton *m_up;
    QToolButton *m_down;
    Changing m_changing;
    int m_position = 0;
    int m_min = 0;
    int m_max = 100;
    int m_increment = 1;
};
