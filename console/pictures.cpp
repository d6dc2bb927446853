/*
 * Paints the program's pictures in code with QPainter: the logo band, the tab and tray menu icons,
 * small icons for a player, chat and a folder, and the program icon at three sizes. Most icons go
 * through draw16, which hands a painting callback a cleared, antialiased 16 by 16 pixmap.
 * signalMark draws a dot with three arcs above it; both the logo and the program icon use it. The
 * colours kDark and kAccent recur across the pictures.
 */
#include "pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace {

QPixmap draw16(const std::function<void(QPainter &)> &paint)
{
    // A new QPixmap's pixels are undefined, so it is cleared to transparent: only what the
    // callback paints shows.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return pm;
}

const QColor kDark(0x1F, 0x3A, 0x5F);
const QColor kAccent(0xE8, 0x8A, 0x1A);

// Draws a filled dot of radius 0.18 r and arcs of radius 0.3 r, 0.6 r and 0.9 r around centre. Qt
// counts angles in sixteenths of a degree, so each arc runs from 30 to 150 degrees, opening
// upward. With r 10, the dot's radius is 1.8 and the arcs' radii are 3, 6 and 9.
void signalMark(QPainter &p, QPointF centre, qreal r, const QColor &c, qreal pen)
{
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre, r * 0.18, r * 0.18);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, pen, Qt::SolidLine, Qt::RoundCap));
    for (int i = 1; i <= 3; ++i) {
        const qreal rr = r * 0.3 * i;
        const QRectF box(centre.x() - rr, centre.y() - rr, 2 * rr, 2 * rr);
        p.drawArc(box, 30 * 16, 120 * 16);
    }
}

}  // namespace

QPixmap LogoPicture(int width, int height)
{
    QPixmap pm(width, height);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The band shades horizontally from kDark at the left edge to a lighter blue at the right.
    QLinearGradient band(0, 0, width, 0);
    band.setColorAt(0, kDark);
    band.setColorAt(1, QColor(0x4A, 0x78, 0xA8));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 6, 6);
    p.fillPath(shape, band);
    // The mark is placed and sized from the height alone. For a 40-high logo, its centre is at
    // (24.8, 28.8), and its outer arc's radius is 0.9 times 24.8, about 22.3.
    signalMark(p, QPointF(height * 0.62, height * 0.72), height * 0.62, kAccent, 2.4);
    QFont f(QStringLiteral("Sans Serif"));
    f.setBold(true);
    f.setItalic(true);
    // height * 2 / 3 is integer division: a height of 40 gives 26 pixels.
    f.setPixelSize(height * 2 / 3);
    p.setFont(f);
    p.setPen(Qt::white);
    // The name starts at 1.3 times the height, right of the mark, and stops 8 pixels short of the
    // right edge: at 200 by 40 it spans x 52 to 192.
    const QRectF text(height * 1.3, 0, width - height * 1.3 - 8, height);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Ostrel"));
    QFont small(QStringLiteral("Sans Serif"));
    // The subtitle is a quarter of the height but at least 8 pixels, and sits at the bottom right,
    // 8 pixels from the right and 3 from the bottom.
    small.setPixelSize(std::max(8, height / 4));
    p.setFont(small);
    p.setPen(QColor(0xD8, 0xE4, 0xF0));
    p.drawText(QRectF(0, 0, width - 8, height - 3), Qt::AlignRight | Qt::AlignBottom,
               QStringLiteral("server console"));
    return pm;
}

QIcon TabPicture(int index)
{
    // Indices 3 and 4, and any other not listed, fall to default and get a null QIcon.
    switch (index) {
    case 0:  // server: a rack unit with lamps
        return QIcon(draw16([](QPainter &p) {
            p.setPen(QPen(kDark, 1));
            p.setBrush(QColor(0xB8, 0xC6, 0xD6));
            p.drawRoundedRect(QRectF(2.5, 1.5, 11, 13), 1.5, 1.5);
            // Three rows 3.5 pixels apart, at y 5.5, 9 and 12.5, each a line with a lamp; only the
            // first lamp is green, and the body colour is put back after each lamp.
            for (int i = 0; i < 3; ++i) {
                p.drawLine(QPointF(4, 5.5 + i * 3.5), QPointF(9, 5.5 + i * 3.5));
                p.setBrush(i == 0 ? QColor(0x3C, 0xB0, 0x44) : kAccent);
                p.drawEllipse(QPointF(11, 5.5 + i * 3.5), 1, 1);
                p.setBrush(QColor(0xB8, 0xC6, 0xD6));
            }
        }));
    case 1:  // players: two heads
        return QIcon(draw16([](QPainter &p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x7A, 0x93, 0xB2));
            // The lighter figure is painted first, so the darker one in front covers where they
            // meet.
            p.drawEllipse(QPointF(10.5, 5), 2.5, 2.5);
            p.drawRoundedRect(QRectF(6.5, 8.5, 8, 6), 3, 3);
            p.setBrush(kDark);
            p.drawEllipse(QPointF(5.5, 5.5), 2.8, 2.8);
            p.drawRoundedRect(QRectF(1, 9, 9, 6.5), 3, 3);
        }));
    case 2:  // rules: a sheet with lines
        return QIcon(draw16([](QPainter &p) {
            p.setPen(QPen(kDark, 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(3.5, 1.5, 9, 13));
            p.setPen(QPen(QColor(0x4A, 0x78, 0xA8), 1));
            for (int i = 0; i < 4; ++i)
                p.drawLine(QPointF(5, 4.5 + i * 2.7), QPointF(11, 4.5 + i * 2.7));
        }));
    case 5:  // about: an "i" in a disc
        return QIcon(draw16([](QPainter &p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x4A, 0x78, 0xA8));
            p.drawEllipse(QRectF(1, 1, 14, 14));
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(8, 4.6), 1.3, 1.3);
            p.drawRoundedRect(QRectF(6.8, 6.8, 2.4, 6.4), 1, 1);
        }));
    case 6:  // options: a toothed wheel
        return QIcon(draw16([](QPainter &p) {
            // Painting around the centre: each tooth spans y -7 to -3, and eight 45-degree turns
            // place eight teeth in a full circle. The disc of radius 4.8 then covers their inner
            // ends.
            p.translate(8, 8);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x5C, 0x6B, 0x7A));
            for (int i = 0; i < 8; ++i) {
                p.drawRect(QRectF(-1.3, -7, 2.6, 4));
                p.rotate(45);
            }
            p.drawEllipse(QPointF(0, 0), 4.8, 4.8);
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(0, 0), 1.8, 1.8);
        }));
    case 7:  // admin: a prompt on a screen
        return QIcon(draw16([](QPainter &p) {
            p.setPen(QPen(kDark, 1));
            p.setBrush(QColor(0x20, 0x24, 0x2A));
            p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
            p.setPen(QPen(QColor(0x6C, 0xE0, 0x70), 1.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(4, 6), QPointF(6.5, 8));
            p.drawLine(QPointF(6.5, 8), QPointF(4, 10));
            p.drawLine(QPointF(8, 10.5), QPointF(11.5, 10.5));
        }));
    default:
        return QIcon();
    }
}

QIcon PlayerPicture()
{
    return QIcon(draw16([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3C, 0x7D, 0x3E));
        p.drawEllipse(QPointF(8, 5), 3, 3);
        p.drawRoundedRect(QRectF(3, 9, 10, 6), 3, 3);
    }));
}

QIcon TrayMenuPicture(int index)
{
    // Index 0 gives the close cross; any other index gives the restore picture.
    if (index == 0)  // close: a red cross
        return QIcon(draw16([](QPainter &p) {
            p.setPen(QPen(QColor(0xC0, 0x30, 0x30), 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(4, 4), QPointF(12, 12));
            p.drawLine(QPointF(12, 4), QPointF(4, 12));
        }));
    return QIcon(draw16([](QPainter &p) {  // restore: a window with an arrow
        p.setPen(QPen(kDark, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 4.5, 10, 9));
        p.fillRect(QRectF(2, 5, 9.5, 2), kDark);
        p.setPen(QPen(kAccent, 1.8, Qt::SolidLine, Qt::RoundCap));
        // The arrow rises from inside the window to its head at (14, 2), with two short strokes
        // from that point.
        p.drawLine(QPointF(9, 10), QPointF(14, 2));
        p.drawLine(QPointF(14, 2), QPointF(10.5, 2.5));
        p.drawLine(QPointF(14, 2), QPointF(13.5, 5.5));
    }));
}

QIcon ChatPicture()
{
    return QIcon(draw16([](QPainter &p) {
        p.setPen(QPen(kDark, 1));
        p.setBrush(QColor(0xFF, 0xF4, 0xC8));
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(1.5, 2.5, 13, 9), 3, 3);
        bubble.moveTo(4, 11.5);
        bubble.lineTo(3.5, 14.5);
        bubble.lineTo(7.5, 11.5);
        // simplified() merges the rounded rectangle and the tail into one outline, so the pen
        // draws no line where they join.
        p.drawPath(bubble.simplified());
        p.setPen(Qt::NoPen);
        p.setBrush(kDark);
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(5 + i * 3, 7), 0.9, 0.9);
    }));
}

QIcon FolderPicture()
{
    return QIcon(draw16([](QPainter &p) {
        p.setPen(QPen(QColor(0x8A, 0x6A, 0x20), 1));
        p.setBrush(QColor(0xF2, 0xC9, 0x4C));
        QPainterPath folder;
        folder.moveTo(1.5, 4.5);
        folder.lineTo(6, 4.5);
        folder.lineTo(7.5, 6);
        folder.lineTo(14.5, 6);
        folder.lineTo(14.5, 13.5);
        folder.lineTo(1.5, 13.5);
        folder.closeSubpath();
        p.drawPath(folder);
    }));
}

QIcon ProgramIcon()
{
    QIcon icon;
    // One pixmap is painted at each of 16, 32 and 48 pixels, so QIcon can hand out a drawn size
    // instead of scaling a single one.
    for (int size : {16, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kDark);
        p.drawRoundedRect(QRectF(0, 0, size, size), size / 5.0, size / 5.0);
        // The pen width is max(1.5, size / 12): 1.5 at 16, about 2.67 at 32 and 4 at 48. At 16 the
        // mark's centre is at (8, 11.52).
        signalMark(p, QPointF(size * 0.5, size * 0.72), size * 0.62, kAccent, std::max(1.5, size / 12.0));
        // The painter is ended before the pixmap goes into the icon, so the icon gets the finished
        // picture.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}
