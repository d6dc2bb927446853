// The notification-area icon: with TrayIconEnabled a close hides the window behind the
// icon, the icon and its menu bring it back or end the program; the end of the session
// ends the program whatever the option.
#include "main.h"

#include "pictures.h"
#include "program_end.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>

#include <functional>
#include <utility>

namespace {

// On X11 Qt's icon is a small window of its own that reports a click when the button
// goes down. This filter keeps the presses from it and reports the releases on it.
class TrayMouseWatcher final : public QObject {
public:
    TrayMouseWatcher(std::function<void(Tfrm_main::TrayMouse)> onMessage, QObject *parent)
        : QObject(parent), m_onMessage(std::move(onMessage))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
            type != QEvent::MouseButtonRelease)
            return false;
        if (!watched->isWidgetType() || !watched->inherits("QSystemTrayIconSys"))
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton)
            return false;
        if (type == QEvent::MouseButtonRelease &&
            static_cast<QWidget *>(watched)->rect().contains(mouse->position().toPoint()))
            m_onMessage(mouse->button() == Qt::LeftButton ? Tfrm_main::TrayMouse::LeftButtonUp
                                                          : Tfrm_main::TrayMouse::RightButtonUp);
        return true;
    }

private:
    std::function<void(Tfrm_main::TrayMouse)> m_onMessage;
};

}  // namespace

void Tfrm_main::connectTrayArea()
{
    // Where the icon speaks to the desktop over D-Bus, the host reports a finished click
    // (activate, context menu) and no button states.
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        const TrayMouse message = reason == QSystemTrayIcon::Trigger   ? TrayMouse::LeftButtonUp
                                  : reason == QSystemTrayIcon::Context ? TrayMouse::RightButtonUp
                                                                       : TrayMouse::Other;
        Guarded([&] { WMTrayIcon(message); });
    });
    QCoreApplication::instance()->installEventFilter(
        new TrayMouseWatcher([this](TrayMouse message) { Guarded([&] { WMTrayIcon(message); }); }, this));
    connect(tray_Restore, &QAction::triggered, this, [this] { Guarded([this] { tray_RestoreClick(); }); });
    connect(tray_Close, &QAction::triggered, this, [this] { Guarded([this] { tray_CloseClick(); }); });
    // Qt asks the application to quit with QEvent::Quit (the session manager's "die", or a
    // quit of our own) and then closes the shown windows; those closes must agree.
    new QuitWatcher([this] { m_sessionEnding = true; }, this);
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

void Tfrm_main::WMTrayIcon(TrayMouse message)
{
    // A double click restores with its first release; the icon is gone by the second.
    switch (message) {
    case TrayMouse::LeftButtonUp:
        tray_RestoreClick();
        break;
    case TrayMouse::RightButtonUp:
        ShowTrayMenu();
        break;
    case TrayMouse::Other:
        break;
    }
}

bool Tfrm_main::FormCloseQuery(bool sessionEnding)
{
    if (Options.TrayIconEnabled == 0 || sessionEnding)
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
