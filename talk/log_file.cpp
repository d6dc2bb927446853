#include "log_file.h"

#include <algorithm>
#include <cstdio>

namespace talk {

bool IsRtfFileName(const std::string &fileName)
{
    const auto slash = fileName.rfind('/');
    const std::string last = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    const auto dot = last.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = last.substr(dot);
    for (char &c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext == ".rtf";
}

std::string EncodePlainText(const std::vector<LogParagraph> &lines)
{
    std::string out;
    for (const auto &line : lines) {
        for (const auto &run : line)
            out += run.text;
        out += "\r\n";
    }
    return out;
}

namespace {

void appendEscaped(std::string &out, const std::string &text)
{
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += ch;
        } else if (c < 32 || c >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\'%02x", c);
            out += hex;
        } else {
            out += ch;
        }
    }
}

}  // namespace

std::string EncodeRtf(const std::vector<LogParagraph> &lines)
{
    std::vector<Rgb> colours;
    for (const auto &line : lines)
        for (const auto &run : line)
            if (std::find(colours.begin(), colours.end(), run.colour) == colours.end())
                colours.push_back(run.colour);

    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss MS Sans Serif;}}\r\n";
    out += "{\\colortbl ;";
    for (const auto &c : colours)
        out += "\\red" + std::to_string(c.r) + "\\green" + std::to_string(c.g) + "\\blue" +
               std::to_string(c.b) + ";";
    out += "}\r\n\\viewkind4\\uc1\\pard\\f0\\fs16";
    for (const auto &line : lines) {
        for (const auto &run : line) {
            const auto index = std::find(colours.begin(), colours.end(), run.colour) - colours.begin() + 1;
            out += "\\cf" + std::to_string(index) + (run.bold ? "\\b " : "\\b0 ");
            appendEscaped(out, run.text);
        }
        out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}

}  // namespace talk
