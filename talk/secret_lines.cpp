/*
 * Plain substring tests that decide which log lines stay hidden.
 */
#include "secret_lines.h"

namespace talk {

bool RecordsRconRequest(const std::string &rawLine)
{
    return rawLine.find("Rcon: \"") != std::string::npos;
}

bool ShowsPassword(const std::string &shown, const std::string &password)
{
    return !password.empty() && shown.find(password) != std::string::npos;
}

}  // namespace talk
