// The companion's start-up from its command line: every row of the failure table,
// with the boxes it shows recorded.
#include "window_support.h"

#include "handler_text.h"

#include "fake_game_server.h"
#include "udp_sockets.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace talktest;

namespace {

// The refusal box, expected once however many arguments lack their dash.
const Box kRefusal{"Fehler", "Dieses Programm darf nur von Ostrel aufgerufen werden"};
const Box kPortIgnored{"Fehler", "Port Parameter falsch! Wird ignoriert"};
// Boxes raised during start-up, such as conversion and bind errors, carry the program's title as
// caption.
Box general(const QString &text) { return {ProgramTitle(), text}; }

struct Case {
    const char *name;
    std::vector<std::string> args;
    std::vector<Box> boxes;
    bool refused;
    // The expected listener port, matched against both running() and localPort().
    int boundPort;  // 0: no listener
};
// The case prints by name, so a failure shows which row it was.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const std::vector<Case> &cases()
{
    // In the "above the port range" row, wrapping would turn 68841 into 68841 - 65536 = 3305, the
    // default port; instead the row expects the socket error and no listener. Refused rows and
    // rows stopped by an error bind nothing, so their port is 0.
    static const std::vector<Case> c = {
        {"four arguments, lone dash password", {"-127.0.0.1", "-27015", "-123", "-"}, {}, false, 3305},
        {"three arguments are refused", {"-127.0.0.1", "-27015", "-123"}, {kRefusal}, true, 0},
        {"no arguments are refused", {}, {kRefusal}, true, 0},
        {"third without dash is refused", {"-127.0.0.1", "-27015", "123", "-pw"}, {kRefusal}, true, 0},
        {"several without dash: one refusal", {"127.0.0.1", "-27015", "123", "pw"}, {kRefusal}, true, 0},
        {"port not a number stops the start-up", {"-127.0.0.1", "-27o15", "-123", "-pw"},
         {general("'27o15' ist kein g\u00fcltiger Integerwert.")}, false, 0},
        {"port conversion comes before the third's dash", {"-127.0.0.1", "-x", "123", "-pw"},
         {general("'x' ist kein g\u00fcltiger Integerwert.")}, false, 0},
        {"valid fifth argument", {"-127.0.0.1", "-27015", "-123", "-pw", "-4711"}, {}, false, 4711},
        {"fifth without dash is ignored", {"-127.0.0.1", "-27015", "-123", "-pw", "4711"}, {kPortIgnored}, false, 3305},
        {"fifth not a number stops the start-up", {"-127.0.0.1", "-27015", "-123", "-pw", "-47a"},
         {general("'47a' ist kein g\u00fcltiger Integerwert.")}, false, 0},
        {"fifth of zero", {"-127.0.0.1", "-27015", "-123", "-pw", "-0"}, {general("No bindings specified.")}, false, 0},
        {"negative fifth", {"-127.0.0.1", "-27015", "-123", "-pw", "--5"}, {general("No bindings specified.")}, false, 0},
        {"fifth above the port range does not wrap",
         {"-127.0.0.1", "-27015", "-123", "-pw", "-68841"}, {general("Socket Error # 22\nInvalid argument.")}, false, 0},
        {"six arguments: the fifth is ignored", {"-127.0.0.1", "-27015", "-123", "-pw", "-4711", "-x"}, {}, false, 3305},
    };
    return c;
}

class StartupTable : public ::testing::TestWithParam<Case> {};

TEST_P(StartupTable, ShowsItsBoxesAndBinds)
{
    const Case &c = GetParam();
    RecordingUi ui;
    // Constructing the window runs the whole start-up; every box is recorded by then.
    Tfrm_chat w(c.args, ui);
    // On failure the first box's text is printed, which tells which row of the table went wrong.
    EXPECT_EQ(ui.boxes, c.boxes) << c.name << ": " << (ui.boxes.empty() ? "" : ui.boxes[0].text.toStdString());
    EXPECT_EQ(w.refused(), c.refused);
    EXPECT_EQ(w.UDPServer.running(), c.boundPort != 0);
    EXPECT_EQ(w.UDPServer.localPort(), c.boundPort);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, StartupTable, ::testing::ValuesIn(cases()), talktest::CaseName());

TEST(Startup, KeepsTheValuesUnchanged)
{
    RecordingUi ui;
    // Only the first dash of each argument is stripped: the blank, plus sign, leading zeros and
    // second dash of the later ones all stay. "-+27015" still converts to 27015, and "00123" stays
    // text.
    Tfrm_chat w({"- 192.0.2.7", "-+27015", "-00123", "--pass word ", "-4711"}, ui);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(w.state().ServerHost, " 192.0.2.7");
    EXPECT_EQ(w.state().ServerPort, 27015);
    EXPECT_EQ(w.state().RconChallenge, "00123");
    EXPECT_EQ(w.state().RconPassword, "-pass word ");
    EXPECT_EQ(w.state().LocalPort, 4711);
}

TEST(Startup, ConversionErrorLeavesTheLaterValuesUnread)
{
    RecordingUi ui;
    Tfrm_chat w({"-127.0.0.1", "-abc", "-123", "-pw", "-4711"}, ui);
    EXPECT_EQ(w.state().ServerHost, "127.0.0.1");
    // Reading stops at the failed port: the host, read before it, is kept, and every later field
    // keeps its zero or empty start.
    EXPECT_EQ(w.state().ServerPort, 0);
    EXPECT_EQ(w.state().RconChallenge, "");
    EXPECT_EQ(w.state().RconPassword, "");
    EXPECT_EQ(w.state().LocalPort, 0);
    // With no fifth value read, the listener falls back to the default port.
    EXPECT_EQ(w.listenPort(), DefaultLogPort);
}

TEST(Startup, PortHeldByAnotherSocketShowsTheBindFailure)
{
    // The port is held before the window is built and released only afterwards, so the window's
    // bind fails during start-up.
    const int other = HoldUdpPort(DefaultLogPort);
    ASSERT_GE(other, 0) << "port 3305 is taken here";
    RecordingUi ui;
    Tfrm_chat w(argsFor("127.0.0.1", 27015, "1", "pw"), ui);
    ::close(other);
    // The bind failure gives exactly one box, with no refusal and no listener.
    EXPECT_EQ(ui.boxes, std::vector<Box>{general("Could not bind socket. Address and port are already in use.")});
    EXPECT_FALSE(w.refused());
    EXPECT_FALSE(w.UDPServer.running());
}

}  // namespace
