// The Admin page: the remote-console command field, its output, and the indicator; and
// the wiring of the Admin and Players pages.
#include "main.h"

#include "UDPIOfuncs.h"
#include "codepage.h"
#include "datafuncs.h"

#include <QCheckBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Hands every key that reaches the command field to ed_rconcmdKeyDown, and lets the
// field receive it as usual.
class CommandKeyFilter : public QObject {
public:
    explicit CommandKeyFilter(Tfrm_main &form) : QObject(&form), m_form(form) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const int code = key->key();
            const Qt::KeyboardModifiers modifiers = key->modifiers();
            m_form.runExchangeHandler([this, code, modifiers] { m_form.ed_rconcmdKeyDown(code, modifiers); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Tfrm_main &m_form;
};

// Puts the focus back into the command field on every way out of the key handler, so
// it is there again also after a box.
class FocusBack {
public:
    explicit FocusBack(QLineEdit *field) : m_field(field) {}
    ~FocusBack() { m_field->setFocus(Qt::OtherFocusReason); }
    FocusBack(const FocusBack &) = delete;
    FocusBack &operator=(const FocusBack &) = delete;

private:
    QLineEdit *m_field;
};

}  // namespace

void Tfrm_main::btn_sendrconcmdClick()
{
    // Without a challenge, the challenge reply sends the typed command, its echo and its
    // output lines, and the field keeps its text.
    if (!RconChallengeKnown(true))
        return;
    const std::string command = ToCp1252(ed_rconcmd->text());
    AppendRconOutput("Sending :\"" + command + "\"");
    RconExchange(command, LogCallback, true, true, true);
    ed_rconcmd->clear();
}

bool Tfrm_main::RconExchange(const std::string &command, const TLogProc &Log, bool EchoRcon, bool ShowWait,
                             bool Notice, std::vector<std::uint8_t> *Reply)
{
    const auto ask = [&] {
        return RequestReply(*this, SelectedHost, SelectedPort, RconRequest(RconChallenge_, RconPassword_, command), Log,
                            ShowWait, Notice);
    };
    auto reply = ask();
    const auto refusal =
        reply ? DecodeRconRefusal(reply->data(), static_cast<std::int32_t>(reply->size())) : std::nullopt;
    if (refusal && refusal->staleChallenge) {
        // Stored, not dispatched: a challenge fetched here chains no command.
        if (const auto challenge = RequestReply(*this, SelectedHost, SelectedPort, kChallengeRequest, Log, ShowWait, Notice)) {
            SetRconChallenge(ParseChallenge(challenge->data(), static_cast<std::int32_t>(challenge->size())));
            reply = ask();
        }
    }
    if (Reply)
        *Reply = reply ? *reply : std::vector<std::uint8_t>();
    if (!reply)
        return false;
    HandleReply(*this, reply->data(), static_cast<std::int32_t>(reply->size()), SelectedHost, SelectedPort, Log,
                EchoRcon);
    return true;
}

void Tfrm_main::ed_rconcmdKeyDown(int key, Qt::KeyboardModifiers shift)
{
    (void)shift;  // Return sends whatever modifier is held
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    FocusBack focus(ed_rconcmd);
    btn_sendrconcmdClick();
}

void Tfrm_main::btn_clearlogClick()
{
    mem_rcondata->clear();
}

void Tfrm_main::cb_rconctrlClick()
{
    cb_rconctrl->setChecked(RconEnabled != 0);
}

void Tfrm_main::connectRconArea()
{
    // Admin page. Clear Log and the indicator start no exchange: they act also during one.
    connect(btn_sendrconcmd, &QToolButton::clicked, this,
            [this] { runExchangeHandler([this] { btn_sendrconcmdClick(); }); });
    ed_rconcmd->installEventFilter(new CommandKeyFilter(*this));
    connect(btn_clearlog, &QToolButton::clicked, this, [this] { Guarded([this] { btn_clearlogClick(); }); });
    connect(cb_rconctrl, &QCheckBox::toggled, this, [this] { Guarded([this] { cb_rconctrlClick(); }); });

    // Players page. A selection shows the row's player from the records as they are;
    // one whose record must be fetched has the status fetched once this signal has
    // returned. While an exchange is under way it reads the records only.
    connect(btn_refresh, &QToolButton::clicked, this, [this] { runExchangeHandler([this] { btn_refreshClick(); }); });
    connect(lv_players->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &deselected) {
                if (m_keepingPlayerRow)
                    return;
                const bool mayFetch = !Busy();
                const auto select = [&] {
                    for (const QModelIndex &index : deselected.indexes())
                        if (index.column() == 0)
                            lv_playersSelectItem(lv_players->topLevelItem(index.row()), false);
                    for (const QModelIndex &index : selected.indexes())
                        if (index.column() == 0)
                            lv_playersSelectItem(lv_players->topLevelItem(index.row()), true, mayFetch);
                };
                if (mayFetch)
                    runExchangeHandler(select);
                else
                    Guarded(select);
            });
    const std::pair<QAction *, void (Tfrm_main::*)()> menu[] = {
        {kick1, &Tfrm_main::kick1Click},         {ban1min1, &Tfrm_main::ban1min1Click},
        {Ban2min1, &Tfrm_main::Ban2min1Click},   {Ban5min1, &Tfrm_main::Ban5min1Click},
        {Ban10min1, &Tfrm_main::Ban10min1Click}, {Banpermanent1, &Tfrm_main::Banpermanent1Click},
    };
    for (const auto &[action, handler] : menu)
        connect(action, &QAction::triggered, this,
                [this, handler = handler] { runExchangeHandler([this, handler] { (this->*handler)(); }); });
}
