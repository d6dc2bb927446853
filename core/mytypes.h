// Shared record and exception types of the protocol core and the console.
// Texts are Windows-1252 bytes held in std::string; nothing here converts them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// The debug-log sink: takes one line; an empty sink means "no log". A sink may also take
// a datagram's dump as the datagram's bytes, with the span [from, to) of them that the
// dump masks (never to be kept), instead of as the dump's text line.
class TLogProc {
public:
    using Dump = std::function<void(const std::uint8_t *data, std::size_t n, std::size_t from, std::size_t to)>;

    TLogProc() = default;
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, TLogProc> && std::is_invocable_v<F &, const std::string &>)
    TLogProc(F line) : m_line(std::move(line))
    {
    }
    template <class F>
    TLogProc(F line, Dump dump) : m_line(std::move(line)), m_dump(std::move(dump))
    {
    }

    explicit operator bool() const { return static_cast<bool>(m_line); }
    void operator()(const std::string &line) const { m_line(line); }
    const Dump &dump() const { return m_dump; }  // empty: dumps come as lines

private:
    std::function<void(const std::string &)> m_line;
    Dump m_dump;
};

// The general exception class: one message text, nothing else. Every error the
// core raises derives from it, so the windows' default handler can show any of them.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string &message) : std::runtime_error(message) {}
};

// "ungültige IP" (the ü is the code page's single byte 0xFC).
class EInvalidIP : public Exception {
public:
    using Exception::Exception;
};

// "ungültiger Host".
class EInvalidHostString : public Exception {
public:
    using Exception::Exception;
};

// A failed integer conversion ("'%s' is not a valid integer value").
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A counted text of at most N characters: one length byte and a fixed field of N
// bytes, as it lies in the program's files. Assigning a longer text keeps its first
// N characters; the bytes beyond the length are filler (zero here).
template <std::size_t N>
class ShortString {
    static_assert(N >= 1 && N <= 255);

public:
    static constexpr std::size_t MaxLength = N;

    ShortString() { m_chars.fill(0); }
    ShortString(std::string_view s) { assign(s); }  // NOLINT: implicit, like the text it models
    ShortString &operator=(std::string_view s) { assign(s); return *this; }

    void assign(std::string_view s)
    {
        m_chars.fill(0);
        m_len = static_cast<std::uint8_t>(std::min(s.size(), N));
        if (m_len)  // an empty view may carry no pointer at all
            std::memcpy(m_chars.data(), s.data(), m_len);
    }

    std::string str() const { return std::string(m_chars.data(), m_len); }
    operator std::string() const { return str(); }  // NOLINT
    std::size_t size() const { return m_len; }
    bool empty() const { return m_len == 0; }

    // The N + 1 bytes as they are stored in a file.
    std::array<std::uint8_t, N + 1> bytes() const
    {
        std::array<std::uint8_t, N + 1> out{};
        out[0] = m_len;
        std::memcpy(out.data() + 1, m_chars.data(), N);
        return out;
    }

    friend bool operator==(const ShortString &a, const ShortString &b) { return a.str() == b.str(); }
    friend bool operator==(const ShortString &a, std::string_view b) { return a.str() == b; }

private:
    std::uint8_t m_len = 0;
    std::array<char, N> m_chars;
};

// The decoded details reply ('m').
struct TDetailInfo {
    std::string Address;
    std::string HostName;
    std::string Map;
    std::string GameDir;
    std::string GameDesc;
    std::uint8_t Players = 0;
    std::uint8_t MaxPlayers = 0;
    std::uint8_t Protocol = 0;
    std::uint8_t ServerType = 0;        // 'd' dedicated, else listen
    std::uint8_t ServerOS = 0;          // 'l' Linux, else Windows
    std::uint8_t PasswordProtected = 0;
    std::uint8_t IsMod = 0;             // 1: the six mod fields are valid
    std::string ModInfoURL;
    std::string ModDownloadURL;
    std::int32_t ModVersion = 0;
    std::int32_t ModSize = 0;
    std::uint8_t ModServerOnly = 0;
    std::uint8_t ModClientSide = 0;

    friend bool operator==(const TDetailInfo &, const TDetailInfo &) = default;
};

// One rule of a rules reply ('E').
struct TRuleRec {
    ShortString<50> Name;
    ShortString<50> Value;
};

// The decoded rules reply. Items holds exactly max(Count, 0) entries.
struct TRuleList {
    std::int16_t Count = 0;
    std::vector<TRuleRec> Items;
};

// One player of a players reply ('D').
struct TQueryPlayer {
    std::uint8_t Index = 0;
    ShortString<50> Name;
    std::int32_t Frags = 0;
    std::array<std::uint8_t, 4> Time{};  // copied unchanged, never interpreted
};

// The decoded players reply. Items holds exactly Count entries.
struct TQueryPlayerList {
    std::uint8_t Count = 0;
    std::vector<TQueryPlayer> Items;
};

// One stored server of the console's server list.
struct TServerEntry {
    ShortString<50> Name;
    ShortString<25> Address;     // "a.b.c.d:port", parsed only when selected
    std::uint8_t HasPassword = 0;  // any value but 0: the entry has a password
    ShortString<20> Password;
};
