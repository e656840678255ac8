#include "mainwindow/CHelloWorldDlg.h"

#include "audio/AudioCapture.h"
#include "history/CDlgRecHistory.h"
#include "history/RecordStore.h"
#include "mainwindow/MainWindowStartup.h"
#include "mainwindow/StatusLines.h"
#include "mainwindow/SystemTrayIcon.h"
#include "mainwindow/WindowMenus.h"
#include "platform/AppPaths.h"
#include "platform/ProductSite.h"
#include "platform/Shell.h"
#include "platform/WindowMessage.h"
#include "platform/WindowMessages.h"
#include "recording/RecordingControl.h"
#include "recording/RecordingNote.h"
#include "settings/CDlgOptions.h"
#include "settings/CGeneralProfile.h"
#include "skype/ContactDirectory.h"
#include "skype/SkypeLink.h"
#include "ui/CKCBusyProgressCtrl.h"
#include "ui/CLabelEx.h"
#include "ui/CMyButtonST.h"
#include "ui/CTaskbarNotifier.h"
#include "ui/SavedWindowPosition.h"
#include "ui/SkinPictures.h"
#include "ui/WindowDrag.h"
#include "ui/WindowLayering.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QEventLoop>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {
const QColor white(255, 255, 255);
const QColor black(0, 0, 0);
const QColor green(0, 255, 0);

constexpr QSize backgroundSize(438, 98);
// Position changes after which the history window no longer follows the program's own moves.
constexpr int followedPositionChanges = 10;

void place(QWidget* control, const QRect& rect)
{
    if (!rect.isEmpty() && control->geometry() != rect)
        control->setGeometry(rect);
}

// The three pictures of a record or pause button (pointer over, away, pressed) and its tooltip.
struct ButtonLook {
    int over, away, pressed;
    const char* tip;
};
constexpr ButtonLook startLook{134, 133, 135, "Start Recording"};
constexpr ButtonLook stopLook{137, 136, 138, "Stop Recording"};
constexpr ButtonLook pauseLook{140, 139, 141, "Pause Recording"};
constexpr ButtonLook resumeLook{134, 133, 135, "Resume Recording"};

void setLook(CMyButtonST* button, const ButtonLook& look)
{
    button->setBitmaps(look.over, white, look.away, white, look.pressed, white);
    button->setToolTip(QString::fromLatin1(look.tip));
}

void saveProfile(CGeneralProfile& profile)
{
    profile.setModified();
    profile.Save();
}
} // namespace

CHelloWorldDlg::CHelloWorldDlg(QWidget* parent)
    : QDialog(parent), m_icon(SkinPictures::programIcon()), m_updater(this), m_docking(*this)
{
    resize(backgroundSize);
    createControls();
    m_skypeWindowTimer.setInterval(SkypeDocking::SkypeWindowTickMs);
    connect(&m_skypeWindowTimer, &QTimer::timeout, this, &CHelloWorldDlg::onSkypeWindowTick);
    m_trayWatch.setInterval(TrayWatchMs);
    connect(&m_trayWatch, &QTimer::timeout, this, &CHelloWorldDlg::onTrayWatchTick);
}

CHelloWorldDlg::~CHelloWorldDlg()
{
    OnDestroy();
}

// The controls as the window's template has them; OnInitDialog gives them their pictures and
// texts, the layout their places.
void CHelloWorldDlg::createControls()
{
    using L = MainWindowLayout;
    m_hideButton = addControl<CMyButtonST>(HideButton, L::cornerButtonSize);
    m_topmostButton = addControl<CMyButtonST>(TopmostButton, L::cornerButtonSize);
    m_stickButton = addControl<CMyButtonST>(StickButton, L::cornerButtonSize);
    m_recordButton = addControl<CMyButtonST>(RecordButton, L::bigButtonSize);
    m_pauseButton = addControl<CMyButtonST>(PauseButton, L::bigButtonSize);
    m_mySideIcon = addControl<CMyButtonST>(MySideIcon, L::streamIconSize);
    m_remoteSideIcon = addControl<CMyButtonST>(RemoteSideIcon, L::streamIconSize);
    m_mySideMeter = addControl<CKCBusyProgressCtrl>(MySideMeter, L::meterSize);
    m_remoteSideMeter = addControl<CKCBusyProgressCtrl>(RemoteSideMeter, L::meterSize);
    m_statusLine = addControl<CLabelEx>(StatusLine, L::statusLineSize);
    m_recordingStatus = addControl<CLabelEx>(RecordingStatusLine, L::statusLineSize);
    m_supportLink = addControl<CLabelEx>(SupportLink, L::supportLinkSize);
    m_unusedButton = addControl<CMyButtonST>(UnusedButton, L::bigButtonSize);
    m_historyButton = addControl<CMyButtonST>(HistoryButton, L::bigButtonSize);
    m_optionsButton = addControl<CMyButtonST>(OptionsButton, L::bigButtonSize);
    m_helpButton = addControl<CMyButtonST>(HelpButton, L::bigButtonSize);

    connect(m_hideButton, &QAbstractButton::clicked, this, &CHelloWorldDlg::OnHide);
    connect(m_topmostButton, &QAbstractButton::clicked, this, &CHelloWorldDlg::OnTopmost);
    connect(m_stickButton, &QAbstractButton::clicked, this, &CHelloWorldDlg::OnStick);
    connect(m_recordButton, &QAbstractButton::clicked, this, &CHelloWorldDlg::recordClicked);
    connect(m_pauseButton, &QAbstractButton::clicked, this, &CHelloWorldDlg::pauseClicked);
    connect(m_statusLine, &CLabelEx::clicked, this, &CHelloWorldDlg::OnStatusLineClicked);
    connect(m_supportLink, &CLabelEx::clicked, this, &CHelloWorldDlg::OnSupportUs);
    connect(m_historyButton, &QAbstractButton::clicked, this, &CHelloWorldDlg::OnHistory);
    connect(m_optionsButton, &QAbstractButton::clicked, this, &CHelloWorldDlg::OnOptions);
    connect(m_helpButton, &QAbstractButton::clicked, this, &CHelloWorldDlg::OnHelp);
    layOutControls();
}

template <typename Control> Control* CHelloWorldDlg::addControl(int id, const QSize& size)
{
    auto* control = new Control(this);
    control->setObjectName(QString::number(id));
    control->resize(size);
    return control;
}

template <typename Control> Control* CHelloWorldDlg::control(int id) const
{
    return findChild<Control*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

CMyButtonST* CHelloWorldDlg::button(int id) const
{
    return control<CMyButtonST>(id);
}

CLabelEx* CHelloWorldDlg::label(int id) const
{
    return control<CLabelEx>(id);
}

CKCBusyProgressCtrl* CHelloWorldDlg::meter(int id) const
{
    return control<CKCBusyProgressCtrl>(id);
}

void CHelloWorldDlg::setTrayIcon(std::unique_ptr<TrayIcon> tray)
{
    m_tray = std::move(tray);
}

void CHelloWorldDlg::setSkypeWindowFinder(std::unique_ptr<SkypeWindowFinder> finder)
{
    m_docking.setFinder(std::move(finder));
}

void CHelloWorldDlg::setWorkAreaSource(std::function<QRect()> source)
{
    m_workAreaSource = std::move(source);
}

// The window's own modal run. QDialog::exec() would end as soon as the window hides, and this
// window hides to the tray.
int CHelloWorldDlg::DoModal()
{
    OnInitDialog();
    show();
    QEventLoop loop;
    m_loop = &loop;
    if (!m_ended)
        loop.exec(QEventLoop::DialogExec);
    m_loop = nullptr;
    return result();
}

void CHelloWorldDlg::done(int r)
{
    m_ended = true;
    QDialog::done(r);
    if (m_loop)
        m_loop->exit(r);
}

bool CHelloWorldDlg::OnInitDialog()
{
    MainWindowStartup(*this).run();
    m_initDone = true;
    return true;
}

void CHelloWorldDlg::onTrayWatchTick()
{
    if (!m_tray)
        return;
    const bool available = m_tray->isAvailable();
    if (available && !m_trayShown)
        m_trayShown = m_tray->add(m_icon, productName());
    else if (!available)
        m_trayShown = false;
}

bool CHelloWorldDlg::hasTray() const
{
    return m_tray && m_tray->isAvailable();
}

void CHelloWorldDlg::OnDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_skypeWindowTimer.stop();
    m_trayWatch.stop();
    // A recording still running is finished and entered in the history first, while everything
    // the events handled as its queue is written may reach still stands.
    if (m_recording) {
        m_recording->FinishOnExit();
        m_recording->ShutdownSoundCalls(); // it feeds the audio capture, which goes below
    }
    // Owned windows go before their owner: the history window keeps its own place in hispos,
    // which the main window's place then replaces.
    destroyHistoryWindow();
    removeTrayIcon();
    saveSettings();
    AudioCapture::destroyInstance();
    SkypeLink::ShutdownLink();
    m_recording.reset();
    RecordStore::DestroyInstance();
    CGeneralProfile::DestroyInstance();
}

void CHelloWorldDlg::destroyHistoryWindow()
{
    m_history.reset();
}

void CHelloWorldDlg::removeTrayIcon()
{
    if (m_tray)
        m_tray->remove();
    m_tray.reset();
}

// The window's place is kept for the next start, unless it sits on the docked bar.
void CHelloWorldDlg::saveSettings()
{
    if (!CGeneralProfile::InstanceExists())
        return;
    CGeneralProfile& profile = CGeneralProfile::Instance();
    if (!m_docking.isDocked())
        profile.hispos = SavedWindowPosition::format(frameGeometry());
    saveProfile(profile);
}

void CHelloWorldDlg::EndOnRequest()
{
    m_endRequested = true;
    m_updater.abandonAnswers(); // its boxes, closed below, open no page
    if (SkypeLink::HasInstance())
        SkypeLink::LinkInstance().EndWaits(); // a chat being opened stops waiting for Skype
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        auto* box = qobject_cast<QDialog*>(window);
        if (box && box != this && box->isVisible())
            box->reject();
    }
    reject();
}

// ---- Messages ----

bool CHelloWorldDlg::event(QEvent* e)
{
    if (const WindowMessage* message = WindowMessage::from(e))
        return OnWindowMessage(*message);
    return QDialog::event(e);
}

bool CHelloWorldDlg::OnWindowMessage(const WindowMessage& message)
{
    switch (message.message()) {
    case WM_TRAY_CALLBACK:
        OnTrayCallback(message.wParam(), message.lParam());
        return true;
    case WM_LEVEL_MY_SIDE:
        OnLevel(m_mySideMeter, message.wParam());
        return true;
    case WM_LEVEL_REMOTE_SIDE:
        OnLevel(m_remoteSideMeter, message.wParam());
        return true;
    // The recording control takes these two.
    case WM_FINISH_RECORDING:
        emit finishRecordingPosted();
        return true;
    case WM_LINK_CALL:
        emit linkCallPosted(message.wParam(), message.lParam());
        return true;
    case WM_LINK_USERSTATUS:
        StatusLines(*this).OnLinkUserStatus(static_cast<int>(message.wParam()));
        return true;
    case WM_LINK_USERHANDLE:
        StatusLines(*this).OnLinkUserHandle();
        return true;
    case WM_LINK_REFUSED:
        StatusLines(*this).OnLinkRefused();
        return true;
    case WM_LINK_SKYPEWINDOW:
        OnLinkSkypeWindow(message.wParam());
        return true;
    default:
        return false;
    }
}

int CHelloWorldDlg::statusIconFor(int userStatusCode)
{
    return StatusLines::statusIconFor(userStatusCode);
}

void CHelloWorldDlg::OnLevel(CKCBusyProgressCtrl* levelMeter, qintptr level)
{
    levelMeter->setPosition(static_cast<int>(qBound(qintptr(0), level, qintptr(MeterRange))));
}

// On the bar, the window comes and goes with Skype's.
void CHelloWorldDlg::OnLinkSkypeWindow(qintptr state)
{
    if (!m_docking.isDocked())
        return;
    if (state == SKYPE_WINDOW_HIDDEN)
        hide();
    else if (state == SKYPE_WINDOW_NORMAL)
        bringToFront();
}

// ---- Menus ----

void CHelloWorldDlg::OnTrayCallback(qintptr iconId, qintptr mouseMessage)
{
    WindowMenus(*this).OnTrayCallback(iconId, mouseMessage);
}

QList<TrayMenuItem> CHelloWorldDlg::trayMenuItems() const
{
    return WindowMenus::trayMenuItems();
}

void CHelloWorldDlg::OnTrayCommand(int command)
{
    WindowMenus(*this).OnTrayCommand(command);
}

void CHelloWorldDlg::fillSystemMenu()
{
    WindowMenus(*this).fillSystemMenu();
}

void CHelloWorldDlg::OnSysCommand(int command)
{
    WindowMenus(*this).OnSysCommand(command);
}

// The recording ends with the command: the mixing worker takes no more audio and writes out
// what has arrived; the window's end then closes the file and enters its record. The window
// ends as the menu has closed.
void CHelloWorldDlg::OnExit()
{
    if (AudioCapture::hasInstance())
        AudioCapture::instance().mixWorker().Abort();
    if (SkypeLink::HasInstance())
        SkypeLink::LinkInstance().EndWaits();
    QMetaObject::invokeMethod(
        this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
}

// ---- Commands ----

void CHelloWorldDlg::OnHide()
{
    hideOrMinimise();
    if (m_history)
        m_history->hide();
}

// Hidden to the tray when there is one; without it a hidden window could not be brought back, so
// it goes to the taskbar instead.
void CHelloWorldDlg::hideOrMinimise()
{
    if (hasTray())
        hide();
    else
        showMinimized();
}

void CHelloWorldDlg::OnTopmost()
{
    CGeneralProfile& profile = CGeneralProfile::Instance();
    profile.topmost = !profile.topmost;
    setTopmostLook(profile.topmost);
    WindowLayering::setStaysOnTop(this, profile.topmost);
    saveProfile(profile);
}

// On: the single pressed picture; off: the three normal ones.
void CHelloWorldDlg::setTopmostLook(bool on)
{
    if (on)
        m_topmostButton->setBitmaps(2009, white);
    else
        m_topmostButton->setBitmaps(2008, black, 2007, black, 2009, black);
}

bool CHelloWorldDlg::isTopmost() const
{
    return WindowLayering::staysOnTop(this);
}

void CHelloWorldDlg::OnStick()
{
    m_docking.StickToggle();
}

void CHelloWorldDlg::onSkypeWindowTick()
{
    m_docking.onSkypeWindowTick();
}

void CHelloWorldDlg::OnHistory()
{
    if (m_history)
        m_history->toggleBeside(frameGeometry(), m_docking.isDocked());
}

void CHelloWorldDlg::OnOptions()
{
    CDlgOptions::run(this);
}

void CHelloWorldDlg::OnHelp()
{
    Shell::instance().openUrl(ProductSite::HelpPage());
}

void CHelloWorldDlg::OnSupportUs()
{
    Shell::instance().openUrl(ProductSite::SupportPage());
}

void CHelloWorldDlg::OnStatusLineClicked()
{
    Shell::instance().openUrl(ProductSite::IssuePage());
}

// ---- The recording control's view ----

void CHelloWorldDlg::setRecordingStatus(const QString& text, quint32 rgb)
{
    m_recordingStatus->setText(text);
    m_recordingStatus->setTextColour(QColor(QRgb(rgb)));
}

void CHelloWorldDlg::setRecordLook(RecordLook look)
{
    setLook(m_recordButton, look == RecordLook::Start ? startLook : stopLook);
    m_pauseButton->setEnabled(look == RecordLook::Stop);
}

void CHelloWorldDlg::setPauseLook(PauseLook look)
{
    setLook(m_pauseButton, look == PauseLook::Pause ? pauseLook : resumeLook);
}

void CHelloWorldDlg::setRecordButtonEnabled(bool enabled)
{
    m_recordButton->setEnabled(enabled);
}

void CHelloWorldDlg::resetLevelMeters()
{
    m_mySideMeter->setPosition(0);
    m_remoteSideMeter->setPosition(0);
}

void CHelloWorldDlg::refreshTimeDisplay()
{
    update(m_timeRect);
}

void CHelloWorldDlg::bringToFront()
{
    showNormal();
    raise();
    activateWindow();
}

void CHelloWorldDlg::showHistoryWindow()
{
    if (m_history)
        m_history->show();
}

void CHelloWorldDlg::addToHistoryWindow(const RecordEntry& entry)
{
    if (!m_history)
        return;
    m_history->AddToTree(entry);
    m_history->Recount();
}

QString CHelloWorldDlg::timeDisplayText() const
{
    return TimeDisplay::text(m_counters);
}

// ---- Start hidden ----

void CHelloWorldDlg::setVisible(bool visible)
{
    if (visible && !isVisible() && takeStartHidden()) {
        if (m_initDone && m_notifier)
            m_notifier->ShowMessage(runningMessage());
        if (hasTray())
            return;
        setWindowState(windowState() | Qt::WindowMinimized); // to the taskbar: no tray to return from
    }
    QDialog::setVisible(visible);
}

// The rule hides the window once, at its first show or its first paint, whichever comes first,
// so the window the user brings back from the tray stays.
bool CHelloWorldDlg::takeStartHidden()
{
    if (!m_startHiddenArmed || !CGeneralProfile::InstanceExists() || !CGeneralProfile::Instance().starthide)
        return false;
    m_startHiddenArmed = false;
    return true;
}

// ---- Painting and layout ----

void CHelloWorldDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_docking.isBarShown()) {
        layOutControls();
        p.drawImage(0, 0, m_docking.barPicture(devicePixelRatioF()));
    } else {
        // The window is as big as its picture, whatever size it was opened with.
        if (!m_background.isNull() && (width() > m_background.width() || height() > m_background.height()))
            resize(m_background.size());
        layOutControls();
        p.drawImage(0, 0, SkinPictures::forRatio(m_background, m_sharpBackground, devicePixelRatioF()));
        if (takeStartHidden())
            QMetaObject::invokeMethod(this, &CHelloWorldDlg::hideOrMinimise, Qt::QueuedConnection);
    }
    m_timeDisplay.paint(p, m_timeRect, font(), timeDisplayText());
}

void CHelloWorldDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layOutControls();
}

void CHelloWorldDlg::layOutControls()
{
    if (m_docking.isBarShown())
        applyLayout(MainWindowLayout::docked(width()));
    else
        applyLayout(MainWindowLayout::normal(QRect(QPoint(0, 0), size().boundedTo(backgroundSize))));
}

void CHelloWorldDlg::applyLayout(const MainWindowLayout& l)
{
    place(m_hideButton, l.hide);
    place(m_topmostButton, l.topmost);
    place(m_stickButton, l.stick);
    place(m_supportLink, l.supportLink);
    place(m_recordButton, l.record);
    place(m_pauseButton, l.pause);
    place(m_mySideIcon, l.mySideIcon);
    place(m_remoteSideIcon, l.remoteSideIcon);
    place(m_mySideMeter, l.mySideMeter);
    place(m_remoteSideMeter, l.remoteSideMeter);
    place(m_historyButton, l.history);
    place(m_optionsButton, l.options);
    place(m_helpButton, l.help);
    place(m_statusLine, l.statusLine);
    place(m_recordingStatus, l.recordingStatusLine);
    m_timeRect = l.timeDisplay;
}

// ---- Moving ----

// The history window follows the first position changes whatever caused them, and afterwards
// the moves the program did not make itself (the user dragging the window).
void CHelloWorldDlg::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    const bool early = m_positionChanges < followedPositionChanges;
    if (early)
        ++m_positionChanges;
    if (early || pos() != m_programPlace)
        keepHistoryBeside();
}

void CHelloWorldDlg::keepHistoryBeside()
{
    if (m_history && m_history->x() != frameGeometry().x())
        m_history->placeBeside(frameGeometry(), m_docking.isDocked());
}

// A press on the body, not on a control, moves the window as its caption would.
void CHelloWorldDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || childAt(event->position().toPoint())) {
        QDialog::mousePressEvent(event);
        return;
    }
    m_drag.start(this, *event);
}

void CHelloWorldDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_drag.follow(this, *event))
        QDialog::mouseMoveEvent(event);
}

void CHelloWorldDlg::mouseReleaseEvent(QMouseEvent* event)
{
    m_drag.end(*event);
    QDialog::mouseReleaseEvent(event);
}

void CHelloWorldDlg::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_systemMenu || childAt(event->pos()))
        return;
    fillSystemMenu();
    if (const QAction* chosen = m_systemMenu->exec(event->globalPos()))
        OnSysCommand(chosen->data().toInt());
}

// ---- What the docking asks of the window ----

QRect CHelloWorldDlg::windowRect() const
{
    return geometry();
}

void CHelloWorldDlg::moveWindow(const QRect& rect)
{
    m_programPlace = rect.topLeft();
    setGeometry(rect);
}

void CHelloWorldDlg::setBarShape(const QImage& bar)
{
    SkinPictures::applyWindowRegion(this, bar, white);
}

void CHelloWorldDlg::setNormalShape()
{
    SkinPictures::applyWindowRegion(this, m_background, green);
}

void CHelloWorldDlg::showCornerControls(bool show)
{
    for (QWidget* control : std::initializer_list<QWidget*>{m_hideButton, m_topmostButton, m_stickButton, m_statusLine,
                                                            m_recordingStatus, m_supportLink})
        control->setVisible(show);
}

bool CHelloWorldDlg::cornerControlsShown() const
{
    return !m_hideButton->isHidden();
}

void CHelloWorldDlg::setHistoryTopmost(bool topmost)
{
    if (m_history)
        m_history->SetTopmost(topmost);
}

void CHelloWorldDlg::redrawNow()
{
    layOutControls();
    update();
}
