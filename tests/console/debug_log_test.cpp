// The debug panel's text view: every line kept as it came, wrapped at the width, shown,
// scrolled and cleared, however many lines it holds.
#include "codepage.h"
#include "debug_log.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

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

// The packed form of a dump must give back exactly the text that came in.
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
    rig.log->clear();
    EXPECT_EQ(rig.log->lineCount(), 0);
    EXPECT_TRUE(rig.log->toPlainText().isEmpty());
    EXPECT_TRUE(rig.log->shownRows().isEmpty());
    EXPECT_EQ(rig.log->verticalScrollBar()->maximum(), 0);
    rig.log->appendLine("again");
    EXPECT_EQ(rig.log->shownRows(), QStringList{"again"});
}

}  // namespace
