#include "player_class.h"

#include "cp1252.h"
#include "stdfuncs.h"

#include <algorithm>
#include <optional>
#include <string_view>

void TPlayerInfo::AllocPlayers(std::int32_t N)
{
    if (N < 0)
        return;
    m_players.assign(static_cast<std::size_t>(N), TPlayerRec{});
    m_unread.clear();
}

void TPlayerInfo::Clear()
{
    m_count = 0;
    m_players.clear();
    m_unread.clear();
}

std::string TPlayerInfo::ReverseStr(const std::string &S)
{
    return std::string(S.rbegin(), S.rend());
}

namespace {

bool isDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string_view> blankSeparated(std::string_view s)
{
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ')
            ++i;
        const std::size_t from = i;
        while (i < s.size() && s[i] != ' ')
            ++i;
        if (i > from)
            tokens.push_back(s.substr(from, i - from));
    }
    return tokens;
}

// "h:mm:ss" (hours without bound, a bot's keep counting) or "mm:ss".
bool isConnectTime(std::string_view t)
{
    const std::size_t first = t.find(':');
    if (first == std::string_view::npos || !isDigits(t.substr(0, first)))
        return false;
    std::string_view rest = t.substr(first + 1);
    if (rest.size() == 5 && rest[2] == ':')
        return isDigits(rest.substr(0, 2)) && isDigits(rest.substr(3));
    return rest.size() == 2 && isDigits(rest);
}

// "hltv:<n>/<max>" followed by "delay:<s>": what an HLTV proxy prints where the frags stand.
bool isHltvField(std::string_view spectators, std::string_view delay)
{
    if (spectators.rfind("hltv:", 0) != 0 || delay.rfind("delay:", 0) != 0)
        return false;
    const std::string_view counts = spectators.substr(5);
    const std::size_t slash = counts.find('/');
    return slash != std::string_view::npos && isDigits(counts.substr(0, slash)) &&
           isDigits(counts.substr(slash + 1)) && isDigits(delay.substr(6));
}

std::optional<std::int32_t> number(std::string_view t)
{
    return ParseDecimal(std::string(t));
}

// The fields after the name: userid, uniqueid, frags or the HLTV form, time, ping,
// loss and, unless it is a bot's row, the address.
bool readFields(std::string_view rest, TPlayerRec &rec)
{
    const std::vector<std::string_view> t = blankSeparated(rest);
    if (t.size() < 6)
        return false;
    const auto userId = number(t[0]);
    if (!userId)
        return false;
    std::size_t i = 2;
    std::int32_t frags = 0;
    if (t.size() >= 7 && isHltvField(t[2], t[3])) {
        i = 4;
    } else if (const auto f = number(t[2])) {
        frags = *f;
        i = 3;
    } else {
        return false;
    }
    if (t.size() - i != 3 && t.size() - i != 4)
        return false;
    const auto ping = number(t[i + 1]), loss = number(t[i + 2]);
    if (!isConnectTime(t[i]) || !ping || !loss)
        return false;
    rec.UserID = *userId;
    rec.WonID = t[1];
    rec.Frags = frags;
    rec.Time = t[i];
    rec.Ping = *ping;
    rec.Loss = *loss;
    rec.Address = t.size() - i == 4 ? t[i + 3] : std::string_view();
    return true;
}

// "#", blanks, then the slot's digits and a blank: the start of a client's row.
bool isSlotLine(const std::string &line)
{
    const std::string s = Trim(line);
    std::size_t i = 1;
    if (s.empty() || s[0] != '#')
        return false;
    while (i < s.size() && s[i] == ' ')
        ++i;
    const std::size_t slot = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    return i != slot && i < s.size() && s[i] == ' ';
}

// One row as the engine prints it: "#", the slot, the quoted name, then the fields.
// Names may hold blanks and quotes; the name ends at the last quote that is followed
// by valid fields. The fields are six to eight blank-separated tokens, so only a quote
// that ends one of the row's last nine tokens can end the name: the row is read from
// its end, each of those tokens once, the nearest to the end first.
std::optional<TPlayerRec> readRow(const std::string &line)
{
    if (!isSlotLine(line))
        return std::nullopt;
    const std::string s = Trim(line);
    std::size_t i = 1;
    while (s[i] == ' ')
        ++i;
    while (s[i] >= '0' && s[i] <= '9')
        ++i;
    const std::size_t open = s.find_first_not_of(' ', i);
    if (open == std::string::npos || s[open] != '"')
        return std::nullopt;
    std::size_t end = s.size();  // one past the current token
    for (int after = 0; after <= 8; ++after) {
        while (end > open + 1 && s[end - 1] == ' ')
            --end;
        if (end <= open + 1)
            break;
        const std::size_t close = end - 1;
        TPlayerRec rec;
        if (after >= 6 && s[close] == '"' && readFields(std::string_view(s).substr(end), rec)) {
            rec.Nick = CutText(std::string_view(s).substr(open, close - open + 1), decltype(rec.Nick)::MaxLength);
            return rec;
        }
        while (end > open + 1 && s[end - 1] != ' ')
            --end;
    }
    return std::nullopt;
}

// "#      name userid uniqueid frag time ping loss adr": the rows follow it.
bool isColumnLine(const std::string &line)
{
    const std::string trimmed = Trim(line);
    const std::vector<std::string_view> t = blankSeparated(trimmed);
    return t.size() >= 3 && t[0] == "#" && t[1] == "name" && t[2] == "userid";
}

}  // namespace

void TPlayerInfo::LoadFromStatus(const std::vector<std::string> &Lines)
{
    const auto column = std::find_if(Lines.begin(), Lines.end(), isColumnLine);
    if (column == Lines.end())
        return;
    std::vector<TPlayerRec> players;
    std::vector<bool> unread;
    for (auto line = column + 1; line != Lines.end(); ++line) {
        if (std::optional<TPlayerRec> rec = readRow(*line)) {
            players.push_back(*rec);
            unread.push_back(false);
        } else if (isSlotLine(*line)) {
            // A client's row that cannot be read keeps its place, so that the records
            // after it stay with their rows of the player list.
            players.emplace_back();
            unread.push_back(true);
        }
    }
    m_players = std::move(players);
    m_unread = std::move(unread);
    m_count = static_cast<std::int32_t>(m_players.size());
}

bool TPlayerInfo::HasRecord(std::int32_t Index) const
{
    return Index >= 0 && Index < m_count && static_cast<std::size_t>(Index) < m_players.size() &&
           !(static_cast<std::size_t>(Index) < m_unread.size() && m_unread[static_cast<std::size_t>(Index)]);
}

void TPlayerInfo::GetPlayer(std::int32_t Index, TPlayerRec &Rec) const
{
    // AllocPlayers leaves the count alone, so the block may hold fewer records than it says.
    if (!HasRecord(Index))
        throw Exception("TPlayerInfo: Zugriff hinter dem Array");
    Rec = m_players[static_cast<std::size_t>(Index)];
}
