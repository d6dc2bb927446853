// The server list on the Options page: the editor, the ping of a row, the list files and
// the passwords in the secret store.
#include "console_fixture.h"
#include "rcon_helpers.h"
#include "server_list_support.h"

#include "codepage.h"
#include "platform/secret_store_libsecret.h"
#include "stdfuncs.h"
#include "string_grid.h"
#include "whole_file.h"
#include "up_down.h"
#include "file_rights.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace consoletest;
using namespace std::chrono_literals;

namespace {

class ServerListTest : public ConsoleFixture {
protected:
    // Making a row the list view's current item counts as the operator selecting it. The form
    // reacts to that change by loading the editor, arming Remove and Modify, and pinging the row's
    // host.
    void selectRow(int row)
    {
        Tfrm_main &f = form();
        f.lw_serverlist->setCurrentItem(f.lw_serverlist->topLevelItem(row));
    }
    // Column 2 of a row holds the ping time as text. A row that was never pinged, or whose ping
    // got no answer, reads "0".
    QString pingOf(int row) { return form().lw_serverlist->topLevelItem(row)->text(2); }

    // Array, list view and combo agree with these names and addresses.
    void expectList(const std::vector<std::pair<std::string, std::string>> &expected)
    {
        Tfrm_main &f = form();
        // The three counts are asserted before the loop so that indexing expected and the widgets
        // by i cannot run past either. An ASSERT here returns from this helper only, not from the
        // calling test.
        ASSERT_EQ(f.ServerCount(), static_cast<int>(expected.size()));
        ASSERT_EQ(f.lw_serverlist->topLevelItemCount(), f.ServerCount());
        ASSERT_EQ(f.cb_servers->count(), f.ServerCount());
        for (int i = 0; i < f.ServerCount(); ++i) {
            const auto &[name, address] = expected[static_cast<std::size_t>(i)];
            EXPECT_EQ(f.ServerEntries[i].Name.str(), name) << i;
            EXPECT_EQ(f.ServerEntries[i].Address.str(), address) << i;
            // The widgets hold QString while the array holds code-page strings, so the widget
            // texts go through ToCp1252 before they are compared. The combo lists addresses, not
            // names.
            EXPECT_EQ(ToCp1252(f.lw_serverlist->topLevelItem(i)->text(0)), name) << i;
            EXPECT_EQ(ToCp1252(f.lw_serverlist->topLevelItem(i)->text(1)), address) << i;
            EXPECT_EQ(ToCp1252(f.cb_servers->itemText(i)), address) << i;
        }
    }
    std::string listFile(const std::string &name) const { return folderFile(name); }
    std::vector<std::uint8_t> bytesOf(const std::string &path) const { return ReadWholeFile(path); }
};

// Row 1 carries no password, so the password field stays empty. Its ping goes to the host part
// alone, without the port.
TEST_F(ServerListTest, SelectingARowLoadsTheEditorArmsTheButtonsAndPings)
{
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("Clan", "192.0.2.1:27015", "geheim"), serverEntry("Fun", "127.0.0.1:27016")});
    // The fake pinger answers with 23, and row 1's Ping column shows exactly that.
    pinger->reply = 23;
    selectRow(1);
    EXPECT_EQ(f.ed_servername->text(), "Fun");
    EXPECT_EQ(f.ed_ip->text(), "127.0.0.1:27016");
    EXPECT_TRUE(f.ed_rconpwd->text().isEmpty());
    EXPECT_TRUE(f.btn_remove->isEnabled());
    EXPECT_TRUE(f.btn_mod->isEnabled());
    // Both tags equal the selected row, 1. After row 0 is selected the Remove tag becomes 0.
    // Editing the address then sets it to -1 and disables Remove, while the Modify tag stays at
    // the row.
    EXPECT_EQ(f.btn_removeTag, 1);
    EXPECT_EQ(f.btn_modTag, 1);
    EXPECT_EQ(pinger->hosts, std::vector<std::string>({"127.0.0.1"}));
    EXPECT_EQ(pingOf(1), "23");
    // Row 0 was never pinged, so it keeps "0".
    EXPECT_EQ(pingOf(0), "0");

    selectRow(0);
    EXPECT_EQ(f.ed_rconpwd->text(), "geheim");
    EXPECT_EQ(f.btn_removeTag, 0);

    // Editing disarms Remove alone.
    f.ed_ip->setText("192.0.2.1:27020");
    EXPECT_FALSE(f.btn_remove->isEnabled());
    EXPECT_EQ(f.btn_removeTag, -1);
    EXPECT_TRUE(f.btn_mod->isEnabled());
    EXPECT_EQ(f.btn_modTag, 0);
    EXPECT_TRUE(dialogs->boxes.empty());
    // Nothing arrives at the test server within 50 ms, so loading the editor sent no query.
    EXPECT_FALSE(server.waitForCount(1, 50ms)) << "selecting a row selects no server";
}

// One row of the ping table. error is null when the ping succeeds. pinged is the exact list of
// hosts the pinger must have been asked for: empty when the address is refused before any ping.
struct PingCase {
    const char *what;
    const char *address;
    std::uint32_t reply;
    const char *error;  // the pinger raises this
    std::vector<std::string> pinged;
    const char *shown;  // in the row's Ping column
};

void PrintTo(const PingCase &c, std::ostream *os)
{
    *os << c.what;
}

class PingTest : public ServerListTest, public ::testing::WithParamInterface<PingCase> {};

TEST_P(PingTest, ThePingColumnShowsTheOutcome)
{
    const PingCase &c = GetParam();
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("one", c.address)});
    // The planted "77" shows whether the outcome overwrites the column. Only a ping error leaves
    // it in place. Every other case, including addresses never pinged, writes its own value.
    f.lw_serverlist->topLevelItem(0)->setText(2, "77");  // a time from an earlier ping
    pinger->reply = c.reply;
    // failWith is set only for the error case, so the other cases reach the fake's reply.
    if (c.error)
        pinger->failWith = c.error;
    selectRow(0);
    EXPECT_EQ(pinger->hosts, c.pinged);
    EXPECT_EQ(pingOf(0), c.shown);
    if (c.error) {
        ASSERT_EQ(dialogs->boxes.size(), 1u);
        // The box shows the pinger's error text with a period appended.
        EXPECT_EQ(dialogs->boxes[0].text, QString::fromLatin1(c.error) + ".");
    } else {
        EXPECT_TRUE(dialogs->boxes.empty());
    }
    // The editor and the buttons are set whatever the ping did.
    EXPECT_EQ(ToCp1252(f.ed_ip->text()), c.address);
    EXPECT_EQ(f.btn_removeTag, 0);
    EXPECT_EQ(f.btn_modTag, 0);
}

// An address is pinged only if its host part is a four-group dotted address. A bare port, a name
// or five groups give no ping and a column of "0". Blanks around the host are trimmed, as the
// selection trims them.
INSTANTIATE_TEST_SUITE_P(
    ServerList, PingTest,
    ::testing::Values(PingCase{"answered", "127.0.0.1:27015", 4, nullptr, {"127.0.0.1"}, "4"},
                      PingCase{"timed out", "192.0.2.9:27015", 0, nullptr, {"192.0.2.9"}, "0"},
                      PingCase{"ping error", "192.0.2.9:27015", 0, "Socket Error # 101",
                               {"192.0.2.9"}, "77"},
                      PingCase{"no host part", "27015", 9, nullptr, {}, "0"},
                      // A name would go to a look-up that can block the window for seconds.
                      PingCase{"a name is not pinged", "nowhere.invalid:27015", 9, nullptr, {}, "0"},
                      PingCase{"nor five groups", "10.0.0.1.2:27015", 9, nullptr, {}, "0"},
                      PingCase{"blanks as the selection takes them", " 127.0.0.1 :27015", 9, nullptr,
                               {"127.0.0.1"}, "9"}),
    [](const auto &info) {
        // Spaces in the case description become underscores, because googletest accepts only
        // letters, digits and underscores in parameter names.
        std::string n = info.param.what;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

// The pinger fails to open its socket at all, which is different from a single ping failing.
TEST_F(ServerListTest, ARefusedIcmpSocketIsSaidOnceAndThePingsReadZero)
{
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("one", "127.0.0.1:27015"), serverEntry("two", "127.0.0.2:27015")});
    f.lw_serverlist->topLevelItem(0)->setText(2, "77");  // a time from an earlier ping
    pinger->refuseWith = "Socket Error # 1\nOperation not permitted\nthe reason and the sysctl.";
    selectRow(0);
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].kind, BoxKind::Error);
    // Unlike a single ping error, the refusal text is shown verbatim, with no period added. The
    // planted "77" is replaced by "0".
    EXPECT_EQ(dialogs->boxes[0].text, QString::fromStdString(*pinger->refuseWith));
    EXPECT_EQ(pingOf(0), "0");

    // The mouse rests on the rows again: each still tries, none says it again.
    selectRow(1);
    selectRow(0);
    EXPECT_EQ(dialogs->boxes.size(), 1u);
    // The second and third selections still call the pinger, three calls in all, but the box count
    // stays at one. The refusal is reported only the first time.
    EXPECT_EQ(pinger->hosts, std::vector<std::string>({"127.0.0.1", "127.0.0.2", "127.0.0.1"}));
    EXPECT_EQ(pingOf(1), "0");

    // Once the system allows it, the pings answer again.
    pinger->refuseWith.reset();
    pinger->reply = 6;
    selectRow(1);
    EXPECT_EQ(pingOf(1), "6");
}

// The 800 ms ping blocks inside selectRow(0). The lambda given to During runs after 150 ms, while
// that ping is still outstanding. It records Busy() and tries a row change, Remove, Add and Open,
// which must all be ignored.
TEST_F(ServerListTest, WhileAPingWaitsNoOtherPingStartsAndTheListStays)
{
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("one", "127.0.0.1:27015"), serverEntry("two", "127.0.0.2:27015")});
    pinger->waitMs = 800;
    bool busy = false;
    // The start value -2 differs from -1, the index of no row, so a lambda that never ran cannot
    // pass for "no row selected".
    int currentRowAfter = -2;
    const auto during = During(150, [&] {
        busy = f.Busy();
        selectRow(1);  // the mouse rests on the other row
        currentRowAfter = f.lw_serverlist->currentIndex().row();
        QTest::mouseClick(f.btn_remove, Qt::LeftButton);
        QTest::mouseClick(f.btn_add, Qt::LeftButton);
        f.btn_openserverlist->click();
    });
    selectRow(0);
    EXPECT_TRUE(busy);
    EXPECT_EQ(currentRowAfter, 0) << "the row the editor shows stays selected";
    EXPECT_EQ(pinger->hosts, std::vector<std::string>({"127.0.0.1"}));
    EXPECT_EQ(f.ServerCount(), 2);
    EXPECT_EQ(f.lw_serverlist->topLevelItemCount(), 2);
    EXPECT_EQ(f.ed_servername->text(), "one");
    // The Open click never reached the file dialog, so no open request was recorded.
    EXPECT_TRUE(dialogs->openRequests.empty());
    EXPECT_EQ(pingOf(0), "1");

    // Once it has reported, the other row is taken.
    selectRow(1);
    // Selecting row 1 after the wait runs a second ping and loads row 1 into the editor.
    EXPECT_EQ(pinger->hosts.size(), 2u);
    EXPECT_EQ(f.ed_servername->text(), "two");
}

// One editor input that must be refused, with the exact message the error box must show.
struct EditorCase {
    const char *what;
    const char *name, *address;
    const char *message;
};

void PrintTo(const EditorCase &c, std::ostream *os)
{
    *os << c.what;
}

class EditorCheckTest : public ServerListTest, public ::testing::WithParamInterface<EditorCase> {};

TEST_P(EditorCheckTest, AddAndModifyRefuseAnEmptyNameOrAddress)
{
    const EditorCase &c = GetParam();
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("one", "127.0.0.1:27015")});
    // Add and Modify are both checked with the same input, and the recorded boxes are cleared
    // before each button so that each must raise exactly one.
    for (QToolButton *button : {f.btn_add, f.btn_mod}) {
        dialogs->boxes.clear();
        f.ed_servername->setText(c.name);
        f.ed_ip->setText(c.address);
        // Modify tests before it looks for a selected row.
        button->setEnabled(true);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(dialogs->boxes.size(), 1u) << button->text().toStdString();
        EXPECT_EQ(dialogs->boxes[0].kind, BoxKind::Error);
        EXPECT_EQ(dialogs->boxes[0].caption, "Error");
        EXPECT_EQ(dialogs->boxes[0].text, c.message);
        expectList({{"one", "127.0.0.1:27015"}});
    }
    // A refused Add or Modify must not start a query to the server.
    EXPECT_FALSE(server.waitForCount(1, 50ms));
}

// With both fields empty the name message wins, so the name is checked before the address.
INSTANTIATE_TEST_SUITE_P(
    ServerList, EditorCheckTest,
    ::testing::Values(EditorCase{"no name", "", "127.0.0.1:1", "Kein Servername eingegeben!!!"},
                      EditorCase{"no address", "x", "", "Kein Server IP eingegeben!!!"},
                      EditorCase{"neither", "", "", "Kein Servername eingegeben!!!"}),
    [](const auto &info) {
        std::string n = info.param.what;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

TEST_F(ServerListTest, ModifyRewritesTheSelectedEntryAndRemoveDisarmsIt)
{
    Tfrm_main &f = form();
    // The second entry points at the test server, so a selection of it can be observed as traffic.
    setServerList(f, {serverEntry("one", "127.0.0.1:27015", "pw"), serverEntry("two", server.address())});
    pinger->reply = 12;
    selectRow(0);
    ASSERT_EQ(pingOf(0), "12");
    f.ed_servername->setText("eins");
    f.ed_ip->setText(QString::fromStdString(server.address()));
    f.ed_rconpwd->clear();
    QTest::mouseClick(f.btn_mod, Qt::LeftButton);
    expectList({{"eins", server.address()}, {"two", server.address()}});
    // An empty password field clears HasPassword and the stored password of the modified entry.
    EXPECT_EQ(f.ServerEntries[0].HasPassword, 0);
    EXPECT_TRUE(f.ServerEntries[0].Password.empty());
    // Modify resets the row's Ping column from 12 to "0".
    EXPECT_EQ(pingOf(0), "0");
    EXPECT_EQ(f.btn_modTag, 0);
    EXPECT_FALSE(server.waitForCount(1, 50ms)) << "the combo had no selection, so none ran";

    // With a server picked in the combo, Modify selects it again.
    pickServer(f, 1);
    server.waitForCount(3, 1000ms);
    server.clearReceived();
    f.ed_servername->setText("noch eins");
    QTest::mouseClick(f.btn_mod, Qt::LeftButton);
    // Modify of a row while the combo has a server selected runs that selection again: three more
    // items arrive, and the combo keeps index 1.
    EXPECT_TRUE(server.waitForCount(3, 1000ms));
    EXPECT_EQ(f.cb_servers->currentIndex(), 1);

    // Remove, then Modify does nothing.
    selectRow(1);
    QTest::mouseClick(f.btn_remove, Qt::LeftButton);
    expectList({{"noch eins", server.address()}});
    f.ed_servername->setText("neu");
    f.ed_ip->setText("127.0.0.1:1");
    f.btn_mod->setEnabled(true);
    QTest::mouseClick(f.btn_mod, Qt::LeftButton);
    expectList({{"noch eins", server.address()}});
}

TEST_F(ServerListTest, AfterRemoveTheComboShowsTheSelectedServerOrNone)
{
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("Churn", "192.0.2.1:27015"), serverEntry("Bee", server.address(), server.password),
                      serverEntry("Cee", "192.0.2.3:27015")});
    // Bee carries the test server's password, so picking it enables RCON as well as selecting the
    // server.
    pickServer(f, 1);
    ASSERT_EQ(f.ServerSelected, 1);
    ASSERT_EQ(f.RconEnabled, 1);

    // Another entry goes: the combo shows Bee at its new place.
    selectRow(0);
    QTest::mouseClick(f.btn_remove, Qt::LeftButton);
    expectList({{"Bee", server.address()}, {"Cee", "192.0.2.3:27015"}});
    EXPECT_EQ(f.cb_servers->currentIndex(), 0);
    EXPECT_EQ(f.cb_servers->currentText(), QString::fromStdString(server.address()));

    // Bee itself goes, while the automatic query asks it: no server is selected any more.
    f.cb_autoQuery->click();
    ASSERT_TRUE(f.querytimer->isActive());
    selectRow(0);
    // Removing the selected entry resets everything that hangs on the selection. The combo shows
    // the no-server text at index -1, the automatic query and RCON control are unchecked, and both
    // flags go to 0. Both columns of every details row are emptied, and no box is raised.
    QTest::mouseClick(f.btn_remove, Qt::LeftButton);
    expectList({{"Cee", "192.0.2.3:27015"}});
    EXPECT_EQ(f.cb_servers->currentIndex(), -1);
    EXPECT_EQ(f.cb_servers->currentText(), FromCp1252(kNoServer));
    EXPECT_FALSE(f.cb_autoQuery->isChecked());
    EXPECT_FALSE(f.querytimer->isActive());
    EXPECT_EQ(f.ServerSelected, 0);
    EXPECT_EQ(f.RconEnabled, 0);
    EXPECT_FALSE(f.cb_rconctrl->isChecked());
    // cell takes the column first and then the row; both columns of each row must be empty.
    for (int row = 0; row < f.sg_details->rowCount(); ++row)
        EXPECT_TRUE(f.sg_details->cell(0, row).isEmpty() && f.sg_details->cell(1, row).isEmpty()) << row;
    EXPECT_TRUE(dialogs->boxes.empty());

    // Send goes nowhere, least of all to the removed server with its password.
    sentSoFar(f, server);
    f.ed_rconcmd->setText(QStringLiteral("users"));
    f.btn_sendrconcmd->click();
    EXPECT_TRUE(sentSoFar(f, server).empty());
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].kind, BoxKind::Warning);
    // With no server selected, Send only warns and sends nothing.
    EXPECT_EQ(dialogs->boxes[0].text, FromCp1252(kNoServerSelected));
}

TEST_F(ServerListTest, SavingPutsThePasswordsInTheStoreAndLoadingTakesThemBack)
{
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("Clan", "192.0.2.1:27015", "geheim"), serverEntry("Fun", "192.0.2.2:27015")});
    const std::string path = listFile("meine.orq");

    // An empty answer stands for a cancelled dialog: the file must not be created.
    dialogs->saveAnswer = std::nullopt;
    QTest::mouseClick(f.btn_saveslist, Qt::LeftButton);
    EXPECT_FALSE(std::filesystem::exists(path)) << "cancelled";
    ASSERT_EQ(dialogs->saveRequests.size(), 1u);
    EXPECT_EQ(dialogs->saveRequests[0].title, "Save Serverlist");
    EXPECT_EQ(dialogs->saveRequests[0].defaultSuffix, "orq");

    dialogs->saveAnswer = QString::fromStdString(path);
    QTest::mouseClick(f.btn_saveslist, Qt::LeftButton);
    const std::vector<std::uint8_t> file = bytesOf(path);
    // A count of 4 bytes, then each entry. An entry has a name field of 51 bytes (length byte plus
    // 50), an address field of 26 bytes (1 plus 25) and a HasPassword byte. Only an entry with a
    // password adds a 21-byte password field (1 plus 20). Clan has a password and Fun has none, so
    // the file is 4 + 99 + 78 = 181 bytes.
    EXPECT_EQ(file.size(), 181u);
    // Byte 82 is the length byte of Clan's password field. It is 0 because the password goes to
    // the store, not into the file.
    EXPECT_EQ(file[4 + 78], 0) << "the Password field has length 0";
    // std::end("geheim") - 1 drops the terminating NUL, so the search looks for the six letters
    // alone.
    EXPECT_EQ(std::search(file.begin(), file.end(), std::begin("geheim"), std::end("geheim") - 1), file.end());
    // The store keys each password by the entry's name and address.
    EXPECT_EQ(secrets->entries, (std::map<std::pair<std::string, std::string>, std::string>{
                                    {{"Clan", "192.0.2.1:27015"}, "geheim"}}));

    // The list is emptied first, so the entries checked below can only have come from the file.
    setServerList(f, {});
    dialogs->openAnswer = QString::fromStdString(path);
    QTest::mouseClick(f.btn_openserverlist, Qt::LeftButton);
    ASSERT_EQ(dialogs->openRequests.size(), 1u);
    EXPECT_EQ(dialogs->openRequests[0].title, "Open Serverlist");
    EXPECT_EQ(dialogs->openRequests[0].filters,
              QStringList({"Ostrel Serverlist [*.orq] (*.orq)", "All Files [*.*] (*)"}));
    expectList({{"Clan", "192.0.2.1:27015"}, {"Fun", "192.0.2.2:27015"}});
    // The file holds no password, so this one was read back from the store.
    EXPECT_EQ(f.ServerEntries[0].Password.str(), "geheim");
    EXPECT_EQ(f.ServerEntries[0].HasPassword, 1);
    EXPECT_TRUE(dialogs->boxes.empty());

    // A list that carries its passwords as text is read with them.
    TServerEntry plain = serverEntry("Text", "192.0.2.3:27015");
    std::vector<std::uint8_t> withText = EncodeServerList({plain});
    withText[4 + 77] = 5;  // HasPassword 5 counts as set
    const std::string password = "klartext";
    // The password field is built by hand: a length byte of 8, the eight letters, and 12 zero
    // bytes of padding up to the 20-character field, which makes 21 bytes in all.
    withText.push_back(static_cast<std::uint8_t>(password.size()));
    withText.insert(withText.end(), password.begin(), password.end());
    withText.resize(withText.size() + 20 - password.size());
    writeFolderFile("text.orq", withText);
    dialogs->openAnswer = QString::fromStdString(listFile("text.orq"));
    QTest::mouseClick(f.btn_openserverlist, Qt::LeftButton);
    expectList({{"Text", "192.0.2.3:27015"}});
    EXPECT_EQ(f.ServerEntries[0].Password.str(), "klartext");
}

TEST_F(ServerListTest, LoadingAnotherListKeepsTheCombosIndexWithoutSelecting)
{
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("a", "192.0.2.1:1"), serverEntry("b", "192.0.2.2:1"), serverEntry("c", "192.0.2.3:1")});
    // setCurrentIndex emits no activated signal, so no selection runs; only the index is set.
    f.cb_servers->setCurrentIndex(2);
    writeFolderFile("four.orq", EncodeServerList({serverEntry("w", "198.51.100.1:1"), serverEntry("x", "198.51.100.2:1"),
                                                  serverEntry("y", "198.51.100.3:1"), serverEntry("z", "198.51.100.4:1")}));
    writeFolderFile("two.orq", EncodeServerList({serverEntry("p", "203.0.113.1:1"), serverEntry("q", "203.0.113.2:1")}));
    // Four zero bytes are a count of 0, a valid and empty list.
    writeFolderFile("empty.orq", {0, 0, 0, 0});

    dialogs->openAnswer = QString::fromStdString(listFile("four.orq"));
    QTest::mouseClick(f.btn_openserverlist, Qt::LeftButton);
    EXPECT_EQ(f.cb_servers->currentIndex(), 2);
    EXPECT_EQ(f.cb_servers->currentText(), "198.51.100.3:1");

    dialogs->openAnswer = QString::fromStdString(listFile("two.orq"));
    QTest::mouseClick(f.btn_openserverlist, Qt::LeftButton);
    // The old index 2 is past the end of a two-entry list, so it is clamped to the last entry,
    // index 1.
    EXPECT_EQ(f.cb_servers->currentIndex(), 1) << "a shorter list: its last entry";
    EXPECT_EQ(f.cb_servers->currentText(), "203.0.113.2:1");
    EXPECT_FALSE(server.waitForCount(1, 50ms));
    EXPECT_EQ(f.ServerSelected, 0) << "no selection ran";

    dialogs->openAnswer = QString::fromStdString(listFile("empty.orq"));
    QTest::mouseClick(f.btn_openserverlist, Qt::LeftButton);
    expectList({});
    // An empty list leaves the combo with no current item.
    EXPECT_EQ(f.cb_servers->currentIndex(), -1);
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(ServerListTest, NothingSelectedTheComboKeepsItsTextAcrossALoad)
{
    Tfrm_main &f = form();
    writeFolderFile("one.orq", EncodeServerList({serverEntry("a", "192.0.2.1:1")}));
    dialogs->openAnswer = QString::fromStdString(listFile("one.orq"));
    QTest::mouseClick(f.btn_openserverlist, Qt::LeftButton);
    EXPECT_EQ(f.cb_servers->count(), 1);
    EXPECT_EQ(f.cb_servers->currentIndex(), -1);
    // Loading into a form with no selection keeps the no-server text even though the combo now
    // holds an item.
    EXPECT_EQ(f.cb_servers->currentText(), FromCp1252(kNoServer));
}

// One malformed list file, and a piece of the message it must produce.
struct BrokenFile {
    const char *what;
    std::vector<std::uint8_t> bytes;
    const char *fault;          // part of the message
    std::uintmax_t length = 0;  // when not 0, the file is made this long: sparse after the bytes
};

void PrintTo(const BrokenFile &b, std::ostream *os)
{
    *os << b.what;
}

// A valid one-entry list, 4 + 78 bytes, without a password field. The cases below cut it short or
// alter single bytes of it.
std::vector<std::uint8_t> oneEntryList()
{
    return EncodeServerList({serverEntry("neu", "198.51.100.1:27015")});
}

// Truncates to n bytes. An n larger than the size would pad with zeros instead.
std::vector<std::uint8_t> cutAfter(std::vector<std::uint8_t> b, std::size_t n)
{
    b.resize(n);
    return b;
}

// Overwrites one byte; at must lie inside b.
std::vector<std::uint8_t> withByte(std::vector<std::uint8_t> b, std::size_t at, std::uint8_t value)
{
    b[at] = value;
    return b;
}

// Writes count little-endian into the first four bytes. For example, 100001 (0x000186A1) becomes
// A1 86 01 00.
std::vector<std::uint8_t> withCount(std::vector<std::uint8_t> b, std::uint32_t count)
{
    for (int i = 0; i < 4; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(count >> (8 * i));
    return b;
}

class BrokenFileTest : public ServerListTest, public ::testing::WithParamInterface<BrokenFile> {};

TEST_P(BrokenFileTest, ABrokenFileIsReportedAndThePreviousListStays)
{
    const BrokenFile &b = GetParam();
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("alt", "192.0.2.1:27015"), serverEntry("auch alt", "192.0.2.2:27015")});
    f.cb_servers->setCurrentIndex(1);
    writeFolderFile("kaputt.orq", b.bytes);
    // resize_file extends the file with a hole, so its size can be huge without taking up disk
    // space.
    if (b.length)
        std::filesystem::resize_file(listFile("kaputt.orq"), b.length);
    dialogs->openAnswer = QString::fromStdString(listFile("kaputt.orq"));
    // The read counter is sampled around the load. The loader must read less than 1 MiB (1 << 20),
    // even from the sparse file of about 212 GB.
    const long long before = testsupport::BytesReadSoFar();
    ASSERT_GE(before, 0);
    QTest::mouseClick(f.btn_openserverlist, Qt::LeftButton);
    EXPECT_LT(testsupport::BytesReadSoFar() - before, 1 << 20) << "a refused list is not read on";

    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].kind, BoxKind::Error);
    const QString text = dialogs->boxes[0].text;
    // The message names both the file path and the fault found in it.
    EXPECT_TRUE(text.contains(QString::fromStdString(listFile("kaputt.orq")))) << text.toStdString();
    EXPECT_TRUE(text.contains(FromCp1252(b.fault))) << text.toStdString();
    // The list loaded before and the combo's index 1 survive the refused file unchanged.
    expectList({{"alt", "192.0.2.1:27015"}, {"auch alt", "192.0.2.2:27015"}});
    EXPECT_EQ(f.cb_servers->currentIndex(), 1);
}

// FF FF FF FF is -1 as a signed 32-bit count. {1, 0} stops after two of the four count bytes. A
// cut at 40 falls inside entry 1's name field, which spans bytes 4 to 54. The length bytes 51 and
// 26 are each one above their field's maximum of 50 and 25. 100001 is one above the bound.
INSTANTIATE_TEST_SUITE_P(
    ServerList, BrokenFileTest,
    ::testing::Values(
        BrokenFile{"negative count", {0xFF, 0xFF, 0xFF, 0xFF}, "negative Anzahl"},
        BrokenFile{"cut inside the count", {1, 0}, "innerhalb der Anzahl"},
        BrokenFile{"cut inside the entry", cutAfter(oneEntryList(), 40), "innerhalb von Eintrag 1"},
        BrokenFile{"name length above its field", withByte(oneEntryList(), 4, 51), "Name hat die L\xE4nge 51"},
        BrokenFile{"address length above its field", withByte(oneEntryList(), 4 + 51, 26), "Address hat die L\xE4nge 26"},
        BrokenFile{"count one above the bound", withCount(oneEntryList(), 100001), "Anzahl 100001 (h\xF6" "chstens 100000)"},
        BrokenFile{"sparse file as long as its huge count claims", {0xFF, 0xFF, 0xFF, 0x7F},
                   "Anzahl 2147483647 (h\xF6" "chstens 100000)", 4 + std::uintmax_t{0x7FFFFFFF} * 99}),
    [](const auto &info) {
        std::string n = info.param.what;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

TEST_F(ServerListTest, AFileThatCannotBeOpenedKeepsTheList)
{
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("alt", "192.0.2.1:27015")});
    const std::string missing = listFile("gibt es nicht.orq");
    dialogs->openAnswer = QString::fromStdString(missing);
    QTest::mouseClick(f.btn_openserverlist, Qt::LeftButton);
    // texts() collects the text of each recorded box. Exactly one is expected here, naming the
    // missing path.
    EXPECT_EQ(dialogs->texts(), std::vector<QString>({QString::fromStdString("Cannot open file " + missing + ".")}));
    expectList({{"alt", "192.0.2.1:27015"}});
}

TEST_F(ServerListTest, AnUnusableSecretStoreIsReportedAndNoPasswordIsWritten)
{
    Tfrm_main &f = form();
    const std::string reason = "Der Passwortspeicher ist nicht erreichbar: kein Dienst";
    setServerList(f, {serverEntry("Clan", "192.0.2.1:27015", "geheim")});
    secrets->failWith = reason;
    const std::string path = listFile("neu.orq");
    dialogs->saveAnswer = QString::fromStdString(path);
    QTest::mouseClick(f.btn_saveslist, Qt::LeftButton);
    // A store that fails on save raises one box, the reason with a period, and the file is never
    // created.
    EXPECT_EQ(dialogs->texts(), std::vector<QString>({QString::fromStdString(reason + ".")}));
    EXPECT_FALSE(std::filesystem::exists(path));

}

// A store that cannot be reached or is locked costs the passwords kept there, not the
// list: one box says why, whatever the number of entries.
TEST_F(ServerListTest, AListLoadsWithoutItsStoredPasswordsWhenTheStoreCannotBeUsed)
{
    // Both failures give the same kind of message, differing only in the reason the store reports.
    const struct {
        const char *what;
        std::string reason;
    } cases[] = {
        {"unreachable", "Der Passwortspeicher ist nicht erreichbar: The name org.freedesktop.secrets was not "
                        "provided by any .service files"},
        {"locked", "Der Passwortspeicher ist nicht erreichbar: der Schl\xFCsselbund ist gesperrt"},
    };
    Tfrm_main &f = form();
    setServerList(f, {serverEntry("Clan", "192.0.2.1:27015", "geheim"), serverEntry("offen", "192.0.2.2:27015"),
                      serverEntry("Fun", "192.0.2.3:27015", "lustig"), serverEntry("War", "192.0.2.4:27015", "krieg")});
    const std::string path = listFile("mit.orq");
    dialogs->saveAnswer = QString::fromStdString(path);
    // The list is saved while the store works, so three of its four passwords are kept there.
    QTest::mouseClick(f.btn_saveslist, Qt::LeftButton);
    ASSERT_TRUE(dialogs->boxes.empty());
    for (const auto &c : cases) {
        setServerList(f, {serverEntry("alt", "192.0.2.9:27015")});
        secrets->failWith = c.reason;
        secrets->getCalls = 0;
        dialogs->boxes.clear();
        dialogs->openAnswer = QString::fromStdString(path);
        QTest::mouseClick(f.btn_openserverlist, Qt::LeftButton);
        EXPECT_EQ(dialogs->texts(), std::vector<QString>({FromCp1252(c.reason + ".")})) << c.what;
        // The store is asked once for the whole list, although three of its entries carry a
        // password.
        EXPECT_EQ(secrets->getCalls, 1) << c.what << ": the store is asked once for the list";
        expectList({{"Clan", "192.0.2.1:27015"}, {"offen", "192.0.2.2:27015"}, {"Fun", "192.0.2.3:27015"},
                    {"War", "192.0.2.4:27015"}});
        // Every loaded entry comes without a password, including the three that pointed at the
        // store.
        for (const TServerEntry &e : f.ServerEntries) {
            EXPECT_EQ(e.HasPassword, 0) << c.what << " " << e.Name.str();
            EXPECT_TRUE(e.Password.empty()) << c.what << " " << e.Name.str();
        }
    }

    // Saved meanwhile, the list keeps pointing at the passwords it could not read, and
    // puts none: the store still holds them. An edited entry is saved as it now stands.
    secrets->failWith.reset();
    secrets->putNames.clear();
    // Selecting row 3 loads War into the editor without its password, which could not be read.
    // Modify then rewrites War as having none.
    f.lw_serverlist->setCurrentItem(f.lw_serverlist->topLevelItem(3));
    QTest::mouseClick(f.btn_mod, Qt::LeftButton);  // "War", modified without a password
    dialogs->boxes.clear();
    dialogs->saveAnswer = QString::fromStdString(listFile("wieder.orq"));
    QTest::mouseClick(f.btn_saveslist, Qt::LeftButton);
    // Clan and Fun still point at their stored passwords, and War now has none, so nothing needs
    // to be put into the store.
    EXPECT_TRUE(secrets->putNames.empty());
    setServerList(f, {});
    dialogs->openAnswer = dialogs->saveAnswer;
    QTest::mouseClick(f.btn_openserverlist, Qt::LeftButton);
    EXPECT_TRUE(dialogs->boxes.empty());
    ASSERT_EQ(f.ServerCount(), 4);
    // With the store working again, the passwords it kept for Clan and Fun return on the load.
    EXPECT_EQ(f.ServerEntries[0].Password.str(), "geheim");
    EXPECT_EQ(f.ServerEntries[1].HasPassword, 0);
    EXPECT_EQ(f.ServerEntries[2].Password.str(), "lustig");
    EXPECT_EQ(f.ServerEntries[3].HasPassword, 0) << "modified without a password";
}

// Three hundred entries. The addresses repeat after 250 (i % 250), but the names are unique, so
// each store key is distinct.
TEST_F(ServerListTest, SavingAnUnchangedListPutsNoPassword)
{
    Tfrm_main &f = form();
    std::vector<TServerEntry> list;
    for (int i = 0; i < 300; ++i)
        list.push_back(serverEntry("Server " + std::to_string(i), "192.0.2." + std::to_string(i % 250) + ":27015",
                                   "pw" + std::to_string(i)));
    setServerList(f, list);
    const std::string path = listFile("gross.orq");
    dialogs->saveAnswer = QString::fromStdString(path);
    QTest::mouseClick(f.btn_saveslist, Qt::LeftButton);
    ASSERT_EQ(secrets->putNames.size(), 300u);
    // All 300 passwords go to the store in a single put call.
    EXPECT_EQ(secrets->putCalls, 1);

    // Loaded again and saved unchanged: no password goes to the store.
    dialogs->openAnswer = QString::fromStdString(path);
    QTest::mouseClick(f.btn_openserverlist, Qt::LeftButton);
    secrets->putNames.clear();
    secrets->putCalls = 0;
    QTest::mouseClick(f.btn_saveslist, Qt::LeftButton);
    // Once a list is loaded and saved unchanged, its passwords are already in the store, and no
    // put call is made at all.
    EXPECT_EQ(secrets->putCalls, 0);
    EXPECT_TRUE(secrets->putNames.empty());
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(ServerListTest, FileNamesOutsideAsciiAreNamedAsTheOperatorSeesThem)
{
    Tfrm_main &f = form();
    // The name holds ü and ß, outside ASCII.
    const QString path = QString::fromStdString(programFolder()) + QString::fromUtf8("/Gr\u00FC\u00DFe.orq");
    dialogs->openAnswer = path;
    QTest::mouseClick(f.btn_openserverlist, Qt::LeftButton);
    // The message shows the path exactly as the QString from the dialog holds it.
    EXPECT_EQ(dialogs->texts(), std::vector<QString>({"Cannot open file " + path + "."}));

    // And the name reaches the system as it is, so the file is found.
    setServerList(f, {serverEntry("a", "192.0.2.1:1")});
    dialogs->saveAnswer = path;
    QTest::mouseClick(f.btn_saveslist, Qt::LeftButton);
    // toStdString yields UTF-8, the bytes under which the save must have created the file.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(path.toStdString())));
}

// The same round trip against the desktop's real keyring, which the test command starts.
class KeyringServerListTest : public ServerListTest {
protected:
    // Without a session bus there is no keyring to reach, so the test is skipped.
    void SetUp() override
    {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus: run the tests through tools/with-session.sh";
    }
};

TEST_F(KeyringServerListTest, PasswordsGoToTheKeyringAndComeBack)
{
    Tfrm_main &f = form();
    // The fixture's fake store is replaced by the libsecret one. secrets is set to null so that
    // nothing in the test reaches the fake.
    f.services().secrets = CreateLibsecretStore();
    secrets = nullptr;
    // The process id makes the entry name unique to this run in the shared keyring.
    const std::string name = "Keyring " + std::to_string(::getpid());
    // \xE4 puts a byte outside ASCII into the password, so the round trip is tested with it.
    const std::string password = "s3cr\xE4t";
    setServerList(f, {serverEntry(name, "192.0.2.44:27015", password), serverEntry("ohne", "192.0.2.45:27015")});
    const std::string path = listFile("keyring.orq");
    dialogs->saveAnswer = QString::fromStdString(path);
    QTest::mouseClick(f.btn_saveslist, Qt::LeftButton);
    // The streamed text is evaluated only when the assertion fails, that is only when boxes is not
    // empty, so boxes[0] exists whenever it is read.
    ASSERT_TRUE(dialogs->boxes.empty()) << dialogs->boxes[0].text.toStdString();
    const std::vector<std::uint8_t> file = bytesOf(path);
    // The same layout as before: 4 + 99 + 78 bytes, with the password kept out of the file.
    EXPECT_EQ(file.size(), 181u);
    EXPECT_EQ(std::search(file.begin(), file.end(), password.begin(), password.end()), file.end())
        << "the password reached the file";

    setServerList(f, {});
    dialogs->openAnswer = QString::fromStdString(path);
    QTest::mouseClick(f.btn_openserverlist, Qt::LeftButton);
    ASSERT_TRUE(dialogs->boxes.empty()) << dialogs->boxes[0].text.toStdString();
    ASSERT_EQ(f.ServerCount(), 2);
    EXPECT_EQ(f.ServerEntries[0].Password.str(), password);
    EXPECT_EQ(f.ServerEntries[0].HasPassword, 1);
    EXPECT_EQ(f.ServerEntries[1].HasPassword, 0);
}

}  // namespace
