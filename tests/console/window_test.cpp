// The main window as it starts: its state, its pages, its form values, the default
// handler, the debug panel.
#include "console_fixture.h"
#include "rcon_helpers.h"

#include "handler_text.h"

#include "box_probe.h"

#include "codepage.h"
#include "optionsfile.h"
#include "page_control.h"
#include "string_grid.h"
#include "up_down.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTextDocument>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <fstream>

using namespace consoletest;

namespace {

// Adds nothing to ConsoleFixture. It only gives these tests their suite name.
class WindowTest : public ConsoleFixture {};

// Flattens a menu into its item texts, with "-" for each separator, so that a whole menu layout
// can be compared in one assertion.
QStringList actionTexts(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

TEST_F(WindowTest, FormCreateGivesTheStartState)
{
    // unshownForm() gives the window before its first showing. That is why StartupDone is still 0
    // here, while form() yields 1.
    Tfrm_main &f = unshownForm();
    EXPECT_EQ(f.BytesSent, 0);
    EXPECT_EQ(f.BytesReceived, 0);
    EXPECT_EQ(f.lbl_bytes->text(), "Bytes Send: 0 / Bytes Recieved: 0");
    EXPECT_TRUE(f.RconChallenge_.empty());
    EXPECT_TRUE(f.RconPassword_.empty());
    EXPECT_EQ(f.RconEnabled, 0);
    EXPECT_EQ(f.ServerSelected, 0);
    EXPECT_TRUE(f.SelectedHost.empty());
    EXPECT_EQ(f.SelectedPort, 0);
    EXPECT_EQ(f.ServerCount(), 0);
    EXPECT_EQ(f.PlayerInfo.FCount(), 0);
    EXPECT_EQ(f.StartupDone, 0);
    EXPECT_EQ(f.Options.LoadListOnStartup, 0);
    EXPECT_EQ(f.Options.StandardListPath.str(), "none");
    EXPECT_EQ(f.Options.ComboShowsName, 0);
    EXPECT_EQ(f.Options.ReplyTimeout, 5000);
    EXPECT_EQ(f.Options.QueryOnStartup, 0);
    EXPECT_EQ(f.Options.StartupServerNumber, -1);
    EXPECT_EQ(f.Options.TrayIconEnabled, 0);
    EXPECT_EQ(f.UDPClient_.receiveTimeout(), kReceiveTimeoutMs) << "the fixture shortens it";
    EXPECT_TRUE(dialogs->boxes.empty());

    // The log sink is LogDebugLine: its lines go to the debug panel, shown or not.
    ASSERT_TRUE(f.LogCallback);
    // The callback writes into mem_status even while the panel is hidden, so lines logged before
    // the panel opens are kept.
    f.LogCallback("Daten gesendet (12)");
    EXPECT_EQ(f.mem_status->toPlainText(), "Daten gesendet (12)");
    EXPECT_FALSE(f.mem_status->isVisibleTo(&f));

    const char *labels[] = {"Nick", "ID", "WonID", "frags", "ping", "loss", "time", "IP"};
    // The player detail grid holds its labels in column 0, one per row, with column 1 left for the
    // values.
    for (int row = 0; row < 8; ++row) {
        EXPECT_EQ(f.sg_addplayerinfo->cell(0, row), labels[row]) << row;
        EXPECT_TRUE(f.sg_addplayerinfo->cell(1, row).isEmpty()) << row;
    }
    EXPECT_EQ(f.sg_addplayerinfo->colWidth(0), 64);
    // Derived from the grid's 351-pixel width checked in ControlsStartWithTheirFormValues, less
    // column 0's 64 and another 9.
    EXPECT_EQ(f.sg_addplayerinfo->colWidth(1), 351 - 64 - 9);
    EXPECT_EQ(f.sg_banoverv->cell(0, 0), "WonID / IP");
    EXPECT_EQ(f.sg_banoverv->cell(1, 0), "Time");
    // Row 0 is the header, and every row below it starts empty on both sides.
    for (int row = 1; row < f.sg_banoverv->rowCount(); ++row)
        EXPECT_TRUE(f.sg_banoverv->cell(0, row).isEmpty() && f.sg_banoverv->cell(1, row).isEmpty()) << row;
}

TEST_F(WindowTest, TheFirstShowingDoesItsWorkOnce)
{
    Tfrm_main &f = form();
    EXPECT_EQ(f.StartupDone, 1);
    // Hiding and showing again leaves StartupDone at 1 and raises no box, so the first-show work
    // is not repeated.
    f.hide();
    f.show();
    EXPECT_EQ(f.StartupDone, 1);
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(WindowTest, PagesHaveTheirCaptionsTagsAndNoneIsActive)
{
    Tfrm_main &f = form();
    // The order of this table must match the page indices. The three server pages carry tags 1 to
    // 3, and the others carry 0.
    const struct {
        QWidget *page;
        const char *caption;
        int tag;
    } pages[] = {{f.ts_details, "Server", 1}, {f.ts_players, "Players", 2}, {f.ts_rules, "Rules", 3},
                 {f.tb_admin, "Admin", 0},    {f.tb_options, "Options", 0}, {f.tb_about, "About", 0}};
    ASSERT_EQ(f.pc_Server->pageCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(f.pc_Server->page(i), pages[i].page) << i;
        EXPECT_EQ(f.pc_Server->caption(i), pages[i].caption) << i;
        EXPECT_EQ(f.pc_Server->tag(i), pages[i].tag) << i;
        EXPECT_FALSE(f.pc_Server->tab(i)->icon().isNull()) << "tab picture of " << pages[i].caption;
        EXPECT_FALSE(f.pc_Server->tab(i)->isChecked()) << i;
        EXPECT_FALSE(pages[i].page->isVisible()) << pages[i].caption << " shows before any tab was picked";
    }
    EXPECT_EQ(f.pc_Server->activePageIndex(), -1);
    EXPECT_EQ(f.pc_Server->activePage(), nullptr);

    // A click on a tab makes its page the active one.
    QTest::mouseClick(f.pc_Server->tab(2), Qt::LeftButton);
    // Clicking tab index 2 makes ts_rules the active page and leaves the other pages hidden.
    EXPECT_EQ(f.pc_Server->activePage(), f.ts_rules);
    EXPECT_TRUE(f.ts_rules->isVisible());
    EXPECT_FALSE(f.ts_details->isVisible());
}

TEST_F(WindowTest, WindowFrameAndSize)
{
    Tfrm_main &f = form();
    EXPECT_EQ(f.windowTitle(), "Ostrel");
    EXPECT_EQ(f.size(), QSize(689, 456));
    // Equal minimum and maximum sizes keep the window at 689 by 456, and the missing maximize hint
    // matches that.
    EXPECT_EQ(f.minimumSize(), f.maximumSize()) << "the window is not resizable";
    EXPECT_TRUE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(f.pc_Server->size(), QSize(683, 393));
    EXPECT_EQ(f.Image2->pixmap().size(), QSize(266, 42));
    EXPECT_FALSE(f.windowIcon().isNull());
}

TEST_F(WindowTest, ControlsStartWithTheirFormValues)
{
    Tfrm_main &f = form();
    // The expected text is built with FromCp1252, the same conversion the window uses. With no
    // items in the combo, this text is all it shows.
    EXPECT_EQ(f.cb_servers->currentText(), FromCp1252("kein Server gew\xE4hlt"));
    EXPECT_EQ(f.cb_servers->count(), 0);
    EXPECT_EQ(f.cb_servers->width(), 145);
    EXPECT_FALSE(f.cb_rconctrl->isChecked());
    EXPECT_EQ(f.cb_rconctrl->text(), "Rcon Control");
    EXPECT_FALSE(f.cb_autoQuery->isChecked());
    EXPECT_EQ(f.cb_autoQuery->text(), "Auto Query every");
    EXPECT_EQ(f.cb_autoQueryTag, 0);
    EXPECT_EQ(f.ed_autoquery->value(), 5);
    EXPECT_EQ(f.ed_autoquery->minimum(), 1);
    EXPECT_EQ(f.ed_autoquery->maximum(), 120);
    EXPECT_EQ(f.Label1->text(), "Select Server");
    EXPECT_EQ(f.Label2->text(), "seconds");
    // The auto-query box starts unchecked, and its timer starts inactive.
    EXPECT_FALSE(f.querytimer->isActive());

    EXPECT_EQ(f.sg_details->rowCount(), 7);
    EXPECT_EQ(f.sg_details->colCount(), 2);
    EXPECT_EQ(f.sg_details->defaultColWidth(), 334);
    EXPECT_EQ(f.sg_details->fixedRows(), 0);
    EXPECT_EQ(f.sg_details->fixedCols(), 0);
    EXPECT_EQ(f.sg_details->gridLineWidth(), 2);
    EXPECT_EQ(f.sg_rules->rowCount(), 35);
    EXPECT_EQ(f.sg_rules->defaultColWidth(), 326);
    EXPECT_EQ(f.sg_rules->fixedRows(), 1);
    EXPECT_EQ(f.sg_addplayerinfo->size(), QSize(351, 139));
    EXPECT_EQ(f.sg_addplayerinfo->fixedCols(), 1);
    EXPECT_EQ(f.sg_addplayerinfo->rowCount(), 8);
    EXPECT_EQ(f.sg_banoverv->size(), QSize(222, 155));
    EXPECT_EQ(f.sg_banoverv->rowCount(), 10);
    EXPECT_EQ(f.sg_banoverv->defaultColWidth(), 100);
    EXPECT_EQ(f.sg_banoverv->gridLineWidth(), 1);
    for (StringGrid *g : {f.sg_details, f.sg_rules, f.sg_addplayerinfo, f.sg_banoverv})
        EXPECT_EQ(g->defaultRowHeight(), 15) << g->objectName().toStdString();

    EXPECT_EQ(f.lv_players->geometry(), QRect(4, 19, 306, 336));
    EXPECT_EQ(f.lv_players->headerItem()->text(0), "Nick");
    EXPECT_EQ(f.lv_players->headerItem()->text(1), "Frags");
    EXPECT_EQ(f.lv_players->columnWidth(0), 264);
    EXPECT_EQ(f.lv_players->columnWidth(1), 38);
    EXPECT_FALSE(f.lv_players->header()->sectionsClickable());
    EXPECT_EQ(f.lv_players->topLevelItemCount(), 0);
    EXPECT_EQ(f.GroupBox2->title(), "Player Details");
    EXPECT_EQ(f.GroupBox3->title(), "Banned ID/IPs");
    EXPECT_EQ(f.btn_refresh->text(), "Refresh");

    EXPECT_EQ(f.Label7->text(), "RCon Command: (ohne rcon eingeben!)");
    EXPECT_EQ(f.ed_rconcmd->width(), 192);
    EXPECT_EQ(f.btn_sendrconcmd->text(), "Send");
    EXPECT_EQ(f.btn_sendrconcmd->toolTip(), "Send rcon-command");
    EXPECT_EQ(f.btn_cht->text(), "Chat");
    EXPECT_EQ(f.btn_clearlog->text(), "Clear Log ");
    EXPECT_EQ(f.mem_rcondata->size(), QSize(675, 306));
    EXPECT_FALSE(f.mem_rcondata->isReadOnly());

    EXPECT_EQ(f.lw_serverlist->size(), QSize(265, 314));
    EXPECT_EQ(f.lw_serverlist->columnWidth(0), 100);
    EXPECT_EQ(f.lw_serverlist->columnWidth(1), 121);
    EXPECT_EQ(f.lw_serverlist->columnWidth(2), 40);
    EXPECT_EQ(f.ed_rconpwd->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(f.btn_add->isEnabled());
    EXPECT_FALSE(f.btn_mod->isEnabled());
    EXPECT_FALSE(f.btn_remove->isEnabled());
    EXPECT_EQ(f.btn_modTag, -1);
    EXPECT_EQ(f.btn_removeTag, -1);
    EXPECT_EQ(f.btn_saveslist->text(), "Save Serverlist ");
    EXPECT_EQ(f.btn_openserverlist->text(), "Load Serverlist");

    // The edit and its UpDown agree on the default ReplyTimeout of 5000, inside the range 1000 to
    // 10000.
    EXPECT_EQ(f.ed_timeout->text(), "5000");
    EXPECT_EQ(f.ud_timeout->position(), 5000);
    EXPECT_EQ(f.ud_timeout->minimum(), 1000);
    EXPECT_EQ(f.ud_timeout->maximum(), 10000);
    EXPECT_EQ(f.cb_optcbstyle->count(), 2);
    EXPECT_EQ(f.cb_optcbstyle->itemText(0), "IP");
    EXPECT_EQ(f.cb_optcbstyle->itemText(1), "Servername");
    EXPECT_EQ(f.cb_optcbstyle->currentIndex(), 0);
    EXPECT_EQ(f.ed_serverfile->text(), "none");
    EXPECT_EQ(f.cb_Startupquery->text(), "Query Server                  on Startup");
    EXPECT_EQ(f.ed_quser->text(), "0");
    // With no servers loaded, the startup server UpDown has the single-value range 0 to 0.
    EXPECT_EQ(f.ud_queryserver->position(), 0);
    EXPECT_EQ(f.ud_queryserver->minimum(), 0);
    EXPECT_EQ(f.ud_queryserver->maximum(), 0);
    for (QCheckBox *c : {f.cb_loadslist, f.cb_Startupquery, f.cb_tray}) {
        EXPECT_FALSE(c->isChecked()) << c->text().toStdString();
        EXPECT_TRUE(c->isEnabled()) << c->text().toStdString();
    }
    EXPECT_EQ(f.GroupBox1->title(), "Select your IP");
    EXPECT_EQ(f.cb_ip->count(), static_cast<int>(localAddresses.size())) << "filled at the first showing";
    EXPECT_EQ(f.btn_saveoptions->text(), "Save Options");

    EXPECT_EQ(actionTexts(f.pop_tray), QStringList({"Restore", "-", "Close"}));
    EXPECT_EQ(actionTexts(f.pop_player),
              QStringList({"Kick", "Ban 1min", "Ban 2min", "Ban 5min", "Ban 10min", "Ban permanent"}));
    for (QAction *a : f.pop_player->actions())
        EXPECT_TRUE(a->isEnabled());
    EXPECT_EQ(actionTexts(f.pop_debug), QStringList({"Clear Log"}));
    EXPECT_EQ(f.dlg_openfile.title, "Open Serverlist");
    EXPECT_EQ(f.dlgSavefile.title, "Save Serverlist");
    // Both dialog setups share the same filters, each written as "label (pattern)", and the suffix
    // used when a name has none.
    for (const FileDialogSetup *d : {&f.dlg_openfile, &f.dlgSavefile}) {
        EXPECT_EQ(d->filters, QStringList({"Ostrel Serverlist [*.orq] (*.orq)", "All Files [*.*] (*)"}));
        EXPECT_EQ(d->defaultSuffix, "orq");
    }
}

// The real file dialogs of the window: their captions and the file types as the operator
// reads them.
TEST_F(WindowTest, FileDialogsShowTheirTitlesAndFileTypes)
{
    Tfrm_main &f = form();
    // CreateWidgetDialogs gives real Qt dialogs rather than the fixture's recording ones, so what
    // the operator sees can be read back.
    const std::unique_ptr<Dialogs> real = CreateWidgetDialogs(&f);
    for (const auto &[setup, save] : {std::pair{&f.dlg_openfile, false}, std::pair{&f.dlgSavefile, true}}) {
        QString title;
        QStringList types;
        std::optional<QString> chosen;
        // The first function opens the dialog. The second runs on the modal dialog, reads its
        // title and file types, and rejects it, so the call returns no name.
        testsupport::WhileModal<QFileDialog>(
            [&] { chosen = save ? real->saveFile(*setup) : real->openFile(*setup); },
            [&](QFileDialog *d) {
                title = d->windowTitle();
                // fileTypeCombo is looked up by object name. If it is not found, types stays empty
                // and the comparison below fails instead of crashing.
                if (const auto *combo = d->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
                    for (int i = 0; i < combo->count(); ++i)
                        types << combo->itemText(i);
                d->reject();
            });
        EXPECT_FALSE(chosen) << "a cancelled dialog gave a name";
        EXPECT_EQ(title, setup->title);
        // The combo shows each filter without its "(pattern)" part.
        EXPECT_EQ(types, QStringList({"Ostrel Serverlist [*.orq]", "All Files [*.*]"}));
    }
}

// The real message boxes show their text as it is: markup from a server is not rendered.
TEST(ProgramTitle, TheFileNameCutAtItsFirstDotWithTheLettersAfterTheFirstInLowerCase)
{
    // Cases traced: the name after the last '/' is taken, so a dot in a folder name does not
    // matter. It is cut at its first dot, the first letter is kept, and the rest is lowercased, so
    // "OSTREL.EXE" gives "Ostrel". A non-ASCII first letter is kept as it is.
    const struct {
        const char *file, *title;
    } kCases[] = {
        {"Myconsole.x", "Myconsole"},
        {"/opt/bin/OSTREL.EXE", "Ostrel"},
        {"ostreltalk", "ostreltalk"},
        {"Ab.C.d", "Ab"},
        {"/a.b/Prog", "Prog"},
        {"\xc3\x84RGER.bin", "\xc3\x84rger"},
    };
    for (const auto &c : kCases)
        EXPECT_EQ(ProgramTitleOf(QString::fromUtf8(c.file)), QString::fromUtf8(c.title)) << c.file;
}

TEST_F(WindowTest, MessageBoxesShowTheirTextAsPlainText)
{
    Tfrm_main &f = form();
    const std::unique_ptr<Dialogs> real = CreateWidgetDialogs(&f);
    // The text is meant to look like markup, so that a box rendering rich text would change it.
    const QString text = QStringLiteral("'<img\tsrc=/usr/share/pixmaps/debian-logo.png><font\tcolor=red\tsize=7>big</font>"
                                        "<a\thref=http://127.0.0.1:9/>link</a>' is not a valid integer value.");
    // Guards the test itself: if Qt would not auto-detect this text as rich, the plain-text checks
    // below would prove nothing.
    ASSERT_TRUE(Qt::mightBeRichText(text)) << "Qt would not take this for markup anyway";
    const std::vector<std::function<void()>> shows = {
        [&] { real->message(BoxKind::Error, QStringLiteral("Ostrel"), text); },
        [&] { real->message(BoxKind::Warning, QStringLiteral("Warning"), text); },
        [&] { real->askYesNo(QStringLiteral("Warning"), text); },
    };
    for (const auto &show : shows) {
        // ReadShownBox runs the show and reports the text format and text of the box it opens.
        // Errors, warnings and yes/no questions are all expected in PlainText and unchanged.
        const testsupport::ShownBox shown = testsupport::ReadShownBox(show);
        EXPECT_EQ(shown.format, Qt::PlainText);
        EXPECT_EQ(shown.text, text);
    }
}

TEST_F(WindowTest, AboutPageTexts)
{
    Tfrm_main &f = form();
    // A missing label gives the marker "<missing>", so a failed lookup shows up in the comparison
    // message.
    auto text = [&](const char *name) {
        const QLabel *l = f.tb_about->findChild<QLabel *>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<missing>");
    };
    EXPECT_EQ(text("lbl_beta"), "BETA 7");
    EXPECT_TRUE(f.tb_about->findChild<QLabel *>("lbl_beta")->font().bold());
    // The German texts are compared as Windows-1252 bytes through ToCp1252, so the expectations
    // can be written as byte strings.
    EXPECT_EQ(ToCp1252(text("lbl_contact")), "Bugmeldungen, Kritik, Vorschl\xE4ge bitte per email an");
    EXPECT_EQ(text("lbl_address"), "ostrel@example.org");
    EXPECT_EQ(ToCp1252(text("lbl_disclaimer")),
              "Keine Haftung f\xFCr evtl Sch\xE4" "den, die durch dies Programm enstanden sind. Ich gebe keine "
              "Garantie, dass das Programm fehlerfrei ist!!!!!");
    EXPECT_EQ(f.tb_about->findChild<QLabel *>("img_about")->pixmap().size(), QSize(266, 46));
}

struct CompanionCase {
    const char *what;
    bool present;
};

void PrintTo(const CompanionCase &c, std::ostream *os)
{
    *os << c.what;
}

class CompanionTest : public ConsoleFixture, public ::testing::WithParamInterface<CompanionCase> {};

TEST_P(CompanionTest, ChatIsEnabledOnlyWithTheCompanionInTheProgramFolder)
{
    // The companion written into the program folder only needs to exist as a file. Its four bytes
    // are the same in both cases.
    if (GetParam().present)
        writeFolderFile("ostreltalk", {0x7F, 'E', 'L', 'F'});
    // The current folder plays no part, even when it holds a companion.
    const auto before = std::filesystem::current_path();
    // The temporary folder also holds a file of the companion's name. If the window looked it up
    // by relative path, the missing case would wrongly enable Chat.
    QTemporaryDir elsewhere;  // a folder of this test's own: tests run side by side
    ASSERT_TRUE(elsewhere.isValid());
    std::ofstream(elsewhere.filePath(QStringLiteral("ostreltalk")).toStdString()) << "x";
    std::filesystem::current_path(elsewhere.path().toStdString());
    const bool enabled = unshownForm().btn_cht->isEnabled();
    // The working folder is restored before the assertion, so a failure cannot leave later tests
    // in the wrong folder. It also lets the temporary folder be removed.
    std::filesystem::current_path(before);
    EXPECT_EQ(enabled, GetParam().present) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Window, CompanionTest,
                         ::testing::Values(CompanionCase{"companion missing", false},
                                           CompanionCase{"companion present", true}),
                         [](const auto &info) { return std::string(info.param.present ? "Present" : "Missing"); });

TEST_F(WindowTest, AnOptionsFileInTheProgramFolderIsRead)
{
    TOptions o;
    o.ComboShowsName = 1;
    o.LoadListOnStartup = 1;
    o.StandardListPath = "/srv/lists/main.orq";
    o.TrayIconEnabled = 1;
    // EncodeOptions writes the options in the file format the window reads while it is
    // constructed. Each set field must come back, with no error box.
    writeFolderFile("config.dat", EncodeOptions(o));
    Tfrm_main &f = unshownForm();
    EXPECT_EQ(f.Options.ComboShowsName, 1);
    EXPECT_EQ(f.Options.LoadListOnStartup, 1);
    EXPECT_EQ(f.Options.StandardListPath.str(), "/srv/lists/main.orq");
    EXPECT_EQ(f.Options.TrayIconEnabled, 1);
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(WindowTest, AnUnreadableOptionsFileIsReportedAndTheStartGoesOn)
{
    // A folder named config.dat exists but cannot be read as a file. This yields exactly one error
    // box naming the path, keeps the default options, and the construction still goes on to set
    // the grid labels.
    std::filesystem::create_directory(folderFile("config.dat"));
    Tfrm_main &f = unshownForm();
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(dialogs->boxes[0].caption, ProgramTitle());
    EXPECT_TRUE(dialogs->boxes[0].text.contains(QString::fromStdString(folderFile("config.dat"))))
        << dialogs->boxes[0].text.toStdString();
    EXPECT_EQ(f.Options.StandardListPath.str(), "none");
    EXPECT_EQ(f.sg_addplayerinfo->cell(0, 7), "IP") << "the steps after the read did not run";
    EXPECT_EQ(f.sg_banoverv->cell(1, 0), "Time");
}

TEST_F(WindowTest, ABoxRaisedWhileTheWindowIsCreatedIsCentredOnTheScreen)
{
    std::filesystem::create_directory(folderFile("config.dat"));
    // Real services show real boxes. The tray is reported absent, so the tray takes no part in the
    // start.
    ConsoleServices services;  // the real boxes
    services.programFolder = programFolder();
    services.systemTrayAvailable = [] { return false; };

    std::optional<QRect> box;
    QRect desk;
    int ticks = 0;
    QTimer watch;
    // Polls every 20 ms. A tick without a modal widget only counts, so after 250 ticks, about 5
    // seconds, the watch gives up. The box runs its own event loop, which is what lets this timer
    // fire while the constructor is still running.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal && ++ticks < 250)
            return;
        watch.stop();
        if (modal) {
            box = modal->frameGeometry();
            desk = modal->screen()->availableGeometry();
            modal->close();
        }
    });
    watch.start(20);
    Tfrm_main f(std::move(services));
    ASSERT_TRUE(box) << "no box while the window was created";
    // The box's frame centre may lie at most 4 pixels, by Manhattan distance, from the centre of
    // the screen's available area.
    EXPECT_LE((box->center() - desk.center()).manhattanLength(), 4)
        << "box centre " << box->center().x() << "," << box->center().y() << ", screen centre "
        << desk.center().x() << "," << desk.center().y();
}

TEST_F(WindowTest, DefaultHandlerAppendsAFullStopAfterLettersAndDigits)
{
    const struct {
        std::string message;  // Windows-1252, as the core raises it
        QString shown;
    } cases[] = {
        {"ung\xFCltige IP", FromCp1252("ung\xFCltige IP.")},
        {"Kein Server gew\xE4hlt!!!", FromCp1252("Kein Server gew\xE4hlt!!!")},
        {"UDP Receive Error = 0.", "UDP Receive Error = 0."},
        {"Cannot open file x.orq", "Cannot open file x.orq."},
        {"port 27015", "port 27015."},
        {"a/", "a/."},   // '/' sorts after '.'
        {"(b)", "(b)"},  // ')' sorts before '.'
        {"x-", "x-"},
        {"", ""},
    };
    Tfrm_main &f = form();
    for (const auto &c : cases) {
        dialogs->boxes.clear();
        bool after = false;
        // Guarded catches the exception and shows it as one error box with the program title. The
        // rest of the handler does not run.
        f.Guarded([&] {
            throw EInvalidIP(c.message);
            after = true;  // NOLINT: unreachable on purpose
        });
        EXPECT_FALSE(after);
        ASSERT_EQ(dialogs->boxes.size(), 1u) << c.message;
        EXPECT_EQ(dialogs->boxes[0].kind, BoxKind::Error);
        EXPECT_EQ(dialogs->boxes[0].caption, ProgramTitle());
        EXPECT_EQ(dialogs->boxes[0].text, c.shown) << c.message;
    }
    // A handler that raises nothing shows nothing.
    dialogs->boxes.clear();
    f.Guarded([] {});
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(WindowTest, DebugPanelOpensAndClosesWithTwoClicks)
{
    Tfrm_main &f = form();
    EXPECT_EQ(f.SpeedButton1->text(), "show Debuginfos");
    // SpeedButton1Tag flips between 1 (panel hidden) and 0 (panel shown) with each click, and the
    // button text changes along with it.
    EXPECT_EQ(f.SpeedButton1Tag, 1);
    EXPECT_EQ(f.SpeedButton1->geometry(), QRect(577, 439, 91, 16));
    EXPECT_FALSE(f.mem_status->isVisible());
    EXPECT_FALSE(f.Label4->isVisible());
    EXPECT_EQ(f.Label4->text(), "Status");
    f.LogDebugLine("before the panel is shown");

    QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(f.SpeedButton1->text(), " hide Debuginfos");
    EXPECT_EQ(f.SpeedButton1Tag, 0);
    EXPECT_TRUE(f.mem_status->isVisible());
    EXPECT_TRUE(f.Label4->isVisible());
    EXPECT_EQ(f.height(), 579 - 27);
    // The line logged while the panel was hidden is shown once the panel opens.
    EXPECT_EQ(f.mem_status->toPlainText(), "before the panel is shown");
    EXPECT_TRUE(f.rect().contains(f.mem_status->geometry())) << "the panel lies outside the window";
    EXPECT_TRUE(f.rect().contains(f.lbl_bytes->geometry()));

    QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(f.SpeedButton1->text(), "show Debuginfos");
    EXPECT_EQ(f.SpeedButton1Tag, 1);
    EXPECT_FALSE(f.mem_status->isVisible());
    EXPECT_FALSE(f.Label4->isVisible());
    EXPECT_EQ(f.height(), 483 - 27);
    // Once the window has shrunk, the status line lies outside it and is no longer shown.
    EXPECT_FALSE(f.rect().intersects(f.lbl_bytes->geometry())) << "the status line shows without the panel";
}

TEST_F(WindowTest, ClearLogEmptiesThePanel)
{
    Tfrm_main &f = form();
    // Clearing an already empty panel is harmless. Afterwards, each LogDebugLine adds exactly one
    // line.
    f.ClearLog1->trigger();
    EXPECT_TRUE(f.mem_status->toPlainText().isEmpty());
    f.LogDebugLine("one");
    f.LogDebugLine("two");
    EXPECT_EQ(f.mem_status->lineCount(), 2);
    f.ClearLog1->trigger();
    EXPECT_TRUE(f.mem_status->toPlainText().isEmpty());
}

TEST_F(WindowTest, ByteCounterWritesThousandsAndKilobytes)
{
    const struct {
        std::int32_t sent, received;
        const char *text;
    } cases[] = {
        {0, 0, "Bytes Send: 0 / Bytes Recieved: 0"},
        {100000, 100001, "Bytes Send: 100.000 / Bytes Recieved: 100k"},
        {12345, 234567, "Bytes Send: 12.345 / Bytes Recieved: 234k"},
        {100999, 2500000, "Bytes Send: 100k / Bytes Recieved: 2.500k"},
        {999, 1000, "Bytes Send: 999 / Bytes Recieved: 1.000"},
    };
    Tfrm_main &f = form();
    for (const auto &c : cases) {
        f.BytesSent = c.sent;
        f.BytesReceived = c.received;
        f.UpdateByteCounter();
        EXPECT_EQ(f.lbl_bytes->text(), c.text);
    }
}

TEST_F(WindowTest, ByteCountersSaturate)
{
    Tfrm_main &f = form();
    f.BytesSent = 2147483000;
    // 2147483000 + 8192 would pass the int32 maximum, so the counter stops at 2147483647 and stays
    // there. The label then shows 2147483647 / 1000 = 2147483 thousands as "2147.483k".
    f.AddBytesSent(8192);
    EXPECT_EQ(f.BytesSent, 2147483647);
    f.AddBytesSent(12);
    EXPECT_EQ(f.BytesSent, 2147483647);
    f.BytesReceived = 2147483640;
    f.AddBytesReceived(100);
    EXPECT_EQ(f.BytesReceived, 2147483647);
    f.UpdateByteCounter();
    EXPECT_EQ(f.lbl_bytes->text(), "Bytes Send: 2147.483k / Bytes Recieved: 2147.483k");
}

TEST_F(WindowTest, CommandFieldAndOutputAreWindows1252PlainText)
{
    Tfrm_main &f = form();
    selectServer(f, server);
    // The command text becomes Windows-1252 bytes on the wire, behind the rcon prefix. The output
    // is appended as plain text, one call per line, with its markup kept literally.
    f.ed_rconcmd->setText(FromCp1252("say gr\xFC\xDF" "e \x80"));
    f.btn_sendrconcmd->click();
    expectWire(f, sentSoFar(f, server), {"rcon 1234567890 secret say gr\xFC\xDF" "e \x80"});
    f.mem_rcondata->clear();
    f.AppendRconOutput("<b>Sch\xE4" "den</b>");
    f.AppendRconOutput("second");
    EXPECT_EQ(f.mem_rcondata->toPlainText(), FromCp1252("<b>Sch\xE4" "den</b>\nsecond"));
}

}  // namespace
