#include "main.h"

#include "UDPIOfuncs.h"
#include "codepage.h"
#include "datafuncs.h"
#include "handler_text.h"
#include "log_file.h"
#include "log_render.h"
#include "one_line.h"
#include "text_capacity.h"
#include "secret_lines.h"
#include "stdfuncs.h"
#include "whole_file.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QPlainTextEdit>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>

namespace {

constexpr int kPanelHeight = 24;
constexpr int kButtonWidth = 51;
// How long one pass over the hand-over queue may hold the window before it lets
// painting and input in; the pass then goes on from the next text.
constexpr std::chrono::milliseconds kDrainSlice{50};

const std::string kRefusal = "Dieses Programm darf nur von Ostrel aufgerufen werden";
const std::string kPortIgnored = "Port Parameter falsch! Wird ignoriert";

QTextCharFormat lineFormat(talk::Rgb colour, bool bold)
{
    QTextCharFormat f;
    f.setForeground(QColor(colour.r, colour.g, colour.b));
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}

// How long closing waits for the server to answer its LOG OFF (and, after a refused
// challenge, a new challenge and the second LOG OFF).
constexpr std::chrono::milliseconds kCloseAnswerWait{1500};
// How long an rcon command, or the challenge request, is waited for: as long as closing
// waits. One that the server has not answered by then is no longer waited for.
constexpr std::chrono::milliseconds kAnswerTimeout = kCloseAnswerWait;

// A remote-console reply ('l'). A log line ("log ...") starts with the same byte and
// is none.
bool isRconReply(const std::string &d)
{
    return d.size() >= 5 && d.compare(0, 4, "\xFF\xFF\xFF\xFF") == 0 && d[4] == 'l' && d.compare(4, 4, "log ") != 0;
}

bool isChallengeReply(const std::string &d)
{
    return d.compare(0, 4, "\xFF\xFF\xFF\xFF") == 0 && d.compare(4, kChallengeRequest.size() + 1, kChallengeRequest + " ") == 0;
}

// A whole decimal number (optional sign, digits) or the conversion error.
std::int32_t toInteger(const std::string &text)
{
    if (const auto v = ParseDecimal(text))
        return *v;
    throw EConvertError("'" + text + "' ist kein g\xFCltiger Integerwert");
}

// The value after the leading "-", or nothing when the argument lacks it.
std::optional<std::string> dashValue(const std::string &arg)
{
    if (arg.empty() || arg[0] != '-')
        return std::nullopt;
    return arg.substr(1);
}

}  // namespace

Tfrm_chat::Tfrm_chat(const std::vector<std::string> &args, talk::ChatUi &ui, QWidget *parent)
    : QWidget(parent),
      UDPServer([this] { QMetaObject::invokeMethod(this, &Tfrm_chat::drainLogQueue, Qt::QueuedConnection); }),
      m_ui(ui)
{
    setWindowTitle("Chat");
    QFont font("MS Sans Serif");
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);

    mem_display = new QPlainTextEdit(this);
    mem_display->setObjectName("mem_display");
    mem_display->setFrameShape(QFrame::NoFrame);
    mem_display->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mem_display->setTabChangesFocus(true);
    mem_display->document()->setUndoRedoEnabled(false);  // the log would keep every line twice
    QPalette logPal = mem_display->palette();
    logPal.setColor(QPalette::Base, Qt::white);  // the line colours are fixed, so is the ground
    logPal.setColor(QPalette::Text, Qt::black);
    mem_display->setPalette(logPal);
    mem_display->setContextMenuPolicy(Qt::CustomContextMenu);
    mem_display->installEventFilter(this);

    pn_Send = new QWidget(this);
    pn_Send->setObjectName("pn_Send");
    ed_msg = new QLineEdit(pn_Send);
    ed_msg->setObjectName("ed_msg");
    ed_msg->installEventFilter(this);
    btn_sendmsg = new QToolButton(pn_Send);
    btn_sendmsg->setObjectName("btn_sendmsg");
    btn_sendmsg->setText("Send");
    btn_sendmsg->setAutoRaise(true);
    btn_sendmsg->setFocusPolicy(Qt::NoFocus);  // a speed button takes no focus
    connect(btn_sendmsg, &QToolButton::clicked, this, [this] { btn_sendmsgClick(); });
    setTabOrder(mem_display, ed_msg);

    pm_memo = new QMenu(this);
    ClearLog1 = pm_memo->addAction("ClearLog...");
    SaveLog1 = pm_memo->addAction("Save...");
    StayonTop1 = pm_memo->addAction("Stay on Top");
    StayonTop1->setCheckable(true);
    connect(ClearLog1, &QAction::triggered, this, [this] { ClearLog1Click(); });
    connect(SaveLog1, &QAction::triggered, this, [this] { SaveLog1Click(); });
    connect(StayonTop1, &QAction::triggered, this, [this] { StayonTop1Click(); });
    connect(mem_display, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pm_memo->popup(mem_display->viewport()->mapToGlobal(pos)); });

    m_frame.setSingleShot(true);
    m_frame.setTimerType(Qt::PreciseTimer);
    connect(&m_frame, &QTimer::timeout, this, [this] { showFrame(); });
    m_sinceFrame.start();

    resize(367, 240);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    FormResize();
    mem_display->setFocus();

    FormCreate(args);
}

Tfrm_chat::~Tfrm_chat()
{
    UDPServer.stop();  // no wake may reach this window once it goes
}

template <class F>
void Tfrm_chat::guarded(F &&handler)
{
    try {
        handler();
    } catch (const std::exception &e) {
        showError(e.what());
    } catch (...) {
        showError("Unknown error");
    }
}

void Tfrm_chat::showError(const std::string &message)
{
    const QString text = DefaultHandlerText(FromCp1252(message));
    if (m_unattended) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(ProgramTitle()), qPrintable(QString(text).replace('\n', ' ')));
        return;
    }
    m_ui.errorBox(this, ProgramTitle(), text);
}

void Tfrm_chat::showFehler(const std::string &message)
{
    m_ui.errorBox(this, "Fehler", FromCp1252(message));
}

void Tfrm_chat::FormCreate(const std::vector<std::string> &args)
{
    guarded([&] {
        if (args.size() < 4) {
            showFehler(kRefusal);
            m_refused = true;
            return;
        }
        // The first argument that lacks its "-" refuses the start; nothing after it runs.
        auto value = [&](std::size_t i) {
            auto v = dashValue(args[i]);
            if (!v) {
                showFehler(kRefusal);
                m_refused = true;
            }
            return v;
        };
        const auto host = value(0);
        if (!host)
            return;
        m_state.ServerHost = *host;
        const auto port = value(1);
        if (!port)
            return;
        m_state.ServerPort = toInteger(*port);
        const auto challenge = value(2);
        if (!challenge)
            return;
        m_state.RconChallenge = *challenge;
        const auto password = value(3);
        if (!password)
            return;
        m_state.RconPassword = *password;
        if (args.size() == 5) {
            if (const auto local = dashValue(args[4])) {
                m_state.LocalPort = toInteger(*local);
                m_listenPort = m_state.LocalPort;
            } else {
                showFehler(kPortIgnored);
            }
        }
        m_defaultFormat = lineFormat(talk::kBlack, false);
        m_defaultFormat.setFontItalic(false);
        m_defaultFormat.setFontUnderline(false);
        m_defaultFormat.setFontStrikeOut(false);
        mem_display->setCurrentCharFormat(m_defaultFormat);
        startListener();
    });
}

void Tfrm_chat::startListener()
{
    UDPServer.start(m_listenPort, m_state.ServerHost);
}

void Tfrm_chat::holdRepaintToFrame()
{
    if (m_frame.isActive())
        return;
    if (const QScreen *s = screen(); s && s->refreshRate() >= 20)
        m_frameMs = std::max(1, static_cast<int>(1000 / s->refreshRate()));
    // Lines a frame or more after the last repaint show at once, as the view repaints
    // them itself; those that follow sooner wait for the next frame.
    if (m_sinceFrame.elapsed() >= m_frameMs) {
        m_sinceFrame.restart();
        return;
    }
    mem_display->setUpdatesEnabled(false);
    m_frame.start(static_cast<int>(std::max<qint64>(0, m_frameMs - m_sinceFrame.elapsed())));
}

void Tfrm_chat::showFrame()
{
    // The lines that came while the frame was held go into this repaint.
    drainPass();
    mem_display->setUpdatesEnabled(true);  // repaints the view and its scroll bar once
    m_sinceFrame.restart();
}

void Tfrm_chat::drainLogQueue()
{
    holdRepaintToFrame();
    drainPass();
}

void Tfrm_chat::drainPass()
{
    guarded([&] {
        const auto until = std::chrono::steady_clock::now() + kDrainSlice;
        // One edit of the document per pass, so the view lays out and scrolls once for
        // its lines; the caret goes to the end when the pass is over (no event can see
        // it between two lines of one pass). The oldest lines go after that edit, in one
        // of their own: in the same edit the change would span the whole log, and the
        // view would lay out every line it keeps once per pass.
        struct Pass {
            Tfrm_chat &w;
            QTextCursor edit;
            explicit Pass(Tfrm_chat &chat) : w(chat), edit(chat.mem_display->document())
            {
                edit.beginEditBlock();
                w.m_inDrainPass = true;
            }
            ~Pass()
            {
                w.m_inDrainPass = false;
                edit.endEditBlock();
                w.keepCapacity();
                w.moveCaretToEnd();
            }
        };
        bool more = false;
        {
            Pass pass(*this);
            std::string text;
            // While a frame is held, the lines that follow wait for it without waking
            // this thread one by one: at a steady rate each wake costs more than its line.
            while (UDPServer.take(text, !m_frame.isActive())) {
                if (!takeRconReply(text))
                    RenderLogLine(text);
                if (std::chrono::steady_clock::now() >= until) {
                    more = true;
                    break;
                }
            }
        }
        if (more)
            QMetaObject::invokeMethod(this, &Tfrm_chat::drainLogQueue, Qt::QueuedConnection);
    });
}

void Tfrm_chat::appendLine(const QString &text, const QTextCharFormat &format)
{
    QTextCursor c(mem_display->document());
    c.movePosition(QTextCursor::End);
    if (!mem_display->document()->isEmpty())
        c.insertBlock(QTextBlockFormat(), format);
    else
        c.setBlockCharFormat(format);
    // Plain text in its own format: nothing in a name or message is read as markup, and
    // no line break in it starts a line of its own.
    c.insertText(OneLineText(text), format);
    if (!m_inDrainPass)
        keepCapacity();
}

void Tfrm_chat::keepCapacity()
{
    // The oldest lines go, at least one line stays: a flood (anyone can send datagrams
    // from the server's address) must not grow the companion without bound.
    KeepNewestLines(mem_display->document(), m_maxLines, m_maxCharacters);
}

void Tfrm_chat::RenderLogLine(const std::string &text)
{
    // A line that records an rcon request, or shows the password, is neither shown nor
    // saved (the log is what gets saved).
    auto line = talk::RecordsRconRequest(text) ? std::nullopt : talk::ParseLogLine(text);
    if (line && talk::ShowsPassword(line->text, m_state.RconPassword))
        line.reset();
    if (line) {
        const bool chat = line->colour == talk::kBlack && !line->bold;
        appendLine(FromServerText(line->text), chat ? m_defaultFormat : lineFormat(line->colour, line->bold));
    }
    if (!m_inDrainPass)
        moveCaretToEnd();
}

void Tfrm_chat::moveCaretToEnd()
{
    QTextCursor end = mem_display->textCursor();
    end.movePosition(QTextCursor::End);
    mem_display->setTextCursor(end);  // replaces any selection; scrolls the end into view
}

void Tfrm_chat::send(const std::string &command, bool retried)
{
    if (!UDPServer.running())
        startListener();
    UDPServer.send(m_state.ServerHost, m_state.ServerPort,
                   CommandDatagram(RconRequest(m_state.RconChallenge, m_state.RconPassword, command)));
    m_unanswered.push_back({command, m_now(), retried});
    if (m_unanswered.size() > kMaxUnanswered) {
        m_unanswered.pop_front();
        m_refusedInTurn.clear();
    }
}

void Tfrm_chat::forgetUnanswered()
{
    const auto now = m_now();
    while (!m_unanswered.empty() && now - m_unanswered.front().sent >= kAnswerTimeout) {
        m_unanswered.pop_front();
        m_refusedInTurn.clear();
    }
    if (m_challengeAsked && now - m_challengeSent >= kAnswerTimeout) {
        m_challengeAsked = false;
        m_awaitingChallenge.clear();
    }
}

bool Tfrm_chat::takeRconReply(const std::string &text)
{
    forgetUnanswered();
    if (m_challengeAsked && isChallengeReply(text)) {
        m_challengeAsked = false;
        m_state.RconChallenge = ParseChallenge(reinterpret_cast<const std::uint8_t *>(text.data()),
                                               static_cast<std::int32_t>(text.size()));
        std::vector<std::string> commands;
        commands.swap(m_awaitingChallenge);
        // A failed send is shown; the lines around it go on.
        for (const std::string &command : commands)
            guarded([&] { send(command, true); });
        return true;
    }
    if (!isRconReply(text) || m_unanswered.empty())
        return false;
    const Unanswered answered = m_unanswered.front();
    m_unanswered.pop_front();
    // A server that restarted refuses the old challenge. A second refusal is its answer.
    const auto refusal = DecodeRconRefusal(reinterpret_cast<const std::uint8_t *>(text.data()),
                                           static_cast<std::int32_t>(text.size()));
    const bool refused = refusal && refusal->staleChallenge && !answered.retried;
    if (refused)
        m_refusedInTurn.push_back(answered.command);
    // Every command awaited has had its reply: each was its own. Until then, a command
    // that may have been answered, or whose reply another may be, is not sent again.
    if (!m_unanswered.empty() || m_refusedInTurn.empty())
        return refused;
    m_awaitingChallenge.insert(m_awaitingChallenge.end(), m_refusedInTurn.begin(), m_refusedInTurn.end());
    m_refusedInTurn.clear();
    if (!m_challengeAsked)
        guarded([&] {
            UDPServer.send(m_state.ServerHost, m_state.ServerPort, CommandDatagram(kChallengeRequest));
            m_challengeAsked = true;
            m_challengeSent = m_now();
        });
    return refused;
}

void Tfrm_chat::awaitRconAnswers()
{
    const auto until = std::chrono::steady_clock::now() + kCloseAnswerWait;
    std::string text;
    while ((!m_unanswered.empty() || m_challengeAsked) && UDPServer.running()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !UDPServer.waitTake(text, left))
            return;
        if (!takeRconReply(text))
            guarded([&] { RenderLogLine(text); });
    }
}

void Tfrm_chat::btn_sendmsgClick()
{
    guarded([&] {
        const std::string message = ToCp1252(ed_msg->text());
        send("say " + message);
        appendLine(FromCp1252("ServerAdmin :  \"" + message + "\""), lineFormat(talk::kGreen, true));
        moveCaretToEnd();  // as after a log line, so the echo is in view
        mem_display->setFocus();
        ed_msg->clear();
    });
}

void Tfrm_chat::ed_msgKeyDown(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        btn_sendmsgClick();
}

void Tfrm_chat::mem_displayKeyPress(const QString &typed)
{
    ed_msg->setFocus();
    ed_msg->setText(typed);
    ed_msg->setCursorPosition(static_cast<int>(typed.size()));
}

bool Tfrm_chat::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mem_display && event->type() == QEvent::InputMethod) {
        // A character composed by the input method (a dead key, a compose sequence) is
        // typed input like any other: it starts a message and never lands in the log.
        const QString typed = static_cast<QInputMethodEvent *>(event)->commitString();
        if (!typed.isEmpty())
            mem_displayKeyPress(typed);
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == ed_msg) {
        ed_msgKeyDown(key);
        return false;  // the edit handles the key as usual afterwards
    }
    if (watched == mem_display) {
        // Tab moves the focus; Ctrl combinations stay the log's shortcuts (copy, select all).
        // Delete carries the text DEL here, but it is an editing key, not a typed character.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Delete ||
            (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) || key->text().isEmpty())
            return false;
        mem_displayKeyPress(key->text());
        return true;  // the log itself is not changed by typing
    }
    return QWidget::eventFilter(watched, event);
}

void Tfrm_chat::closeEvent(QCloseEvent *event)
{
    if (!m_closed) {
        m_closed = true;
        FormClose();
    }
    event->accept();
}

void Tfrm_chat::closeUnattended()
{
    m_unattended = true;
    close();
}

void Tfrm_chat::FormClose()
{
    guarded([&] { send("LOG OFF"); });
    awaitRconAnswers();
    UDPServer.stop();
}

void Tfrm_chat::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void Tfrm_chat::FormResize()
{
    const int w = width();
    const int h = height();
    mem_display->setGeometry(0, 0, w, std::max(0, h - kPanelHeight));
    pn_Send->setGeometry(0, h - kPanelHeight, w, kPanelHeight);
    ed_msg->setGeometry(0, 2, std::max(0, w - kButtonWidth - 2), 21);
    btn_sendmsg->setGeometry(w - kButtonWidth - 1, 1, kButtonWidth, 22);
}

void Tfrm_chat::ClearLog1Click()
{
    mem_display->clear();
}

void Tfrm_chat::makeSaveDialog()
{
    dlg_save = new QFileDialog(this, "Save Chat-Log");
    dlg_save->setAcceptMode(QFileDialog::AcceptSave);
    dlg_save->setFileMode(QFileDialog::AnyFile);
    dlg_save->setOption(QFileDialog::HideNameFilterDetails);
    dlg_save->setOption(QFileDialog::DontConfirmOverwrite);  // replacing asks nothing
    dlg_save->setNameFilters({"Text - File  [*.txt] (*.txt)", "RTF - File  [*.rtf] (*.rtf)",
                              "All Files  [*.*] (*)"});
    dlg_save->setDefaultSuffix("txt");
    // A name typed without extension gets the one of the chosen entry (".txt" for all files).
    connect(dlg_save, &QFileDialog::filterSelected, this, [this](const QString &filter) {
        dlg_save->setDefaultSuffix(filter.startsWith("RTF") ? "rtf" : "txt");
    });
}

void Tfrm_chat::SaveLog1Click()
{
    guarded([&] {
        // Made at the first save, not with the window: making it loads icons (seconds
        // under load, before the port is bound), and its end writes the user's Qt
        // settings, which a run without a save has no business touching.
        if (!dlg_save)
            makeSaveDialog();
        dlg_save->selectNameFilter(dlg_save->nameFilters().constFirst());
        dlg_save->setDefaultSuffix("txt");
        if (const auto name = m_ui.runSaveDialog(*dlg_save))
            saveLog(*name);
    });
}

void Tfrm_chat::saveLog(const QString &fileName)
{
    std::vector<talk::LogParagraph> lines;
    const QTextDocument *doc = mem_display->document();
    if (!doc->isEmpty()) {
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            talk::LogParagraph line;
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (!f.isValid())
                    continue;
                const QColor c = f.charFormat().foreground().color();
                line.push_back({f.text().toStdString(),
                                {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                                 static_cast<std::uint8_t>(c.blue())},
                                f.charFormat().fontWeight() >= QFont::Bold});
            }
            lines.push_back(std::move(line));
        }
    }
    const std::string path = QFile::encodeName(fileName).toStdString();
    const std::string bytes = talk::IsRtfFileName(path) ? talk::EncodeRtf(lines) : talk::EncodePlainText(lines);
    try {
        WriteWholeFile(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    } catch (const EWriteFileError &) {
        throw Exception("Das Speichern des Streams ist mi\xDFlungen");
    } catch (const ECreateFileError &) {
        throw Exception("Datei " + ToCp1252(fileName) + " kann nicht erstellt werden");
    }
}

void Tfrm_chat::StayonTop1Click()
{
    const bool onTop = !(windowFlags() & Qt::WindowStaysOnTopHint);
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown)
        show();  // changing the flags hides the window
    StayonTop1->setChecked(onTop);
}
