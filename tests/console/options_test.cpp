// The Options page and config.dat, and the start-up that follows the options: the
// standard list, the start-up selection and the receive time-out.
#include "console_fixture.h"
#include "server_list_support.h"

#include "codepage.h"
#include "optionsfile.h"
#include "stdfuncs.h"
#include "whole_file.h"
#include "up_down.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace consoletest;
using namespace std::chrono_literals;

namespace {

// The options fixture writes config.dat with EncodeOptions and reads it back with DecodeOptions.
class OptionsTest : public ConsoleFixture {
protected:
    void writeOptions(const TOptions &o) const { writeFolderFile("config.dat", EncodeOptions(o)); }
    TOptions savedOptions() const
    {
        TOptions o;
        // The path is set to empty rather than left at its default before the file is decoded into
        // o.
        o.StandardListPath = "";
        DecodeOptions(ReadWholeFile(folderFile("config.dat")), o);
        return o;
    }
    // Checks that both start-up boxes share one ticked and one enabled state, and that the
    // server-number field and its stepper follow the enabled state.
    void expectStartupBoxes(bool ticked, bool enabled)
    {
        Tfrm_main &f = form();
        for (QCheckBox *c : {f.cb_loadslist, f.cb_Startupquery}) {
            // The box's text in the failure message tells which of the two boxes failed.
            EXPECT_EQ(c->isChecked(), ticked) << c->text().toStdString();
            EXPECT_EQ(c->isEnabled(), enabled) << c->text().toStdString();
        }
        EXPECT_EQ(f.ed_quser->isEnabled(), enabled);
        EXPECT_EQ(f.ud_queryserver->isEnabled(), enabled);
    }
};

TEST_F(OptionsTest, WithoutAnOptionsFileThePageShowsTheDefaults)
{
    // The address combo lists both addresses in order and selects the last one, at index 1.
    localAddresses = {"192.0.2.5", "198.51.100.7"};
    Tfrm_main &f = form();
    EXPECT_EQ(f.ed_timeout->text(), "5000");
    EXPECT_EQ(f.cb_optcbstyle->currentText(), "IP");
    EXPECT_EQ(f.ed_serverfile->text(), "none");
    expectStartupBoxes(false, true);
    EXPECT_FALSE(f.cb_tray->isChecked());
    EXPECT_EQ(f.Options.TrayIconEnabled, 0);
    ASSERT_EQ(f.cb_ip->count(), 2);
    EXPECT_EQ(f.cb_ip->itemText(0), "192.0.2.5");
    EXPECT_EQ(f.cb_ip->currentIndex(), 1) << "the last address is selected";
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(OptionsTest, TheStoredOptionsReachThePageAndTheEndpoint)
{
    TOptions o;
    o.ComboShowsName = 1;
    o.ReplyTimeout = 3000;
    o.StandardListPath = "/srv/none.orq";
    o.TrayIconEnabled = 1;
    o.QueryOnStartup = 1;
    o.StartupServerNumber = 2;
    writeOptions(o);
    // The window is created unshown and then shown, so the stored options are applied while it is
    // shown.
    Tfrm_main &f = unshownForm();
    f.show();
    // The endpoint's receive time-out comes from ReplyTimeout, 3000.
    EXPECT_EQ(f.UDPClient_.receiveTimeout(), 3000);
    EXPECT_EQ(f.ud_timeout->position(), 3000);
    EXPECT_EQ(f.ed_timeout->text(), "3000");
    // ComboShowsName 1 selects the second style entry.
    EXPECT_EQ(f.cb_optcbstyle->currentIndex(), 1);
    EXPECT_EQ(f.ed_serverfile->text(), "/srv/none.orq");
    // LoadListOnStartup was left unset, so this box stays unticked while the query box is ticked.
    EXPECT_FALSE(f.cb_loadslist->isChecked());
    EXPECT_TRUE(f.cb_Startupquery->isChecked());
    EXPECT_TRUE(f.cb_tray->isChecked());
    EXPECT_EQ(f.Options.TrayIconEnabled, 1);
    EXPECT_TRUE(dialogs->boxes.empty()) << "the list is not loaded, so its absence is no error";

    // Each arrow step sets the time-out the endpoint waits.
    f.ud_timeout->upButton()->click();
    // One step up gives 3000 + 1 = 3001, and two steps down then give 2999; the stored option
    // stays 3000.
    EXPECT_EQ(f.UDPClient_.receiveTimeout(), 3001);
    f.ud_timeout->downButton()->click();
    f.ud_timeout->downButton()->click();
    EXPECT_EQ(f.UDPClient_.receiveTimeout(), 2999);
    EXPECT_EQ(f.Options.ReplyTimeout, 3000) << "the option changes only with Save Options";
}

TEST_F(OptionsTest, AStyleOtherThanZeroOrOneLeavesTheStyleWithoutSelection)
{
    TOptions o;
    o.ComboShowsName = 7;
    writeOptions(o);
    Tfrm_main &f = form();
    // Only styles 0 and 1 map to an entry; 7 leaves the combo at -1.
    EXPECT_EQ(f.cb_optcbstyle->currentIndex(), -1);
}

struct SaveCase {
    const char *what;
    // edit changes controls before Save Options; check inspects the decoded file and the form.
    std::function<void(Tfrm_main &)> edit;
    std::function<void(const TOptions &saved, const Tfrm_main &f)> check;
};

void PrintTo(const SaveCase &c, std::ostream *os)
{
    *os << c.what;
}

class SaveOptionsTest : public OptionsTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveOptionsTest, SaveOptionsTakesTheControlsIntoTheFile)
{
    Tfrm_main &f = form();
    // Three servers, with the stepper range set to 1..3, so positions up to 3 are valid for the
    // edits.
    setServerList(f, {serverEntry("a", "192.0.2.1:1"), serverEntry("b", "192.0.2.2:1"), serverEntry("c", "192.0.2.3:1")});
    f.ud_queryserver->setRange(1, 3);
    GetParam().edit(f);
    QTest::mouseClick(f.btn_saveoptions, Qt::LeftButton);
    EXPECT_TRUE(dialogs->boxes.empty());
    // The file always has the fixed size kOptionsFileSize, whatever the values.
    ASSERT_EQ(std::filesystem::file_size(folderFile("config.dat")), kOptionsFileSize);
    GetParam().check(savedOptions(), f);
}

// The cases are named Case0, Case1 and so on, by their index.
INSTANTIATE_TEST_SUITE_P(
    Options, SaveOptionsTest,
    ::testing::Values(
        SaveCase{"defaults",
                 [](Tfrm_main &) {},
                 [](const TOptions &s, const Tfrm_main &) {
                     // An untouched page saves the same bytes as a default TOptions.
                     EXPECT_EQ(EncodeOptions(s), EncodeOptions(TOptions{}));
                 }},
        SaveCase{"start-up query off stores no server",
                 [](Tfrm_main &f) {
                     f.ud_queryserver->setPosition(3);
                     // With the query off, the stepper's 3 is ignored and -1 is stored as the
                     // server number.
                     f.cb_Startupquery->setChecked(false);
                 },
                 [](const TOptions &s, const Tfrm_main &) {
                     EXPECT_EQ(s.QueryOnStartup, 0);
                     EXPECT_EQ(s.StartupServerNumber, -1);
                 }},
        SaveCase{"start-up query on stores the number shown",
                 [](Tfrm_main &f) {
                     f.ed_serverfile->setText("/srv/liste.orq");
                     f.cb_Startupquery->setChecked(true);
                     f.cb_loadslist->setChecked(true);
                     // The stored number comes from the text typed in the field; the stepper was
                     // never moved.
                     f.ed_quser->setText("2");  // typed, not stepped
                 },
                 [](const TOptions &s, const Tfrm_main &) {
                     EXPECT_EQ(s.QueryOnStartup, 1);
                     EXPECT_EQ(s.StartupServerNumber, 2);
                     EXPECT_EQ(s.LoadListOnStartup, 1);
                     EXPECT_EQ(s.StandardListPath.str(), "/srv/liste.orq");
                 }},
        SaveCase{"servername style and a stepped time-out",
                 [](Tfrm_main &f) {
                     f.cb_optcbstyle->setCurrentIndex(1);
                     f.ud_timeout->setPosition(7500);
                     f.cb_tray->setChecked(true);
                 },
                 [](const TOptions &s, const Tfrm_main &) {
                     EXPECT_EQ(s.ComboShowsName, 1);
                     EXPECT_EQ(s.ReplyTimeout, 7500);
                     EXPECT_EQ(s.TrayIconEnabled, 1);
                 }},
        SaveCase{"a typed time-out is stored within its range",
                 [](Tfrm_main &f) { f.ed_timeout->setText("20000"); },
                 [](const TOptions &s, const Tfrm_main &f) {
                     // 20000 is stored as 10000, the top of the range; the endpoint keeps its own
                     // time-out.
                     EXPECT_EQ(s.ReplyTimeout, 10000);
                     EXPECT_NE(f.UDPClient_.receiveTimeout(), 10000) << "Save Options does not touch the endpoint";
                 }},
        SaveCase{"a path with blanks is stored trimmed",
                 [](Tfrm_main &f) { f.ed_serverfile->setText("  /srv/a b.orq \t"); },
                 [](const TOptions &s, const Tfrm_main &f) {
                     // Surrounding blanks and tabs are trimmed in the file and in f.Options, while
                     // the field keeps the text as typed.
                     EXPECT_EQ(s.StandardListPath.str(), "/srv/a b.orq");
                     EXPECT_EQ(f.Options.StandardListPath.str(), "/srv/a b.orq");
                     EXPECT_EQ(f.ed_serverfile->text(), "  /srv/a b.orq \t");
                 }},
        SaveCase{"a long path is cut before it is trimmed",
                 [](Tfrm_main &f) { f.ed_serverfile->setText(QString(254, u'p') + "  tail"); },
                 [](const TOptions &s, const Tfrm_main &) {
                     // 254 p's, two blanks and "tail": trimming first would change nothing, since
                     // the text ends in "tail", and a cut would then leave p's and blanks. Cutting
                     // first and then trimming gives exactly the 254 p's.
                     EXPECT_EQ(s.StandardListPath.str(), std::string(254, 'p'));
                 }}),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST_F(OptionsTest, AnOptionsFileThatCannotBeWrittenIsReportedAndTheValuesStay)
{
    Tfrm_main &f = form();
    // A folder at the file's path makes the write fail.
    std::filesystem::create_directory(folderFile("config.dat"));
    f.cb_tray->setChecked(true);
    QTest::mouseClick(f.btn_saveoptions, Qt::LeftButton);
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_TRUE(dialogs->boxes[0].text.contains(QString::fromStdString(folderFile("config.dat"))))
        << dialogs->boxes[0].text.toStdString();
    // The option set by the tray box stays in memory although the save failed.
    EXPECT_EQ(f.Options.TrayIconEnabled, 1);
    EXPECT_TRUE(std::filesystem::is_directory(folderFile("config.dat")));
}

TEST_F(OptionsTest, ThePathFieldEnablesTheStartupBoxes)
{
    Tfrm_main &f = form();
    f.ed_serverfile->setText("/srv/liste.orq");
    f.cb_loadslist->setChecked(true);
    f.cb_Startupquery->setChecked(true);
    // The steps run in order, each on the previous state: once "none" has unticked the boxes, a
    // later path only enables them again. Empty text and blank-only text act like "none".
    const struct {
        const char *text;
        bool ticked, enabled;
    } steps[] = {
        {"None", true, true},   // only "none" exactly counts as no path
        {"none", false, false},
        {"/srv/liste.orq", false, true},
        {"", false, false},
        {"x", false, true},
        {"   ", false, false},
    };
    for (const auto &s : steps) {
        f.ed_serverfile->setText(s.text);
        SCOPED_TRACE(s.text);
        expectStartupBoxes(s.ticked, s.enabled);
    }
}

TEST_F(OptionsTest, AnEmptyPathWithBothStartupFlagsShowsThemTickedButDisabled)
{
    TOptions o;
    // The path is empty while both flags are set.
    o.StandardListPath = "";
    o.LoadListOnStartup = 1;
    o.QueryOnStartup = 1;
    writeOptions(o);
    form();
    // Loaded this way, the boxes stay ticked but disabled; only an edit of the path field unticks
    // them.
    expectStartupBoxes(true, false);
}

TEST_F(OptionsTest, NoneSavedShowsTheBoxesUntickedAndEnabledAtTheNextStart)
{
    TOptions o;  // the path "none", both boxes unticked
    writeOptions(o);
    form();
    expectStartupBoxes(false, true);
}

TEST_F(OptionsTest, TheFilePickerFillsThePathField)
{
    Tfrm_main &f = form();
    // A cancelled picker, answered with nullopt, leaves the field at "none".
    dialogs->openAnswer = std::nullopt;
    QTest::mouseClick(f.SpeedButton2, Qt::LeftButton);
    EXPECT_EQ(f.ed_serverfile->text(), "none");
    ASSERT_EQ(dialogs->openRequests.size(), 1u);
    EXPECT_EQ(dialogs->openRequests[0].title, "Open Serverlist");

    f.ed_serverfile->setText("");
    // An empty field disables the boxes; the path the picker returns enables them again.
    expectStartupBoxes(false, false);
    dialogs->openAnswer = QString::fromStdString(folderFile("standard.orq"));
    QTest::mouseClick(f.SpeedButton2, Qt::LeftButton);
    EXPECT_EQ(f.ed_serverfile->text().toStdString(), folderFile("standard.orq"));
    expectStartupBoxes(false, true);
}

TEST_F(OptionsTest, TheComboStyleActsAtOnceAndKeepsTheSelectedServer)
{
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("Eins", server.address()), serverEntry("Zwei", server.address())});
    pickServer(f, 1);
    // The selection's three queries arrive before the traffic is cleared.
    ASSERT_TRUE(server.waitForCount(3, 1000ms));
    server.clearReceived();
    ASSERT_EQ(f.cb_servers->currentText(), QString::fromStdString(server.address()));

    f.cb_optcbstyle->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt emits only for a user's choice, so the
    // test emits it itself.
    emit f.cb_optcbstyle->activated(1);
    EXPECT_EQ(f.Options.ComboShowsName, 1);
    EXPECT_EQ(f.cb_servers->currentIndex(), 1);
    EXPECT_EQ(f.cb_servers->currentText(), "Zwei");
    EXPECT_EQ(f.cb_servers->itemText(0), "Eins");
    // Changing the style sends nothing within 100 ms, and no config.dat is written.
    EXPECT_FALSE(server.waitForCount(1, 100ms)) << "no exchange";
    EXPECT_FALSE(std::filesystem::exists(folderFile("config.dat")));
}

TEST_F(OptionsTest, TheTrayBoxSetsTheOptionAtOnce)
{
    Tfrm_main &f = form();
    f.cb_tray->click();
    // Each click sets the option at once, without Save Options.
    EXPECT_EQ(f.Options.TrayIconEnabled, 1);
    f.cb_tray->click();
    EXPECT_EQ(f.Options.TrayIconEnabled, 0);
}

// ---- the start-up ----

class StartupTest : public OptionsTest {
protected:
    // A standard list of `count` servers, all at the fake server, and the options to load it.
    void standardList(int count, bool query, std::int32_t number)
    {
        std::vector<TServerEntry> entries;
        for (int i = 1; i <= count; ++i)
            entries.push_back(serverEntry("S" + std::to_string(i), server.address()));
        writeFolderFile("standard.orq", EncodeServerList(entries));
        TOptions o;
        o.LoadListOnStartup = 1;
        o.StandardListPath = folderFile("standard.orq");
        o.QueryOnStartup = query ? 1 : 0;
        o.StartupServerNumber = number;
        writeOptions(o);
    }
};

struct StartupCase {
    const char *what;
    bool query;
    std::int32_t number;
    // selected, position, shown and saved give the combo index, the stepper, the field text and
    // the next saved number expected after the start.
    int selected;  // combo index after the start, -1 for none
    int position;       // of ud_queryserver
    const char *shown;  // in ed_quser
    std::int32_t saved; // by the next "Save Options"
};

void PrintTo(const StartupCase &c, std::ostream *os)
{
    *os << c.what;
}

class StartupSelectionTest : public StartupTest, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupSelectionTest, TheStandardListLoadsAndTheStartupServerIsQueriedBeforeTheWindowShows)
{
    const StartupCase &c = GetParam();
    standardList(3, c.query, c.number);
    // The start-up work runs within show(), so all checks below can be made right after it.
    Tfrm_main &f = unshownForm();
    f.show();
    EXPECT_EQ(f.ServerCount(), 3);
    EXPECT_EQ(f.lw_serverlist->topLevelItemCount(), 3);
    EXPECT_EQ(f.cb_servers->currentIndex(), c.selected);
    // show() returns only when the start-up work is done: the queries went out within it.
    const std::vector<std::string> expected =
        c.selected >= 0 ? std::vector<std::string>{"details", "players", "rules"} : std::vector<std::string>{};
    // A selection sends details, players and rules, in that order; with no selection nothing is
    // sent.
    EXPECT_EQ(server.commands(), expected);
    EXPECT_EQ(f.ServerSelected, c.selected >= 0 ? 1 : 0);
    EXPECT_EQ(f.ud_queryserver->minimum(), 1);
    EXPECT_EQ(f.ud_queryserver->maximum(), 3);
    EXPECT_EQ(f.ud_queryserver->position(), c.position);
    EXPECT_EQ(f.ed_quser->text(), c.shown);
    EXPECT_EQ(f.StartupDone, 1);
    EXPECT_TRUE(dialogs->boxes.empty());
    // The stored number stays until the operator picks another.
    QTest::mouseClick(f.btn_saveoptions, Qt::LeftButton);
    // Saving right after the start stores the number given by the case's saved field.
    EXPECT_EQ(savedOptions().StartupServerNumber, c.saved);
}

// Number 2 selects index 1. Number 4 of three selects nothing: the stepper stops at 3, but the
// field shows "4" and 4 is saved. Number 0 gives position 1 and the field "0". With the query off
// nothing is selected and -1 is saved.
INSTANTIATE_TEST_SUITE_P(
    Startup, StartupSelectionTest,
    ::testing::Values(StartupCase{"second of three", true, 2, 1, 2, "2", 2},
                      StartupCase{"fourth of three", true, 4, -1, 3, "4", 4},
                      StartupCase{"number zero", true, 0, -1, 1, "0", 0},
                      StartupCase{"no start-up query", false, 2, -1, 2, "2", -1}),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST_F(StartupTest, TheStartupSelectionWaitsFiveSecondsThenTheStoredTimeoutHolds)
{
    standardList(1, true, 1);
    TOptions o = savedOptions();
    o.ReplyTimeout = 3000;
    writeOptions(o);
    Tfrm_main &f = unshownForm();
    // Set back to 5000 after creation, so the check can tell the start-up value from the stored
    // 3000.
    f.UDPClient_.setReceiveTimeout(5000);  // the program's own start value, which the fixture shortens
    std::vector<int> during;
    // The log callback runs during each exchange and records the time-out in force at that moment.
    f.LogCallback = [&](const std::string &) { during.push_back(f.UDPClient_.receiveTimeout()); };
    f.show();
    ASSERT_FALSE(during.empty()) << "the start-up selection made no exchange";
    // Every value recorded during the start-up selection is 5000; only afterwards does 3000 apply.
    EXPECT_EQ(std::count(during.begin(), during.end(), 5000), static_cast<long>(during.size()));
    EXPECT_EQ(f.UDPClient_.receiveTimeout(), 3000);
}

TEST_F(StartupTest, AStartupServerTheSelectionRejectsIsReportedAndTheStartupWorkCompletes)
{
    // The first entry has no port and is the start-up server; the second has a port after "x".
    writeFolderFile("standard.orq", EncodeServerList({serverEntry("ohne Port", "127.0.0.1"), serverEntry("b", "x:1")}));
    TOptions o;
    o.LoadListOnStartup = 1;
    o.StandardListPath = folderFile("standard.orq");
    o.QueryOnStartup = 1;
    o.StartupServerNumber = 1;
    o.TrayIconEnabled = 1;
    writeOptions(o);
    Tfrm_main &f = form();
    EXPECT_EQ(dialogs->texts(), std::vector<QString>({FromCp1252("ung\xFCltiger Host.")}));
    // The rejected selection sends nothing to the server.
    EXPECT_FALSE(server.waitForCount(1, 50ms));
    EXPECT_EQ(f.cb_servers->currentIndex(), 0) << "the combo keeps the entry as picked";
    EXPECT_EQ(f.ud_queryserver->minimum(), 1);
    EXPECT_EQ(f.ud_queryserver->maximum(), 2);
    // The stepper range still covers both entries, and its position is the stored number 1.
    EXPECT_EQ(f.ud_queryserver->position(), 1);
    EXPECT_TRUE(f.cb_tray->isChecked()) << "the options still reach the page";
    EXPECT_EQ(f.StartupDone, 1);
}

TEST_F(StartupTest, AMissingStandardListIsNamedAndTheStartGoesOn)
{
    TOptions o;
    o.LoadListOnStartup = 1;
    o.StandardListPath = folderFile("fehlt.orq");
    o.TrayIconEnabled = 1;
    writeOptions(o);
    Tfrm_main &f = form();
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(dialogs->boxes[0].caption, "Error");
    // The box has kind Error, the caption "Error", and the missing path followed by " nicht
    // gefunden".
    EXPECT_EQ(dialogs->boxes[0].text.toStdString(), folderFile("fehlt.orq") + " nicht gefunden");
    EXPECT_EQ(f.ServerCount(), 0);
    // With no servers the stepper's maximum is 0.
    EXPECT_EQ(f.ud_queryserver->maximum(), 0);
    EXPECT_TRUE(f.cb_tray->isChecked()) << "the options still reach the page";
}

TEST_F(StartupTest, ABrokenStandardListIsReportedAndTheStartupWorkCompletes)
{
    standardList(2, true, 1);
    // The list written by standardList is replaced by five bytes that do not load as a list, while
    // the options still point to it.
    writeFolderFile("standard.orq", {2, 0, 0, 0, 5});
    Tfrm_main &f = form();
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_TRUE(dialogs->boxes[0].text.contains(QString::fromStdString(folderFile("standard.orq"))));
    EXPECT_EQ(f.ServerCount(), 0);
    EXPECT_TRUE(f.cb_Startupquery->isChecked());
    EXPECT_EQ(f.StartupDone, 1);
    f.hide();
    f.show();
    // Hiding and showing again adds no second box, so the start-up work runs only once.
    EXPECT_EQ(dialogs->boxes.size(), 1u) << "a later showing does not repeat the start-up";
}

// A FIFO (or a device, or a folder) is no file to read: opening it must not wait for a
// writer. It gives the error of a file that cannot be opened, and the window appears.
class FifoStartupTest : public StartupTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FifoStartupTest, AFifoGivesTheOpenErrorAndTheWindowAppears)
{
    const bool optionsFifo = GetParam();
    if (!optionsFifo) {
        TOptions o;
        o.LoadListOnStartup = 1;
        o.StandardListPath = folderFile("standard.orq");
        writeOptions(o);
    }
    // With true, config.dat itself is the FIFO; with false, the options name standard.orq, which
    // is the FIFO.
    const std::string fifo = folderFile(optionsFifo ? "config.dat" : "standard.orq");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::alarm(60);  // a reader that waits for the FIFO's writer would wait for ever
    // Cancelled with alarm(0) as soon as the window exists, so the alarm is active only while the
    // window is made.
    Tfrm_main &f = form();
    ::alarm(0);
    EXPECT_TRUE(f.isVisible());
    // Either FIFO gives the same text: "Cannot open file " followed by its path and a full stop.
    EXPECT_EQ(dialogs->texts(), std::vector<QString>({QString::fromStdString("Cannot open file " + fifo + ".")}));
    EXPECT_EQ(f.ServerCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Startup, FifoStartupTest, ::testing::Bool(),
                         [](const auto &info) { return std::string(info.param ? "OptionsFile" : "StandardList"); });

}  // namespace
