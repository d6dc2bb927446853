// The wait window: a small captioned frame inside the main window while the console
// waits for a reply. It has no close box; it goes when the wait ends.
#pragma once

#include <QWidget>

class QLabel;

class Tfrm_query : public QWidget {
    Q_OBJECT

public:
    static constexpr int ClientWidth = 252;
    static constexpr int ClientHeight = 76;
    static constexpr int Border = 3;        // the dialog frame on each side
    static constexpr int CaptionHeight = 18;

    // A child of owner, centred in it.
    explicit Tfrm_query(QWidget *owner);

    // The client area below the caption, in the window's coordinates.
    QRect clientRect() const;
    void centreInOwner();

    QLabel *lbl_wait = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
};
