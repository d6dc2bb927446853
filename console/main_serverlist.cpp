// The server list: its editor on the Options page, its files, the ping of a row, and the
// wiring of the server list, the selection and the Options page.
#include "main.h"

#include "IPfuncs.h"
#include "codepage.h"
#include "page_control.h"
#include "stdfuncs.h"
#include "string_grid.h"
#include "up_down.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

constexpr int kPingTimeoutMs = 5000;

void errorBox(Dialogs &dialogs, const char *text)
{
    dialogs.message(BoxKind::Error, QStringLiteral("Error"), FromCp1252(text));
}

// Stands in when no store was set up: every use of it fails as an unusable store does.
class NoSecretStore final : public SecretStore {
public:
    std::vector<std::optional<std::string>> get(const std::vector<SecretKey> &) override { fail(); }
    void put(const std::vector<std::pair<SecretKey, std::string>> &) override { fail(); }

private:
    [[noreturn]] static void fail()
    {
        throw Exception("Der Passwortspeicher ist nicht erreichbar: kein Speicher eingerichtet");
    }
};

SecretStore &secretStore(ConsoleServices &services)
{
    static NoSecretStore none;
    return services.secrets ? *services.secrets : none;
}

}  // namespace

void Tfrm_main::callWithFileName(const QString &path, const std::function<void(const std::string &)> &f)
{
    const std::string native = QFile::encodeName(path).toStdString();
    try {
        f(native);
    } catch (const Exception &e) {
        const std::string shown = ToCp1252(path);
        if (native == shown || native.empty())
            throw;
        std::string message = e.what();
        for (std::size_t at = message.find(native); at != std::string::npos;
             at = message.find(native, at + shown.size()))
            message.replace(at, native.size(), shown);
        throw Exception(message);
    }
}

void Tfrm_main::showNoServerSelected()
{
    cb_servers->setCurrentIndex(-1);
    cb_servers->setEditText(FromCp1252("kein Server gew\xE4hlt"));
}

void Tfrm_main::RebuildServerCombo()
{
    int keep = cb_servers->currentIndex();
    if (keep >= ServerCount())
        keep = ServerCount() - 1;
    // Emptying the combo empties its text too, and its first new item would select
    // itself: the text and the selection are put back as they were.
    const QString text = cb_servers->currentText();
    cb_servers->clear();
    for (const TServerEntry &e : ServerEntries)
        cb_servers->addItem(FromCp1252(Options.ComboShowsName != 0 ? e.Name.str() : e.Address.str()));
    if (keep >= 0) {
        cb_servers->setCurrentIndex(keep);
    } else {
        cb_servers->setCurrentIndex(-1);
        cb_servers->setEditText(text);
    }
}

void Tfrm_main::RebuildServerLists()
{
    lw_serverlist->clear();
    btn_remove->setEnabled(false);
    btn_removeTag = -1;
    btn_mod->setEnabled(false);
    btn_modTag = -1;
    for (const TServerEntry &e : ServerEntries)
        new QTreeWidgetItem(lw_serverlist, {FromCp1252(e.Name), FromCp1252(e.Address), QStringLiteral("0")});
    RebuildServerCombo();
}

namespace {

// An entry as the editor's texts give it, each cut to its field.
TServerEntry entryFromEditor(const QLineEdit *name, const QLineEdit *address, const QLineEdit *password)
{
    TServerEntry e;
    e.Name = ToCp1252(name->text());
    e.Address = ToCp1252(address->text());
    if (!password->text().isEmpty()) {
        e.HasPassword = 1;
        e.Password = ToCp1252(password->text());
    }
    return e;
}

}  // namespace

// The two tests of Add and Modify: a name, then an address; the first that fails says so.
bool Tfrm_main::editorIsComplete()
{
    if (ed_servername->text().isEmpty()) {
        errorBox(*m_services.dialogs, "Kein Servername eingegeben!!!");
        return false;
    }
    if (ed_ip->text().isEmpty()) {
        errorBox(*m_services.dialogs, "Kein Server IP eingegeben!!!");
        return false;
    }
    return true;
}

void Tfrm_main::btn_addClick()
{
    if (!editorIsComplete())
        return;
    ServerEntries.push_back(entryFromEditor(ed_servername, ed_ip, ed_rconpwd));
    m_unreadPasswords.erase(StoreKey(ServerEntries.back()));
    // The new row and item show the texts as typed, not cut.
    new QTreeWidgetItem(lw_serverlist, {ed_servername->text(), ed_ip->text(), QStringLiteral("0")});
    cb_servers->addItem(Options.ComboShowsName != 0 ? ed_servername->text() : ed_ip->text());
    cb_servers->setCurrentIndex(cb_servers->count() - 1);
    cb_serversChange();
    ud_queryserver->setRange(1, ServerCount());
    ud_queryserver->setPosition(1);
}

void Tfrm_main::btn_modClick()
{
    if (!editorIsComplete())
        return;
    const int i = btn_modTag;
    if (i < 0 || i >= ServerCount())
        return;
    TServerEntry &entry = ServerEntries[static_cast<std::size_t>(i)];
    m_unreadPasswords.erase(StoreKey(entry));
    entry = entryFromEditor(ed_servername, ed_ip, ed_rconpwd);
    m_unreadPasswords.erase(StoreKey(entry));
    if (QTreeWidgetItem *row = lw_serverlist->topLevelItem(i)) {
        row->setText(0, ed_servername->text());
        row->setText(1, ed_ip->text());
        row->setText(2, QStringLiteral("0"));
    }
    if (i < cb_servers->count())
        cb_servers->setItemText(i, Options.ComboShowsName != 0 ? ed_servername->text() : ed_ip->text());
    cb_servers->update();
    cb_serversChange();
}

void Tfrm_main::btn_removeClick()
{
    const int i = btn_removeTag;
    if (i < 0 || i >= ServerCount())
        return;
    m_unreadPasswords.erase(StoreKey(ServerEntries[static_cast<std::size_t>(i)]));
    // The combo goes on showing the entry it showed, at its new place. When that entry
    // itself goes, no server is selected any more: nothing may go on to the removed one.
    const int shown = cb_servers->currentIndex();
    DeleteServer(ServerEntries, i);
    RebuildServerLists();
    if (shown > i)
        cb_servers->setCurrentIndex(shown - 1);
    else if (shown == i)
        showNoServerSelected();
    ed_servername->clear();
    ed_ip->clear();
    ed_rconpwd->clear();
    if (cb_servers->currentIndex() == -1) {
        if (cb_autoQuery->isChecked())
            cb_autoQuery->setChecked(false);  // its handler stops the query timer
        showNoServerSelected();
        RconEnabled = 0;
        RconPassword_.clear();
        cb_rconctrl->setChecked(false);
        ServerSelected = 0;
        for (int row = 0; row < sg_details->rowCount(); ++row) {
            sg_details->setCell(0, row, QString());
            sg_details->setCell(1, row, QString());
        }
    }
    btn_remove->setEnabled(false);
    btn_removeTag = -1;
}

void Tfrm_main::lw_serverlistSelectItem(QTreeWidgetItem *item, bool selected)
{
    if (!selected || ServerCount() == 0 || !item)
        return;
    const int i = lw_serverlist->indexOfTopLevelItem(item);
    if (i < 0 || i >= ServerCount())
        return;
    const TServerEntry e = ServerEntries[static_cast<std::size_t>(i)];
    // Each text change disarms Remove; it is armed again right after.
    ed_servername->setText(FromCp1252(e.Name));
    ed_ip->setText(FromCp1252(e.Address));
    ed_rconpwd->setText(FromCp1252(e.Password));
    btn_remove->setEnabled(true);
    btn_removeTag = i;
    btn_mod->setEnabled(true);
    btn_modTag = i;

    // The host as the selection takes it: a name is not pinged, since its look-up could
    // block the window for as long as the resolver takes.
    std::string host;
    try {
        host = ExtractIP(ToCp1252(ed_ip->text()));
    } catch (const EInvalidIP &) {
    }
    icmpPingTag = i;
    // An address without a host the selection accepts has nothing to ping: the row reads
    // as unanswered.
    if (host.empty() || !m_services.pinger) {
        icmpPingReply(0);
        return;
    }
    std::uint32_t roundTrip = 0;
    try {
        roundTrip = m_services.pinger->ping(host, kPingTimeoutMs,
                                            [] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    } catch (const IcmpNotPermitted &) {
        // The mouse resting on a row pings it: the refusal is said once, then the rows
        // read as unanswered. Each ping tries again, so an allowed range counts at once.
        icmpPingReply(0);
        if (m_icmpRefusalShown)
            return;
        m_icmpRefusalShown = true;
        throw;
    }
    icmpPingReply(roundTrip);
}

void Tfrm_main::icmpPingReply(std::uint32_t roundTripMs)
{
    if (QTreeWidgetItem *row = lw_serverlist->topLevelItem(icmpPingTag))
        row->setText(2, QString::number(roundTripMs));
}

void Tfrm_main::ed_servernameChange()
{
    btn_remove->setEnabled(false);
    btn_removeTag = -1;
}

void Tfrm_main::ed_ipChange()
{
    btn_remove->setEnabled(false);
    btn_removeTag = -1;
}

void Tfrm_main::ed_rconpwdChange()
{
    btn_remove->setEnabled(false);
    btn_removeTag = -1;
}

void Tfrm_main::btn_saveslistClick()
{
    const std::optional<QString> name = m_services.dialogs->saveFile(dlgSavefile);
    if (!name)
        return;
    // The changed passwords go to the secret store first; a store that cannot be used
    // leaves the file as it was.
    callWithFileName(*name, [this](const std::string &file) {
        SaveServerList(file, ServerEntries, secretStore(m_services), m_unreadPasswords);
    });
}

void Tfrm_main::btn_openserverlistClick()
{
    const std::optional<QString> name = m_services.dialogs->openFile(dlg_openfile);
    if (!name)
        return;
    loadServerListFile(*name);
}

void Tfrm_main::loadServerListFile(const QString &path)
{
    std::vector<TServerEntry> loaded;
    std::string storeFailure;
    std::set<SecretKey> unread;
    callWithFileName(path, [&](const std::string &file) {
        loaded = LoadServerList(file, secretStore(m_services), storeFailure, &unread);
    });
    ServerEntries = std::move(loaded);
    m_unreadPasswords = std::move(unread);
    RebuildServerLists();
    if (!storeFailure.empty())
        showHandlerError(FromCp1252(storeFailure));
}

void Tfrm_main::serverRowsSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    if (m_revertingServerRow)
        return;
    auto rows = [](const QItemSelection &s) {
        std::vector<int> out;
        for (const QModelIndex &index : s.indexes())
            if (index.column() == 0)
                out.push_back(index.row());
        return out;
    };
    const std::vector<int> on = rows(selected), off = rows(deselected);
    if (!on.empty() && Busy()) {
        // A row picked while an exchange or a ping is under way (the mouse resting on it,
        // say) is not taken: the row that the editor shows stays the selected one.
        m_revertingServerRow = true;
        QItemSelectionModel *model = lw_serverlist->selectionModel();
        if (!off.empty())
            model->setCurrentIndex(lw_serverlist->model()->index(off.front(), 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else {
            model->clearSelection();
            model->clearCurrentIndex();
        }
        m_revertingServerRow = false;
        return;
    }
    for (int row : off)
        Guarded([&] { lw_serverlistSelectItem(lw_serverlist->topLevelItem(row), false); });
    for (int row : on)
        runExchangeHandler([&] { lw_serverlistSelectItem(lw_serverlist->topLevelItem(row), true); });
}

void Tfrm_main::connectServerArea()
{
    // Add, Modify, Remove and Load change the list (Add and Modify also select a server),
    // so they wait for no exchange or ping: while one is under way their clicks are dropped.
    // Load waits for the secret store as an exchange waits for its reply.
    connect(btn_add, &QToolButton::clicked, this, [this] { runExchangeHandler([this] { btn_addClick(); }); });
    connect(btn_mod, &QToolButton::clicked, this, [this] { runExchangeHandler([this] { btn_modClick(); }); });
    connect(btn_remove, &QToolButton::clicked, this,
            [this] { runExchangeHandler([this] { btn_removeClick(); }); });
    connect(btn_openserverlist, &QToolButton::clicked, this,
            [this] { runExchangeHandler([this] { btn_openserverlistClick(); }); });
    // Saving waits for the secret store while the window keeps painting: no exchange
    // may start meanwhile.
    connect(btn_saveslist, &QToolButton::clicked, this,
            [this] { runExchangeHandler([this] { btn_saveslistClick(); }); });
    connect(ed_servername, &QLineEdit::textChanged, this, [this] { Guarded([this] { ed_servernameChange(); }); });
    connect(ed_ip, &QLineEdit::textChanged, this, [this] { Guarded([this] { ed_ipChange(); }); });
    connect(ed_rconpwd, &QLineEdit::textChanged, this, [this] { Guarded([this] { ed_rconpwdChange(); }); });
    connect(lw_serverlist->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &on, const QItemSelection &off) { serverRowsSelectionChanged(on, off); });

    connectSelection();
    connectOptions();
}
