// What the window suites share: a recorder for the window's modal boxes and dialogs,
// the command line for a fake server, and a view of the log's lines.
#pragma once

#include "chat_ui.h"
#include "main.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <ostream>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << "{";
    for (const auto &s : l)
        *os << " \"" << s.toStdString() << "\"";
    *os << " }";
}

namespace talktest {

struct Box {
    QString caption, text;
    friend bool operator==(const Box &, const Box &) = default;
    friend void PrintTo(const Box &b, std::ostream *os) { *os << "[" << b.caption.toStdString() << ": " << b.text.toStdString() << "]"; }
};

class RecordingUi : public talk::ChatUi {
public:
    void errorBox(QWidget *parent, const QString &caption, const QString &text) override;
    std::optional<QString> runSaveDialog(QFileDialog &dialog) override;

    std::vector<Box> boxes;
    std::deque<std::optional<QString>> saveAnswers;  // one per dialog run; none: cancel
    int dialogsRun = 0;
    QString dialogTitle, dialogSuffix, dialogSelectedFilter;
    QStringList dialogFilters;
};

// "-host", "-port", "-challenge", "-password", and the fifth when given.
std::vector<std::string> argsFor(const std::string &host, int port, const std::string &challenge,
                                 const std::string &password, std::optional<std::string> fifth = std::nullopt);

struct Line {
    QString text;
    QColor colour;
    bool bold = false;
};
// Each block of the log with the format of its first character; none for an empty log.
std::vector<Line> logLines(const Tfrm_chat &w);
QStringList logTexts(const Tfrm_chat &w);

// Processes window events until pred holds or the time is up.
bool pumpUntil(const std::function<bool()> &pred, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// A log line as the game server writes it.
std::string sayLine(const std::string &name, const std::string &team, const std::string &message);

}  // namespace talktest
