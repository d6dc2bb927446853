// The Options page: the seven options in the controls and back, and their file.
#include "main.h"

#include "codepage.h"
#include "stdfuncs.h"
#include "up_down.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>
#include <optional>

namespace {

// The position of an up-down control as its edit shows it: a number typed into the edit
// counts, held within the control's range; any other text leaves the position.
int shownPosition(const UpDown *upDown)
{
    const std::optional<std::int32_t> typed = ParseDecimal(Trim(ToCp1252(upDown->associate()->text())));
    if (!typed)
        return upDown->position();
    return std::max(upDown->minimum(), std::min(*typed, upDown->maximum()));
}

}  // namespace

void Tfrm_main::ApplyOptionsToControls()
{
    ud_timeout->setPosition(Options.ReplyTimeout);
    cb_optcbstyle->setCurrentIndex(Options.ComboShowsName <= 1 ? Options.ComboShowsName : -1);
    ed_serverfile->setText(FromCp1252(Options.StandardListPath));
    cb_loadslist->setChecked(Options.LoadListOnStartup != 0);
    cb_Startupquery->setChecked(Options.QueryOnStartup != 0);
    ud_queryserver->setPosition(Options.StartupServerNumber);
    cb_tray->setChecked(Options.TrayIconEnabled != 0);
    if (ServerCount() > 1) {
        ud_queryserver->setMaximum(ServerCount());
        ud_queryserver->setMinimum(1);
        // The position set above was held within the range the start-up left (1 to 0
        // while a start-up server is chosen); within the list's range the stored number
        // shows, so "Save Options" keeps it.
        ud_queryserver->setPosition(Options.StartupServerNumber);
    }
    // A stored number the range cannot hold (a server beyond the list, 0) shows as it is,
    // so that "Save Options" keeps it until the operator chooses another.
    if (Options.QueryOnStartup != 0 && ud_queryserver->position() != Options.StartupServerNumber)
        ed_quser->setText(QString::number(Options.StartupServerNumber));
    if (m_services.localAddresses)
        for (const std::string &address : m_services.localAddresses())
            cb_ip->addItem(FromCp1252(address));
    if (cb_ip->count() > 0)
        cb_ip->setCurrentIndex(cb_ip->count() - 1);
}

void Tfrm_main::btn_saveoptionsClick()
{
    if (cb_Startupquery->isChecked()) {
        Options.QueryOnStartup = 1;
        const std::optional<std::int32_t> typed = ParseDecimal(Trim(ToCp1252(ed_quser->text())));
        if (!typed || *typed != Options.StartupServerNumber)
            Options.StartupServerNumber = shownPosition(ud_queryserver);
    } else {
        Options.QueryOnStartup = 0;
        Options.StartupServerNumber = -1;
    }
    Options.ComboShowsName = cb_optcbstyle->currentIndex() == 0 ? 0 : 1;
    Options.LoadListOnStartup = cb_loadslist->isChecked() ? 1 : 0;
    Options.StandardListPath = ToCp1252(ed_serverfile->text());
    Options.ReplyTimeout = shownPosition(ud_timeout);
    const std::string config = m_services.programFolder + "/config.dat";
    callWithFileName(QFile::decodeName(QByteArray::fromStdString(config)),
                     [this](const std::string &file) { SaveOptions(file, Options); });
}

void Tfrm_main::cb_optcbstyleChange()
{
    Options.ComboShowsName = static_cast<std::uint8_t>(std::max(0, cb_optcbstyle->currentIndex()));
    RebuildServerCombo();
    const int i = cb_servers->currentIndex();
    if (i >= 0 && i < ServerCount()) {
        const TServerEntry &e = ServerEntries[static_cast<std::size_t>(i)];
        cb_servers->setEditText(FromCp1252(Options.ComboShowsName != 0 ? e.Name.str() : e.Address.str()));
    }
}

void Tfrm_main::SpeedButton2Click()
{
    const std::optional<QString> name = m_services.dialogs->openFile(dlg_openfile);
    if (name)
        ed_serverfile->setText(QFileInfo(*name).absoluteFilePath());
}

void Tfrm_main::ed_serverfileChange()
{
    const std::string t = Trim(ToCp1252(ed_serverfile->text()));
    const bool named = t != "none" && !t.empty();
    if (!named) {
        cb_loadslist->setChecked(false);
        cb_Startupquery->setChecked(false);
    }
    cb_loadslist->setEnabled(named);
    cb_Startupquery->setEnabled(named);
    ed_quser->setEnabled(named);
    ud_queryserver->setEnabled(named);
}

void Tfrm_main::cb_trayClick()
{
    Options.TrayIconEnabled = cb_tray->isChecked() ? 1 : 0;
}

void Tfrm_main::ud_timeoutChanging(int newPosition)
{
    UDPClient_.setReceiveTimeout(newPosition);
}

void Tfrm_main::connectOptions()
{
    connect(btn_saveoptions, &QToolButton::clicked, this, [this] { Guarded([this] { btn_saveoptionsClick(); }); });
    connect(cb_optcbstyle, &QComboBox::activated, this, [this] { Guarded([this] { cb_optcbstyleChange(); }); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { Guarded([this] { SpeedButton2Click(); }); });
    connect(ed_serverfile, &QLineEdit::textChanged, this, [this] { Guarded([this] { ed_serverfileChange(); }); });
    connect(cb_tray, &QCheckBox::toggled, this, [this] { Guarded([this] { cb_trayClick(); }); });
    ud_timeout->setOnChanging([this](int position) {
        Guarded([&] { ud_timeoutChanging(position); });
        return true;
    });
}
