// The notification-area icon: with TrayIconEnabled a close hides the window behind the
// icon, the icon and its menu bring it back or end the program; the end of the session
// ends the program whatever the option.
#include "main.h"

#include "pictures.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QSystemTrayIcon>

#include <functional>
#include <utility>

namespace {

// Qt asks the application to quit with QEvent::Quit (the session manager's "die", or a
// quit of our own) and then closes the shown windows; those closes must agree.
class QuitWatcher final : public QObject {
public:
    QuitWatcher(std::function<void()> onQuit, QObject *parent) : QObject(parent), m_onQuit(std::move(onQuit)) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
            m_onQuit();
        return false;
    }

private:
    std::function<void()> m_onQuit;
};

}  // namespace

void Tfrm_main::connectTrayArea()
{
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { Guarded([&] { WMTrayIcon(reason); }); });
    connect(tray_Restore, &QAction::triggered, this, [this] { Guarded([this] { tray_RestoreClick(); }); });
    connect(tray_Close, &QAction::triggered, this, [this] { Guarded([this] { tray_CloseClick(); }); });
    QCoreApplication::instance()->installEventFilter(new QuitWatcher([this] { m_sessionEnding = true; }, this));
}

void Tfrm_main::AddTrayIcon()
{
    TrayIcon->setIcon(ProgramIcon());
    TrayIcon->setToolTip(QStringLiteral("Ostrel"));
    TrayIcon->show();
}

void Tfrm_main::RemoveTrayIcon()
{
    TrayIcon->hide();
}

void Tfrm_main::ShowTrayMenu()
{
    pop_tray->popup(QCursor::pos());
}

void Tfrm_main::WMTrayIcon(int reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick:  // its first click has restored already
        tray_RestoreClick();
        break;
    case QSystemTrayIcon::Context:
        ShowTrayMenu();
        break;
    default:
        break;
    }
}

bool Tfrm_main::FormCloseQuery(bool sessionEnding)
{
    if (!Options.TrayIconEnabled || sessionEnding)
        return true;
    // Without a notification area nothing could bring the window back: it stays shown.
    const bool trayAvailable = m_services.systemTrayAvailable ? m_services.systemTrayAvailable()
                                                              : QSystemTrayIcon::isSystemTrayAvailable();
    if (!trayAvailable)
        return false;
    AddTrayIcon();
    // A hidden window has no taskbar entry.
    hide();
    return false;
}

void Tfrm_main::tray_RestoreClick()
{
    show();
    raise();
    activateWindow();
    RemoveTrayIcon();
}

void Tfrm_main::tray_CloseClick()
{
    RemoveTrayIcon();
    emit quitRequested();
}

void Tfrm_main::endSession()
{
    m_sessionEnding = true;
    close();
}
