#include "mainwindow/MainWindowStartup.h"

#include "audio/AudioCapture.h"
#include "history/CDlgRecHistory.h"
#include "history/RecordStore.h"
#include "mainwindow/CDlgRecordQuestion.h"
#include "mainwindow/CHelloWorldDlg.h"
#include "mainwindow/StatusLines.h"
#include "mainwindow/SystemTrayIcon.h"
#include "platform/AppPaths.h"
#include "recording/RecordingControl.h"
#include "recording/RecordingNote.h"
#include "settings/CGeneralProfile.h"
#include "skype/ContactDirectory.h"
#include "skype/SkypeLink.h"
#include "ui/CKCBusyProgressCtrl.h"
#include "ui/CLabelEx.h"
#include "ui/CMyButtonST.h"
#include "ui/CTaskbarNotifier.h"
#include "ui/SavedWindowPosition.h"
#include "ui/SkinPictures.h"
#include "ui/WindowLayering.h"

#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

namespace {
const QColor white(255, 255, 255);
const QColor black(0, 0, 0);
const QColor popupHoverColour(0, 0, 200);

// The two audio ports: 38377 for my side, 38376 for the remote side. TSR_AUDIO_PORTS ("my,remote",
// 0 for any free port) moves them, so tests can run the program beside other servers.
std::pair<std::uint16_t, std::uint16_t> audioPorts()
{
    std::pair<std::uint16_t, std::uint16_t> ports{AudioCapture::MySidePort, AudioCapture::RemoteSidePort};
    const QStringList configured = qEnvironmentVariable("TSR_AUDIO_PORTS").split(QLatin1Char(','));
    bool myOk = false;
    bool remoteOk = false;
    if (configured.size() == 2) {
        const uint my = configured[0].toUInt(&myOk);
        const uint remote = configured[1].toUInt(&remoteOk);
        if (myOk && remoteOk && my <= 65535 && remote <= 65535)
            ports = {static_cast<std::uint16_t>(my), static_cast<std::uint16_t>(remote)};
    }
    return ports;
}

QRect primaryWorkArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}
} // namespace

MainWindowStartup::MainWindowStartup(CHelloWorldDlg& window) : m_window(window) {}

void MainWindowStartup::run()
{
    createRecordingFolder();
    createDataFolder();
    addSystemMenu();
    removeCaption();
    addTrayIcon();
    m_window.setWindowIcon(m_window.m_icon);
    m_window.setWindowTitle(CHelloWorldDlg::productName());
    setUpLevelMeters();
    StatusLines(m_window).setUpStatusLine();
    StatusLines(m_window).setUpSupportLink();
    openHistory();
    createHistoryWindow();
    setUpPageButtons();
    StatusLines(m_window).showWaitingForSkype();
    loadBackgrounds();
    setUpCornerButtons();
    setUpRecordingButtons();
    CGeneralProfile::Instance().Load();
    startAudio();
    startLink();
    createRecordingControl();
    disableRecordingButtons();
    restoreWindowPosition();
    m_window.m_history->FillFromStore();
    m_window.m_docking.loadBarPieces();
    startSkypeWindowTimer();
    m_window.m_updater.start();
    setUpNotifier();
    applyTopmostSetting();
    m_window.m_docking.start(CGeneralProfile::Instance().sticksky);
    m_window.layOutControls();
}

// Made at every start, even when recordings go to another folder, so the default is there. A
// fresh home may not have its documents folder yet; it is made along with it.
void MainWindowStartup::createRecordingFolder()
{
    const QString folder = AppPaths::DefaultRecordingFolder();
    if (!folder.isEmpty())
        QDir().mkpath(folder);
}

void MainWindowStartup::createDataFolder()
{
    const QString folder = AppPaths::DataFolder();
    if (!folder.isEmpty())
        QDir().mkpath(folder);
}

// A window without a caption has no system menu to click on; its menu opens with a right click on
// the window's body instead.
void MainWindowStartup::addSystemMenu()
{
    m_window.m_systemMenu = new QMenu(&m_window);
    m_window.fillSystemMenu();
}

// No caption; the window can still be minimised from its taskbar button.
void MainWindowStartup::removeCaption()
{
    m_window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint |
                            Qt::WindowSystemMenuHint);
}

// A desktop without a notification area gets the icon as soon as one appears.
void MainWindowStartup::addTrayIcon()
{
    if (!m_window.m_tray)
        m_window.m_tray = std::make_unique<SystemTrayIcon>(&m_window);
    m_window.m_trayShown = m_window.m_tray->add(m_window.m_icon, CHelloWorldDlg::productName());
    m_window.m_trayWatch.start();
}

void MainWindowStartup::setUpLevelMeters()
{
    for (CKCBusyProgressCtrl* levelMeter : {m_window.m_mySideMeter, m_window.m_remoteSideMeter}) {
        levelMeter->setBlocks(CHelloWorldDlg::MeterBlocks);
        levelMeter->setRange(0, CHelloWorldDlg::MeterRange);
        levelMeter->setMode(CKCBusyProgressCtrl::ProgressMode);
        levelMeter->useSystemBackground(false);
        levelMeter->setBackgroundColour(SkinPictures::displayPanelColour());
    }
}

// A recording the program could not finish last time, because it was killed or the machine went
// down, is entered from the note it left before the history is shown.
void MainWindowStartup::openHistory()
{
    RecordStore& store = RecordStore::Instance();
    store.Open(AppPaths::HistoryFile());
    RecordingNote(AppPaths::RecordingNoteFile()).EnterLeftOver(store);
}

void MainWindowStartup::createHistoryWindow()
{
    m_window.m_history = std::make_unique<CDlgRecHistory>(&m_window);
    // Names, calls and chats go through the Skype link as it stands when they are needed: it
    // starts after the history window and ends before it.
    m_window.m_history->setDisplayNameResolver([](const QString& handles) {
        return SkypeLink::HasInstance() ? SkypeLink::LinkInstance().contactDirectory().DisplayNamesFor(handles)
                                        : CTreeCtrlBT::handlesAsNames(handles);
    });
    m_window.m_history->setCallAction([](const QString& handles) {
        if (SkypeLink::HasInstance())
            SkypeLink::LinkInstance().PlaceCall(handles);
    });
    m_window.m_history->setChatAction([](const QString& handles) {
        if (SkypeLink::HasInstance())
            SkypeLink::LinkInstance().OpenChatWith(handles);
    });
}

void MainWindowStartup::setUpPageButtons()
{
    m_window.m_historyButton->setBitmaps(1060, white, 1012, white);
    m_window.m_historyButton->setToolTip(QStringLiteral("History"));
    m_window.m_optionsButton->setBitmaps(1062, white, 1013, white);
    m_window.m_optionsButton->setToolTip(QStringLiteral("Options"));
    m_window.m_helpButton->setBitmaps(1061, white, 1014, white);
    m_window.m_helpButton->setToolTip(QStringLiteral("Help"));
}

void MainWindowStartup::loadBackgrounds()
{
    m_window.m_background = SkinPictures::image(129);
    m_window.m_sharpBackground = SkinPictures::sharpImage(129);
    m_window.m_timeDisplay.loadPicture();
    m_window.setNormalShape();
}

void MainWindowStartup::setUpCornerButtons()
{
    m_window.m_hideButton->setBitmaps(131, black, 130, black, 132, black);
    m_window.m_hideButton->setToolTip(QStringLiteral("Hide"));
    m_window.setTopmostLook(false);
    m_window.m_topmostButton->setToolTip(QStringLiteral("Top-most"));
    m_window.m_stickButton->setBitmaps(2018, white, 2017, white, 2019, white);
    m_window.m_stickButton->setToolTip(QStringLiteral("Stick to Skype"));
}

void MainWindowStartup::setUpRecordingButtons()
{
    m_window.setRecordLook(RecordingView::RecordLook::Start);
    m_window.setPauseLook(RecordingView::PauseLook::Pause);
    m_window.m_mySideIcon->setBitmaps(1007, white);
    m_window.m_mySideIcon->setEnabled(false);
    m_window.m_remoteSideIcon->setBitmaps(1008, white);
    m_window.m_remoteSideIcon->setEnabled(false);
}

// A port that cannot be listened on shows its message and the program goes on without it.
void MainWindowStartup::startAudio()
{
    AudioCapture& capture = AudioCapture::instance();
    capture.setLevelTarget(&m_window);
    // Skype is asked again for a call's audio whenever one of its connections closes.
    capture.setConnectionClosedHook(&SkypeLink::ReissueAudioRedirect);
    const auto [mySide, remoteSide] = audioPorts();
    capture.startMySideServer(mySide);
    capture.startRemoteSideServer(remoteSide);
}

void MainWindowStartup::startLink()
{
    SkypeLink::StartLink(&m_window);
    // Skype is pointed at the ports the servers really listen on.
    const AudioCapture& capture = AudioCapture::instance();
    const std::uint16_t mySide = capture.mySideServer().port();
    const std::uint16_t remoteSide = capture.remoteSideServer().port();
    if (mySide != 0 && remoteSide != 0)
        SkypeLink::LinkInstance().setAudioPorts(mySide, remoteSide);
}

// The recording control reads the call table and the call partners from the link when it acts;
// it makes the one recording session of the process.
void MainWindowStartup::createRecordingControl()
{
    m_window.m_recording = std::make_unique<RecordingControl>(m_window, m_window.m_counters, &m_window);
    QObject::connect(&m_window, &CHelloWorldDlg::recordClicked, m_window.m_recording.get(),
                     &RecordingControl::OnRecordButton);
    QObject::connect(&m_window, &CHelloWorldDlg::pauseClicked, m_window.m_recording.get(),
                     &RecordingControl::OnPauseButton);
    QObject::connect(&m_window, &CHelloWorldDlg::linkCallPosted, m_window.m_recording.get(),
                     &RecordingControl::OnLinkCall);
    QObject::connect(&m_window, &CHelloWorldDlg::finishRecordingPosted, m_window.m_recording.get(),
                     &RecordingControl::OnFinishRecording);
    new CDlgRecordQuestion(m_window.m_recording->question(), &m_window);
    m_window.m_recording->EnableSoundCalls();
}

// The record button waits for a call; button 1010 has no use.
void MainWindowStartup::disableRecordingButtons()
{
    m_window.m_recordButton->setEnabled(false);
    m_window.m_pauseButton->setEnabled(false);
    m_window.m_unusedButton->setEnabled(false);
    m_window.m_unusedButton->hide();
}

// The saved place is taken only when the whole window lands inside the work area, so it never
// opens off the screen; it is where the window returns from the docked bar either way.
void MainWindowStartup::restoreWindowPosition()
{
    m_window.m_docking.setWorkArea(m_window.m_workAreaSource ? m_window.m_workAreaSource() : primaryWorkArea());
    const std::optional<QPoint> saved = SavedWindowPosition::parse(CGeneralProfile::Instance().hispos);
    if (!saved)
        return;
    const QRect place(*saved, m_window.size());
    if (SavedWindowPosition::liesInside(place, m_window.m_docking.workArea()))
        m_window.moveWindow(place);
    m_window.m_docking.setUndockedRect(place);
}

void MainWindowStartup::startSkypeWindowTimer()
{
    if (!m_window.m_docking.finder())
        m_window.m_docking.setFinder(SkypeWindowFinder::create());
    m_window.m_skypeWindowTimer.start();
}

void MainWindowStartup::setUpNotifier()
{
    m_window.m_notifier = new CTaskbarNotifier();
    m_window.m_notifier->CreatePopup(&m_window);
    m_window.m_notifier->LoadSkin(2006, QColor(255, 0, 255));
    m_window.m_notifier->SetFonts();
    m_window.m_notifier->SetTextColours(black, popupHoverColour);
    m_window.m_notifier->update();
    const QSize skin = m_window.m_notifier->skinSize();
    m_window.m_notifier->SetTextArea(QRect(QPoint(10, 30), QPoint(skin.width() - 10 - 1, skin.height() - 10 - 1)));
}

void MainWindowStartup::applyTopmostSetting()
{
    if (!CGeneralProfile::Instance().topmost)
        return;
    m_window.setTopmostLook(true);
    WindowLayering::setStaysOnTop(&m_window, true);
}
