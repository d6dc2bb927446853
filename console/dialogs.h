// Everything modal the console shows: message boxes and the file dialogs. Tests replace
// the real implementation with a recorder, so no handler ever blocks on a box.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;

enum class BoxKind { Warning, Error };

struct FileDialogSetup {
    QString title;        // "Open Serverlist", "Save Serverlist"
    QStringList filters;  // "Ostrel Serverlist [*.orq] (*.orq)", ...
    QString defaultSuffix;  // "orq": a name typed without an extension gets it
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A modal box with one "OK" button, captioned `caption`.
    virtual void message(BoxKind kind, const QString &caption, const QString &text) = 0;
    // The second-instance question: true for "&Yes" (also when closed without a button).
    virtual bool askYesNo(const QString &caption, const QString &text) = 0;
    // The chosen file name, or none when cancelled.
    virtual std::optional<QString> openFile(const FileDialogSetup &setup) = 0;
    virtual std::optional<QString> saveFile(const FileDialogSetup &setup) = 0;
};

// QMessageBox and QFileDialog, parented to `parent`.
std::unique_ptr<Dialogs> CreateWidgetDialogs(QWidget *parent);
