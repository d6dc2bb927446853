// What one line of the game server's log stream becomes in the chat log: a chat line,
// a team kill, a round banner, or nothing. A plain function of the text, no window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace talk {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb &, const Rgb &) = default;
};

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kGreen{0, 128, 0};

// One line to append: its text (Windows-1252 bytes), colour and weight.
struct LogLine {
    std::string text;
    Rgb colour;
    bool bold = false;
    friend bool operator==(const LogLine &, const LogLine &) = default;
};

inline const std::string kRoundStartBanner = "-------------------Round Start-------------------";
inline const std::string kRoundEndBanner = "--------------------Round End--------------------";

// Chat lines come back black and regular: the window draws them in its default
// attributes. Never fails, whatever the text holds.
std::optional<LogLine> ParseLogLine(const std::string &text);

}  // namespace talk
