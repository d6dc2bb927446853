// The companion's window frm_chat: the live log of one game server, the message
// field that speaks to its players through the remote console, and the log's menu.
#pragma once

#include "UDPIOfuncs.h"  // DefaultLogPort
#include "chat_ui.h"
#include "log_listener.h"

#include <QElapsedTimer>
#include <QTextCharFormat>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QFileDialog;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolButton;

// Set by the start-up from the command line; the challenge is replaced when the server
// has refused the old one.
struct CompanionState {
    std::string ServerHost;
    std::int32_t ServerPort = 0;
    std::string RconChallenge;
    std::string RconPassword;  // only ever put into the commands sent to the server
    std::int32_t LocalPort = 0;
};

class Tfrm_chat : public QWidget {
    Q_OBJECT

public:
    // What the log view holds: the newest lines up to these bounds, whichever comes first
    // (a character is one UTF-16 unit, two bytes of text: 16 MiB; the document's buffer
    // takes a few times that at its peak). 100,000 lines of up to 82 characters (83 with
    // the break) fit.
    static constexpr int kMaxLogLines = 100000;
    static constexpr int kMaxLogCharacters = 8 << 20;

    // args: the command-line arguments after the program file. Runs the start-up.
    Tfrm_chat(const std::vector<std::string> &args, talk::ChatUi &ui, QWidget *parent = nullptr);
    ~Tfrm_chat() override;

    QPlainTextEdit *mem_display = nullptr;
    QWidget *pn_Send = nullptr;
    QLineEdit *ed_msg = nullptr;
    QToolButton *btn_sendmsg = nullptr;
    talk::LogListener UDPServer;
    QMenu *pm_memo = nullptr;
    QAction *ClearLog1 = nullptr;
    QAction *SaveLog1 = nullptr;
    QAction *StayonTop1 = nullptr;
    QFileDialog *dlg_save = nullptr;  // made when Save is first chosen

    void RenderLogLine(const std::string &text);
    // Smaller bounds than the defaults, for tests.
    void setLogCapacity(int lines, int characters)
    {
        m_maxLines = lines;
        m_maxCharacters = characters;
    }
    // The clock by which the rcon commands sent time out; tests set one of their own.
    void setClock(std::function<std::chrono::steady_clock::time_point()> now) { m_now = std::move(now); }
    void btn_sendmsgClick();
    void ed_msgKeyDown(QKeyEvent *event);
    void mem_displayKeyPress(const QString &typed);
    void FormClose();
    // The end asked for from outside (a signal): closes as the close box does, but nobody
    // may be there to press OK, so a failure on the way out goes to standard error.
    void closeUnattended();
    void FormResize();
    void ClearLog1Click();
    void SaveLog1Click();
    void StayonTop1Click();

    // The start-up refused the command line: the program ends without showing the window.
    bool refused() const { return m_refused; }
    const CompanionState &state() const { return m_state; }
    std::int32_t listenPort() const { return m_listenPort; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate(const std::vector<std::string> &args);
    void drainLogQueue();
    void drainPass();
    void holdRepaintToFrame();
    void showFrame();
    void moveCaretToEnd();
    void appendLine(const QString &text, const QTextCharFormat &format);
    void keepCapacity();
    void send(const std::string &command, bool retried = false);
    // A reply of the server to the companion's rcon commands answers the oldest one
    // awaited. Once that pairing is sure, its refusal of the stale challenge fetches a
    // new challenge and sends the command once more with it. True when the datagram was
    // taken up so.
    bool takeRconReply(const std::string &text);
    // Stops waiting for the commands, and the challenge, that the server has not answered
    // within kAnswerTimeout.
    void forgetUnanswered();
    // Waits, for a bounded time, until every rcon command sent is answered (retried once
    // where the server refused its challenge), rendering the lines that come meanwhile.
    void awaitRconAnswers();
    void startListener();
    void makeSaveDialog();
    void saveLog(const QString &fileName);
    void showError(const std::string &message);
    void showFehler(const std::string &message);
    template <class F>
    void guarded(F &&handler);

    talk::ChatUi &m_ui;
    CompanionState m_state;
    std::int32_t m_listenPort = DefaultLogPort;
    QTextCharFormat m_defaultFormat;
    bool m_refused = false;
    bool m_closed = false;
    bool m_unattended = false;  // failures go to standard error, not into a box
    bool m_inDrainPass = false;
    // The rcon commands sent that no reply has answered yet, oldest first, each until its
    // time-out; the server answers them in order. Bounded, since a reply may be lost.
    struct Unanswered {
        std::string command;
        std::chrono::steady_clock::time_point sent;
        bool retried = false;  // it went once more with a new challenge
    };
    static constexpr std::size_t kMaxUnanswered = 8;
    std::deque<Unanswered> m_unanswered;
    // Refused for their challenge by a reply that came while other commands were awaited.
    // A reply names no command: the pairing in turn is sure only once every command
    // awaited with it has its reply, and unknown when one of them is no longer waited for.
    std::vector<std::string> m_refusedInTurn;
    std::vector<std::string> m_awaitingChallenge;  // refused for their challenge
    bool m_challengeAsked = false;                  // "challenge rcon" is out
    std::chrono::steady_clock::time_point m_challengeSent;
    std::function<std::chrono::steady_clock::time_point()> m_now = [] { return std::chrono::steady_clock::now(); };

    // The log view repaints at most once a frame of the display, however fast lines come.
    QTimer m_frame;
    QElapsedTimer m_sinceFrame;
    int m_frameMs = 16;
    int m_maxLines = kMaxLogLines;
    int m_maxCharacters = kMaxLogCharacters;
};
