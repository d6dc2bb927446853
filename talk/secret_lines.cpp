#include "secret_lines.h"

namespace talk {

bool HoldsSecret(const std::string &text, const std::string &password)
{
    if (text.find("Rcon: \"") != std::string::npos)
        return true;
    return !password.empty() && text.find(password) != std::string::npos;
}

}  // namespace talk
