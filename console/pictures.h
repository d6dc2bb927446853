// The console's pictures, drawn by the program itself at start.
#pragma once

#include <QIcon>
#include <QPixmap>

// The logo: the name on a dark band with a signal mark (266 x 42 in the window, 266 x 46 on About).
QPixmap LogoPicture(int width, int height);

// Tab pictures by their place in the tab image list: 0 server, 1 players, 2 rules,
// 5 about, 6 options, 7 admin; other places give an empty icon.
QIcon TabPicture(int index);
QIcon PlayerPicture();      // every row of the player list
QIcon TrayMenuPicture(int index);  // 0 close, 1 restore
QIcon ChatPicture();        // the Chat button
QIcon FolderPicture();      // the button that picks the standard list
QIcon ProgramIcon();        // window and notification-area icon
