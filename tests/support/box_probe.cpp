#include "box_probe.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

namespace testsupport {

ShownBox ReadShownBox(const std::function<void()> &show)
{
    ShownBox shown;
    int tries = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box && ++tries < 500)
            return;
        poll.stop();
        if (!box) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *other = qobject_cast<QDialog *>(w))
                    other->reject();
            return;
        }
        if (const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            shown.format = label->textFormat();
            shown.text = label->text();
        }
        box->reject();
    });
    poll.start();
    show();
    return shown;
}

}  // namespace testsupport
