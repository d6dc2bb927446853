#include "log_file.h"

#include <gtest/gtest.h>

using talk::IsRtfFileName;

namespace {

TEST(RtfName, ExtensionOfTheLastComponentInAnyCase)
{
    struct Case { const char *name; bool rtf; };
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
        {{"Alice :  \"gr\xFC\xDF" "e\"", talk::kBlack, false}},
        {{"TK!!!: ", talk::kRed, true}, {"x", talk::kRed, true}},
        {},
    };
    EXPECT_EQ(talk::EncodePlainText(lines), "Alice :  \"gr\xFC\xDF" "e\"\r\nTK!!!: x\r\n\r\n");
    EXPECT_EQ(talk::EncodePlainText({}), "");
}

TEST(Rtf, EscapesWhatRtfReserves)
{
    const std::string rtf = talk::EncodeRtf({{{"a\\b{c}d\xFC\x01\x7F", talk::kRed, true}}});
    EXPECT_NE(rtf.find("a\\\\b\\{c\\}d\\'fc\\'01\\'7f"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\ansicpg1252"), std::string::npos);
    EXPECT_NE(rtf.find("\\red255\\green0\\blue0;"), std::string::npos);
    EXPECT_NE(rtf.find("\\cf1\\b "), std::string::npos);
}

}  // namespace
