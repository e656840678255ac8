#pragma once

class CHelloWorldDlg;

// The main window's start order: every subsystem comes up here, each after the ones it relies
// on, and the window's controls get their pictures and texts.
class MainWindowStartup {
public:
    explicit MainWindowStartup(CHelloWorldDlg& window);
    void run();

private:
    void createRecordingFolder();
    void createDataFolder();
    void addSystemMenu();
    void removeCaption();
    void addTrayIcon();
    void setUpLevelMeters();
    void openHistory();
    void createHistoryWindow();
    void setUpPageButtons();
    void loadBackgrounds();
    void setUpCornerButtons();
    void setUpRecordingButtons();
    void startAudio();
    void startLink();
    void createRecordingControl();
    void disableRecordingButtons();
    void restoreWindowPosition();
    void startSkypeWindowTimer();
    void setUpNotifier();
    void applyTopmostSetting();

    CHelloWorldDlg& m_window;
};
