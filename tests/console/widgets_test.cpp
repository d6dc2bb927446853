// Our widget stand-ins and the code-page conversion.
#include "codepage.h"
#include "one_line.h"
#include "page_control.h"
#include "string_grid.h"
#include "up_down.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace {

// Hosts an edit with an UpDown beside it. The changing callback records each position it is asked
// about in asked and answers with allow, so a test can refuse every change by clearing allow
// before it acts.
struct UpDownRig {
    QWidget host;
    // host is declared first, so it already exists when this initializer makes it the edit's
    // parent, and Qt's parent ownership deletes the edit along with the rig.
    QLineEdit *edit = new QLineEdit(&host);
    UpDown *ud;
    std::vector<int> asked;
    bool allow = true;
    // The range is set before the position so that the start value is clamped into it. The
    // callback is attached last, so the setup position never lands in asked and a test starts with
    // an empty record.
    UpDownRig(int min, int max, int pos)
    {
        edit->setGeometry(10, 10, 50, 21);
        ud = new UpDown(edit, &host);
        ud->setRange(min, max);
        ud->setPosition(pos);
        ud->setOnChanging([this](int p) {
            asked.push_back(p);
            return allow;
        });
        host.show();
    }
};

TEST(UpDownTest, StepsStopAtTheEndsWithoutWrapping)
{
    UpDownRig rig(1000, 10000, 9999);
    // QRect::right() is left + width - 1, so the edit spans x 10 to 59 and the UpDown has to start
    // at 60, flush against it.
    EXPECT_EQ(rig.ud->geometry().left(), rig.edit->geometry().right() + 1);
    // Traced: from 9999 in 1000..10000 the first up asks for 10000 and moves there. The second up,
    // already at the end, asks nothing. setPosition(1000) from code asks with 1000, and down at
    // the minimum asks nothing again.
    QTest::mouseClick(rig.ud->upButton(), Qt::LeftButton);
    EXPECT_EQ(rig.ud->position(), 10000);
    EXPECT_EQ(rig.edit->text(), "10000") << "shown without a thousands separator";
    QTest::mouseClick(rig.ud->upButton(), Qt::LeftButton);
    EXPECT_EQ(rig.ud->position(), 10000);
    EXPECT_EQ(rig.asked, std::vector<int>({10000})) << "a step at the end is no change";
    rig.ud->setPosition(1000);
    QTest::mouseClick(rig.ud->downButton(), Qt::LeftButton);
    EXPECT_EQ(rig.ud->position(), 1000);
    EXPECT_EQ(rig.asked, std::vector<int>({10000, 1000}));
}

TEST(UpDownTest, ArrowKeysInTheEditStepIt)
{
    UpDownRig rig(0, 10, 5);
    // Up and down in the edit go through the same ask as the buttons, so asked records 6, then 5,
    // then 4.
    QTest::keyClick(rig.edit, Qt::Key_Up);
    EXPECT_EQ(rig.ud->position(), 6);
    QTest::keyClick(rig.edit, Qt::Key_Down);
    QTest::keyClick(rig.edit, Qt::Key_Down);
    EXPECT_EQ(rig.ud->position(), 4);
    EXPECT_EQ(rig.edit->text(), "4");
    EXPECT_EQ(rig.asked, std::vector<int>({6, 5, 4}));
}

TEST(UpDownTest, ARefusedChangeKeepsPositionAndText)
{
    UpDownRig rig(0, 10, 5);
    // With allow cleared, both the button's ask for 6 and the code's ask for 8 are refused.
    // Positions set from code therefore pass through the callback too, and the shown text stays at
    // 5.
    rig.allow = false;
    QTest::mouseClick(rig.ud->upButton(), Qt::LeftButton);
    rig.ud->setPosition(8);
    EXPECT_EQ(rig.asked, std::vector<int>({6, 8}));
    EXPECT_EQ(rig.ud->position(), 5);
    EXPECT_EQ(rig.edit->text(), "5");
}

TEST(UpDownTest, TypedTextDoesNotMoveThePosition)
{
    UpDownRig rig(1000, 10000, 5000);
    // Typing only changes the edit's text. Until a step reads it, the position stays put and
    // nothing is asked.
    QTest::keyClicks(rig.edit, "3");
    EXPECT_EQ(rig.ud->position(), 5000);
    EXPECT_TRUE(rig.asked.empty());
}

TEST(UpDownTest, TheNextStepStartsFromTheTypedNumber)
{
    const struct {
        const char *typed;
        int key;
        int expected;
    } cases[] = {
        {"3000", Qt::Key_Up, 3001},
        {"3000", Qt::Key_Down, 2999},
        {"99999", Qt::Key_Up, 10000},  // held in the range first
        {"abc", Qt::Key_Up, 5001},     // no number: from the position
    };
    for (const auto &c : cases) {
        UpDownRig rig(1000, 10000, 5000);
        // The edit starts out showing the position "5000". Without clearing it, the typed keys
        // would be added to that text and the step would start from the wrong number.
        rig.edit->clear();
        QTest::keyClicks(rig.edit, c.typed);
        QTest::keyClick(rig.edit, static_cast<Qt::Key>(c.key));
        EXPECT_EQ(rig.ud->position(), c.expected) << c.typed;
        EXPECT_EQ(rig.edit->text(), QString::number(c.expected)) << c.typed;
    }
}

TEST(UpDownTest, PositionsFromCodeAreClampedAndAskOnlyOnAChange)
{
    // In the range 0..0, setPosition(3) clamps to 0, which equals the current position, so no ask
    // happens. Widening the range to 1..4 leaves the now out-of-range 0 alone. setPosition(9) then
    // clamps to 4 and asks exactly once.
    UpDownRig rig(0, 0, 0);
    rig.ud->setPosition(0);
    rig.ud->setPosition(3);  // the range 0 to 0 holds it at 0
    EXPECT_TRUE(rig.asked.empty());
    rig.ud->setMaximum(4);
    rig.ud->setMinimum(1);
    EXPECT_EQ(rig.ud->position(), 0) << "a new range alone moves nothing";
    rig.ud->setPosition(9);
    EXPECT_EQ(rig.ud->position(), 4);
    EXPECT_EQ(rig.asked, std::vector<int>({4}));
}

TEST(PageControlTest, OnlyTheOperatorsTurnToAnotherPageNotifies)
{
    // The pages get tags 1 and 0, and no page is active at first (index -1). Clicking tab 1 twice
    // notifies only once. A page chosen from code never notifies. Index -1 unchecks every tab and
    // hides both pages, and a later click notifies again.
    PageControl pc;
    pc.resize(300, 200);
    auto *a = new QLabel("a");
    auto *b = new QLabel("b");
    pc.addPage(a, "A", QIcon(), 1);
    pc.addPage(b, "B", QIcon(), 0);
    pc.show();
    std::vector<QWidget *> activeWhenNotified;
    // The slot reads activePage() at the moment the signal fires. The record therefore proves that
    // the switch has already happened by the time changed is emitted.
    QObject::connect(&pc, &PageControl::changed, [&] { activeWhenNotified.push_back(pc.activePage()); });
    EXPECT_EQ(pc.activePageIndex(), -1);
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(b->isVisible());

    QTest::mouseClick(pc.tab(1), Qt::LeftButton);
    QTest::mouseClick(pc.tab(1), Qt::LeftButton);  // the page that is already active
    EXPECT_EQ(activeWhenNotified, std::vector<QWidget *>({b}));
    EXPECT_TRUE(pc.tab(1)->isChecked());
    EXPECT_TRUE(b->isVisible());

    pc.setActivePageIndex(0);
    EXPECT_EQ(activeWhenNotified.size(), 1u) << "a page set from code notified";
    EXPECT_TRUE(a->isVisible());
    pc.setActivePageIndex(-1);
    EXPECT_FALSE(pc.tab(0)->isChecked());
    EXPECT_FALSE(pc.tab(1)->isChecked());
    EXPECT_FALSE(a->isVisible());
    QTest::mouseClick(pc.tab(0), Qt::LeftButton);
    EXPECT_EQ(activeWhenNotified, std::vector<QWidget *>({b, a}));
}

// Builds a two-column grid whose rows take 15 pixels plus a 2-pixel line, 17 in all. The vertical
// bar is always on so that the viewport width stays fixed whether or not the grid scrolls.
StringGrid *makeGrid(QWidget &host, int rows, int fixedRows)
{
    auto *g = new StringGrid(&host);
    g->setGeometry(0, 0, 300, 4 + 5 * 17);  // room for five rows of 15 with lines of 2
    g->setDefaultRowHeight(15);
    g->setDefaultColWidth(100);
    g->setColCount(2);
    g->setRowCount(rows);
    g->setFixedRows(fixedRows);
    g->setFixedCols(0);
    g->setGridLineWidth(2);
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    host.show();
    return g;
}

TEST(StringGridTest, CellsSitBetweenTheGridLines)
{
    QWidget host;
    StringGrid *g = makeGrid(host, 3, 1);
    // With 100-pixel columns and 2-pixel lines, column 1 starts at 100 + 2 = 102 and row 2 starts
    // at 2 * 17 = 34. The point (150, 20) therefore falls in column 1 (102..201) and row 1
    // (17..31).
    EXPECT_EQ(g->cellRect(0, 0), QRect(0, 0, 100, 15));
    EXPECT_EQ(g->cellRect(1, 0), QRect(102, 0, 100, 15));
    EXPECT_EQ(g->cellRect(1, 2), QRect(102, 34, 100, 15));
    int col = -1, row = -1;
    ASSERT_TRUE(g->cellAt(QPoint(150, 20), col, row));
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 1);
}

TEST(StringGridTest, FixedRowsStayWhileTheOthersScroll)
{
    QWidget host;
    StringGrid *g = makeGrid(host, 20, 1);
    ASSERT_GT(g->verticalScrollBar()->maximum(), 0);
    g->verticalScrollBar()->setValue(3);
    // With one fixed row, a scroll value of 3 makes row 1 + 3 = 4 the top scrolling row. Row 4 is
    // drawn right under the header at y 17, and rows 1 to 3 get empty rects.
    EXPECT_EQ(g->topRow(), 4);
    EXPECT_EQ(g->cellRect(0, 0).top(), 0) << "the header scrolled away";
    EXPECT_TRUE(g->cellRect(0, 1).isEmpty()) << "row 1 is scrolled out";
    EXPECT_EQ(g->cellRect(0, 4).top(), 17);
    // The last row can be scrolled into view, no further.
    g->verticalScrollBar()->setValue(g->verticalScrollBar()->maximum());
    EXPECT_LE(g->cellRect(0, 19).bottom(), g->viewport()->height() - 1);
    // At the maximum scroll, row 15 is already out of view, so only the last few rows share the
    // viewport with the header.
    EXPECT_TRUE(g->cellRect(0, 19 - 4).isEmpty());
}

// The cells that a paint drew, with the texts they drew.
struct DrawnCells {
    // Keyed by (col, row). A cell drawn twice in one paint overwrites its entry, so the map holds
    // each drawn cell once.
    std::map<std::pair<int, int>, QString> cells;
    void attach(StringGrid *g)
    {
        g->setOnDrawCell([this](StringGrid *grid, int col, int row, const QRect &, bool, QPainter &) {
            cells[{col, row}] = grid->cell(col, row);
        });
    }
};

TEST(StringGridTest, AThousandRowsShowEveryCellAndAChangeRedrawsOnlyItsCell)
{
    QWidget host;
    StringGrid *g = makeGrid(host, 1001, 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    for (int r = 0; r < g->rowCount(); ++r)
        for (int c = 0; c < 2; ++c)
            g->setCell(c, r, QString("%1/%2").arg(c).arg(r));
    DrawnCells drawn;
    drawn.attach(g);
    for (const int value : {0, 500, g->verticalScrollBar()->maximum()}) {
        g->verticalScrollBar()->setValue(value);
        // Clearing after setValue throws away any draw the scroll itself caused. repaint() then
        // paints synchronously, so the map holds exactly that one paint.
        drawn.cells.clear();
        g->viewport()->repaint();
        // The header and every row from the top one down to the viewport's edge.
        std::map<std::pair<int, int>, QString> expected;
        for (int r = 0; r < g->rowCount(); ++r)
            for (int c = 0; c < 2; ++c) {
                const QRect rect = g->cellRect(c, r);
                // A cell counts when its rect is non-empty and touches the viewport, so a bottom
                // row that is only partly visible is expected as well.
                if (!rect.isEmpty() && rect.intersects(g->viewport()->rect()))
                    expected[{c, r}] = QString("%1/%2").arg(c).arg(r);
            }
        EXPECT_EQ(drawn.cells, expected) << "scrolled to " << value;
        EXPECT_GE(expected.size(), 2u * 4) << "the header and some rows are on show";
    }
    // Flushes pending paints from the loop above, so that the next count sees only what the two
    // setCell calls cause.
    QCoreApplication::processEvents();
    drawn.cells.clear();
    // topRow() + 1 is on screen, while row 10 lies far above the top at the maximum scroll. The
    // wait ends at the first paint or after about a second.
    const int shown = g->topRow() + 1;
    g->setCell(1, shown, "changed");
    g->setCell(1, 10, "off the screen");
    for (int i = 0; i < 100 && drawn.cells.empty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Only the changed visible cell is redrawn. A change to an off-screen cell paints nothing, yet
    // its text is still stored.
    EXPECT_EQ(drawn.cells, (std::map<std::pair<int, int>, QString>{{{1, shown}, "changed"}}));
    EXPECT_EQ(g->cell(1, 10), "off the screen");
}

TEST(StringGridTest, FewerRowsDropTheirTexts)
{
    QWidget host;
    StringGrid *g = makeGrid(host, 12, 0);
    g->setCell(1, 11, "mod");
    // Shrinking drops the texts of the removed rows, so growing again brings back empty cells. A
    // count of 0 is raised to 1.
    g->setRowCount(7);
    EXPECT_EQ(g->rowCount(), 7);
    EXPECT_TRUE(g->cell(1, 11).isEmpty());
    g->setRowCount(12);
    EXPECT_TRUE(g->cell(1, 11).isEmpty());
    g->setRowCount(0);
    EXPECT_EQ(g->rowCount(), 1) << "a grid keeps one row";
}

TEST(StringGridTest, DraggingAHeaderCellMovesItsColumn)
{
    QWidget host;
    StringGrid *g = makeGrid(host, 3, 1);
    g->setColMoving(true);
    g->setColWidth(0, 80);
    g->setCell(0, 0, "Rule");
    g->setCell(1, 0, "Value");
    g->setCell(0, 1, "sv_gravity");
    g->setCell(1, 1, "800");
    // Dropping header cell 0 onto header cell 1 swaps the whole columns, including the body rows
    // and column 0's width of 80.
    QTest::mousePress(g->viewport(), Qt::LeftButton, {}, g->cellRect(0, 0).center());
    QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, g->cellRect(1, 0).center());
    EXPECT_EQ(g->cell(0, 0), "Value");
    EXPECT_EQ(g->cell(1, 0), "Rule");
    EXPECT_EQ(g->cell(1, 1), "sv_gravity");
    EXPECT_EQ(g->colWidth(1), 80) << "the width travels with its column";
    // A drag that starts in a scrolled cell moves nothing.
    QTest::mousePress(g->viewport(), Qt::LeftButton, {}, g->cellRect(0, 1).center());
    QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, g->cellRect(1, 1).center());
    EXPECT_EQ(g->cell(0, 0), "Value");
}

// Byte 0 is left out. Each of the other bytes maps to exactly one QChar, since 255 bytes give 255
// characters, and comes back unchanged.
TEST(CodePageTest, EveryByteSurvivesTheRoundTrip)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(ToCp1252(FromCp1252(all)), all);
    EXPECT_EQ(FromCp1252(all).size(), 255);
}

TEST(CodePageTest, KnownCharacters)
{
    const struct {
        std::string bytes;
        QString text;
    } cases[] = {
        {"\x80", QString(QChar(0x20AC))},
        {"\x9F", QString(QChar(0x0178))},
        {"\xFC\xE4\xF6\xDF", QString::fromUtf8("üäöß")},
        {"\x84\x93\x94", QString::fromUtf8("„“”")},
        {"\x81", QString(QChar(0x0081))},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FromCp1252(c.bytes), c.text);
        EXPECT_EQ(ToCp1252(c.text), c.bytes);
    }
}

TEST(CodePageTest, ServerTextCutInsideAUtf8CharacterShowsAsUtf8WithoutTheCut)
{
    std::string cyrillic, cjk;
    for (int i = 0; i < 15; ++i)
        cyrillic += "\xD0\x96";  // 30 bytes, the engine keeps 31
    for (int i = 0; i < 10; ++i)
        cjk += "\xE4\xB8\xAD";
    const struct {
        const char *name;
        std::string bytes;
        QString text;
    } cases[] = {
        {"Cyrillic name cut", cyrillic + "\xD0", QString(15, QChar(0x0416))},
        {"CJK name cut", cjk + "\xE4", QString(10, QChar(0x4E2D))},
        {"cut name inside a status line", "# 1 \"" + cyrillic + "\xD0\" 7 STEAM_0:1:5 0 1:00 5 0",
         "# 1 \"" + QString(15, QChar(0x0416)) + "\" 7 STEAM_0:1:5 0 1:00 5 0"},
        {"Windows-1252 name with \u00E9, a byte that leads a UTF-8 sequence", "Ren\xE9" "e",
         QString::fromUtf8("Ren\u00E9" "e")},
        {"Windows-1252 name with \u00F6", "G\xF6tz", QString::fromUtf8("G\u00F6tz")},
        {"pure ASCII", "Player 1", "Player 1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FromServerText(c.bytes), c.text) << c.name;
}

TEST(OneLineTextTest, EveryBreakBecomesABlank)
{
    const struct {
        const char *name;
        std::string utf8;
    } cases[] = {
        {"CR LF", "a\r\nb"},  {"vertical tab", "a\x0B" "b"}, {"form feed", "a\x0C" "b"},
        {"next line", "a\xC2\x85" "b"}, {"line separator", "a\xE2\x80\xA8" "b"},
        {"paragraph separator", "a\xE2\x80\xA9" "b"}, {"start of a frame", "a\xEF\xB7\x90" "b"},
        {"end of a frame", "a\xEF\xB7\x91" "b"},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.utf8);
        // Each UTF-16 unit of a break becomes one blank, so the length is kept: CR LF gives two
        // blanks and every other break gives one.
        EXPECT_EQ(OneLineText(text), QString(text.size() - 2, u' ').prepend(u'a').append(u'b')) << c.name;
    }
    EXPECT_EQ(OneLineText(QString::fromUtf8("\xC2\x84\xEF\xB7\x8F\xEF\xB7\x92\t")),
              QString::fromUtf8("\xC2\x84\xEF\xB7\x8F\xEF\xB7\x92\t"))
        << "neighbours of the breaks stay";
}

TEST(CodePageTest, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    // Each character outside the code page becomes a single '?'. This includes a character stored
    // as a surrogate pair, which takes two UTF-16 units.
    EXPECT_EQ(ToCp1252(QString::fromUtf8("a\u0416b")), "a?b");
    EXPECT_EQ(ToCp1252(QString::fromUtf8("x\U0001F600y")), "x?y") << "one mark for a surrogate pair";
}

}  // namespace
