#include "chat_ui.h"

#include <QFileDialog>
#include <QMessageBox>

namespace talk {

void DesktopChatUi::errorBox(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);  // no text in it is ever read as markup
    box.exec();
}

std::optional<QString> DesktopChatUi::runSaveDialog(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

}  // namespace talk
