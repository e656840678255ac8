#pragma once

#include "mainwindow/TrayIcon.h"

#include <QList>

class CHelloWorldDlg;

// The main window's two menus and their commands: the tray icon's menu, whose settings are saved
// as they change, and the bar's right-click menu, which stands in for the system menu a
// frameless window lacks.
class WindowMenus {
public:
    explicit WindowMenus(CHelloWorldDlg& window);

    // The tray menu with its check marks as the settings stand now.
    static QList<TrayMenuItem> trayMenuItems();
    void fillSystemMenu();
    void OnTrayCallback(qintptr iconId, qintptr mouseMessage);
    void OnTrayCommand(int command);
    void OnSysCommand(int command);

private:
    void showWindows();
    void setProfileValue(int& setting, int value);
    void toggleProfileFlag(bool& setting);

    CHelloWorldDlg& m_window;
};
