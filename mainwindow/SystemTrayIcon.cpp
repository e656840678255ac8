/*
 * Wraps a QSystemTrayIcon as the desktop's TrayIcon. add sets the icon and the shortened tip and
 * shows the icon, and remove hides it. A click on the icon is posted to the owner as
 * WM_TRAY_CALLBACK. The owner then calls trackMenu, which builds a popup menu from TrayMenuItem
 * entries and returns the chosen command.
 */
#include "mainwindow/SystemTrayIcon.h"

#include "platform/WindowMessage.h"
#include "platform/WindowMessages.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

namespace {
constexpr int maxTipLength = 255;
}

SystemTrayIcon::SystemTrayIcon(QObject* owner) : m_owner(owner)
{
    connect(&m_icon, &QSystemTrayIcon::activated, this, &SystemTrayIcon::onActivated);
}

bool SystemTrayIcon::add(const QIcon& icon, const QString& tip)
{
    m_icon.setIcon(icon);
    m_icon.setToolTip(tip.left(maxTipLength));
    // Shown again, the icon registers anew with a notification area that appeared meanwhile.
    m_icon.hide();
    m_icon.show();
    // The icon is shown whatever this returns; the result only reports whether a notification area
    // exists right now.
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool SystemTrayIcon::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTrayIcon::remove()
{
    m_icon.hide();
}

// A click is reported when the button comes up; the menu is the owner's to ask for.
void SystemTrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    // The owner is held as a QPointer, so once the owner window is destroyed it reads null and
    // clicks are dropped instead of posted to a dead object.
    if (!m_owner)
        return;
    if (reason == QSystemTrayIcon::Trigger)
        PostWindowMessage(m_owner, WM_TRAY_CALLBACK, TRAY_ICON_ID, WM_LBUTTONUP);
    else if (reason == QSystemTrayIcon::Context)
        PostWindowMessage(m_owner, WM_TRAY_CALLBACK, TRAY_ICON_ID, WM_RBUTTONUP);
}

int SystemTrayIcon::trackMenu(const QList<TrayMenuItem>& items)
{
    QMenu menu;
    for (const TrayMenuItem& item : items) {
        // Command 0 marks a separator, so real commands must be nonzero; 0 is also what trackMenu
        // returns when nothing is chosen.
        if (item.command == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(item.text);
        action->setData(item.command);
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
    }
    const QPoint cursor = QCursor::pos();
    // The menu is moved left by its own preferred width so that its right edge sits at the
    // pointer; e.g. with the pointer at x=800 and a 200-pixel menu, it opens at x=600.
    const QAction* chosen = menu.exec(cursor - QPoint(menu.sizeHint().width(), 0));
    return chosen ? chosen->data().toInt() : 0;
}
