/*
 * Gives the window suites a ChatUi that records boxes and answers save dialogs from a queue,
 * builds dashed command lines, and reads the log back as lines with their colour and weight.
 */
#include "window_support.h"

#include "fake_game_server.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QTextBlock>
#include <QTextDocument>
#include <QPlainTextEdit>

namespace talktest {

void RecordingUi::errorBox(QWidget *, const QString &caption, const QString &text)
{
    boxes.push_back({caption, text});
}

std::optional<QString> RecordingUi::runSaveDialog(QFileDialog &dialog)
{
    // The dialog's title, filters and suffix are captured before answering, so tests can check
    // them even when the dialog is cancelled.
    ++dialogsRun;
    dialogTitle = dialog.windowTitle();
    dialogFilters = dialog.nameFilters();
    dialogSuffix = dialog.defaultSuffix();
    dialogSelectedFilter = dialog.selectedNameFilter();
    // An empty queue cancels, the same as a queued nullopt.
    if (saveAnswers.empty())
        return std::nullopt;
    auto answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

std::vector<std::string> argsFor(const std::string &host, int port, const std::string &challenge,
                                 const std::string &password, std::optional<std::string> fifth)
{
    // The fifth argument is added as given, with no dash, so a test can choose whether it has one.
    std::vector<std::string> a = {"-" + host, "-" + std::to_string(port), "-" + challenge, "-" + password};
    if (fifth)
        a.push_back(*fifth);
    return a;
}

std::vector<Line> logLines(const Tfrm_chat &w)
{
    std::vector<Line> out;
    const QTextDocument *doc = w.mem_display->document();
    // A document always holds at least one block, so without this check an empty log would read as
    // one empty line.
    if (doc->isEmpty())
        return out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        // A block with no fragment, an empty line, reads as black and not bold.
        Line l{b.text(), Qt::black, false};
        auto it = b.begin();
        if (!it.atEnd()) {
            const QTextCharFormat f = it.fragment().charFormat();
            l.colour = f.foreground().color();
            l.bold = f.fontWeight() >= QFont::Bold;
        }
        out.push_back(l);
    }
    return out;
}

QStringList logTexts(const Tfrm_chat &w)
{
    QStringList out;
    for (const auto &l : logLines(w))
        out << l.text;
    return out;
}

bool pumpUntil(const std::function<bool()> &pred, std::chrono::milliseconds timeout)
{
    return fake::waitUntil(
        [&] {
            // Events are processed on every poll, so the window's socket and timer handlers run
            // while the test waits.
            QCoreApplication::processEvents();
            return pred();
        },
        timeout);
}

std::string sayLine(const std::string &name, const std::string &team, const std::string &message)
{
    return "L 12/16/2026 - 10:00:00: \"" + name + "<2><STEAM_0:1:1><" + team + ">\" say \"" + message + "\"\n";
}

}  // namespace talktest
