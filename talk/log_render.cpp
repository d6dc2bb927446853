#include "log_render.h"

#include "stdfuncs.h"

namespace talk {
namespace {

// Removes everything up to and including the first c; nothing when there is none.
void cutThrough(std::string &s, char c)
{
    const auto p = s.find(c);
    if (p != std::string::npos)
        s.erase(0, p + 1);
}

// The characters before the first c; empty when there is none.
std::string before(const std::string &s, char c)
{
    const auto p = s.find(c);
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

}  // namespace

std::optional<LogLine> ParseLogLine(const std::string &text)
{
    std::string s = text;
    cutThrough(s, '"');

    if (s.find('<') == std::string::npos) {
        const std::string word = before(s, '"');
        if (word == "Round_Start")
            return LogLine{kRoundStartBanner, kBlue, true};
        if (word == "Round_End")
            return LogLine{kRoundEndBanner, kBlue, true};
        return std::nullopt;
    }

    const std::string name = before(s, '<');
    cutThrough(s, '<');
    cutThrough(s, '>');
    cutThrough(s, '>');
    const std::string team = before(s, '"');  // the third bracket field, brackets kept
    cutThrough(s, '"');
    s = Trim(s);
    const std::string verb = before(s, ' ');
    cutThrough(s, ' ');
    s = Trim(s);

    if (verb == "say")
        return LogLine{name + " :  " + s, kBlack, false};
    if (verb != "killed")
        return std::nullopt;

    cutThrough(s, '"');
    const std::string victim = before(s, '<');
    cutThrough(s, '<');
    cutThrough(s, '>');
    cutThrough(s, '>');
    if (before(s, '"') != team)
        return std::nullopt;  // an ordinary kill across teams
    cutThrough(s, '"');
    s = Trim(s);
    cutThrough(s, ' ');
    cutThrough(s, '"');
    const std::string weapon = before(s, '"');
    return LogLine{"TK!!!: " + name + " killed " + victim + " with " + weapon, kRed, true};
}

}  // namespace talk
