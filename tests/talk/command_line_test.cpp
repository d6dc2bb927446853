#include "command_line.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using talk::SplitCommandLine;
using V = std::vector<std::string>;

namespace {

struct Case {
    const char *name;
    std::string line;
    V expected;
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const Case kCases[] = {
    {"as the console writes it", "ostreltalk \"-127.0.0.1\" \"-27015\" \"-123456\" \"-pass word\"",
     {"ostreltalk", "-127.0.0.1", "-27015", "-123456", "-pass word"}},
    {"unquoted", "ostreltalk -127.0.0.1 -27015 -1 -pw", {"ostreltalk", "-127.0.0.1", "-27015", "-1", "-pw"}},
    {"runs of separators and control characters", "p \t -a\x01\x1f  -b \r\n", {"p", "-a", "-b"}},
    {"empty quoted argument does not count", "p \"\" -a \"\" -b", {"p", "-a", "-b"}},
    {"lone dash is an argument", "p \"-\"", {"p", "-"}},
    {"quoted and unquoted stretches join", "p -a\"b c\"d", {"p", "-ab cd"}},
    {"quote runs to the end of the line", "p \"-a b", {"p", "-a b"}},
    {"quoted control characters stay", "p \"-a\tb\"", {"p", "-a\tb"}},
    {"program path with blanks", "\"C:\\Program Files\\ostreltalk.exe\" -x", {"C:\\Program Files\\ostreltalk.exe", "-x"}},
    {"a value beginning with a dash", "p \"--secret\"", {"p", "--secret"}},
    {"a lone quote at the end ends the list", "p -a \"", {"p", "-a"}},
    {"empty pair inside an argument", "p -a\"\"b", {"p", "-ab"}},
    {"zero byte ends the text", std::string("p -a\0-b", 7), {"p", "-a"}},
    {"only separators", " \t ", {}},
    {"umlaut bytes pass", "p \"-gr\xFC\xDF" "e\"", {"p", "-gr\xFC\xDF" "e"}},
};

class SplitTable : public ::testing::TestWithParam<Case> {};

TEST_P(SplitTable, GivesTheArguments)
{
    EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(CommandLines, SplitTable, ::testing::ValuesIn(kCases), talktest::CaseName());

TEST(Split, GivesTheValuesThatArriveSplit)
{
    // What the console passes, each value quoted, against the argv a shell would give.
    const V argv = {"ostreltalk", "-192.0.2.7", "-27015", "-4242", "-my pass", "-3306"};
    std::string line = "ostreltalk";
    for (std::size_t i = 1; i < argv.size(); ++i)
        line += " \"" + argv[i] + "\"";
    EXPECT_EQ(SplitCommandLine(line), argv);
}

TEST(HideArgument, OverwritesAllButTheDash)
{
    char arg[] = "-secret";
    talk::HideArgumentValue(arg);
    EXPECT_STREQ(arg, "-xxxxxx");
    char lone[] = "-";
    talk::HideArgumentValue(lone);
    EXPECT_STREQ(lone, "-");
}

}  // namespace
