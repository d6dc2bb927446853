// The debug panel's text on a real X display (an Xvfb of its own): a drag with the real
// pointer from xdotool selects, and the selection becomes the X11 primary selection,
// which the offscreen platform lacks, as Ctrl+A's does. Skips itself when Xvfb or xdotool
// is missing.
#include "child_process.h"
#include "codepage.h"
#include "debug_log.h"
#include "own_display.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

using namespace consoletest;
using namespace testsupport;

namespace {

std::string g_skipReason;  // a tool is missing
std::string g_setupError;  // the tools are there but the display failed

bool Pointer(const QStringList &args)
{
    return RunX11Tool(QStringLiteral("xdotool"), args).has_value();
}

// A panel in a window of its own on the display, and the clipboard with its primary
// selection.
class DebugLogOnX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!g_skipReason.empty())
            GTEST_SKIP() << g_skipReason;
        ASSERT_TRUE(g_setupError.empty()) << g_setupError;
        ASSERT_TRUE(clipboard->supportsSelection());
        window.setGeometry(40, 40, 700, 200);
        log->setGeometry(3, 3, 680, 150);
    }

    QClipboard *clipboard = QGuiApplication::clipboard();
    QWidget window;
    DebugLog *log = new DebugLog(&window);
};

TEST_F(DebugLogOnX11, ADragWithThePointerSelectsAndSetsThePrimarySelection)
{
    const std::string line = "Daten Empfangen von 127.0.0.1:27015 (12)";
    log->appendLine(line);
    log->appendLine("FF FF FF FF 6C 00 ");
    window.show();
    ASSERT_TRUE(PumpUntil([&] { return window.isVisible() && !log->shownRows().isEmpty(); }, 5000));
    PumpUntil([] { return false; }, 300);  // let the window be mapped before the pointer comes

    // From just left of "Empfangen" on the first row to the end of the second line.
    const QFontMetrics fm = log->fontMetrics();
    const int y0 = 4 + fm.height() / 2;
    const QPoint from = log->viewport()->mapToGlobal(QPoint(4 + fm.horizontalAdvance("Daten ") + 1, y0));
    const QPoint to = log->viewport()->mapToGlobal(QPoint(log->viewport()->width() - 10, y0 + fm.height()));
    clipboard->setText(QStringLiteral("before"), QClipboard::Selection);
    ASSERT_TRUE(Pointer({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"}));
    ASSERT_TRUE(Pointer({"mousemove", QString::number(to.x()), QString::number(to.y())}));
    ASSERT_TRUE(Pointer({"mouseup", "1"}));
    const QString expected = FromCp1252(line).mid(6) + "\nFF FF FF FF 6C 00 ";
    EXPECT_TRUE(PumpUntil([&] { return clipboard->text(QClipboard::Selection) == expected; }, 5000))
        << "the primary selection holds \"" << clipboard->text(QClipboard::Selection).toStdString() << "\"";
    EXPECT_EQ(log->selectedText(), expected);
}

TEST_F(DebugLogOnX11, CtrlAOffersEveryLineAsThePrimarySelection)
{
    log->appendLine("Daten gesendet (12)");
    const std::uint8_t players[] = {0xFF, 0xFF, 0xFF, 0xFF, 'p', 'l', 'a', 'y', 'e', 'r', 's', 0x00};
    log->appendDump(players, sizeof players, 0, 0);
    window.show();
    ASSERT_TRUE(PumpUntil([&] { return window.isVisible() && !log->shownRows().isEmpty(); }, 5000));

    clipboard->setText(QStringLiteral("before"), QClipboard::Selection);
    QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
    const QString expected = "Daten gesendet (12)\nFF FF FF FF 70 6C 61 79 65 72 73 00 ";
    EXPECT_EQ(log->selectedText(), expected);
    EXPECT_TRUE(PumpUntil([&] { return clipboard->text(QClipboard::Selection) == expected; }, 5000))
        << "the primary selection holds \"" << clipboard->text(QClipboard::Selection).toStdString() << "\"";
}

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::optional<ChildProcess> xvfb;
    g_skipReason = MissingTool({"Xvfb", "xdotool"});
    if (g_skipReason.empty())
        g_setupError = UseOwnDisplay(xvfb);
    if (!g_skipReason.empty() || !g_setupError.empty())
        RunOffscreen();  // the test skips or fails without a display
    int rc = 0;
    {
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    xvfb.reset();
    return rc;
}
