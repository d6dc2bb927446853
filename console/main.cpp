#include "main.h"

#include "codepage.h"
#include "handler_text.h"
#include "one_line.h"
#include "text_capacity.h"
#include "frmquery.h"
#include "page_control.h"
#include "stdfuncs.h"
#include "string_grid.h"
#include "up_down.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>
#include <QStringList>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <system_error>

std::string ProgramFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}

Tfrm_main::Tfrm_main(ConsoleServices services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    if (!m_services.dialogs)
        m_services.dialogs = CreateWidgetDialogs(this);
    // While a reply is awaited the window keeps handling its events.
    UDPClient_.setIdleHook([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    buildWindow();
    // Placed before FormCreate, so that a box it raises is centred like the later ones.
    centreOnDesktop();
    Guarded([this] { FormCreate(); });
}

void Tfrm_main::centreOnDesktop()
{
    if (QScreen *s = screen()) {
        const QRect desk = s->availableGeometry();
        move(desk.center() - QPoint(width() / 2, height() / 2));
    }
}

Tfrm_main::~Tfrm_main()
{
    // No tick may reach a window that goes.
    querytimer->stop();
}

void Tfrm_main::stopTimersAndSounds()
{
    querytimer->stop();
    if (m_services.sound)
        m_services.sound->stop();
}

void Tfrm_main::FormCreate()
{
    BytesSent = 0;
    BytesReceived = 0;
    UpdateByteCounter();

    RconChallenge_.clear();
    ServerSelected = 0;
    LogCallback = TLogProc([this](const std::string &s) { LogDebugLine(s); },
                           [this](const std::uint8_t *d, std::size_t n, std::size_t from, std::size_t to) {
                               LogDebugDump(d, n, from, to);
                           });

    ServerEntries.clear();

    Options = TOptions{};

    pc_Server->setActivePageIndex(-1);

    std::error_code ec;
    const std::filesystem::path folder(m_services.programFolder);
    btn_cht->setEnabled(std::filesystem::exists(folder / "ostreltalk", ec));

    // A failing options file is reported, and the steps after it still run.
    const std::filesystem::path config = folder / "config.dat";
    if (std::filesystem::exists(config, ec))
        Guarded([&] { LoadOptions(config.string(), Options); });

    StartupDone = 0;
    PlayerInfo.Clear();

    static const char *const kDetailLabels[] = {"Nick", "ID", "WonID", "frags", "ping", "loss", "time", "IP"};
    for (int row = 0; row < 8; ++row)
        sg_addplayerinfo->setCell(0, row, QString::fromLatin1(kDetailLabels[row]));
    sg_banoverv->setCell(0, 0, QStringLiteral("WonID / IP"));
    sg_banoverv->setCell(1, 0, QStringLiteral("Time"));

    sg_addplayerinfo->setColWidth(1, sg_addplayerinfo->width() - sg_addplayerinfo->colWidth(0) - 9);
}

void Tfrm_main::FormShow()
{
    if (StartupDone != 0)
        return;
    // A failure of the list or of the start-up selection is reported, and the steps
    // after it still run, so the start-up work is done once.
    if (Options.LoadListOnStartup != 0) {
        const QString path = FromCp1252(Options.StandardListPath);
        if (QFileInfo::exists(path)) {
            bool loaded = false;
            runExchangeHandler([&] {
                loadServerListFile(path);
                loaded = true;
            });
            if (loaded) {
                // The whole selection runs before the window is on the screen.
                const std::int32_t number = Options.StartupServerNumber;
                if (Options.QueryOnStartup != 0 && number >= 1 && number <= ServerCount()) {
                    cb_servers->setCurrentIndex(number - 1);
                    runExchangeHandler([this] { cb_serversChange(); });
                }
                if (Options.QueryOnStartup == 0)
                    ud_queryserver->setMaximum(ServerCount());
                ud_queryserver->setMinimum(1);
                ud_queryserver->setPosition(1);
            }
        } else {
            m_services.dialogs->message(BoxKind::Error, QStringLiteral("Error"),
                                        path + QStringLiteral(" nicht gefunden"));
        }
    }
    Guarded([this] { ApplyOptionsToControls(); });
    StartupDone = 1;
}

void Tfrm_main::FormClose()
{
    ServerEntries.clear();
}

void Tfrm_main::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    if (!m_placed) {
        m_placed = true;
        centreOnDesktop();
    }
    Guarded([this] { FormShow(); });
}

void Tfrm_main::closeEvent(QCloseEvent *event)
{
    // The handler that waits may still use the server entries: close once it has ended.
    // At the end of the session the window goes at once, without FormClose, so that no
    // box of the handler waits for the operator; the loop ends when the handler returns.
    if (Busy()) {
        if (m_sessionEnding) {
            event->accept();
            emit quitRequested();
            return;
        }
        m_closePending = true;
        event->ignore();
        return;
    }
    bool agreed = true;
    Guarded([&] { agreed = FormCloseQuery(m_sessionEnding); });
    if (!agreed) {
        event->ignore();
        return;
    }
    Guarded([this] { FormClose(); });
    event->accept();
    emit quitRequested();
}

void Tfrm_main::Guarded(const std::function<void()> &handler)
{
    QString message;
    try {
        handler();
        return;
    } catch (const EConvertError &e) {
        // It quotes the text it could not read: a field of a server's status reply.
        message = OneLineText(FromCp1252(e.what()));
    } catch (const std::exception &e) {
        message = FromCp1252(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown exception");
    }
    showHandlerError(message);
}

void Tfrm_main::showHandlerError(const QString &message)
{
    try {
        m_services.dialogs->message(BoxKind::Error, ProgramTitle(), DefaultHandlerText(message));
    } catch (...) {
        // Nothing may leave a handler, not even a failing box.
    }
}

void Tfrm_main::runExchangeHandler(const std::function<void()> &handler)
{
    if (Busy())
        return;
    BusyScope busy(*this);
    Guarded(handler);
}

BusyScope::BusyScope(Tfrm_main &form) : m_form(form)
{
    ++m_form.m_busyDepth;
}

BusyScope::~BusyScope()
{
    if (--m_form.m_busyDepth == 0 && m_form.m_closePending) {
        m_form.m_closePending = false;
        // From the event loop, once the interrupted handler has returned.
        Tfrm_main *form = &m_form;
        QTimer::singleShot(0, form, [form] { form->close(); });
    }
}

std::string Tfrm_main::RconCommandText() const
{
    // A challenge fetched for any other reason (a selection, Chat, a late reply) chains an
    // empty command: a text typed but not sent never reaches a server.
    return m_chainCommandField ? ToCp1252(ed_rconcmd->text()) : std::string();
}

void Tfrm_main::AppendRconOutput(const std::string &line)
{
    AppendRconOutputLines({line});
}

void Tfrm_main::AppendRconOutputLines(const std::vector<std::string> &lines)
{
    // Only the newest lines that the page keeps go in, and as one insertion: a reply of
    // hundreds of thousands of lines costs one edit of the document, not one each. The
    // reply's line feeds have made the lines; a CR or other break inside one is a blank.
    QStringList kept;
    qsizetype characters = 0;
    for (auto it = lines.rbegin(); it != lines.rend() && kept.size() < m_maxRconLines; ++it) {
        QString line = OneLineText(FromServerText(*it));
        characters += line.size() + 1;  // and its line's end
        if (characters > m_maxRconCharacters && !kept.isEmpty())
            break;
        kept.append(std::move(line));
    }
    if (kept.isEmpty())
        return;
    std::reverse(kept.begin(), kept.end());
    mem_rcondata->appendPlainText(kept.join(u'\n'));
    keepRconCapacity();
}

void Tfrm_main::keepRconCapacity()
{
    // The oldest lines go, at least one line stays: a server's replies must not grow the
    // console without bound.
    KeepNewestLines(mem_rcondata->document(), m_maxRconLines, m_maxRconCharacters);
}
