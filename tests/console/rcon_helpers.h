// Helpers of the Admin and Players page tests: a selected server with or without its
// remote console, what the console has sent so far, and the output's lines.
#pragma once

#include "console_fixture.h"

#include <QPlainTextEdit>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace consoletest {

// A datagram as the game server must receive it: four bytes FF, the text, a zero byte.
inline fake::Bytes wire(const std::string &text)
{
    fake::Bytes b(text.size() + 5, 0xFF);
    std::copy(text.begin(), text.end(), b.begin() + 4);
    b.back() = 0x00;
    return b;
}

struct Selection {
    bool selected = true;
    bool rcon = true;       // the entry has a password
    bool challenge = true;  // a challenge is stored
};

// The state that the server selection leaves for the fake server.
inline void selectServer(Tfrm_main &f, const fake::FakeGameServer &server, Selection s = {})
{
    f.ServerSelected = s.selected ? 1 : 0;
    f.SelectedHost = server.host();
    f.SelectedPort = server.port();
    f.RconEnabled = s.rcon ? 1 : 0;
    f.RconPassword_ = s.rcon ? server.password : std::string();
    f.RconChallenge_ = s.challenge ? server.challenge : std::string();
}

// Every datagram the console sent since the last call, in order: a marker sent last
// from the console's own socket arrives after all of them. The server forgets them.
inline std::vector<fake::Received> sentSoFar(Tfrm_main &f, fake::FakeGameServer &server)
{
    static const std::string marker = "test-marker";
    const fake::Bytes d = wire(marker);
    f.UDPClient_.send(server.host(), server.port(), d.data(), d.size());
    const bool arrived = fake::waitUntil(
        [&] {
            const auto r = server.received();
            return !r.empty() && r.back().command == marker;
        },
        std::chrono::seconds(3));
    EXPECT_TRUE(arrived) << "the marker datagram never reached the server";
    std::vector<fake::Received> r = server.received();
    if (!r.empty())
        r.pop_back();
    server.clearReceived();
    return r;
}

inline std::vector<std::string> commandsOf(const std::vector<fake::Received> &sent)
{
    std::vector<std::string> out;
    for (const fake::Received &r : sent)
        out.push_back(r.command);
    return out;
}

// Each datagram byte for byte, and all of them from the console's one socket.
inline void expectWire(Tfrm_main &f, const std::vector<fake::Received> &sent, const std::vector<std::string> &texts)
{
    ASSERT_EQ(commandsOf(sent), texts);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].data, wire(texts[i])) << "datagram " << i;
        EXPECT_EQ(sent[i].fromPort, f.UDPClient_.localPort()) << "datagram " << i;
    }
}

template <class TextView>
inline QStringList linesOf(const TextView *edit)
{
    const QString text = edit->toPlainText();
    if (text.isEmpty())
        return {};
    return text.split(u'\n');
}

}  // namespace consoletest
