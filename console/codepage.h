// The one place where Windows-1252 bytes (core, files, datagrams) meet QString.
#pragma once

#include <QString>
#include <string>

QString FromCp1252(const std::string &bytes);
// Characters outside the code page become "?".
std::string ToCp1252(const QString &text);
