#include "player_names.h"

#include "codepage.h"
#include "one_line.h"
#include "player_class.h"

QString ListedName(const std::string &name)
{
    return OneLineText(FromServerText(name));
}

bool NickNamesRow(const std::string &nick, const QString &row)
{
    constexpr std::size_t kField = decltype(TPlayerRec::Nick)::MaxLength;
    constexpr std::size_t kLongestCharacter = 4;  // bytes of one UTF-8 character
    std::string name = nick;
    if (!name.empty() && name.front() == '"')
        name.erase(0, 1);
    const bool quoted = !name.empty() && name.back() == '"';
    if (quoted && ListedName(name.substr(0, name.size() - 1)) == row)
        return true;
    // A quote at the end of a cut nick may be one inside the name: it stays in the start.
    if (nick.size() + kLongestCharacter > kField)
        return row.startsWith(ListedName(name));
    return !quoted && ListedName(name) == row;
}
