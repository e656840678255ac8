/*
 * Shows the recording history in a frameless window: a tree with a Summary row, one row per local
 * day and record rows beneath, plus a small player with play, stop, position and volume controls.
 * FillFromStore and AddToTree build rows from RecordStore and keep the total and fresh counters in
 * step, so Recount only repaints. Marking a record played and deleting it change the store first;
 * afterSave then waits for the store's save, returns to the application's thread, and the finish
 * methods look the row up again with rowStillShowing before they touch it. Row actions arrive as
 * posted window messages handled in event(), and a timer drives playback and marks a record played
 * at its end. The window's place is read from the general profile on construction and written back
 * on destruction.
 */
#include "history/CDlgRecHistory.h"

#include "history/RecordStore.h"
#include "platform/Clock.h"
#include "platform/MessageBoxService.h"
#include "platform/RunOnThread.h"
#include "platform/Shell.h"
#include "platform/WindowMessage.h"
#include "platform/WindowMessages.h"
#include "settings/CGeneralProfile.h"
#include "ui/CMyButtonST.h"
#include "ui/CXPMenu.h"
#include "ui/SavedWindowPosition.h"
#include "ui/SkinPictures.h"
#include "ui/WindowLayering.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QSignalBlocker>
#include <QSlider>
#include <QWindow>
#include <limits>

namespace {
const QString productName = QStringLiteral("Tallowin Skype Recorder");
const QColor white(255, 255, 255);
const QColor titleText(60, 60, 60);

constexpr int titleHeight = 22;
constexpr int bottomBandHeight = 30;
constexpr int bottomRowOffset = 27;
constexpr int resizeMargin = 4;
constexpr int volumeSteps = 10;
// The slider's value times this gives the player's volume; integer division means the top step
// reaches exactly MaxVolume only when MaxVolume divides by ten.
constexpr int volumeStep = CEasyPlayer::MaxVolume / volumeSteps;

constexpr QSize defaultSize(438, 254);
constexpr QSize minimumWindowSize(438, 162);
constexpr QSize bigButton(24, 24);
constexpr QSize closeButtonSize(16, 16);
constexpr int trackbarHeight = 24;

// Rows without data count as time 0, so AddToTree's ordering walk treats them as the oldest.
qint64 recordTime(const QTreeWidgetItem* item)
{
    const HistoryItemData* rowData = CTreeCtrlBT::itemData(item);
    return rowData ? rowData->entry.seconds : 0;
}
} // namespace

CDlgRecHistory::CDlgRecHistory(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window | Qt::FramelessWindowHint), m_counts(std::make_unique<HistoryCounts>())
{
    setWindowTitle(QStringLiteral("History"));
    // Needed so mouseMoveEvent also sees moves with no button held, which is how the resize cursor
    // follows the edges.
    setMouseTracking(true);
    setMinimumSize(minimumWindowSize);
    resize(defaultSize);
    // Both the normal and the sharp band are kept; paintTitleBand picks one for the screen's
    // density at each paint.
    m_titleBand = SkinPictures::image(1056);
    m_sharpTitleBand = SkinPictures::sharpImage(1056);
    // The controls, the tree among them, must exist before buildTree and layoutControls use them.
    createControls();
    buildTree();
    restorePosition();
    layoutControls();

    m_playbackTimer.setInterval(PlaybackTickMs);
    connect(&m_playbackTimer, &QTimer::timeout, this, &CDlgRecHistory::onPlaybackTick);
}

CDlgRecHistory::~CDlgRecHistory()
{
    // The tree outlives this part of the window while it is taken down: its last selection
    // change must not come back here.
    disconnect(m_tree, nullptr, this, nullptr);
    // The timer is stopped before the player is closed, so no tick reads a closed player.
    m_playbackTimer.stop();
    savePosition();
    m_player.close();
}

void CDlgRecHistory::createControls()
{
    m_closeButton = new CMyButtonST(this);
    m_closeButton->setBitmaps(131, Qt::black, 130, Qt::black, 132, Qt::black);
    m_closeButton->resize(closeButtonSize);
    // Closing only hides the window; its rows and player stay as they are.
    connect(m_closeButton, &QAbstractButton::clicked, this, &QWidget::hide);

    m_tree = new CTreeCtrlBT(this);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &CDlgRecHistory::onSelectionChanged);

    m_speakerButton = new CMyButtonST(this);
    m_speakerButton->setBitmaps(1032, white);
    m_speakerButton->resize(bigButton);
    m_speakerButton->setFocusPolicy(Qt::NoFocus);

    m_stopButton = new CMyButtonST(this);
    m_stopButton->setBitmaps(1031, white);
    m_stopButton->resize(bigButton);
    m_stopButton->setEnabled(false);
    connect(m_stopButton, &QAbstractButton::clicked, this, &CDlgRecHistory::onStopClicked);

    m_playButton = new CMyButtonST(this);
    // Must come after m_playButton is made, since setPlayPicture sets its bitmaps.
    setPlayPicture(PlayPicture);
    m_playButton->resize(bigButton);
    m_playButton->setEnabled(false);
    connect(m_playButton, &QAbstractButton::clicked, this, &CDlgRecHistory::onPlayClicked);

    m_positionBar = new QSlider(Qt::Horizontal, this);
    m_positionBar->setTickPosition(QSlider::NoTicks);
    // The range stays 0..0 until startSelectedRecord sets it to the opened file's length.
    m_positionBar->setRange(0, 0);
    // The timer moves the thumb with signals blocked, so what arrives here is the user's doing.
    connect(m_positionBar, &QSlider::sliderReleased, this, &CDlgRecHistory::onPositionReleased);
    connect(m_positionBar, &QSlider::valueChanged, this, [this] {
        if (!m_positionBar->isSliderDown())
            onPositionReleased();
    });

    m_volumeBar = new QSlider(Qt::Horizontal, this);
    m_volumeBar->setTickPosition(QSlider::NoTicks);
    // Connected before the range and value are set: the value starts at 0, so
    // setValue(volumeSteps) is a change that reaches onVolumeChanged and sets the player's volume
    // and tooltip.
    connect(m_volumeBar, &QSlider::valueChanged, this, &CDlgRecHistory::onVolumeChanged);
    m_volumeBar->setRange(0, volumeSteps);
    m_volumeBar->setValue(volumeSteps);
}

void CDlgRecHistory::buildTree()
{
    m_tree->setOwner(this);
    // The Summary row is given the address of the counters that AddToTree, finishMarkPlayed and
    // finishDelete keep up to date.
    m_summary = m_tree->addItem(nullptr, HistoryItemData::summary(m_counts.get()));
    const qint64 now = Clock::instance().nowSeconds();
    // Today's day row is made up front, even with no record today, keyed by local date as
    // FindDayGroup looks it up.
    m_dayRows.insert(CTreeCtrlBT::localDate(now),
                     m_tree->addItem(m_summary, HistoryItemData::day(QString::number(now))));
    m_summary->setExpanded(true);
}

void CDlgRecHistory::restorePosition()
{
    CGeneralProfile& profile = CGeneralProfile::Instance();
    // Loaded first so hispos holds the saved text; a position that does not parse leaves the
    // window where it is.
    profile.Load();
    if (const std::optional<QPoint> saved = SavedWindowPosition::parse(profile.hispos))
        move(*saved);
}

void CDlgRecHistory::savePosition()
{
    // The profile may already be gone at the very end of the program; making a fresh one
    // here would write its defaults over the user's settings.
    if (!CGeneralProfile::InstanceExists())
        return;
    CGeneralProfile& profile = CGeneralProfile::Instance();
    profile.hispos = SavedWindowPosition::format(geometry());
    profile.setModified();
    profile.Save();
}

void CDlgRecHistory::FillFromStore()
{
    RecordStore& store = RecordStore::Instance();
    const int count = store.Count();
    // Rows are added while the Summary row is out of the tree: the view then hears of them once
    // instead of once per row.
    m_tree->takeTopLevelItem(m_tree->indexOfTopLevelItem(m_summary));
    // The same partners come back call after call: their rows share one copy of the name.
    QSet<QString> names;
    for (int i = 0; i < count; ++i) {
        RecordEntry entry;
        // An index the store cannot read is skipped, not counted.
        if (!store.GetAt(i, entry))
            continue;
        // insert hands back the copy already in the set when the name was seen, so the entry takes
        // that shared string.
        entry.name = *names.insert(entry.name);
        AddToTree(entry);
    }
    m_tree->insertTopLevelItem(0, m_summary);
    m_summary->setExpanded(true);
    // Days with rows open, empty ones stay closed, such as today's row when nothing was recorded
    // today.
    for (int i = 0; i < m_summary->childCount(); ++i)
        m_summary->child(i)->setExpanded(m_summary->child(i)->childCount() > 0);
    // The counters were already raised by each AddToTree call; this only repaints.
    Recount();
}

QTreeWidgetItem* CDlgRecHistory::FindDayGroup(qint64 time) const
{
    // Gives nullptr when that local date has no day row yet.
    return m_dayRows.value(CTreeCtrlBT::localDate(time));
}

void CDlgRecHistory::AddToTree(const RecordEntry& entry)
{
    const qint64 time = CTreeCtrlBT::secondsFrom(entry.time);
    QTreeWidgetItem* day = FindDayGroup(time);
    if (!day) {
        day = m_tree->addItem(m_summary, HistoryItemData::day(entry.time));
        m_dayRows.insert(CTreeCtrlBT::localDate(time), day);
    }
    // Finds the first row older than the new record, so each day stays newest first; with rows at
    // 15:00, 12:00 and 09:00, a record at 12:00 gets index 2, after the existing 12:00 row.
    int index = 0;
    while (index < day->childCount() && recordTime(day->child(index)) >= time)
        ++index;
    // A row added under an open day has the view lay out every row of the history again; under
    // a closed one it does not, and opening the day again lays out only its own rows.
    if (day->isExpanded() && day->childCount() > 0)
        day->setExpanded(false);
    m_tree->addItem(day, HistoryItemData::record(entry), index);
    ++m_counts->total;
    if (entry.isNew)
        ++m_counts->fresh;
    // Reopens the day after the insert, and opens a day row that was just made.
    day->setExpanded(true);
    m_summary->setExpanded(true);
}

void CDlgRecHistory::Recount()
{
    // The counters follow every row added, deleted or played to its end as it happens, so
    // that a long history is not walked again for each change.
    m_tree->viewport()->update();
}

void CDlgRecHistory::SetTopmost(bool topmost)
{
    WindowLayering::setStaysOnTop(this, topmost);
}

bool CDlgRecHistory::isTopmost() const
{
    return WindowLayering::staysOnTop(this);
}

void CDlgRecHistory::placeBeside(const QRect& main, bool docked)
{
    // Docked: centred above the main frame, but never left of its left edge; a 600-wide main and
    // this 438-wide window give an offset of 81, a narrower main gives 0. Otherwise the window
    // goes below the main frame, left-aligned.
    if (docked)
        move(main.left() + qMax(0, (main.width() - width()) / 2), main.top() - height());
    else
        move(main.left(), main.top() + main.height());
}

void CDlgRecHistory::toggleBeside(const QRect& mainWindowFrame, bool docked)
{
    if (isVisible()) {
        hide();
        return;
    }
    placeBeside(mainWindowFrame, docked);
    // The window stays on top only when docked.
    SetTopmost(docked);
    show();
    raise();
}

void CDlgRecHistory::setDisplayNameResolver(CTreeCtrlBT::DisplayNameResolver resolver)
{
    m_tree->setDisplayNameResolver(std::move(resolver));
}

QTreeWidgetItem* CDlgRecHistory::selectedItem() const
{
    // value(0) gives nullptr when nothing is selected.
    return m_tree->selectedItems().value(0);
}

void CDlgRecHistory::onSelectionChanged()
{
    QTreeWidgetItem* item = selectedItem();
    // While a file plays or is paused the button is left as it is, since it then acts as pause and
    // resume.
    if (!CTreeCtrlBT::isRecord(item))
        m_playButton->setEnabled(false);
    else if (m_state != PlayerState::Playing && m_state != PlayerState::Paused)
        m_playButton->setEnabled(true);
}

void CDlgRecHistory::setPlayPicture(int id)
{
    m_playPicture = id;
    m_playButton->setBitmaps(id, white);
}

void CDlgRecHistory::setTrackbarPosition(qint64 position)
{
    // Leave the thumb alone while the user holds it.
    if (m_positionBar->isSliderDown())
        return;
    const QSignalBlocker quiet(m_positionBar);
    // The value is clamped to the bar's range, and the blocker keeps valueChanged from reaching
    // onPositionReleased, which would seek the player.
    m_positionBar->setValue(int(qBound<qint64>(0, position, qint64(m_positionBar->maximum()))));
}

void CDlgRecHistory::onPlayClicked()
{
    // While a file is open the button toggles pause and resume; otherwise it starts the selected
    // record.
    switch (m_state) {
    case PlayerState::Playing:
        setPlayPicture(PlayPicture);
        m_state = PlayerState::Paused;
        m_player.pause();
        m_playbackTimer.stop();
        m_stopButton->setEnabled(true);
        break;
    case PlayerState::Paused:
        setPlayPicture(PausePicture);
        m_state = PlayerState::Playing;
        m_player.play();
        m_playbackTimer.start();
        m_stopButton->setEnabled(true);
        break;
    case PlayerState::Idle:
    case PlayerState::Stopped:
        startSelectedRecord();
        break;
    }
}

void CDlgRecHistory::startSelectedRecord()
{
    QTreeWidgetItem* item = selectedItem();
    RecordEntry stored;
    // The path comes from the store's current record, not from the row; a row that is not a record
    // gives an empty path and the not-found message.
    const QString path = storedRecord(item, stored) ? stored.file : QString();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        MessageBoxService::show({this, productName, QStringLiteral("'%1' file not found!").arg(path), MessageIcon::None,
                                 MessageButtons::Ok});
        return;
    }
    // Remembered so the end-of-file tick marks this row even after the selection has moved.
    m_playing = item;
    setPlayPicture(PausePicture);
    // The previous file is stopped and closed before the new path is set.
    m_player.stop();
    m_player.close();
    m_player.SetMediaPath(path);
    // A file that does not decode leaves the player empty with length 0: the first tick
    // then finds its end.
    const bool opened = m_player.CreatePlaybackWindow();
    m_player.seek(0);
    {
        const QSignalBlocker quiet(m_positionBar);
        // The slider holds an int, so a longer length is cut to the int maximum.
        m_positionBar->setRange(0, int(qMin<qint64>(m_player.length(), std::numeric_limits<int>::max())));
    }
    setTrackbarPosition(0);
    m_playbackTimer.start();
    m_state = PlayerState::Playing;
    m_player.play();
    m_stopButton->setEnabled(true);
    // Told last, so that whatever happens while the box is open finds the window settled.
    if (!opened)
        MessageBoxService::show({this, productName, QStringLiteral("'%1' cannot be played.").arg(path),
                                 MessageIcon::Warning, MessageButtons::Ok});
}

void CDlgRecHistory::onStopClicked()
{
    // In Idle or Stopped the player is left alone and only the controls are reset.
    if (m_state == PlayerState::Playing || m_state == PlayerState::Paused) {
        m_playbackTimer.stop();
        m_state = PlayerState::Stopped;
        m_player.stop();
        m_player.seek(0);
    }
    setTrackbarPosition(0);
    m_stopButton->setEnabled(false);
    setPlayPicture(PlayPicture);
    if (CTreeCtrlBT::isRecord(selectedItem()))
        m_playButton->setEnabled(true);
}

void CDlgRecHistory::onPlaybackTick()
{
    // A tick that arrives after pause or stop does nothing.
    if (m_state != PlayerState::Playing)
        return;
    const qint64 position = m_player.position();
    setTrackbarPosition(position);
    // The end is reached once the position is not below the length; with length 0 the first tick
    // ends playback.
    if (position < m_player.length())
        return;
    m_player.stop();
    m_player.seek(0);
    m_state = PlayerState::Stopped;
    setTrackbarPosition(0);
    setPlayPicture(PlayPicture);
    m_stopButton->setEnabled(false);
    m_playbackTimer.stop();
    markPlayed(m_playing);
}

void CDlgRecHistory::markPlayed(QTreeWidgetItem* item)
{
    const HistoryItemData* rowData = CTreeCtrlBT::itemData(item);
    // When the store reports false nothing waits for a save and the row keeps its new mark.
    if (!rowData || !RecordStore::Instance().MarkPlayed(rowData->entry.name, rowData->entry.time()))
        return;
    // The row's address and its data's address travel together so that itemFromMessage can check
    // the pair later.
    const qintptr wParam = reinterpret_cast<qintptr>(item);
    const qintptr lParam = reinterpret_cast<qintptr>(rowData);
    // The record is copied into the callback because the row may be gone by the time the save
    // answers.
    afterSave([this, wParam, lParam, record = rowData->entry](bool saved) {
        finishMarkPlayed(wParam, lParam, record, saved);
    });
}

void CDlgRecHistory::finishMarkPlayed(qintptr wParam, qintptr lParam, const HistoryRecord& record, bool saved)
{
    // A save that failed, or a row that is gone or now shows another recording, leaves the row and
    // counters unchanged.
    HistoryTreeItem* item = saved ? rowStillShowing(wParam, lParam, record) : nullptr;
    if (!item)
        return;
    HistoryRecord& shown = item->itemData().entry;
    // fresh drops only when the row was still new, so marking the same row twice counts once.
    if (shown.isNew)
        --m_counts->fresh;
    shown.isNew = false;
    // Repaints the row with its icon along with the Summary row.
    Recount();
}

bool CDlgRecHistory::storedRecord(const QTreeWidgetItem* item, RecordEntry& entry)
{
    const HistoryItemData* rowData = CTreeCtrlBT::isRecord(item) ? CTreeCtrlBT::itemData(item) : nullptr;
    return rowData && RecordStore::Instance().Get(rowData->entry.name, rowData->entry.time(), entry);
}

void CDlgRecHistory::afterSave(std::function<void(bool saved)> then)
{
    // The window may be gone by the time the saver answers; it is looked at only on this thread.
    QPointer<CDlgRecHistory> self(this);
    RecordStore::Instance().WhenSaved([self, then = std::move(then)](bool saved) {
        RunOnThreadOf(QCoreApplication::instance(), [self, then, saved] {
            if (self)
                then(saved);
        });
    });
}

void CDlgRecHistory::onPositionReleased()
{
    // After the seek, a playing file is told to play again so playback carries on from the new
    // place.
    m_player.seek(m_positionBar->value());
    if (m_state == PlayerState::Playing)
        m_player.play();
}

void CDlgRecHistory::onVolumeChanged(int value)
{
    m_player.setVolume(value * volumeStep);
    m_volumeBar->setToolTip(QString::number(value));
}

bool CDlgRecHistory::event(QEvent* event)
{
    // Events that are not window messages go to QWidget as usual.
    const WindowMessage* message = WindowMessage::from(event);
    if (!message)
        return QWidget::event(event);
    switch (message->message()) {
    case WM_DELETE_RECORD:
        onDeleteRecord(message->wParam(), message->lParam());
        return true;
    case WM_OPEN_RECORD_FOLDER:
        onOpenRecordFolder(m_tree->itemFromMessage(message->wParam(), message->lParam()));
        return true;
    case WM_RECORD_MENU:
        onRecordMenu(message->wParam(), message->lParam());
        return true;
    default:
        return QWidget::event(event);
    }
}

// The row a message names, when it still shows the recording it showed before a menu or a box
// ran its own event loop: the row may have gone meanwhile, and another recording's row may have
// been made in its memory.
HistoryTreeItem* CDlgRecHistory::rowStillShowing(qintptr wParam, qintptr lParam, const HistoryRecord& record) const
{
    // The pair must still resolve to a row, and that row must still show the same name and time.
    HistoryTreeItem* item = m_tree->itemFromMessage(wParam, lParam);
    if (!item || item->itemData().entry.name != record.name || item->itemData().entry.time() != record.time())
        return nullptr;
    return item;
}

void CDlgRecHistory::onRecordMenu(qintptr wParam, qintptr lParam)
{
    const HistoryTreeItem* asked = m_tree->itemFromMessage(wParam, lParam);
    if (!asked)
        return;
    // Copied before the menu's own event loop, in which the row may be deleted.
    const HistoryRecord entry = asked->itemData().entry;
    CXPMenu menu(this);
    // Exactly one of Play and Stop is offered, by the player's state.
    if (m_state == PlayerState::Idle || m_state == PlayerState::Stopped)
        menu.appendItem(MenuPlay, QStringLiteral("Play"), 2000, 2000);
    if (m_state == PlayerState::Playing || m_state == PlayerState::Paused)
        menu.appendItem(MenuStop, QStringLiteral("Stop"), 2001, 2001);
    menu.appendItem(MenuCall, QStringLiteral("Call"), 2002, 2002);
    menu.appendItem(MenuSendIm, QStringLiteral("Send IM"), 2003, 2003);
    menu.appendSeparator();
    menu.appendItem(MenuOpen, QStringLiteral("Open"), 2005, 2005);
    menu.appendItem(MenuDelete, QStringLiteral("Delete"), 2004, 2004);
    const int command = menu.track(QCursor::pos());
    // A choice made for a row that went away or now shows another recording is dropped.
    if (!rowStillShowing(wParam, lParam, entry))
        return;
    const QString handles = entry.name;
    switch (command) {
    case MenuPlay:
        onPlayClicked();
        break;
    case MenuStop:
        onStopClicked();
        break;
    case MenuCall:
        if (m_placeCall && !handles.isEmpty())
            m_placeCall(handles);
        break;
    case MenuSendIm:
        if (m_openChat && !handles.isEmpty())
            m_openChat(handles);
        break;
    case MenuOpen:
        // Posted rather than called, so it runs after the menu is gone and goes through the
        // handler's own checks.
        PostWindowMessage(this, WM_OPEN_RECORD_FOLDER, wParam, lParam);
        break;
    case MenuDelete:
        PostWindowMessage(this, WM_DELETE_RECORD, wParam, lParam);
        break;
    default:
        break;
    }
}

void CDlgRecHistory::onDeleteRecord(qintptr wParam, qintptr lParam)
{
    const HistoryTreeItem* asked = m_tree->itemFromMessage(wParam, lParam);
    if (!asked)
        return;
    const HistoryRecord entry = asked->itemData().entry;
    // The question box runs its own event loop, which is why the row is checked again after it.
    const MessageResult answer = MessageBoxService::show(
        {this, productName, QStringLiteral("Are you sure you want to delete the selected item?"), MessageIcon::Question,
         MessageButtons::YesNo});
    if (answer != MessageResult::Yes)
        return;
    RecordEntry removed;
    RecordStore& store = RecordStore::Instance();
    // The stored record is read before its removal so that its file path is still known; any
    // failing step leaves the row, the record and the file alone.
    if (!rowStillShowing(wParam, lParam, entry) || !store.Get(entry.name, entry.time(), removed) ||
        !store.Remove(entry.name, entry.time()))
        return;
    // The row and the recording go once the file on disk no longer holds the record: a crash
    // before that leaves both, never a record whose recording is gone.
    afterSave([this, wParam, lParam, removed](bool saved) { finishDelete(wParam, lParam, removed, saved); });
}

void CDlgRecHistory::finishDelete(qintptr wParam, qintptr lParam, const RecordEntry& removed, bool saved)
{
    // A removal that did not reach the disk leaves the row and the recording where they are.
    if (!saved)
        return;
    // The recording goes to the trash even when its row is gone, since its record is already off
    // the disk.
    if (!removed.file.isEmpty())
        Shell::instance().moveToTrash(removed.file);
    HistoryTreeItem* item = rowStillShowing(wParam, lParam, removed);
    if (!item)
        return;
    // Cleared so the end-of-file tick cannot mark a deleted row.
    if (item == m_playing)
        m_playing = nullptr;
    --m_counts->total;
    if (item->itemData().entry.isNew)
        --m_counts->fresh;
    delete item;
    Recount();
}

void CDlgRecHistory::onOpenRecordFolder(HistoryTreeItem* item)
{
    RecordEntry stored;
    if (storedRecord(item, stored) && !stored.file.isEmpty())
        Shell::instance().showInFolder(stored.file);
}

void CDlgRecHistory::layoutControls()
{
    const int w = width(), h = height();
    m_closeButton->move(w - 1 - m_closeButton->width(), 1);
    // The tree fills between the 22-pixel title band and the 30-pixel bottom band: a window 254
    // high gives a tree 202 high.
    m_tree->setGeometry(0, titleHeight, w, qMax(0, h - titleHeight - bottomBandHeight));
    const int y = h - bottomRowOffset;
    m_playButton->move(6, y);
    // For a 438-wide window: play at x 6, stop at 33, speaker at 328, volume 84 wide from 352,
    // position bar 267 wide from 59, ending 2 pixels before the speaker.
    m_stopButton->move(m_playButton->geometry().right() + 1 + 3, y);
    m_speakerButton->move(w - 110, y);
    const int speakerRight = m_speakerButton->geometry().right() + 1;
    m_volumeBar->setGeometry(speakerRight, y, qMax(0, w - 2 - speakerRight), trackbarHeight);
    const int positionLeft = m_stopButton->geometry().right() + 1 + 2;
    m_positionBar->setGeometry(positionLeft, y, qMax(0, m_speakerButton->x() - 2 - positionLeft), trackbarHeight);
}

void CDlgRecHistory::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutControls();
    update();
}

void CDlgRecHistory::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width(), h = height();
    paintTitleBand(p);
    // Fills the bottom band behind the player controls.
    p.fillRect(QRect(0, h - bottomBandHeight, w, bottomBandHeight), palette().color(QPalette::Button));

    QFont titleFont = font();
    titleFont.setFamily(QStringLiteral("Arial"));
    p.setFont(titleFont);
    p.setPen(titleText);
    // The text stops 60 pixels short of the right edge, leaving the close button clear.
    p.drawText(QRect(QPoint(3, 3), QPoint(w - 60 - 1, 20 - 1)), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QStringLiteral("History"));
}

// The band's left and right ends as they are, its middle stretched between them; on a screen of
// twice the density from the 2x band, over the same area.
void CDlgRecHistory::paintTitleBand(QPainter& p) const
{
    const QImage& band = SkinPictures::forRatio(m_titleBand, m_sharpTitleBand, p.device()->devicePixelRatioF());
    if (band.isNull())
        return;
    const qreal scale = band.devicePixelRatio();
    // A titleHeight square in window units, taken from the image in its own pixels: at ratio 2 the
    // square is 44 by 44 starting at twice left.
    const auto source = [scale](int left) { return QRectF(left * scale, 0, titleHeight * scale, titleHeight * scale); };
    const int w = width();
    // Left edge of the right end piece: a band 100 units wide gives 78.
    const int last = qRound(band.deviceIndependentSize().width()) - titleHeight;
    p.drawImage(QRectF(0, 0, titleHeight, titleHeight), band, source(0));
    p.drawImage(QRectF(titleHeight, 0, qMax(0, w - 2 * titleHeight), titleHeight), band, source(titleHeight));
    p.drawImage(QRectF(w - titleHeight, 0, titleHeight, titleHeight), band, source(last));
}

Qt::Edges CDlgRecHistory::edgesAt(const QPoint& position) const
{
    // Each edge counts within 4 pixels; a corner sets two edges at once.
    Qt::Edges edges;
    if (position.x() < resizeMargin)
        edges |= Qt::LeftEdge;
    if (position.x() >= width() - resizeMargin)
        edges |= Qt::RightEdge;
    if (position.y() < resizeMargin)
        edges |= Qt::TopEdge;
    if (position.y() >= height() - resizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

void CDlgRecHistory::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    QWindow* window = windowHandle();
    // Near an edge the platform resizes the window; when it refuses, or away from the edges, the
    // press starts a drag of the window instead.
    if (edges && window && window->startSystemResize(edges))
        return;
    m_drag.start(this, *event);
}

void CDlgRecHistory::mouseMoveEvent(QMouseEvent* event)
{
    // A drag in progress takes the move; otherwise the cursor shows which resize a press would
    // start.
    if (m_drag.follow(this, *event))
        return;
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    // Top-left and bottom-right corners share one diagonal cursor, top-right and bottom-left the
    // other.
    if ((edges & (Qt::LeftEdge | Qt::TopEdge)) == (Qt::LeftEdge | Qt::TopEdge) ||
        (edges & (Qt::RightEdge | Qt::BottomEdge)) == (Qt::RightEdge | Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if ((edges & (Qt::RightEdge | Qt::TopEdge)) == (Qt::RightEdge | Qt::TopEdge) ||
             (edges & (Qt::LeftEdge | Qt::BottomEdge)) == (Qt::LeftEdge | Qt::BottomEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
}

void CDlgRecHistory::mouseReleaseEvent(QMouseEvent* event)
{
    m_drag.end(*event);
    QWidget::mouseReleaseEvent(event);
}
