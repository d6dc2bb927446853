/*
 * Tests the log file's encoders. IsRtfFileName looks at the extension of the last path component.
 * EncodePlainText picks one encoding for the whole file and ends every line in CRLF. EncodeRtf
 * escapes reserved characters and anything outside Windows-1252. Each paragraph is a list of runs,
 * each run a text with a colour and a bold flag, and the expected output is either compared byte
 * for byte or searched for.
 */
#include "log_file.h"

#include <gtest/gtest.h>

using talk::IsRtfFileName;

namespace {

TEST(RtfName, ExtensionOfTheLastComponentInAnyCase)
{
    struct Case { const char *name; bool rtf; };
    // Only the name after the last slash counts, in any letter case, and it must end exactly in
    // ".rtf". So "/tmp/dir.rtf/log" and a trailing blank fail, while "/tmp/.rtf" passes.
    const Case cases[] = {
        {"/tmp/log.rtf", true}, {"/tmp/log.RTF", true}, {"/tmp/log.Rtf", true},
        {"/tmp/log.rtf.txt", false}, {"/tmp/log.txt.rtf", true}, {"/tmp/log", false},
        {"/tmp/dir.rtf/log", false}, {"/tmp/.rtf", true}, {"/tmp/logrtf", false}, {"log.rtf ", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsRtfFileName(c.name), c.rtf) << c.name;
}

TEST(PlainText, LinesEndInCrLf)
{
    const std::vector<talk::LogParagraph> lines = {
        {{"Alice :  \"gr\xC3\xBC\xC3\x9F" "e\"", talk::kBlack, false}},
        {{"TK!!!: ", talk::kRed, true}, {"x", talk::kRed, true}},
        {},
    };
    // Each two-byte UTF-8 character in the input comes out as one Windows-1252 byte. The empty
    // paragraph still yields its CRLF, and no paragraphs at all yield an empty file.
    EXPECT_EQ(talk::EncodePlainText(lines), "Alice :  \"gr\xFC\xDF" "e\"\r\nTK!!!: x\r\n\r\n");
    EXPECT_EQ(talk::EncodePlainText({}), "");
}

// The whole file in one encoding: Windows-1252 while every character has a byte there
// (the five bytes it leaves undefined included), else UTF-8.
TEST(PlainText, Windows1252WhenEveryCharacterFitsElseUtf8)
{
    const struct {
        const char *name;
        std::vector<std::string> lines;  // UTF-8
        std::string file;
    } cases[] = {
        {"code-page letters", {"J\xC3\xBCrgen \xE2\x82\xAC", "\xC2\x81?"}, "J\xFCrgen \x80\r\n\x81?\r\n"},
        {"a Cyrillic line makes the whole file UTF-8", {"J\xC3\xBCrgen", "\xD0\x96"},
         "J\xC3\xBCrgen\r\n\xD0\x96\r\n"},
        {"a character beyond U+FFFF", {"\xC3\xBC \xF0\x9F\x98\x80"}, "\xC3\xBC \xF0\x9F\x98\x80\r\n"},
    };
    for (const auto &c : cases) {
        std::vector<talk::LogParagraph> lines;
        for (const auto &l : c.lines)
            lines.push_back({{l, talk::kBlack, false}});
        EXPECT_EQ(talk::EncodePlainText(lines), c.file) << c.name;
    }
}

// \uN with N signed 16-bit and "?" (as \'3f) for readers without Unicode, one escape per
// UTF-16 unit; code-page letters stay bytes.
TEST(Rtf, CharactersOutsideTheCodePageAreUnicodeEscapes)
{
    const struct {
        const char *name;
        std::string text, escaped;
    } cases[] = {
        {"Cyrillic", "\xD0\x96" "a", "\\u1046\\'3fa"},
        {"CJK below U+8000", "\xE4\xB8\xAD", "\\u20013\\'3f"},
        {"U+FF01, negative", "\xEF\xBC\x81", "\\u-255\\'3f"},
        {"beyond U+FFFF: two halves", "\xF0\x9F\x98\x80", "\\u-10179\\'3f\\u-8704\\'3f"},
        {"code-page letters", "\xC3\xBC\xE2\x82\xAC", "\\'fc\\'80"},
    };
    for (const auto &c : cases) {
        const std::string rtf = talk::EncodeRtf({{{c.text, talk::kBlack, false}}});
        // Anchoring on "\b0 " and "\par" makes the escape the whole paragraph text after the
        // plain-weight switch.
        EXPECT_NE(rtf.find("\\b0 " + c.escaped + "\\par"), std::string::npos) << c.name << ": " << rtf;
        EXPECT_NE(rtf.find("\\uc1"), std::string::npos);
    }
}

TEST(Rtf, EscapesWhatRtfReserves)
{
    const std::string rtf = talk::EncodeRtf({{{"a\\b{c}d\xC3\xBC\x01\x7F", talk::kRed, true}}});
    // Backslash and braces get a backslash in front, while the byte FC, the control byte 01 and 7F
    // become hex escapes.
    EXPECT_NE(rtf.find("a\\\\b\\{c\\}d\\'fc\\'01\\'7f"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\ansicpg1252"), std::string::npos);
    EXPECT_NE(rtf.find("\\red255\\green0\\blue0;"), std::string::npos);
    // Red is entry 1 of the colour table, and the bold run switches \b on before its text.
    EXPECT_NE(rtf.find("\\cf1\\b "), std::string::npos);
}

}  // namespace
