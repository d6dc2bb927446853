// The one rule for a text from a game server that lands where a line break would make
// a line of its own (a log line, a grid cell, a list row, an error box).
#pragma once

#include <QString>

// Every character that starts a new line when shown (CR, LF, and the other line and
// paragraph separators: VT, FF, NEL, U+2028, U+2029, and U+FDD0 and U+FDD1, which a
// text document takes as frame breaks) becomes a blank. The length stays.
QString OneLineText(QString text);
