// The text that the default handler of either program shows for an exception.
#pragma once

#include <QString>

// The message with a "." appended when its last character sorts after ".".
QString DefaultHandlerText(const QString &message);
