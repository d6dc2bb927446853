// "Chat": the three refusals, the launch commands with this workstation's address, and
// the start of the companion with its four arguments.
#include "console_fixture.h"

#include "handler_text.h"
#include "rcon_helpers.h"

#include "UDPIOfuncs.h"
#include "codepage.h"
#include "password_handover.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include <string>
#include <vector>

using namespace consoletest;

namespace {

class LaunchTest : public ConsoleFixture {
protected:
    // A window whose server answered its selection, with a password and a challenge.
    Tfrm_main &selected()
    {
        // The companion file only has to exist under this name and start with the ELF signature;
        // the address test expects the launcher to be given exactly this path.
        writeFolderFile("ostreltalk", {0x7F, 'E', 'L', 'F'});
        Tfrm_main &f = form();
        // The selection exchange with the fake server gives the form its challenge, so after this
        // the form's challenge equals server.challenge unless a test clears or changes it.
        consoletest::selectServer(f, server);
        return f;
    }

    void clickChat(Tfrm_main &f)
    {
        // A failed ASSERT here returns only from this helper, not from the calling test, which
        // then goes on to its own checks.
        ASSERT_TRUE(f.btn_cht->isEnabled());
        f.btn_cht->click();
    }

    std::string rcon(const std::string &command) const
    {
        // The challenge and password are read when this is called, so a test that changes
        // server.challenge or server.password first gets expectations that use the new values.
        return RconRequest(server.challenge, server.password, command);
    }

    std::vector<std::string> launchCommands(const std::string &address) const
    {
        return {rcon("LOG ON"), rcon("mp_logmessages 1"), rcon("logaddress " + address + " 3305")};
    }

    std::vector<std::string> companionArgs() const
    {
        // Each of the four arguments starts with a dash; the last is the fixed
        // kHandedOverPassword, never the server's password, which the password test expects in
        // handOver instead.
        return {"-" + server.host(), "-" + std::to_string(server.port()), "-" + server.challenge,
                "-" + kHandedOverPassword};
    }
};

// One refusal: the two flags are written onto the form after a real selection, and kind and text
// give the single box expected.
struct RefusalCase {
    const char *name;
    bool serverSelected;
    bool rconEnabled;
    BoxKind kind;
    const char *text;  // Windows-1252
};

// gtest prints only the case name in place of the struct's bytes.
void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefusalTest : public LaunchTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, NothingIsSentAndNothingStarts)
{
    const RefusalCase &c = GetParam();
    Tfrm_main &f = selected();
    // The flags are overwritten after selected(), so the window is otherwise ready to launch and
    // only these flags can cause the refusal.
    f.ServerSelected = c.serverSelected;
    f.RconEnabled = c.rconEnabled;
    clickChat(f);
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].kind, c.kind);
    EXPECT_EQ(dialogs->boxes[0].text, FromCp1252(c.text));
    EXPECT_TRUE(server.commands().empty());
    EXPECT_TRUE(launcher->starts.empty());
}

// The second case clears both flags and still expects the no-server warning, so that check is made
// before the password check; each test is named after its case.
INSTANTIATE_TEST_SUITE_P(
    Launch, RefusalTest,
    ::testing::Values(
        RefusalCase{"NoServerSelected", false, true, BoxKind::Warning, "Kein Server gew\xE4hlt!!!"},
        RefusalCase{"NoServerComesBeforeNoPassword", false, false, BoxKind::Warning, "Kein Server gew\xE4hlt!!!"},
        RefusalCase{"NoPassword", true, false, BoxKind::Error, "Kein Rcon password angegeben!"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LaunchTest, WithoutAChallengeTheFirstClickOnlyObtainsOne)
{
    Tfrm_main &f = selected();
    // With the challenge cleared, the first click is spent obtaining one.
    f.RconChallenge_.clear();
    f.ed_rconcmd->setText(QStringLiteral("users"));

    clickChat(f);
    // The challenge reply sends an empty command with it, not the field's unsent text,
    // its output shown.
    EXPECT_EQ(server.commands(), (std::vector<std::string>{"challenge rcon", rcon("")}));
    EXPECT_EQ(f.RconChallenge_, server.challenge);
    // The output pane shows the empty command that went out with the new challenge, and the
    // server's " ok".
    EXPECT_EQ(linesOf(f.mem_rcondata), (QStringList{"Sending :\"\"", " ok"}));
    EXPECT_EQ(f.ed_rconcmd->text(), QStringLiteral("users"));
    EXPECT_TRUE(launcher->starts.empty());
    EXPECT_TRUE(dialogs->boxes.empty());

    // The earlier traffic is dropped, so the second click's commands are compared on their own.
    server.clearReceived();
    clickChat(f);
    EXPECT_EQ(server.commands(), launchCommands("192.0.2.5"));
    ASSERT_EQ(launcher->starts.size(), 1u);
    EXPECT_EQ(launcher->starts[0].args, companionArgs());
}

TEST_F(LaunchTest, ARestartedServerGetsTheCommandsWithItsNewChallengeAndSoDoesTheCompanion)
{
    Tfrm_main &f = selected();
    const std::string old = server.challenge;
    server.challenge = "555";

    clickChat(f);

    // The form still holds the old challenge, so LOG ON goes out with it; then a new challenge is
    // fetched, and all three commands follow with "555", because launchCommands reads
    // server.challenge.
    std::vector<std::string> expected{RconRequest(old, server.password, "LOG ON"), "challenge rcon"};
    const std::vector<std::string> commands = launchCommands("192.0.2.5");
    expected.insert(expected.end(), commands.begin(), commands.end());
    EXPECT_EQ(server.commands(), expected);
    EXPECT_EQ(f.RconChallenge_, "555");
    ASSERT_EQ(launcher->starts.size(), 1u);
    // The companion also gets the new challenge, since companionArgs reads server.challenge as
    // well.
    EXPECT_EQ(launcher->starts[0].args, companionArgs());
    EXPECT_TRUE(dialogs->boxes.empty());
}

struct AddressCase {
    const char *name;
    std::vector<std::string> addresses;
    std::string expected;
};

void PrintTo(const AddressCase &c, std::ostream *os)
{
    *os << c.name;
}

class AddressTest : public LaunchTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(AddressTest, ThreeCommandsThenTheCompanion)
{
    const AddressCase &c = GetParam();
    // The addresses are set before selected() makes the window.
    localAddresses = c.addresses;
    Tfrm_main &f = selected();
    // The output before the click is kept so the test can show the launch adds nothing to it.
    const QString outputBefore = f.mem_rcondata->toPlainText();

    clickChat(f);
    EXPECT_EQ(server.commands(), launchCommands(c.expected));
    ASSERT_EQ(launcher->starts.size(), 1u);
    EXPECT_EQ(launcher->starts[0].program, folderFile("ostreltalk"));
    EXPECT_EQ(launcher->starts[0].args, companionArgs());
    EXPECT_TRUE(dialogs->boxes.empty());
    // The replies are not shown; the exchanges go to the debug log, the password masked.
    EXPECT_EQ(f.mem_rcondata->toPlainText(), outputBefore);
    EXPECT_FALSE(f.mem_status->toPlainText().isEmpty());
    // The status log holds the exchanges, but the password never appears in it.
    EXPECT_FALSE(f.mem_status->toPlainText().contains(QString::fromStdString(server.password)));
}

INSTANTIATE_TEST_SUITE_P(
    Launch, AddressTest,
    ::testing::Values(AddressCase{"OneAddress", {"192.0.2.5"}, "192.0.2.5"},
                      AddressCase{"TwoAddressesTakeTheSecond", {"192.0.2.5", "198.51.100.7"}, "198.51.100.7"},
                      AddressCase{"ThreeAddressesTakeTheSecond", {"10.0.0.1", "10.0.0.2", "10.0.0.3"}, "10.0.0.2"}),
    [](const auto &info) { return std::string(info.param.name); });

struct PasswordCase {
    const char *name;
    std::string password;
};

void PrintTo(const PasswordCase &c, std::ostream *os)
{
    *os << c.name;
}

class PasswordTest : public LaunchTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordTest, ThePasswordGoesWholeThroughThePipeAndNeverOnTheCommandLine)
{
    const PasswordCase &c = GetParam();
    // The password is set before the selection, so the selection, rcon() and the handover all use
    // this value.
    server.password = c.password;
    Tfrm_main &f = selected();
    clickChat(f);
    ASSERT_EQ(launcher->starts.size(), 1u);
    EXPECT_EQ(launcher->starts[0].args, companionArgs());
    EXPECT_EQ(launcher->starts[0].handOver, c.password);
    EXPECT_EQ(server.commands(), launchCommands("192.0.2.5"));
}

// Blanks, an empty password, a quote, a leading dash or shell characters change nothing in the
// arguments, whose last entry stays the fixed handed-over text.
INSTANTIATE_TEST_SUITE_P(
    Launch, PasswordTest,
    ::testing::Values(PasswordCase{"WithBlanks", "top secret  pw"}, PasswordCase{"Empty", ""},
                      PasswordCase{"ADoubleQuoteStaysInIt", "pa\"ss"}, PasswordCase{"ALeadingDash", "-pw"},
                      PasswordCase{"ShellCharactersAreJustCharacters", "$(x);`y`|z"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LaunchTest, ThreeTimeOutsThenTheStart)
{
    // The fake server answers nothing, so each of the three commands times out.
    server.silenceAll();
    Tfrm_main &f = selected();
    std::vector<std::size_t> startsAtEachBox;
    // At each box the number of starts so far is recorded, to prove that all three boxes come
    // before the start.
    dialogs->onMessage = [&](const RecordingDialogs::Box &) { startsAtEachBox.push_back(launcher->starts.size()); };

    clickChat(f);
    EXPECT_EQ(dialogs->texts(), (std::vector<QString>(3, QStringLiteral("Ziel nicht erreichbar!"))));
    EXPECT_EQ(startsAtEachBox, (std::vector<std::size_t>{0, 0, 0}));
    // The server still received all three commands; only the replies were missing.
    EXPECT_EQ(server.commands(), launchCommands("192.0.2.5"));
    ASSERT_EQ(launcher->starts.size(), 1u);
    EXPECT_EQ(launcher->starts[0].args, companionArgs());
}

struct NoAddressCase {
    const char *name;
    bool raises;
    QString box;
};

void PrintTo(const NoAddressCase &c, std::ostream *os)
{
    *os << c.name;
}

class NoAddressTest : public LaunchTest, public ::testing::WithParamInterface<NoAddressCase> {};

TEST_P(NoAddressTest, TheFirstTwoCommandsGoThenTheBox)
{
    const NoAddressCase &c = GetParam();
    localAddresses.clear();
    Tfrm_main &f = selected();
    // Here the address source throws, and its message with a full stop added becomes the box text.
    if (c.raises)
        f.services().localAddresses = []() -> std::vector<std::string> { throw Exception("getifaddrs: kaputt"); };

    clickChat(f);
    // The first two commands need no address, so they are sent before the missing address stops
    // the launch.
    EXPECT_EQ(server.commands(), (std::vector<std::string>{rcon("LOG ON"), rcon("mp_logmessages 1")}));
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(dialogs->boxes[0].caption, ProgramTitle());
    EXPECT_EQ(dialogs->boxes[0].text, c.box);
    EXPECT_TRUE(launcher->starts.empty());
    // After the box the form is no longer busy.
    EXPECT_FALSE(f.Busy());
}

INSTANTIATE_TEST_SUITE_P(
    Launch, NoAddressTest,
    ::testing::Values(NoAddressCase{"EmptyList", false, QStringLiteral("Keine lokale IP-Adresse gefunden.")},
                      NoAddressCase{"TheListFails", true, QStringLiteral("getifaddrs: kaputt.")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LaunchTest, AFailedStartShowsNothing)
{
    Tfrm_main &f = selected();
    // The launcher reports failure; the start is still attempted once, and no box is shown for it.
    launcher->result = false;
    clickChat(f);
    EXPECT_EQ(launcher->starts.size(), 1u);
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(LaunchTest, NoClickCountsWhileAnExchangeIsUnderWay)
{
    Tfrm_main &f = selected();
    // A click made while an exchange handler runs sends nothing and starts nothing.
    f.runExchangeHandler([&] { f.btn_cht->click(); });
    EXPECT_TRUE(server.commands().empty());
    EXPECT_TRUE(launcher->starts.empty());
}

}  // namespace
