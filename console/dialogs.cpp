#include "dialogs.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace {

// The second-instance question. Escape answers "&No"; a close of the box by other means
// (the window manager) counts as no answer, which lets the start go on.
class QuestionBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool closedWithoutButton = false;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        closedWithoutButton = true;
        QMessageBox::closeEvent(event);
    }
};

class WidgetDialogs : public Dialogs {
public:
    explicit WidgetDialogs(QWidget *parent) : m_parent(parent) {}

    void message(BoxKind kind, const QString &caption, const QString &text) override
    {
        QMessageBox box(kind == BoxKind::Warning ? QMessageBox::Warning : QMessageBox::Critical,
                        caption, text, QMessageBox::NoButton, m_parent);
        box.setTextFormat(Qt::PlainText);  // a server's text in it is never read as markup
        QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
        box.exec();
    }

    bool askYesNo(const QString &caption, const QString &text) override
    {
        QuestionBox box(QMessageBox::Warning, caption, text, QMessageBox::NoButton, m_parent);
        box.setTextFormat(Qt::PlainText);
        QPushButton *yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
        QPushButton *no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        box.exec();
        return box.closedWithoutButton || box.clickedButton() != no;
    }

    std::optional<QString> openFile(const FileDialogSetup &setup) override
    {
        return run(setup, QFileDialog::AcceptOpen);
    }

    std::optional<QString> saveFile(const FileDialogSetup &setup) override
    {
        return run(setup, QFileDialog::AcceptSave);
    }

private:
    std::optional<QString> run(const FileDialogSetup &setup, QFileDialog::AcceptMode mode)
    {
        QFileDialog dialog(m_parent, setup.title);
        dialog.setAcceptMode(mode);
        // The open dialog also returns a name that names no file; the save dialog does
        // not ask before replacing one.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        // The file types read as named, without Qt's pattern list after each name.
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        dialog.setNameFilters(setup.filters);
        if (!setup.filters.isEmpty())
            dialog.selectNameFilter(setup.filters.front());
        dialog.setDefaultSuffix(setup.defaultSuffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().front();
    }

    QWidget *m_parent;
};

}  // namespace

std::unique_ptr<Dialogs> CreateWidgetDialogs(QWidget *parent)
{
    return std::make_unique<WidgetDialogs>(parent);
}
