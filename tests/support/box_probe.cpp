/*
 * Watches for a modal window with a 10 ms timer started before show, because show blocks in the
 * modal window's event loop, and that loop fires the timer. ReadShownBox uses this to copy a
 * message box's label text and format, then closes the box.
 */
#include "box_probe.h"

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

namespace testsupport {

void WhileModal(const std::function<void()> &show, const std::function<bool(QWidget *)> &accept,
                const std::function<void(QWidget *)> &read)
{
    int tries = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        const bool found = modal && accept(modal);
        // Each miss counts one try; 500 tries of 10 ms make the 5 s limit, after which every
        // top-level dialog is rejected so that show returns.
        if (!found && ++tries < 500)
            return;
        poll.stop();
        if (!found) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *other = qobject_cast<QDialog *>(w))
                    other->reject();
            return;
        }
        read(modal);
    });
    poll.start();
    show();
}

ShownBox ReadShownBox(const std::function<void()> &show)
{
    ShownBox shown;
    WhileModal<QMessageBox>(show, [&](QMessageBox *box) {
        if (const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            shown.format = label->textFormat();
            shown.text = label->text();
        }
        box->reject();
    });
    return shown;
}

}  // namespace testsupport
