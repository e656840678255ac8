/*
 * Builds and dispatches the main window's menus on CHelloWorldDlg's behalf. A tray click arrives
 * in OnTrayCallback. A left release brings the windows forward. A right release shows
 * trayMenuItems through the tray and passes the chosen command to OnTrayCommand, which changes a
 * setting in the shared CGeneralProfile instance and saves it at once. fillSystemMenu fills the
 * window's own menu, copying the tray commands into it when there is no tray. OnSysCommand routes
 * its choices back to OnTrayCommand, or to minimize, about and close.
 */
#include "mainwindow/WindowMenus.h"

#include "history/CDlgRecHistory.h"
#include "mainwindow/CAboutDlg.h"
#include "mainwindow/CHelloWorldDlg.h"
#include "mainwindow/ContactRuleMenu.h"
#include "platform/WindowMessages.h"
#include "settings/CGeneralProfile.h"

#include <QMenu>

namespace {
void saveProfile(CGeneralProfile& profile)
{
    profile.setModified();
    profile.Save();
}
} // namespace

WindowMenus::WindowMenus(CHelloWorldDlg& window) : m_window(window) {}

void WindowMenus::fillSystemMenu()
{
    m_window.m_systemMenu->clear();
    m_window.m_systemMenu->addAction(QStringLiteral("Mi&nimize"))->setData(CHelloWorldDlg::SC_MINIMIZE);
    m_window.m_systemMenu->addAction(CHelloWorldDlg::aboutItemText())->setData(CHelloWorldDlg::IDM_ABOUTBOX);
    m_window.m_systemMenu->addSeparator();
    // The profile instance is checked first because trayMenuItems reads it through
    // CGeneralProfile::Instance().
    if (!m_window.hasTray() && CGeneralProfile::InstanceExists()) {
        // Without a notification area the tray menu's commands are here, Exit as Close.
        for (const TrayMenuItem& item : trayMenuItems()) {
            if (item.command == CHelloWorldDlg::TrayExit)
                continue;
            if (item.command == 0) {
                m_window.m_systemMenu->addSeparator();
                continue;
            }
            QAction* action = m_window.m_systemMenu->addAction(item.text);
            action->setData(item.command);
            // Unlike the tray menu, every copied item is made checkable, so settings that are off
            // still show as toggles.
            action->setCheckable(true);
            action->setChecked(item.checked);
        }
    }
    m_window.m_systemMenu->addAction(QStringLiteral("&Close"))->setData(CHelloWorldDlg::SC_CLOSE);
}

void WindowMenus::OnTrayCallback(qintptr iconId, qintptr mouseMessage)
{
    if (iconId != TRAY_ICON_ID)
        return;
    // A right release is ignored when m_tray is null, since there is no tray to open the menu on.
    if (mouseMessage == WM_LBUTTONUP)
        showWindows();
    else if (mouseMessage == WM_RBUTTONUP && m_window.m_tray)
        OnTrayCommand(m_window.m_tray->trackMenu(trayMenuItems()));
}

void WindowMenus::showWindows()
{
    m_window.bringToFront();
    // When docked, or without a history window, only the main window is raised; otherwise the
    // history window is placed beside the main window's frame and then shown.
    if (m_window.m_docking.isDocked() || !m_window.m_history)
        return;
    m_window.m_history->placeBeside(m_window.frameGeometry(), false);
    m_window.m_history->show();
}

QList<TrayMenuItem> WindowMenus::trayMenuItems()
{
    const CGeneralProfile& p = CGeneralProfile::Instance();
    // recside 1 is my side, 0 is both sides, and any other value counts as the remote side, so
    // exactly one of the three side items is checked; e.g. recside 2 checks only the remote item.
    QList<TrayMenuItem> items = {
        {CHelloWorldDlg::TrayStick, QStringLiteral("Stick to Skype"), p.sticksky},
        {},
        {CHelloWorldDlg::TrayMySide, QStringLiteral("Only Record My Side"), p.recside == 1},
        {CHelloWorldDlg::TrayRemoteSide, QStringLiteral("Only Record Remote Side"), p.recside != 0 && p.recside != 1},
        {CHelloWorldDlg::TrayBothSides, QStringLiteral("Record Both Sides"), p.recside == 0},
        {CHelloWorldDlg::TrayAutoRecording, QStringLiteral("Enable Auto Recording"), p.rectype},
    };
    // During a call, the rule of its partner.
    items += ContactRuleMenu::items();
    // The empty entries have command 0 and become separators in both menus.
    items += QList<TrayMenuItem>{
        {},
        {CHelloWorldDlg::TrayChatReply, QStringLiteral("Enable Auto Chat Reply"), p.chatreply},
        {},
        {CHelloWorldDlg::TrayExit, QStringLiteral("Exit"), false},
    };
    return items;
}

// Each change is saved at once. A new side applies from the next recording on.
void WindowMenus::OnTrayCommand(int command)
{
    CGeneralProfile& profile = CGeneralProfile::Instance();
    // Rule commands have no case of their own and reach ContactRuleMenu::apply through default, as
    // does any other unknown command.
    switch (command) {
    case CHelloWorldDlg::TrayStick:
        m_window.OnStick();
        break;
    case CHelloWorldDlg::TrayMySide:
        // The stored numbers, 1 for my side, 2 for remote and 0 for both, match the check marks
        // that trayMenuItems derives from recside.
        setProfileValue(profile.recside, 1);
        break;
    case CHelloWorldDlg::TrayRemoteSide:
        setProfileValue(profile.recside, 2);
        break;
    case CHelloWorldDlg::TrayBothSides:
        setProfileValue(profile.recside, 0);
        break;
    case CHelloWorldDlg::TrayAutoRecording:
        toggleProfileFlag(profile.rectype);
        break;
    case CHelloWorldDlg::TrayChatReply:
        toggleProfileFlag(profile.chatreply);
        break;
    case CHelloWorldDlg::TrayExit:
        m_window.OnExit();
        break;
    default:
        ContactRuleMenu::apply(command);
        break;
    }
}

void WindowMenus::setProfileValue(int& setting, int value)
{
    setting = value;
    saveProfile(CGeneralProfile::Instance());
}

void WindowMenus::toggleProfileFlag(bool& setting)
{
    setting = !setting;
    saveProfile(CGeneralProfile::Instance());
}

// Close ends the program as Escape does; tray commands come here from the bar's menu when the
// desktop has no notification area.
void WindowMenus::OnSysCommand(int command)
{
    // Tray commands are recognised as the range TrayExit..TrayStick, so every tray command's value
    // must lie between those two.
    if ((command >= CHelloWorldDlg::TrayExit && command <= CHelloWorldDlg::TrayStick) ||
        ContactRuleMenu::isRuleCommand(command)) {
        OnTrayCommand(command);
        return;
    }
    // The low four bits are masked off before matching, so IDM_ABOUTBOX, SC_MINIMIZE and SC_CLOSE
    // only match if their own low four bits are clear.
    switch (command & 0xFFF0) {
    case CHelloWorldDlg::IDM_ABOUTBOX: {
        // The about box is modal with the main window as parent; exec returns only after it
        // closes, and the box is destroyed at the end of this block.
        CAboutDlg about(&m_window);
        about.exec();
        break;
    }
    case CHelloWorldDlg::SC_MINIMIZE:
        m_window.showMinimized();
        break;
    case CHelloWorldDlg::SC_CLOSE:
        m_window.reject();
        break;
    default:
        break;
    }
}
