// What the chat window shows modally: error boxes and the save dialog. The desktop
// implementation shows them; tests record them instead.
#pragma once

#include <QString>

#include <optional>

class QFileDialog;
class QWidget;

namespace talk {

class ChatUi {
public:
    virtual ~ChatUi() = default;
    // A modal error box with the error icon and one "OK" button.
    virtual void errorBox(QWidget *parent, const QString &caption, const QString &text) = 0;
    // Runs the save dialog; the chosen file name, or nothing when cancelled.
    virtual std::optional<QString> runSaveDialog(QFileDialog &dialog) = 0;
};

class DesktopChatUi final : public ChatUi {
public:
    void errorBox(QWidget *parent, const QString &caption, const QString &text) override;
    std::optional<QString> runSaveDialog(QFileDialog &dialog) override;
};

}  // namespace talk
