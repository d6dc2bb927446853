#include "datafuncs.h"

#include "cp1252.h"

#include <algorithm>

namespace {

// Reads a reply field by field. Every read checks the length; the first read that
// would pass Len clears ok, and every read after it fails too.
class ByteCursor {
public:
    ByteCursor(const std::uint8_t *buf, std::int32_t len, std::int32_t start)
        : m_buf(buf), m_len(len < 0 ? 0 : len), m_pos(start) {}

    bool ok() const { return m_ok; }

    std::uint8_t byte()
    {
        if (!m_ok || m_pos >= m_len) {
            m_ok = false;
            return 0;
        }
        return m_buf[m_pos++];
    }

    std::int32_t int32()
    {
        if (!m_ok || m_len - m_pos < 4) {
            m_ok = false;
            return 0;
        }
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i)
            u |= static_cast<std::uint32_t>(m_buf[m_pos + i]) << (8 * i);
        m_pos += 4;
        return static_cast<std::int32_t>(u);
    }

    std::int16_t int16()
    {
        if (!m_ok || m_len - m_pos < 2) {
            m_ok = false;
            return 0;
        }
        const auto u = static_cast<std::uint16_t>(m_buf[m_pos] | (m_buf[m_pos + 1] << 8));
        m_pos += 2;
        return static_cast<std::int16_t>(u);
    }

    // A zero-terminated text; fails when no zero byte comes before Len.
    std::string text()
    {
        if (!m_ok)
            return {};
        for (std::int32_t i = m_pos; i < m_len; ++i) {
            if (m_buf[i] == 0) {
                std::string s(reinterpret_cast<const char *>(m_buf + m_pos),
                              static_cast<std::size_t>(i - m_pos));
                m_pos = i + 1;
                return s;
            }
        }
        m_ok = false;
        return {};
    }

private:
    const std::uint8_t *m_buf;
    std::int32_t m_len;
    std::int32_t m_pos;
    bool m_ok = true;
};

bool hasType(const std::uint8_t *Buf, std::int32_t Len, std::uint8_t type)
{
    return Buf && Len >= 5 && Buf[4] == type;
}

}  // namespace

void DecodeDetails(const std::uint8_t *Buf, std::int32_t Len, TDetailInfo &Info)
{
    if (!hasType(Buf, Len, 'm'))
        return;
    TDetailInfo d;
    ByteCursor r(Buf, Len, 5);
    // A field that the end of the reply cuts through stays at its fresh value.
    auto text = [&r](std::string &field) {
        std::string s = r.text();
        if (r.ok())
            field = std::move(s);
    };
    auto byte = [&r](std::uint8_t &field) {
        const std::uint8_t b = r.byte();
        if (r.ok())
            field = b;
    };
    text(d.Address);
    text(d.HostName);
    text(d.Map);
    text(d.GameDir);
    text(d.GameDesc);
    byte(d.Players);
    byte(d.MaxPlayers);
    byte(d.Protocol);
    byte(d.ServerType);
    byte(d.ServerOS);
    byte(d.PasswordProtected);
    byte(d.IsMod);
    if (d.IsMod == 1) {
        text(d.ModInfoURL);
        std::string download = r.text();
        if (r.ok())
            d.ModDownloadURL = download.empty() ? "none" : download;
        r.text();  // a string of its own: empty from the engine, the version text from an HLTV proxy
        const std::int32_t version = r.int32();
        if (r.ok())
            d.ModVersion = version;
        const std::int32_t size = r.int32();
        if (r.ok())
            d.ModSize = size;
        byte(d.ModServerOnly);
        byte(d.ModClientSide);
    }
    Info = std::move(d);
}

void DecodePlayers(const std::uint8_t *Buf, std::int32_t Len, TQueryPlayerList &List)
{
    if (!hasType(Buf, Len, 'D'))
        return;
    ByteCursor r(Buf, Len, 5);
    const std::uint8_t n = r.byte();
    std::vector<TQueryPlayer> items;
    items.reserve(n);
    for (int i = 0; i < n; ++i) {
        TQueryPlayer p;
        p.Index = r.byte();
        p.Name = CutText(r.text(), decltype(p.Name)::MaxLength);
        p.Frags = r.int32();
        for (auto &b : p.Time)
            b = r.byte();
        if (!r.ok())
            break;
        items.push_back(p);
    }
    List.Count = static_cast<std::uint8_t>(items.size());
    List.Items = std::move(items);
}

void DecodeRules(const std::uint8_t *Buf, std::int32_t Len, TRuleList &List)
{
    if (!hasType(Buf, Len, 'E'))
        return;
    ByteCursor r(Buf, Len, 5);
    const std::int16_t n = r.int16();
    std::vector<TRuleRec> items;
    if (n > 0) {
        // Each pair takes at least its two zero bytes: a count the reply cannot hold
        // reserves no more than the reply can.
        items.reserve(std::min<std::size_t>(static_cast<std::size_t>(n), static_cast<std::size_t>(Len - 7) / 2));
        for (int i = 0; i < n; ++i) {
            TRuleRec rule;
            rule.Name = CutText(r.text(), decltype(rule.Name)::MaxLength);
            const std::string value = r.text();
            rule.Value = value.empty() ? std::string("not set") : CutText(value, decltype(rule.Value)::MaxLength);
            if (!r.ok())
                break;
            items.push_back(rule);
        }
    }
    // A count below 1 is kept as read; otherwise Count is the number of entries present.
    List.Count = n < 1 ? n : static_cast<std::int16_t>(items.size());
    List.Items = std::move(items);
}

std::optional<std::vector<std::string>> DecodeTextReply(const std::uint8_t *Buf, std::int32_t Len)
{
    if (!hasType(Buf, Len, 'l'))
        return std::nullopt;
    // Every trailing 00 goes: replies end in two, some (the ban notice) in one.
    std::int32_t end = Len;
    while (end > 5 && Buf[end - 1] == 0x00)
        --end;
    std::vector<std::string> lines;
    if (end == 5) {
        lines.emplace_back("---> Erfolgreich!!!!");
        return lines;
    }
    std::string current;
    for (std::int32_t i = 5; i < end; ++i) {
        if (Buf[i] == 0x0A) {
            lines.push_back(std::move(current));
            current.clear();
        } else {
            current += static_cast<char>(Buf[i]);
        }
    }
    if (!current.empty())
        lines.push_back(std::move(current));
    return lines;
}

std::optional<RconRefusal> DecodeRconRefusal(const std::uint8_t *Buf, std::int32_t Len)
{
    // Each of these as a reply's first line refuses the command.
    static const char *const kFirstLines[] = {"Bad rcon_password.", "No password set for this server.",
                                              "No privilege.", "You have been banned from this server."};
    auto lines = DecodeTextReply(Buf, Len);
    if (!lines)
        return std::nullopt;
    RconRefusal refusal;
    refusal.staleChallenge = std::find(lines->begin(), lines->end(), "Bad challenge.") != lines->end();
    const bool refused =
        refusal.staleChallenge || (!lines->empty() && std::find(std::begin(kFirstLines), std::end(kFirstLines),
                                                                lines->front()) != std::end(kFirstLines));
    if (!refused)
        return std::nullopt;
    refusal.lines = std::move(*lines);
    return refusal;
}
