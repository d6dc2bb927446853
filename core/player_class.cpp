#include "player_class.h"

#include "stdfuncs.h"

void TPlayerInfo::AllocPlayers(std::int32_t N)
{
    if (N < 0)
        return;
    m_players.assign(static_cast<std::size_t>(N), TPlayerRec{});
}

void TPlayerInfo::Clear()
{
    m_count = 0;
    m_players.clear();
}

std::string TPlayerInfo::ReverseStr(const std::string &S)
{
    return std::string(S.rbegin(), S.rend());
}

void TPlayerInfo::LoadFromStatus(const std::vector<std::string> &Lines)
{
    const auto C = static_cast<std::int32_t>(Lines.size());
    if (C <= 8)
        return;
    m_count = C - 8;
    AllocPlayers(C - 8);

    for (std::int32_t i = 7; i <= C - 2; ++i) {
        try {
            // The line is read from its end: reversed, the trailing tokens come first and
            // each is the text before the next blank.
            std::string s = Trim(ReverseStr(Lines[i]));
            if (s.size() >= 4)
                s.erase(s.size() - 4);
            s = Trim(s);

            std::string tokens[7];
            for (std::string &token : tokens) {
                const std::size_t blank = s.find(' ');
                if (blank == std::string::npos)
                    continue;  // empty token, s unchanged
                token = Trim(ReverseStr(s.substr(0, blank)));
                s = Trim(s.substr(blank));
            }

            TPlayerRec &rec = m_players[static_cast<std::size_t>(i - 7)];
            rec.Address = tokens[0];
            rec.Loss = StrToInt(tokens[1]);
            rec.Ping = StrToInt(tokens[2]);
            rec.Time = tokens[3];
            rec.Frags = StrToInt(tokens[4]);
            rec.WonID = tokens[5];
            rec.UserID = StrToInt(tokens[6]);
            rec.Nick = Trim(ReverseStr(s));
        } catch (...) {
            // Keep only the records the parse completed, so nothing shows data it never wrote.
            m_count = i - 7;
            m_players.resize(static_cast<std::size_t>(m_count));
            throw;
        }
    }
}

void TPlayerInfo::GetPlayer(std::int32_t Index, TPlayerRec &Rec) const
{
    // AllocPlayers leaves the count alone, so the block may hold fewer records than it says.
    if (Index < 0 || Index >= m_count || static_cast<std::size_t>(Index) >= m_players.size())
        throw Exception("TPlayerInfo: Zugriff hinter dem Array");
    Rec = m_players[static_cast<std::size_t>(Index)];
}
