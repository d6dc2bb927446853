// The debug panel's text view: every line kept as it came, wrapped at the width, shown,
// scrolled, selected, copied and cleared, and only its newest lines kept.
#include "codepage.h"
#include "debug_log.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

struct LogRig {
    QWidget host;
    DebugLog *log = new DebugLog(&host);
    LogRig()
    {
        host.resize(700, 120);
        log->setGeometry(3, 3, 680, 76);  // the panel's size in the main window
        log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        host.show();
    }
};

std::string dumpOf(std::size_t n)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(i * 7);
        s += hex[b >> 4];
        s += hex[b & 0x0F];
        s += ' ';
    }
    return s;
}

std::string numbered(int i)
{
    return "line " + std::to_string(i);
}

constexpr int kMargin = 4;  // the panel's margin around its text

// The point a little right of the left edge of column `column` of a line, found in the
// rows on screen, so that a click there puts the place just before that character (or
// after the line's last one when column is its length). lines: what the log holds.
QPoint pointAt(const DebugLog &log, const QStringList &lines, int line, int column)
{
    const QStringList rows = log.shownRows();
    int row = 0;
    for (int l = 0; l < line; ++l) {  // past the rows of the lines before
        qsizetype taken = 0;
        do
            taken += rows[row++].size();
        while (taken < lines[l].size());
    }
    // A column at a row's end is the next row's start, unless the line ends there.
    qsizetype start = 0;
    while (column - start > rows[row].size() ||
           (column - start == rows[row].size() && start + rows[row].size() < lines[line].size()))
        start += rows[row++].size();
    const QFontMetrics fm = log.fontMetrics();
    const int x = kMargin + fm.horizontalAdvance(rows[row].left(column - start)) + 1;
    return {x, kMargin + row * fm.height() + fm.height() / 2};
}

// A mouse event as the window system delivers it, the buttons held included.
void mouse(QWidget *w, QEvent::Type type, QPoint p, Qt::MouseButtons held, Qt::KeyboardModifiers mods = {})
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, held, mods);
    QApplication::sendEvent(w, &e);
}

void drag(QWidget *w, QPoint from, QPoint to, Qt::KeyboardModifiers mods = {})
{
    mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
    mouse(w, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, mods);
    mouse(w, QEvent::MouseMove, to, Qt::LeftButton, mods);
    mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton, mods);
}

bool isBlankChar(QChar c)
{
    return c == ' ';
}

// A line comes back exactly as it came, a dump's text too.
TEST(DebugLogTest, EveryLineComesBackAsItCame)
{
    struct Case {
        const char *name;
        std::string text;
    };
    const Case cases[] = {
        {"a dump", "FF FF FF FF 6D 00 "},
        {"a dump of one byte", "0A "},
        {"lower-case hex is text", "ff ff "},
        {"a dump without its last blank", "FF FF FF FF"},
        {"a masked password", "FF FF FF FF 72 ** ** 20 "},
        {"a digit past F", "FG "},
        {"a size line", "Daten gesendet (12)"},
        {"the time-out", "TimeOut!!!"},
        {"an empty line", ""},
        {"Windows-1252 letters", "Daten Empfangen von \xE4\xF6\xFC"},
        {"a dump of 8192 bytes", dumpOf(8192)},
    };
    DebugLog log;
    for (const Case &c : cases)
        log.appendLine(c.text);
    ASSERT_EQ(log.lineCount(), static_cast<int>(std::size(cases)));
    QStringList all;
    for (int i = 0; i < log.lineCount(); ++i) {
        EXPECT_EQ(log.lineText(i), FromCp1252(cases[i].text)) << cases[i].name;
        all.push_back(FromCp1252(cases[i].text));
    }
    EXPECT_EQ(log.toPlainText(), all.join('\n'));
}

// A dump kept as the datagram's bytes reads as the dump's line, its masked bytes as "**".
TEST(DebugLogTest, ADumpKeptAsItsBytesReadsAsItsLine)
{
    struct Case {
        const char *name;
        std::vector<std::uint8_t> bytes;
        std::size_t from, to;
        std::string line;
    };
    const std::vector<std::uint8_t> rcon = {0xFF, 0xFF, 0xFF, 0xFF, 'r', 'c', 'o', 'n',
                                            ' ',  '7',  ' ',  'p',  'w', ' ', 'x', 0x00};
    const Case cases[] = {
        {"nothing masked", {0xFF, 0xFF, 0xFF, 0xFF, 0x6D, 0x00, 0x0A, 0xAB}, 0, 0, "FF FF FF FF 6D 00 0A AB "},
        {"the password masked", rcon, 11, 13, "FF FF FF FF 72 63 6F 6E 20 37 20 ** ** 20 78 00 "},
        {"a mask at the first byte", {0x70, 0x77, 0x20}, 0, 2, "** ** 20 "},
        {"a mask past the end stops at the end", {0x41, 0x42}, 1, 9, "41 ** "},
        {"an empty datagram", {}, 0, 0, ""},
    };
    DebugLog log;
    for (const Case &c : cases)
        log.appendDump(c.bytes.data(), c.bytes.size(), c.from, c.to);
    ASSERT_EQ(log.lineCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < log.lineCount(); ++i)
        EXPECT_EQ(log.lineText(i).toStdString(), cases[i].line) << cases[i].name;
}

// Past either bound the log drops its oldest lines: it holds the newest, and what it
// holds stays the same however many more come.
TEST(DebugLogTest, PastItsBoundTheLogHoldsTheNewestLinesAndNoMore)
{
    struct Case {
        const char *name;
        void (*append)(DebugLog &log, int i);
        std::size_t size;   // of each line's bytes
        int kept;           // the lines within the bounds
        int lastScreen;     // lines on the last screen: 0 for all the rows it shows
    };
    const Case cases[] = {
        {"short lines: the bound of lines",
         [](DebugLog &log, int i) { log.appendLine(QString::asprintf("line %07d", i).toStdString()); }, 12,
         DebugLog::kMaxLines, 0},
        {"dumps of 8,192 bytes: the bound of bytes",
         [](DebugLog &log, int i) {
             const std::vector<std::uint8_t> d(8192, static_cast<std::uint8_t>(i));
             log.appendDump(d.data(), d.size(), 0, 0);
         },
         8192, static_cast<int>(DebugLog::kMaxBytes / 8192), 1},
    };
    for (const bool shown : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (shown ? ", shown" : ", hidden"));
            LogRig rig;
            rig.log->setVisible(shown);
            DebugLog reference;  // the line that the log should hold as its first
            int appended = 0;
            const auto append = [&](int n) {
                for (int k = 0; k < n; ++k)
                    c.append(*rig.log, appended++);
            };
            append(c.kept + 1000);
            ASSERT_EQ(rig.log->lineCount(), c.kept);
            c.append(reference, 1000);
            c.append(reference, appended - 1);
            EXPECT_EQ(rig.log->lineText(0), reference.lineText(0));
            EXPECT_EQ(rig.log->lineText(c.kept - 1), reference.lineText(1));
            EXPECT_EQ(rig.log->byteCount(), c.kept * c.size);
            EXPECT_LE(rig.log->byteCount(), DebugLog::kMaxBytes);

            append(3 * c.kept);
            EXPECT_EQ(rig.log->lineCount(), c.kept);
            EXPECT_EQ(rig.log->byteCount(), c.kept * c.size) << "the memory of the kept lines grew";
            c.append(reference, appended - c.kept);
            EXPECT_EQ(rig.log->lineText(0), reference.lineText(2));
            if (shown) {
                EXPECT_TRUE(rig.log->lineText(c.kept - 1).endsWith(rig.log->shownRows().last()))
                    << "a view at the end follows it";
                const int lastScreen = c.lastScreen ? c.lastScreen : static_cast<int>(rig.log->shownRows().size());
                EXPECT_EQ(rig.log->verticalScrollBar()->maximum(), c.kept - lastScreen)
                    << "the bar counts the kept lines";
            }
        }
    }
}

// One line larger than the bound of bytes is still kept, alone.
TEST(DebugLogTest, TheNewestLineStaysWhenItAloneIsPastTheBound)
{
    DebugLog log;
    log.appendLine("before");
    log.appendLine(std::string(DebugLog::kMaxBytes + 1, 'x'));
    ASSERT_EQ(log.lineCount(), 1);
    EXPECT_EQ(log.lineText(0).size(), static_cast<qsizetype>(DebugLog::kMaxBytes + 1));
    log.appendLine("after");
    ASSERT_EQ(log.lineCount(), 1);
    EXPECT_EQ(log.lineText(0), "after");
}

TEST(DebugLogTest, AViewInTheMiddleKeepsItsLinesWhileTheOldestDrop)
{
    LogRig rig;
    for (int i = 0; i < DebugLog::kMaxLines; ++i)
        rig.log->appendLine(numbered(i));
    ASSERT_EQ(rig.log->shownRows().last(), QString::fromStdString(numbered(DebugLog::kMaxLines - 1)));
    rig.log->verticalScrollBar()->setValue(100);  // a drag of the bar
    ASSERT_EQ(rig.log->shownRows().first(), "line 100");
    for (int i = DebugLog::kMaxLines; i < DebugLog::kMaxLines + 40; ++i)
        rig.log->appendLine(numbered(i));
    EXPECT_EQ(rig.log->shownRows().first(), "line 100");
    EXPECT_EQ(rig.log->verticalScrollBar()->value(), 60);
    EXPECT_EQ(rig.log->lineText(0), "line 40");
}

// Lines dropped from the top of a view at the top: the view shows the oldest kept line,
// and a selection keeps what is left of it, by the text it had, not by its line numbers.
TEST(DebugLogTest, ASelectionThatReachesIntoDroppedLinesKeepsWhatIsLeft)
{
    struct Case {
        const char *name;
        int line0, column0, line1, column1;  // the drag, in the lines on screen
        QString left;                        // the selection after the first line is dropped
    };
    const Case cases[] = {
        {"from the dropped line into the next two", 0, 2, 2, 3, "line 1\nlin"},
        {"within the dropped line", 0, 2, 0, 5, ""},
        {"below the dropped line", 1, 1, 2, 3, "ine 1\nlin"},
        {"backwards into the dropped line", 2, 3, 0, 2, "line 1\nlin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogRig rig;
        rig.log->hide();
        for (int i = 0; i < DebugLog::kMaxLines; ++i)
            rig.log->appendLine(numbered(i));
        rig.log->show();  // at the top, as after "show Debuginfos"
        const QStringList lines = {"line 0", "line 1", "line 2"};
        ASSERT_EQ(rig.log->shownRows().mid(0, 3), lines);
        drag(rig.log->viewport(), pointAt(*rig.log, lines, c.line0, c.column0),
             pointAt(*rig.log, lines, c.line1, c.column1));
        ASSERT_FALSE(rig.log->selectedText().isEmpty());

        rig.log->appendLine(numbered(DebugLog::kMaxLines));
        EXPECT_EQ(rig.log->shownRows().first(), "line 1");
        EXPECT_EQ(rig.log->selectedText(), c.left);
        QGuiApplication::clipboard()->setText("before");
        QTest::keyClick(rig.log, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.left.isEmpty() ? "before" : c.left);
    }
}

TEST(DebugLogTest, LinesAddedWhileHiddenShowFromTheFirstWhenShown)
{
    LogRig rig;
    rig.log->hide();
    for (int i = 0; i < 5000; ++i)
        rig.log->appendLine(numbered(i));
    rig.log->show();
    const QStringList rows = rig.log->shownRows();
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows[0], "line 0");
    EXPECT_EQ(rows[2], "line 2");
    EXPECT_EQ(rig.log->verticalScrollBar()->maximum(), 5000 - rows.size());
}

TEST(DebugLogTest, ALongDumpWrapsAtTheWidthAndReadsRowByRow)
{
    LogRig rig;
    rig.log->appendLine("Daten Empfangen von 127.0.0.1:27015 (8.192)");
    const std::string dump = dumpOf(8192);
    rig.log->appendLine(dump);
    rig.log->appendLine("after");
    EXPECT_EQ(rig.log->shownRows().last(), "after") << "a view that showed the end follows it";
    QTest::keyClick(rig.log, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_FALSE(rig.log->horizontalScrollBar()->isVisible());
    // Row by row with the arrow key from the top to the end: each screen's first row, then
    // the rest of the last screen, are every row of the log in order.
    QStringList rows, screen, previous;
    for (int step = 0; step < 2000; ++step) {
        screen = rig.log->shownRows();
        ASSERT_FALSE(screen.isEmpty());
        if (screen == previous)
            break;  // the end is in view
        rows.push_back(screen.first());
        for (const QString &r : screen)
            EXPECT_LE(rig.log->fontMetrics().horizontalAdvance(r), rig.log->viewport()->width());
        previous = screen;
        QTest::keyClick(rig.log, Qt::Key_Down);
    }
    rows.removeLast();
    rows += screen;
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows.first(), "Daten Empfangen von 127.0.0.1:27015 (8.192)");
    EXPECT_EQ(rows.last(), "after");
    EXPECT_GT(rows.size(), 100) << "24,576 characters wrap into many rows";
    EXPECT_EQ(rows.mid(1, rows.size() - 2).join(QString()),
              QString::fromLatin1(dump.data(), static_cast<qsizetype>(dump.size())));
}

// A row breaks after a blank, as a memo's word wrap does; only a run of non-blanks wider
// than the row is split within it. A byte of a dump never loses a digit to the next row.
TEST(DebugLogTest, RowsBreakAtBlanksAndWithinARunOnlyWhenItIsWiderThanTheRow)
{
    struct Case {
        const char *name;
        std::string text;
    };
    const Case cases[] = {
        {"a dump", dumpOf(100)},
        {"a size line", "Daten Empfangen von 127.0.0.1:27015 (8.192) und noch mehr Worte hier"},
        {"a run without blanks", std::string(300, 'x')},
        {"a word, then a run wider than the row", "ab " + std::string(300, 'x') + " cd"},
    };
    for (const int width : {151, 167, 182, 199, 214, 230, 247, 266}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", width " + std::to_string(width));
            QWidget host;
            DebugLog *log = new DebugLog(&host);
            log->setGeometry(0, 0, width, 900);
            host.resize(width, 900);
            host.show();
            log->appendLine(c.text);
            const QString text = FromCp1252(c.text);
            const QStringList rows = log->shownRows();
            ASSERT_GT(rows.size(), 1);
            EXPECT_EQ(rows.join(QString()), text);
            const int room = log->viewport()->width() - 2 * kMargin;
            for (int r = 0; r < rows.size(); ++r) {
                QString shown = rows[r];
                while (shown.endsWith(' '))
                    shown.chop(1);
                EXPECT_LE(log->fontMetrics().horizontalAdvance(shown), room) << "row " << r << " is too wide";
                if (r + 1 == rows.size())
                    break;
                const bool endsAtBlank = isBlankChar(rows[r].back());
                const bool wholeRun = !rows[r].contains(' ') && !isBlankChar(rows[r + 1].front());
                EXPECT_TRUE(endsAtBlank || wholeRun)
                    << "row " << r << " \"" << rows[r].toStdString() << "\" breaks inside a word";
                // The row could not have taken the next row's first word as well.
                if (endsAtBlank) {
                    const QString next = rows[r + 1].section(' ', 0, 0);
                    EXPECT_GT(log->fontMetrics().horizontalAdvance(rows[r] + next), room - 2)
                        << "row " << r << " breaks early";
                }
            }
        }
    }
}

// What the mouse does, from place (line0, column0) to (line1, column1).
enum class Gesture { Drag, Click, ShiftClick, DoubleClick, DoubleClickAndDrag, DragBelowTheText };

struct SelectCase {
    const char *name;
    Gesture gesture;
    int line0, column0, line1, column1;
    // The expected text, as (line, column) to (line, column) of the log's lines.
    int fromLine, fromColumn, toLine, toColumn;
};

void PrintTo(const SelectCase &c, std::ostream *os)
{
    *os << c.name;
}

class DebugLogSelectTest : public ::testing::TestWithParam<SelectCase> {};

const QStringList kSelectLines = {
    "Daten Empfangen von 127.0.0.1:27015 (12)",
    QString::fromLatin1(dumpOf(100).c_str()),
    "TimeOut!!!",
};

QString textBetween(const QStringList &lines, int fromLine, int fromColumn, int toLine, int toColumn)
{
    QStringList parts;
    for (int l = fromLine; l <= toLine; ++l) {
        const int start = l == fromLine ? fromColumn : 0;
        const int end = l == toLine ? toColumn : static_cast<int>(lines[l].size());
        parts.push_back(lines[l].mid(start, end - start));
    }
    return parts.join('\n');
}

TEST_P(DebugLogSelectTest, TheMouseSelectsAndTheCopyKeysCopyTheLinesAsLogged)
{
    const SelectCase &c = GetParam();
    QWidget host;
    DebugLog *log = new DebugLog(&host);
    host.resize(700, 240);
    log->setGeometry(3, 3, 680, 200);
    host.show();
    for (const QString &line : kSelectLines)
        log->appendLine(ToCp1252(line));
    ASSERT_GT(log->shownRows().size(), kSelectLines.size() + 1) << "the dump wraps";
    QWidget *view = log->viewport();
    const QPoint p0 = pointAt(*log, kSelectLines, c.line0, c.column0);
    const QPoint p1 = pointAt(*log, kSelectLines, c.line1, c.column1);
    const QPoint belowTheText(p1.x(), view->height() - 2);
    switch (c.gesture) {
    case Gesture::Drag: drag(view, p0, p1); break;
    case Gesture::DragBelowTheText: drag(view, p0, belowTheText); break;
    case Gesture::Click: drag(view, p0, p0); break;
    case Gesture::ShiftClick:
        drag(view, p0, p0);
        drag(view, p1, p1, Qt::ShiftModifier);
        break;
    case Gesture::DoubleClick:
        drag(view, p0, p0);
        mouse(view, QEvent::MouseButtonPress, p0, Qt::LeftButton);
        mouse(view, QEvent::MouseButtonDblClick, p0, Qt::LeftButton);
        mouse(view, QEvent::MouseButtonRelease, p0, Qt::NoButton);
        break;
    case Gesture::DoubleClickAndDrag:
        drag(view, p0, p0);
        mouse(view, QEvent::MouseButtonPress, p0, Qt::LeftButton);
        mouse(view, QEvent::MouseButtonDblClick, p0, Qt::LeftButton);
        mouse(view, QEvent::MouseMove, p1, Qt::LeftButton);
        mouse(view, QEvent::MouseButtonRelease, p1, Qt::NoButton);
        break;
    }
    const QString expected = textBetween(kSelectLines, c.fromLine, c.fromColumn, c.toLine, c.toColumn);
    EXPECT_EQ(log->selectedText(), expected);

    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString before = "what the clipboard held";
    for (const auto &[key, name] : {std::pair{Qt::Key_C, "Ctrl+C"}, std::pair{Qt::Key_Insert, "Ctrl+Insert"}}) {
        clipboard->setText(before);
        QTest::keyClick(log, key, Qt::ControlModifier);
        EXPECT_EQ(clipboard->text(), expected.isEmpty() ? before : expected) << name;
    }
    // Offscreen Qt has no primary selection; an X11 display has.
    if (clipboard->supportsSelection() && !expected.isEmpty()) {
        EXPECT_EQ(clipboard->text(QClipboard::Selection), expected);
    }
}

const int kDump = static_cast<int>(kSelectLines[1].size());
INSTANTIATE_TEST_SUITE_P(
    DebugLog, DebugLogSelectTest,
    ::testing::Values(
        SelectCase{"a drag within a line", Gesture::Drag, 0, 6, 0, 15, 0, 6, 0, 15},
        SelectCase{"a drag backwards", Gesture::Drag, 0, 15, 0, 6, 0, 6, 0, 15},
        SelectCase{"a drag over a whole wrapped dump gives it without breaks", Gesture::Drag, 1, 0, 1, kDump, 1, 0, 1,
                   kDump},
        SelectCase{"a drag over a wrap inside a dump", Gesture::Drag, 1, 3, 1, 152, 1, 3, 1, 152},
        SelectCase{"a drag over three lines", Gesture::Drag, 0, 20, 2, 4, 0, 20, 2, 4},
        SelectCase{"a drag below the text ends at the end of the last line", Gesture::DragBelowTheText, 2, 3, 2, 3, 2,
                   3, 2, 10},
        SelectCase{"a click selects nothing", Gesture::Click, 0, 3, 0, 3, 0, 3, 0, 3},
        SelectCase{"a shift+click extends from the click before", Gesture::ShiftClick, 0, 0, 0, 5, 0, 0, 0, 5},
        SelectCase{"a double-click selects an address", Gesture::DoubleClick, 0, 22, 0, 22, 0, 20, 0, 29},
        SelectCase{"a double-click selects a byte of the dump", Gesture::DoubleClick, 1, 16, 1, 16, 1, 15, 1, 17},
        SelectCase{"a double-click and a drag extend by words", Gesture::DoubleClickAndDrag, 0, 8, 0, 18, 0, 6, 0,
                   19}),
    [](const auto &info) {
        std::string name = info.param.name;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Held past the bottom edge, a drag scrolls on by itself and takes the rows that come in.
TEST(DebugLogTest, ADragHeldBelowThePanelScrollsAndSelectsOn)
{
    LogRig rig;
    for (int i = 0; i < 50; ++i)
        rig.log->appendLine(numbered(i));
    QTest::keyClick(rig.log, Qt::Key_Home, Qt::ControlModifier);
    QWidget *view = rig.log->viewport();
    const QPoint start(kMargin + 1, kMargin + rig.log->fontMetrics().height() / 2);
    const QPoint below(start.x() + 20, view->height() + 30);
    mouse(view, QEvent::MouseButtonPress, start, Qt::LeftButton);
    mouse(view, QEvent::MouseMove, below, Qt::LeftButton);
    const bool scrolled = QTest::qWaitFor([&] { return rig.log->shownRows().last() == "line 20"; }, 10000);
    mouse(view, QEvent::MouseButtonRelease, below, Qt::NoButton);
    ASSERT_TRUE(scrolled) << "the view stayed at " << rig.log->shownRows().first().toStdString();
    const QStringList selected = rig.log->selectedText().split('\n');
    ASSERT_EQ(selected.size(), 21) << "to the last row in view";
    EXPECT_EQ(selected.first(), "line 0");
    EXPECT_EQ(selected[19], "line 19");
    EXPECT_FALSE(selected.last().isEmpty());
    EXPECT_TRUE(QString("line 20").startsWith(selected.last())) << selected.last().toStdString();
}

TEST(DebugLogTest, CtrlASelectsEveryLineAndCtrlCCopiesThem)
{
    LogRig rig;
    rig.log->appendLine("Daten gesendet (12)");
    rig.log->appendLine(dumpOf(300));
    rig.log->appendLine("TimeOut!!!");
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(rig.log, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(rig.log->selectedText(), rig.log->toPlainText());
    QTest::keyClick(rig.log, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), rig.log->toPlainText());
}

TEST(DebugLogTest, AViewAtTheEndFollowsNewLinesAndOneScrolledUpStays)
{
    LogRig rig;
    for (int i = 0; i < 50; ++i)
        rig.log->appendLine(numbered(i));
    EXPECT_EQ(rig.log->shownRows().last(), "line 49");
    rig.log->appendLine(numbered(50));
    EXPECT_EQ(rig.log->shownRows().last(), "line 50");

    rig.log->verticalScrollBar()->setValue(10);  // a drag of the bar
    EXPECT_EQ(rig.log->shownRows().first(), "line 10");
    rig.log->appendLine(numbered(51));
    EXPECT_EQ(rig.log->shownRows().first(), "line 10");
    QTest::keyClick(rig.log, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(rig.log->shownRows().last(), "line 51");
}

TEST(DebugLogTest, ClearEmptiesALongLog)
{
    LogRig rig;
    for (int i = 0; i < 20000; ++i)
        rig.log->appendLine(i % 2 ? dumpOf(64) : numbered(i));
    rig.log->scrollToEnd();
    rig.log->selectAll();
    rig.log->clear();
    EXPECT_EQ(rig.log->lineCount(), 0);
    EXPECT_EQ(rig.log->byteCount(), 0u);
    EXPECT_TRUE(rig.log->toPlainText().isEmpty());
    EXPECT_TRUE(rig.log->shownRows().isEmpty());
    EXPECT_EQ(rig.log->verticalScrollBar()->maximum(), 0);
    rig.log->appendLine("again");
    EXPECT_EQ(rig.log->shownRows(), QStringList{"again"});
    EXPECT_TRUE(rig.log->selectedText().isEmpty()) << "the selection went with the lines";
}

}  // namespace
