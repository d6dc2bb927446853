// What the three displays show for the replies of the fake server, and how the four grids
// paint their cells.
#include "console_fixture.h"

#include "codepage.h"
#include "page_control.h"
#include "string_grid.h"

#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>

using namespace consoletest;

namespace {

class DisplaysTest : public ConsoleFixture {};

// Reads one column top to bottom over every row, header row included, so a whole column compares
// as one QStringList; cell() takes the column first, then the row.
QStringList column(const StringGrid *g, int col)
{
    QStringList out;
    for (int r = 0; r < g->rowCount(); ++r)
        out << g->cell(col, r);
    return out;
}

// ConsoleFixture supplies the form and the fake server; exchange() runs one query and yields true
// once it completes, while a silent server gives false (see the time-out test in the rule tests).
TEST_F(DisplaysTest, DetailsGridGoesFromTwelveRowsToSeven)
{
    // This first reply sets every field, the mod fields included, and fills the grid to twelve
    // rows; the second reply keeps few of them and gives seven.
    server.details.hostName = "M\xFC" "nchen #1";
    server.details.address = "127.0.0.1:27015";
    server.details.gameDesc = "Counter-Strike";
    server.details.map = "de_dust2";
    server.details.players = 0;
    server.details.maxPlayers = 32;
    server.details.password = 1;
    server.details.serverType = 'd';
    server.details.serverOS = 'w';
    server.details.isMod = 1;
    server.details.modInfoURL = "http://mod.example.org";
    server.details.modDownloadURL = "http://dl.example.org";
    server.details.modSize = 123456;
    // A negative mod version must come through as "-3", sign kept.
    server.details.modVersion = -3;
    server.details.modServerOnly = 1;
    server.details.modClientSide = 0;
    ASSERT_EQ(exchange("details"), true);
    Tfrm_main &f = form();
    ASSERT_EQ(f.sg_details->rowCount(), 12);
    EXPECT_EQ(column(f.sg_details, 0),
              QStringList({"Server Name", "Server IP", "Game", "running Map", "Player connected / max", "Password",
                           "Server Type / OS", "Mod URL / Download URL", "Mod Size", "Mod Version",
                           "\"Serveronly\" Mod", "Clientside Mod"}));
    // "\"Serveronly\" Mod" is 10 letters, 2 quotes, a space and 3 letters, so 16 characters: the
    // quotes are part of the label.
    EXPECT_EQ(f.sg_details->cell(0, 10).size(), 16);
    EXPECT_EQ(column(f.sg_details, 1),
              QStringList({FromCp1252("M\xFC" "nchen #1"), "127.0.0.1:27015", "Counter-Strike", "de_dust2", "0/32",
                           "Yes", "Dedicated / Windows", "http://mod.example.org / http://dl.example.org", "123456",
                           "-3", "Yes", "No"}));

    // Resetting to a default Details clears the first reply's values, so the second display can
    // only show what this reply carries.
    server.details = fake::Details{};
    server.details.serverType = 'l';
    server.details.serverOS = 'l';
    server.details.players = 2;
    server.details.maxPlayers = 16;
    ASSERT_EQ(exchange("details"), true);
    ASSERT_EQ(f.sg_details->rowCount(), 7);
    EXPECT_EQ(f.sg_details->cell(1, 4), "2/16");
    EXPECT_EQ(f.sg_details->cell(1, 5), "No");
    // serverType and serverOS are both 'l' here but map to different texts, each by its own field;
    // 'd' and 'w' above gave "Dedicated / Windows".
    EXPECT_EQ(f.sg_details->cell(1, 6), "Linsten / Linux");
    // Growing the grid again shows no mod row of the first server.
    f.sg_details->setRowCount(12);
    // Rows 7 to 11 must be empty after regrowing: shrinking to seven dropped the mod texts instead
    // of hiding rows that still hold them.
    for (int row = 7; row < 12; ++row)
        EXPECT_TRUE(f.sg_details->cell(0, row).isEmpty() && f.sg_details->cell(1, row).isEmpty()) << row;
}

TEST_F(DisplaysTest, RulesGridHasOneRowPerRuleBelowItsHeader)
{
    // Rules rule0 to rule39 with values i*10, so the last one is rule39 with 39*10 = 390.
    std::vector<std::pair<std::string, std::string>> forty;
    for (int i = 0; i < 40; ++i)
        forty.emplace_back("rule" + std::to_string(i), std::to_string(i * 10));
    server.rules = forty;
    ASSERT_EQ(exchange("rules"), true);
    Tfrm_main &f = form();
    // 40 rules plus the header row make 41 rows; rule39 sits at row 40.
    EXPECT_EQ(f.sg_rules->rowCount(), 41);
    EXPECT_EQ(f.sg_rules->cell(0, 40), "rule39");
    EXPECT_EQ(f.sg_rules->cell(1, 40), "390");

    // A shorter reply after a longer one: the grid must shrink to the header plus two rows, and
    // the CP1252 host name is compared through FromCp1252.
    server.rules = {{"sv_gravity", "800"}, {"hostname", "Gr\xFC\xDF" "e"}};
    ASSERT_EQ(exchange("rules"), true);
    ASSERT_EQ(f.sg_rules->rowCount(), 3);
    EXPECT_EQ(column(f.sg_rules, 0), QStringList({"Rule", "sv_gravity", "hostname"}));
    EXPECT_EQ(column(f.sg_rules, 1), QStringList({"Value", "800", FromCp1252("Gr\xFC\xDF" "e")}));

    // An empty rule list still keeps the "Rule"/"Value" header row.
    server.rules = {};
    ASSERT_EQ(exchange("rules"), true);
    EXPECT_EQ(f.sg_rules->rowCount(), 1);
    EXPECT_EQ(f.sg_rules->cell(0, 0), "Rule");
    EXPECT_EQ(f.sg_rules->cell(1, 0), "Value");
}

TEST_F(DisplaysTest, RulesReplyWithANegativeCountLeavesTheHeaderAlone)
{
    Tfrm_main &f = form();
    TRuleList list;
    // Count -1 goes straight to ShowRules with no exchange; the grid keeps just its header row.
    list.Count = -1;
    f.ShowRules(list);
    EXPECT_EQ(f.sg_rules->rowCount(), 1);
    EXPECT_EQ(f.sg_rules->cell(0, 0), "Rule");
}

TEST_F(DisplaysTest, PlayerListShowsNameAndFrags)
{
    // The second player has negative frags, which must show as "-2", and a name in CP1252.
    server.players = {{"Alice", 10, 1}, {"B\xF6se", -2, 2}};
    ASSERT_EQ(exchange("players"), true);
    Tfrm_main &f = form();
    ASSERT_EQ(f.lv_players->topLevelItemCount(), 2);
    EXPECT_EQ(f.lv_players->topLevelItem(0)->text(0), "Alice");
    EXPECT_EQ(f.lv_players->topLevelItem(0)->text(1), "10");
    EXPECT_EQ(f.lv_players->topLevelItem(1)->text(0), FromCp1252("B\xF6se"));
    EXPECT_EQ(f.lv_players->topLevelItem(1)->text(1), "-2");
    EXPECT_FALSE(f.lv_players->topLevelItem(1)->icon(0).isNull());
    // Selecting the second player before an empty reply checks that the clear also drops the
    // selection, not only the items.
    f.lv_players->setCurrentItem(f.lv_players->topLevelItem(1));

    server.players = {};
    ASSERT_EQ(exchange("players"), true);
    EXPECT_EQ(f.lv_players->topLevelItemCount(), 0);
    EXPECT_TRUE(f.lv_players->selectedItems().isEmpty());
}

TEST_F(DisplaysTest, ServerTextsAreShownAsPlainText)
{
    // Markup and an entity must show character for character; "&amp;" stays five characters.
    server.details.hostName = "<b>bold</b> &amp;";
    ASSERT_EQ(exchange("details"), true);
    EXPECT_EQ(form().sg_details->cell(1, 0), "<b>bold</b> &amp;");
}

TEST_F(DisplaysTest, ALineBreakInAServersTextStartsNoLineOfItsOwn)
{
    // Each of \n, \r, \v and \f becomes one space, so "\r\n" in the player name gives two spaces:
    // "Bob  TK!!!".
    server.details.hostName = "one\ntwo\rthree";
    server.players = {{"Bob\r\nTK!!!", 1, 1}};
    server.rules = {{"sv_\nname", "a\x0B" "b\x0C" "c"}};
    Tfrm_main &f = form();
    ASSERT_EQ(exchange("details"), true);
    ASSERT_EQ(exchange("players"), true);
    ASSERT_EQ(exchange("rules"), true);
    EXPECT_EQ(f.sg_details->cell(1, 0), "one two three");
    ASSERT_EQ(f.lv_players->topLevelItemCount(), 1);
    EXPECT_EQ(f.lv_players->topLevelItem(0)->text(0), "Bob  TK!!!");
    EXPECT_EQ(f.sg_rules->cell(0, 1), "sv_ name");
    EXPECT_EQ(f.sg_rules->cell(1, 1), "a b c");

    // The Admin page's output keeps the reply's line feeds; nothing else breaks a line, nor
    // do the two characters a text document takes as frame breaks.
    server.setResponder([](const std::string &) {
        // In the Admin output \r and both multi-byte sequences become spaces, only \n stays a line
        // break, and the final line feed leaves no empty last line.
        return std::vector<fake::Bytes>{fake::textReply("one\rtwo\nthree\xEF\xB7\x90" "four\xEF\xB7\x91" "five\n")};
    });
    ASSERT_EQ(exchange("rcon 1 2 echo"), true);
    EXPECT_EQ(f.mem_rcondata->toPlainText(), "one two\nthree four five");
}

// The engine cuts long names (31 bytes) and host names inside a character: the rest
// still shows as UTF-8, without the cut character.
TEST_F(DisplaysTest, ATextCutInsideAUtf8CharacterShowsAsUtf8)
{
    // 15 two-byte sequences make 30 bytes; 10 three-byte sequences also make 30 bytes.
    std::string cyrillic, cjk;
    for (int i = 0; i < 15; ++i)
        cyrillic += "\xD0\x96";
    for (int i = 0; i < 10; ++i)
        cjk += "\xE4\xB8\xAD";
    const QString shownCyrillic(15, QChar(0x0416)), shownCjk(10, QChar(0x4E2D));
    // The host name is 3*30 + 4 + 1 = 95 bytes; the last byte starts a character that is cut, so
    // 45 + 2 = 47 characters show.
    server.details.hostName = cyrillic + cyrillic + cyrillic + "\xD0\x96\xD0\x96\xD0";
    // Each player name is 31 bytes: 30 whole bytes plus the first byte of a cut character.
    server.players = {{cyrillic + "\xD0", 1, 1}, {cjk + "\xE4", 2, 2}};
    Tfrm_main &f = form();
    ASSERT_EQ(exchange("details"), true);
    ASSERT_EQ(exchange("players"), true);
    EXPECT_EQ(f.sg_details->cell(1, 0), shownCyrillic + shownCyrillic + shownCyrillic + QString(2, QChar(0x0416)));
    ASSERT_EQ(f.lv_players->topLevelItemCount(), 2);
    EXPECT_EQ(f.lv_players->topLevelItem(0)->text(0), shownCyrillic);
    EXPECT_EQ(f.lv_players->topLevelItem(1)->text(0), shownCjk);

    // The quoted name in this status row ends in two bytes of a three-byte character; the Admin
    // output drops that partial character too.
    const std::string row = "# 1 \"" + cjk + "\xE4\xB8\" 7 STEAM_0:1:5 0 01:00 5 0 192.0.2.1:27005";
    server.setResponder([&](const std::string &) { return std::vector<fake::Bytes>{fake::textReply(row + "\n")}; });
    ASSERT_EQ(exchange("rcon 1 2 status"), true);
    EXPECT_EQ(f.mem_rcondata->toPlainText(),
              "# 1 \"" + shownCjk + "\" 7 STEAM_0:1:5 0 01:00 5 0 192.0.2.1:27005");
}

TEST_F(DisplaysTest, ExchangesCountTheirBytesAndLogThem)
{
    ASSERT_EQ(exchange("players"), true);
    Tfrm_main &f = form();
    // The players query is 12 bytes: four FF bytes, the 7 letters and a closing 00, matching the
    // hex dump logged below.
    EXPECT_EQ(f.BytesSent, 12);
    EXPECT_GT(f.BytesReceived, 0);
    EXPECT_EQ(f.lbl_bytes->text(), QString("Bytes Send: 12 / Bytes Recieved: %1").arg(f.BytesReceived));
    EXPECT_TRUE(f.mem_status->toPlainText().startsWith("Daten gesendet (12)\nFF FF FF FF 70 6C 61 79 65 72 73 00 \n"))
        << f.mem_status->toPlainText().toStdString();
}

// Draws one grid off screen and gives the picture of its viewport.
QImage paint(StringGrid *g)
{
    // grab() renders the viewport off screen; RGB32 lets pixel() compare directly with qRgb
    // values.
    return g->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The first column inside rect (from its left) that holds a dark pixel, -1 for none.
int firstInk(const QImage &img, const QRect &rect)
{
    // Scans column by column, each top to bottom, so the result is the leftmost column holding any
    // pixel darker than gray 100.
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            if (qGray(img.pixel(x, y)) < 100)
                return x - rect.left();
    return -1;
}

// The same scan row by row, giving the topmost dark row inside rect.
int firstInkRow(const QImage &img, const QRect &rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (qGray(img.pixel(x, y)) < 100)
                return y - rect.top();
    return -1;
}

TEST_F(DisplaysTest, GridsPaintWhiteCellsAndSilverFixedCellsWithTheirOffsets)
{
    Tfrm_main &f = form();
    f.pc_Server->setActivePageIndex(2);
    TRuleList rules;
    rules.Count = 1;
    // One rule puts text in row 1, giving the white rule cell checked below.
    rules.Items.push_back({ShortString<50>("Iiii"), ShortString<50>("1")});
    f.ShowRules(rules);
    const struct {
        StringGrid *grid;
        int col, row;
        bool fixed;
        int inkFrom, inkTo;  // where the text's first ink may begin (glyph bearings vary)
        int inkTopMin;
    } cases[] = {
        {f.sg_rules, 0, 0, true, 163, 166, 0},        // "Rule" from the middle of its column
        {f.sg_rules, 1, 0, true, 163, 166, 0},        // "Value"
        {f.sg_rules, 0, 1, false, 1, 4, 0},           // a rule cell
        {f.sg_addplayerinfo, 0, 0, true, 5, 8, 1},    // "Nick" 5 in, 1 down
        {f.sg_banoverv, 0, 0, true, 25, 28, 1},       // "WonID / IP" 25 in, 1 down
        {f.sg_banoverv, 1, 0, true, 25, 28, 1},       // "Time"
    };
    for (const auto &c : cases) {
        // Before each grab, the page that contains the grid is made the active one.
        for (int i = 0; i < f.pc_Server->pageCount(); ++i)
            if (f.pc_Server->page(i)->isAncestorOf(c.grid))
                f.pc_Server->setActivePageIndex(i);
        const QImage img = paint(c.grid);
        const QRect rect = c.grid->cellRect(c.col, c.row);
        ASSERT_FALSE(rect.isEmpty());
        // Fixed cells must fill with silver C0C0C0, the others with white.
        const QRgb background = c.fixed ? qRgb(0xC0, 0xC0, 0xC0) : qRgb(0xFF, 0xFF, 0xFF);
        // Both corners of the cell rect must show the background colour, so the fill covers the
        // whole cell.
        EXPECT_EQ(img.pixel(rect.right(), rect.bottom()), background)
            << c.grid->objectName().toStdString() << " " << c.col << "," << c.row;
        EXPECT_EQ(img.pixel(rect.left(), rect.top()), background);
        // The first ink must fall within a 3-pixel window, for example 163 to 166 for the centred
        // rule headers.
        const int ink = firstInk(img, rect);
        EXPECT_GE(ink, c.inkFrom) << c.grid->objectName().toStdString() << " " << c.col << "," << c.row;
        EXPECT_LE(ink, c.inkTo) << c.grid->objectName().toStdString() << " " << c.col << "," << c.row;
        EXPECT_GE(firstInkRow(img, rect), c.inkTopMin);
    }
    // Cells without text are plain white, the details grid throughout.
    f.pc_Server->setActivePageIndex(0);
    const QImage details = paint(f.sg_details);
    // In all 7 rows and both columns the cell centre is white: the details grid paints no silver
    // cells.
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 2; ++col) {
            const QRect r = f.sg_details->cellRect(col, row);
            EXPECT_EQ(details.pixel(r.center()), qRgb(0xFF, 0xFF, 0xFF)) << col << "," << row;
        }
}

}  // namespace
