// What a real modal window showed: a message box's label and its format, or whatever a
// test reads of another modal window while it is up.
#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace testsupport {

// Runs show, which opens a modal window and waits for it, and hands that window to read
// as soon as it is the active modal widget and accept takes it; read must close it.
// When none comes within 5 s, every dialog is rejected (show returns) and read is not
// called.
void WhileModal(const std::function<void()> &show, const std::function<bool(QWidget *)> &accept,
                const std::function<void(QWidget *)> &read);

// The same for a modal window of type T.
template <class T>
void WhileModal(const std::function<void()> &show, const std::function<void(T *)> &read)
{
    WhileModal(
        show, [](QWidget *w) { return qobject_cast<T *>(w) != nullptr; },
        [&read](QWidget *w) { read(qobject_cast<T *>(w)); });
}

struct ShownBox {
    std::optional<Qt::TextFormat> format;  // none when no box came up within 5 s
    QString text;
};

// Runs show, which opens a modal message box, reads the box's label and closes it.
ShownBox ReadShownBox(const std::function<void()> &show);

}  // namespace testsupport
