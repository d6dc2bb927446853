// The players of one server as the remote console's "status" command lists them.
#pragma once

#include "mytypes.h"

#include <cstdint>
#include <string>
#include <vector>

struct TPlayerRec {
    ShortString<25> Nick;      // with the double quotes of the status line
    std::int32_t UserID = 0;
    ShortString<25> WonID;
    std::int32_t Frags = 0;
    ShortString<10> Time;
    std::int32_t Ping = 0;
    std::int32_t Loss = 0;
    ShortString<100> Address;
};

class TPlayerInfo {
public:
    TPlayerInfo() = default;
    ~TPlayerInfo() = default;
    TPlayerInfo(const TPlayerInfo &) = delete;
    TPlayerInfo &operator=(const TPlayerInfo &) = delete;

    // N >= 0: a new block of N empty records in place of the old one. N < 0: nothing.
    // FCount is left alone.
    void AllocPlayers(std::int32_t N);
    void Clear();

    // Parses a status output: the rows after its column line ("#      name userid
    // ..."), however many header lines come before it, one record per row in the
    // engine's forms (bots and HLTV proxies included). A client's row ("#" and its slot)
    // of no known form keeps its place as a record that cannot be read; any other line
    // is passed over. Without a column line nothing changes.
    void LoadFromStatus(const std::vector<std::string> &Lines);

    // Copies record Index into Rec. Raises Exception "TPlayerInfo: Zugriff hinter dem
    // Array" for an Index outside 0 to FCount-1 or of a row that could not be read, and
    // leaves Rec as it was.
    void GetPlayer(std::int32_t Index, TPlayerRec &Rec) const;

    std::int32_t FCount() const { return m_count; }
    // Whether GetPlayer(Index) yields a record.
    bool HasRecord(std::int32_t Index) const;

    static std::string ReverseStr(const std::string &S);

private:
    std::int32_t m_count = 0;
    std::vector<TPlayerRec> m_players;  // the block: exactly m_count records between calls
    std::vector<bool> m_unread;         // per record of a status: its row could not be read
};
