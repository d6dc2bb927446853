// What a real message box showed: the text of its label and the label's format.
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace testsupport {

struct ShownBox {
    std::optional<Qt::TextFormat> format;  // none when no box came up within 5 s
    QString text;
};

// Runs show, which opens a modal message box, reads the box's label and closes it.
ShownBox ReadShownBox(const std::function<void()> &show);

}  // namespace testsupport
