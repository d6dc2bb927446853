/*
 * Turns the log's coloured runs into the bytes of a saved file, and IsRtfFileName picks which of
 * the two forms is written. Plain text checks every code point once and uses one encoding for the
 * whole file. RTF first gathers a colour table in order of first use. It then writes each run with
 * its colour index and weight, its text escaped character by character.
 */
#include "log_file.h"

#include "cp1252.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace talk {

bool IsRtfFileName(const std::string &fileName)
{
    // Only "/" separates components: "dir.rtf/notes" ends in "notes", which has no dot, so the
    // result is false, while "logs/Chat.RTF" folds to ".rtf" and gives true.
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

namespace {

bool fitsCodePage(char32_t u)
{
    // UnicodeToCp1252 answering "?" counts as having no byte, so the question mark itself has to
    // be let through here.
    return u == U'?' || UnicodeToCp1252(u) != '?';
}

bool allFitCodePage(const std::vector<LogParagraph> &lines)
{
    for (const auto &line : lines)
        for (const auto &run : line)
            for (const char32_t u : Utf8CodePoints(run.text))
                if (!fitsCodePage(u))
                    return false;
    return true;
}

void appendByte(std::string &out, unsigned char c)
{
    if (c == '\\' || c == '{' || c == '}') {
        out += '\\';
        out += static_cast<char>(c);
    } else if (c < 32 || c >= 127) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\'%02x", c);
        out += hex;
    } else {
        out += static_cast<char>(c);
    }
}

// \uN takes a signed 16-bit N; the "?" after it is what a reader without Unicode shows
// (\uc1 in the header: one character follows each escape). It is written as \'3f, which
// readers that skip the whole run of text after \uN? (unrtf does) also skip alone.
void appendUnicode(std::string &out, char16_t unit)
{
    out += "\\u" + std::to_string(static_cast<std::int16_t>(unit)) + "\\'3f";
}

void appendEscaped(std::string &out, const std::string &text)
{
    for (const char32_t u : Utf8CodePoints(text)) {
        if (fitsCodePage(u)) {
            appendByte(out, static_cast<unsigned char>(UnicodeToCp1252(u)));
        } else if (u < 0x10000) {
            appendUnicode(out, static_cast<char16_t>(u));
        } else {
            appendUnicode(out, static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10)));
            appendUnicode(out, static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF)));
        }
    }
}

}  // namespace

std::string EncodePlainText(const std::vector<LogParagraph> &lines)
{
    // Decided once for the whole log, so a file never mixes Windows-1252 and UTF-8 lines.
    const bool codePage = allFitCodePage(lines);
    std::string out;
    for (const auto &line : lines) {
        for (const auto &run : line)
            out += codePage ? Utf8ToCp1252(run.text) : run.text;
        out += "\r\n";
    }
    return out;
}

std::string EncodeRtf(const std::vector<LogParagraph> &lines)
{
    std::vector<Rgb> colours;
    for (const auto &line : lines)
        for (const auto &run : line)
            if (std::find(colours.begin(), colours.end(), run.colour) == colours.end())
                colours.push_back(run.colour);

    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss MS Sans Serif;}}\r\n";
    // The table opens with an empty entry before the first ";", so colour number 0 is the reader's
    // default and the first gathered colour is \cf1.
    out += "{\\colortbl ;";
    for (const auto &c : colours)
        out += "\\red" + std::to_string(c.r) + "\\green" + std::to_string(c.g) + "\\blue" +
               std::to_string(c.b) + ";";
    out += "}\r\n\\viewkind4\\uc1\\pard\\f0\\fs16";
    for (const auto &line : lines) {
        for (const auto &run : line) {
            // Every run's colour was gathered above, so find always succeeds; a bold run in the
            // second colour gets "\cf2\b ".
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
