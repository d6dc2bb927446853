/*
 * Checks talk::SplitCommandLine against a table of command lines, and talk::HideArgumentValue
 * against argument areas laid out as exec lays them out. The table fixes the quoting rules. Quoted
 * and unquoted stretches join into one argument, and an empty quoted pair adds nothing. A quote
 * with no partner runs to the line's end, and a zero byte ends the text. ArgumentArea keeps the
 * strings back to back in one buffer, so a test can see what the kernel would show once a value is
 * hidden.
 */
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
// Lets gtest print a failing row by its name instead of dumping its bytes.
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

// CaseName turns each row name into a test name, so "lone dash is an argument" runs as
// lone_dash_is_an_argument.
INSTANTIATE_TEST_SUITE_P(CommandLines, SplitTable, ::testing::ValuesIn(kCases), talktest::CaseName());

TEST(Split, GivesTheValuesThatArriveSplit)
{
    // What the console passes, each value quoted, against the argv a shell would give.
    const V argv = {"ostreltalk", "-192.0.2.7", "-27015", "-4242", "-my pass", "-3306"};
    std::string line = "ostreltalk";
    // Each value after the program is wrapped in quotes, so "-my pass" keeps its blank inside one
    // argument.
    for (std::size_t i = 1; i < argv.size(); ++i)
        line += " \"" + argv[i] + "\"";
    EXPECT_EQ(SplitCommandLine(line), argv);
}

// An argument area as exec lays it out: the strings back to back, each with its zero.
struct ArgumentArea {
    std::string bytes;
    std::vector<char *> argv;
    explicit ArgumentArea(const V &args)
    {
        for (const auto &a : args)
            bytes += a + '\0';
        std::size_t at = 0;
        // The pointers are taken only after the whole buffer is built, because appending could
        // move the data they point into.
        for (const auto &a : args) {
            argv.push_back(bytes.data() + at);
            at += a.size() + 1;
        }
    }
    void hide(int index) { talk::HideArgumentValue(static_cast<int>(argv.size()), argv.data(), index); }
    // What the kernel shows: up to the first zero when the last byte is not zero.
    std::string shown() const { return bytes.back() != '\0' ? bytes.substr(0, bytes.find('\0')) : bytes; }
};

TEST(HideArgument, ShowsNeitherTheValueNorItsLength)
{
    const V shortOne = {"ostreltalk", "-127.0.0.1", "-27015", "-4242", "-pw"};
    const V longOne = {"ostreltalk", "-127.0.0.1", "-27015", "-4242", "-a much longer password", "-3306"};
    ArgumentArea a(shortOne), b(longOne);
    a.hide(4);
    b.hide(4);
    // In both cases the zeros between strings show as blanks and the hidden value shows as a lone
    // dash, whatever its length. The long case still shows the port that follows it.
    EXPECT_EQ(a.shown(), "ostreltalk -127.0.0.1 -27015 -4242 -");
    EXPECT_EQ(b.shown(), "ostreltalk -127.0.0.1 -27015 -4242 - -3306");
    // 39 = 11 + 11 + 7 + 6 + 4, the five strings each with its zero, so hiding must not shrink the
    // area.
    EXPECT_EQ(a.bytes.size(), 39u) << "the area keeps its size";
    EXPECT_EQ(b.bytes.find("much"), std::string::npos);
}

TEST(HideArgument, AnEmptyValueOrAnAreaOfOtherShapeIsLeftReadable)
{
    // "-" has nothing after its dash, so hiding index 4 must leave every byte unchanged.
    ArgumentArea lone({"ostreltalk", "-h", "-1", "-c", "-"});
    const std::string before = lone.bytes;
    lone.hide(4);
    EXPECT_EQ(lone.bytes, before);

    // Strings that are not back to back are blanked where they are.
    std::string program = "ostreltalk", host = "-h", port = "-1", challenge = "-c", password = "-pw";
    // These pointers come from separate strings, so the area is not one run. The value keeps its
    // length: "-pw" becomes a dash and two blanks, and the other arguments stay as they were.
    std::vector<char *> argv = {program.data(), host.data(), port.data(), challenge.data(), password.data()};
    talk::HideArgumentValue(5, argv.data(), 4);
    EXPECT_EQ(password, "-  ");
    EXPECT_EQ(host, "-h");
}

}  // namespace
