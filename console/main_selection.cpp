// The server selection, the query of a page when the operator turns to it, and the
// automatic query.
#include "main.h"

#include "IPfuncs.h"
#include "codepage.h"
#include "page_control.h"
#include "stdfuncs.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

namespace {

// Holds off the operator's input to the server combo while an exchange or a ping is
// under way, so the combo keeps showing the server being selected instead of a pick
// that no selection follows.
class BusyInputGate : public QObject {
public:
    BusyInputGate(const Tfrm_main &form, QObject *parent) : QObject(parent), m_form(form) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
            if (m_form.Busy())
                return true;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const Tfrm_main &m_form;
};

}  // namespace

void Tfrm_main::NoServerSelectedBox()
{
    m_services.dialogs->message(BoxKind::Warning, QStringLiteral("Warning"), FromCp1252("Kein Server gew\xE4hlt!!!"));
}

bool Tfrm_main::RconTargetReady()
{
    if (ServerSelected == 0) {
        NoServerSelectedBox();
        return false;
    }
    if (RconEnabled == 0) {
        m_services.dialogs->message(BoxKind::Error, QStringLiteral("Error"),
                                    QStringLiteral("Kein Rcon password angegeben!"));
        return false;
    }
    return true;
}

bool Tfrm_main::RconChallengeKnown(bool chainCommandField)
{
    if (!RconTargetReady())
        return false;
    if (!RconChallenge_.empty())
        return true;
    const QScopedValueRollback<bool> chain(m_chainCommandField, chainCommandField);
    SendAndReceive(*this, SelectedHost, SelectedPort, kChallengeRequest, LogCallback, true);
    return false;
}

bool Tfrm_main::queryCycle(bool showWait)
{
    for (const char *request : {"details", "players", "rules"})
        if (!SendAndReceiveEx(*this, SelectedHost, SelectedPort, request, LogCallback, true, showWait))
            return false;
    return true;
}

void Tfrm_main::cb_serversChange()
{
    const int index = cb_servers->currentIndex();
    if (index < 0 || index >= ServerCount())
        return;
    // A copy: the entry must not change under the selection while it waits.
    const TServerEntry E = ServerEntries[static_cast<std::size_t>(index)];
    const std::string A = E.Address.str();
    // Both parts first: a port that does not parse leaves the previous server's host,
    // port and password together, so no later request takes that password elsewhere.
    std::string host = ExtractIP(A);
    const std::int32_t port = ExtractPort(A);
    SelectedHost = std::move(host);
    SelectedPort = port;

    bool answered = true;
    if (E.HasPassword != 0) {
        RconEnabled = 1;
        RconPassword_ = E.Password.str();
        answered = SendAndReceive(*this, SelectedHost, SelectedPort, kChallengeRequest, LogCallback, false);
    } else {
        // The password belongs to the entry that has it: none goes to this server.
        RconEnabled = 0;
        RconPassword_.clear();
    }
    if (answered)
        answered = queryCycle(true);

    if (answered) {
        ServerSelected = 1;
        if (RconEnabled != 0)
            QueryRconStatus();
    } else {
        showNoServerSelected();
        RconEnabled = 0;
    }
    cb_rconctrl->setChecked(RconEnabled != 0);
}

void Tfrm_main::pc_ServerChange()
{
    const int T = pc_Server->tag(pc_Server->activePageIndex());
    if (T == 0)
        return;
    if (ServerSelected == 0) {
        NoServerSelectedBox();
        return;
    }
    if (querytimer->isActive())
        return;
    const char *request = T == 1 ? "details" : T == 2 ? "players" : T == 3 ? "rules" : nullptr;
    if (!request)
        return;
    SendAndReceive(*this, SelectedHost, SelectedPort, request, LogCallback, true);
    if (T == 2 && RconEnabled != 0)
        QueryRconStatus();
}

namespace {

// The seconds of the spin edit: a text that is no number reads as 1.
int autoQuerySeconds(const QSpinBox *seconds)
{
    const std::optional<std::int32_t> value = ParseDecimal(Trim(ToCp1252(seconds->cleanText())));
    return value ? *value : 1;
}

}  // namespace

void Tfrm_main::cb_autoQueryClick()
{
    if (ServerSelected != 0) {
        if (cb_autoQuery->isChecked()) {
            querytimer->setInterval(autoQuerySeconds(ed_autoquery) * 1000);
            querytimerTimer();
            // Unticked during that cycle: the timer stays off.
            if (cb_autoQuery->isChecked())
                querytimer->start();
        } else {
            querytimer->stop();
        }
        return;
    }
    // The untick below runs this handler a second time, which shows the one warning.
    if (cb_autoQueryTag == 1) {
        NoServerSelectedBox();
        cb_autoQueryTag = 0;
    } else {
        cb_autoQueryTag = 1;
    }
    cb_autoQuery->setChecked(false);
}

void Tfrm_main::querytimerTimer()
{
    if (queryCycle(false))
        ServerSelected = 1;
    else
        querytimer->stop();
}

void Tfrm_main::autoQueryToggled(bool ticked)
{
    if (ticked && ServerSelected != 0) {
        if (Busy()) {
            // A tick while an exchange is under way starts no cycle: the box goes back.
            const QSignalBlocker blocker(cb_autoQuery);
            cb_autoQuery->setChecked(false);
            return;
        }
        runExchangeHandler([this] { cb_autoQueryClick(); });
        return;
    }
    // Unticking (also from Remove, inside its handler) stops the timer at once.
    Guarded([this] { cb_autoQueryClick(); });
}

void Tfrm_main::connectSelection()
{
    // A seconds field left empty reads as 1, and shows 1 once it loses the focus.
    ed_autoquery->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);

    auto *gate = new BusyInputGate(*this, cb_servers);
    cb_servers->installEventFilter(gate);
    if (QLineEdit *edit = cb_servers->lineEdit())
        edit->installEventFilter(gate);
    cb_servers->view()->installEventFilter(gate);
    cb_servers->view()->viewport()->installEventFilter(gate);

    connect(cb_servers, &QComboBox::activated, this, [this](int) {
        if (Busy()) {
            // Only a text that names an item, confirmed by leaving the field, gets here:
            // it stays as typed, and no item is selected.
            const QString text = cb_servers->currentText();
            cb_servers->setCurrentIndex(-1);
            cb_servers->setEditText(text);
            return;
        }
        runExchangeHandler([this] { cb_serversChange(); });
    });
    // Typing into the combo's field leaves no item selected, as in any drop-down combo.
    if (QLineEdit *edit = cb_servers->lineEdit())
        connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString &text) {
            if (cb_servers->currentIndex() == -1)
                return;
            const int cursor = edit->cursorPosition();
            cb_servers->setCurrentIndex(-1);
            cb_servers->setEditText(text);
            edit->setCursorPosition(cursor);
        });
    connect(pc_Server, &PageControl::changed, this, [this] { runExchangeHandler([this] { pc_ServerChange(); }); });
    connect(cb_autoQuery, &QCheckBox::toggled, this, [this](bool ticked) { autoQueryToggled(ticked); });
    // A tick while an exchange or its time-out box is under way starts nothing.
    connect(querytimer, &QTimer::timeout, this, [this] { runExchangeHandler([this] { querytimerTimer(); }); });
}
