/*
 * Builds the wait window, a fixed-size child widget that paints its own frame and caption bar
 * around a centred label, and implements the Tfrm_main members that show and hide it, play a sound
 * and show the time-out box. ShowWaitWindow replaces any wait window already shown, so at most one
 * exists, and HideWaitWindow deletes it.
 */
#include "frmquery.h"

#include "dialogs.h"
#include "main.h"
#include "platform/sound_player.h"

#include <QLabel>
#include <QPainter>

Tfrm_query::Tfrm_query(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("frm_query"));
    setWindowTitle(QStringLiteral("Please Wait..."));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    // With the constants this is 252 + 2·3 = 258 by 76 + 18 + 2·3 = 100 pixels.
    setFixedSize(ClientWidth + 2 * Border, ClientHeight + CaptionHeight + 2 * Border);

    lbl_wait = new QLabel(QStringLiteral("Wait for reply..... Please Wait"), this);
    lbl_wait->setObjectName(QStringLiteral("lbl_wait"));
    // The label fills the client area under the caption, so the caption painted in paintEvent
    // stays visible.
    lbl_wait->setGeometry(clientRect());
    lbl_wait->setAlignment(Qt::AlignCenter);
    lbl_wait->setWordWrap(true);
    QFont big = font();
    big.setPixelSize(32);
    lbl_wait->setFont(big);
    centreInOwner();
}

QRect Tfrm_query::clientRect() const
{
    return QRect(Border, Border + CaptionHeight, ClientWidth, ClientHeight);
}

void Tfrm_query::centreInOwner()
{
    // The position is taken from the owner's size at this moment; without an owner the window
    // keeps its position.
    if (QWidget *owner = parentWidget())
        move((owner->width() - width()) / 2, (owner->height() - height()) / 2);
}

void Tfrm_query::paintEvent(QPaintEvent *)
{
    // A raised dialog frame and a caption bar without any box in it.
    QPainter p(this);
    const QRect outer = rect();
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(outer.topLeft(), outer.topRight());
    p.drawLine(outer.topLeft(), outer.bottomLeft());
    p.setPen(palette().color(QPalette::Shadow));
    p.drawLine(outer.bottomLeft(), outer.bottomRight());
    p.drawLine(outer.topRight(), outer.bottomRight());
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(outer.adjusted(1, 1, -2, -2));
    // One pixel short of CaptionHeight, which leaves a line between the caption bar and the label.
    const QRect caption(Border, Border, ClientWidth, CaptionHeight - 1);
    QLinearGradient band(caption.topLeft(), caption.topRight());
    band.setColorAt(0, QColor(0x0A, 0x24, 0x6A));
    band.setColorAt(1, QColor(0xA6, 0xCA, 0xF0));
    p.fillRect(caption, band);
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(Qt::white);
    p.drawText(caption.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, windowTitle());
}

void Tfrm_main::ShowWaitWindow()
{
    // A second call replaces the open wait window instead of stacking another on it.
    HideWaitWindow();
    frm_query = new Tfrm_query(this);
    frm_query->show();
    frm_query->raise();
}

void Tfrm_main::HideWaitWindow()
{
    if (!frm_query)
        return;
    Tfrm_query *w = frm_query;
    // The pointer is cleared first, so frm_query is already null while the window is hidden and
    // deleted.
    frm_query = nullptr;
    w->hide();
    delete w;
}

void Tfrm_main::PlayResSound(const std::string &name, bool wait)
{
    // Without a sound player, sounds are skipped.
    if (m_services.sound)
        m_services.sound->play(name, wait);
}

void Tfrm_main::ShowTimeoutBox()
{
    m_services.dialogs->message(BoxKind::Error, QStringLiteral("Error"),
                                QStringLiteral("Ziel nicht erreichbar!"));
}
