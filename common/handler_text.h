// The text and the caption of the boxes that the default handler of either program shows
// for an exception.
#pragma once

#include <QString>

// The message with a "." appended when its last character sorts after ".".
QString DefaultHandlerText(const QString &message);

// A program's title from the name of its file: cut at its first dot, every letter after
// the first in lower case ("Myconsole.x" gives "Myconsole").
QString ProgramTitleOf(const QString &fileName);

// The title of the running program's file (/proc/self/exe).
QString ProgramTitle();
