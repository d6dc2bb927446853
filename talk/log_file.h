// The saved log: plain text or Rich Text Format, built from the log's lines.
#pragma once

#include "log_render.h"

#include <string>
#include <vector>

namespace talk {

// A stretch of one line in one colour and weight (UTF-8).
struct LogRun {
    std::string text;
    Rgb colour;
    bool bold = false;
};
using LogParagraph = std::vector<LogRun>;

// True when the extension of the name's last component (from its last "." on) is
// ".rtf" in any letter case. Works on the bytes of the name; only A to Z are folded.
bool IsRtfFileName(const std::string &fileName);

// Each line followed by CR LF: in Windows-1252 when every character of the log has a
// byte there, otherwise the whole file in UTF-8.
std::string EncodePlainText(const std::vector<LogParagraph> &lines);

// An RTF document in code page 1252, one paragraph per line, colours and bold kept.
// Backslash and braces are escaped, every code-page byte outside 32..126 is written as a
// hexadecimal escape and every other character as a Unicode escape (a character beyond
// U+FFFF as its two UTF-16 halves), so no log text can change the document's structure.
std::string EncodeRtf(const std::vector<LogParagraph> &lines);

}  // namespace talk
