// How the names of the player list and the nicks of the player status meet.
#pragma once

#include <QString>

#include <string>

// A player's name from the players reply as the player list shows it: the server's
// text, on one line.
QString ListedName(const std::string &name);

// Whether a status nick names the player that a row of the list shows. The nick keeps
// the status line's quotes around the name and is cut to its field of 25 bytes; the
// cut never splits a UTF-8 character, so it may fall up to three bytes short of the
// field. An uncut nick names only the row of its whole name. A nick that may be cut has
// lost the name's end and the closing quote with it: it names every row that starts
// with what it holds.
bool NickNamesRow(const std::string &nick, const QString &row);
