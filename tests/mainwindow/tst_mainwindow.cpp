/*
 * Drives the main recorder window through MainWindowFixture. Each slot builds its own fixture and
 * either starts the window or runs it with DoModal. It then feeds the window posted window
 * messages, direct calls, synthetic mouse events or fake tray callbacks, and checks the controls,
 * the drawn pixels, the stored settings, and the tray and shell calls the fixture records. Posted
 * messages are checked only after settle(). Modal runs are steered from single-shot timers queued
 * before DoModal, since these fire inside its loop. The test that points TSR_SITE_URL at a local
 * server and installs a box presenter puts both back before it returns.
 */
#include "MainWindowFixture.h"

#include "audio/AudioCapture.h"
#include "audio/CBuffer.h"
#include "audio/CMp3File.h"
#include "history/CDlgRecHistory.h"
#include "history/RecordStore.h"
#include "mainwindow/CAboutDlg.h"
#include "mainwindow/ContactRuleMenu.h"
#include "platform/AppPaths.h"
#include "platform/ProductSite.h"
#include "platform/WidgetMessagePresenter.h"
#include "platform/WindowMessage.h"
#include "platform/WindowMessages.h"
#include "recording/RecordingNote.h"
#include "settings/CDlgOptions.h"
#include "support/LocalHttpServer.h"
#include "ui/CKCBusyProgressCtrl.h"
#include "ui/CLabelEx.h"
#include "ui/CMyButtonST.h"
#include "ui/CTaskbarNotifier.h"
#include "ui/PixelProbe.h"
#include "ui/SkinPictures.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

namespace {
// Text colours are compared exactly, so these must match the window's own values channel for
// channel.
const QColor red(226, 0, 0);
const QColor black(0, 0, 0);

// Pixels of the colour inside an area of the window as it is drawn.
int pixelsOf(CHelloWorldDlg& window, const QRect& area, const QColor& colour)
{
    // The grab is taken at ratio 1 here, so the area's coordinates are grab pixels. The loops
    // include right() and bottom(), QRect's last pixels.
    const QImage shot = window.grab().toImage();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += shot.pixelColor(x, y) == colour ? 1 : 0;
    return count;
}

// The event is delivered straight to the widget with sendEvent, not through the window system. The
// changing button is always the left one; buttons gives the button state during the event.
void sendMouse(QWidget* target, QEvent::Type type, const QPoint& local, Qt::MouseButtons buttons)
{
    // The global position is derived from the widget's own mapping, so handlers that work in
    // screen coordinates see a move that matches the local one.
    const QPointF global = target->mapToGlobal(QPointF(local));
    QMouseEvent event(type, QPointF(local), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

QString timeText(CHelloWorldDlg& window)
{
    return window.timeDisplayText();
}
} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The update check never reaches out of the machine.
        qputenv("TSR_SITE_URL", "http://127.0.0.1:9/");
    }

    void windowTakesItsPictureSizeAndShape()
    {
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        // The requested 600×200 must not stick; the window returns to its picture's 438×98.
        window.resize(600, 200);
        window.show();
        QTRY_COMPARE(window.size(), QSize(438, 98));

        const QImage background = SkinPictures::image(129);
        const QImage shot = window.grab().toImage();
        // The window draws the background picture at its origin, so window pixels and picture
        // pixels at the same point must match.
        for (const QPoint& bodyPoint : {QPoint(5, 40), QPoint(300, 68), QPoint(120, 20)})
            QCOMPARE(shot.pixelColor(bodyPoint), background.pixelColor(bodyPoint));
        // The green corners are cut away.
        QVERIFY(!window.mask().contains(QPoint(0, 0)));
        QVERIFY(!window.mask().contains(QPoint(437, 97)));
        QVERIFY(window.mask().contains(QPoint(200, 50)));
    }

    void controlsSitWhereTheBarHasThem()
    {
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        QCOMPARE(window.button(CHelloWorldDlg::HideButton)->geometry(), QRect(421, 1, 16, 16));
        QCOMPARE(window.button(CHelloWorldDlg::TopmostButton)->geometry(), QRect(405, 1, 16, 16));
        QCOMPARE(window.button(CHelloWorldDlg::StickButton)->geometry(), QRect(389, 1, 16, 16));
        QCOMPARE(window.label(CHelloWorldDlg::SupportLink)->geometry().right(), 388);
        QCOMPARE(window.button(CHelloWorldDlg::RecordButton)->geometry(), QRect(16, 30, 32, 32));
        QCOMPARE(window.button(CHelloWorldDlg::PauseButton)->geometry(), QRect(56, 30, 32, 32));
        QCOMPARE(window.button(CHelloWorldDlg::MySideIcon)->pos(), QPoint(98, 30));
        QCOMPARE(window.button(CHelloWorldDlg::RemoteSideIcon)->pos(), QPoint(98, 45));
        QCOMPARE(window.meter(CHelloWorldDlg::MySideMeter)->pos(), QPoint(118, 33));
        QCOMPARE(window.meter(CHelloWorldDlg::RemoteSideMeter)->pos(), QPoint(118, 48));
        // A QRect built from two corners includes both of them, so the display is 75×32, covering
        // x 201 to 275 and y 30 to 61.
        QCOMPARE(window.timeDisplayRect(), QRect(QPoint(201, 30), QPoint(275, 61)));
        QCOMPARE(window.button(CHelloWorldDlg::HistoryButton)->pos(), QPoint(298, 30));
        QCOMPARE(window.button(CHelloWorldDlg::OptionsButton)->pos(), QPoint(340, 30));
        QCOMPARE(window.button(CHelloWorldDlg::HelpButton)->pos(), QPoint(382, 30));
        QCOMPARE(window.label(CHelloWorldDlg::StatusLine)->pos(), QPoint(5, 78));
        const QRect recordingLine = window.label(CHelloWorldDlg::RecordingStatusLine)->geometry();
        // The recording line starts in the pixel after the status line's last one.
        QCOMPARE(recordingLine.left(), window.label(CHelloWorldDlg::StatusLine)->geometry().right() + 1);
        // 438 − 10 − 1 = 427: a 10-pixel margin from the window's width, minus 1 because right()
        // is the last pixel.
        QCOMPARE(recordingLine.right(), 438 - 10 - 1);
        QVERIFY(window.button(CHelloWorldDlg::UnusedButton)->isHidden());
        QVERIFY(!window.button(CHelloWorldDlg::UnusedButton)->isEnabled());
    }

    void levelMessagesFillTheMeters_data()
    {
        QTest::addColumn<int>("message");
        QTest::addColumn<int>("meterId");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("blocks");
        // The rows imply 512 fills all 20 blocks, so 256 lights 10. The meter is clamped at both
        // ends: 70000 still lights 20, and −3 lights none.
        QTest::newRow("my side at 256") << WM_LEVEL_MY_SIDE << int(CHelloWorldDlg::MySideMeter) << 256 << 10;
        QTest::newRow("remote side at 256")
            << WM_LEVEL_REMOTE_SIDE << int(CHelloWorldDlg::RemoteSideMeter) << 256 << 10;
        QTest::newRow("full") << WM_LEVEL_MY_SIDE << int(CHelloWorldDlg::MySideMeter) << 512 << 20;
        QTest::newRow("beyond the range") << WM_LEVEL_MY_SIDE << int(CHelloWorldDlg::MySideMeter) << 70000 << 20;
        QTest::newRow("negative") << WM_LEVEL_REMOTE_SIDE << int(CHelloWorldDlg::RemoteSideMeter) << -3 << 0;
    }

    void levelMessagesFillTheMeters()
    {
        QFETCH(int, message);
        QFETCH(int, meterId);
        QFETCH(int, level);
        QFETCH(int, blocks);
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        CKCBusyProgressCtrl* meter = window.meter(meterId);
        QCOMPARE(meter->blocks(), 20);
        QCOMPARE(meter->backgroundColour(), SkinPictures::displayPanelColour());

        // The level goes through the window's message queue, so it reaches the meter only when
        // settle() processes it.
        PostWindowMessage(&window, message, level);
        settle();
        QCOMPARE(probe::litBlocks(*meter), blocks);

        // After the reset, no block may stay lit.
        window.resetLevelMeters();
        QCOMPARE(probe::litBlocks(*meter), 0);
    }

    void statusIconFollowsTheUserStatus_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("icon");
        // Codes 2 and 8 share icon 1 with code 1, and 6 and 7 share icon 4. Codes outside 0 to 8,
        // such as 9 and −1, fall back to icon 0.
        QTest::newRow("0 unknown") << 0 << 0;
        QTest::newRow("1 logged out") << 1 << 1;
        QTest::newRow("2 offline") << 2 << 1;
        QTest::newRow("3 online") << 3 << 2;
        QTest::newRow("4 Skype me") << 4 << 5;
        QTest::newRow("5 away") << 5 << 3;
        QTest::newRow("6 not available") << 6 << 4;
        QTest::newRow("7 do not disturb") << 7 << 4;
        QTest::newRow("8 invisible") << 8 << 1;
        QTest::newRow("9 beyond the table") << 9 << 0;
        QTest::newRow("negative") << -1 << 0;
    }

    void statusIconFollowsTheUserStatus()
    {
        QFETCH(int, code);
        QFETCH(int, icon);
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        // Status 3 goes first, so rows that expect icon 0 prove the icon was changed back, not
        // left at whatever the window started with.
        PostWindowMessage(&window, WM_LINK_USERSTATUS, 3); // something else first
        PostWindowMessage(&window, WM_LINK_USERSTATUS, code);
        settle();
        CLabelEx* status = window.label(CHelloWorldDlg::StatusLine);
        QCOMPARE(status->leftImageIndex(), icon);

        // The icon drawn is that image of the strip.
        const QImage shot = status->grab().toImage();
        const QImage strip = SkinPictures::image(1010);
        const int top = (status->height() - 16) / 2;
        // The centre of the drawn icon must equal the centre of picture icon in the 16-wide strip;
        // icon 2, for instance, is read at strip x 40.
        QCOMPARE(shot.pixelColor(8, top + 8), strip.pixelColor(icon * 16 + 8, 8));
    }

    void timeDisplay_data()
    {
        QTest::addColumn<quint64>("seconds");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        // Status 0 shows the waiting text and 1 shows Ready. Under status 2, zero seconds still
        // reads Ready. Hours wrap at 24, so 90000 s (25 h) shows 01:00:00, and 3661 s splits into
        // 1 h, 1 min and 1 s.
        QTest::newRow("waiting for Skype") << quint64(0) << 0 << "Waiting...";
        QTest::newRow("ready") << quint64(0) << 1 << "Ready";
        QTest::newRow("first second of a recording") << quint64(0) << 2 << "Ready";
        QTest::newRow("first tick") << quint64(1) << 2 << "00:00:01";
        QTest::newRow("one hour one minute one second") << quint64(3661) << 2 << "01:01:01";
        QTest::newRow("just under a day") << quint64(86399) << 2 << "23:59:59";
        QTest::newRow("25 hours") << quint64(90000) << 2 << "01:00:00";
        QTest::newRow("paused at 40 s") << quint64(40) << 3 << "00:00:40";
    }

    void timeDisplay()
    {
        QFETCH(quint64, seconds);
        QFETCH(int, status);
        QFETCH(QString, text);
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        // The counters are set directly and shown only after refreshTimeDisplay; the window does
        // not count time itself here.
        window.recordingCounters().durationSeconds = seconds;
        window.recordingCounters().statusCode = status;
        window.refreshTimeDisplay();
        QCOMPARE(timeText(window), text);
        // Drawn in dark red on the display's picture.
        QVERIFY(pixelsOf(window, window.timeDisplayRect(), CHelloWorldDlg::timeDisplayColour()) > 10);
    }

    // Waiting -> ready -> recording -> paused -> stopped, as the link and the recording control
    // drive the window.
    void displayStates()
    {
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        CLabelEx* status = window.label(CHelloWorldDlg::StatusLine);
        CLabelEx* recording = window.label(CHelloWorldDlg::RecordingStatusLine);
        CMyButtonST* record = window.button(CHelloWorldDlg::RecordButton);
        CMyButtonST* pause = window.button(CHelloWorldDlg::PauseButton);

        // At the start there is no link: the status line is red and reacts to the pointer, both
        // buttons are disabled, and the display waits.
        QCOMPARE(status->text(), "Searching for Skype");
        QCOMPARE(status->textColour(), red);
        QVERIFY(status->pointerReaction());
        QCOMPARE(recording->text(), "Waiting to access Skype ...");
        QCOMPARE(recording->textColour(), red);
        QVERIFY(!recording->pointerReaction());
        QCOMPARE(timeText(window), "Waiting...");
        QVERIFY(!record->isEnabled());
        QVERIFY(!pause->isEnabled());
        QCOMPARE(record->toolTip(), "Start Recording");

        // The window takes the handle from the link when WM_LINK_USERHANDLE arrives, so the handle
        // must be set before posting.
        SkypeLink::LinkInstance().setCurrentUserHandle("alice.smith");
        PostWindowMessage(&window, WM_LINK_USERHANDLE);
        settle();
        QCOMPARE(status->text(), "alice.smith");
        QCOMPARE(status->textColour(), black);
        QVERIFY(!status->pointerReaction());
        QCOMPARE(recording->text(), "Ready for recording ...");
        QCOMPARE(recording->textColour(), black);
        QCOMPARE(window.recordingCounters().statusCode, 1);
        QCOMPARE(timeText(window), "Ready");

        // Recording: the first second still reads Ready, the first tick shows the duration.
        window.setRecordButtonEnabled(true);
        window.setRecordingStatus("Recording in progress ...", RecordingView::AlertColour);
        window.recordingCounters().statusCode = 2;
        window.setRecordLook(RecordingView::RecordLook::Stop);
        window.setPauseLook(RecordingView::PauseLook::Pause);
        window.refreshTimeDisplay();
        QCOMPARE(recording->textColour(), red);
        QCOMPARE(record->toolTip(), "Stop Recording");
        QVERIFY(pause->isEnabled());
        QCOMPARE(pause->toolTip(), "Pause Recording");
        QCOMPARE(timeText(window), "Ready");
        window.recordingCounters().durationSeconds = 1;
        window.refreshTimeDisplay();
        QCOMPARE(timeText(window), "00:00:01");

        // The link may report the user again in the middle of it.
        PostWindowMessage(&window, WM_LINK_USERHANDLE);
        settle();
        // The repeated handle message must not reset the display back to Ready while status 2 is
        // running.
        QCOMPARE(timeText(window), "00:00:01");

        window.setPauseLook(RecordingView::PauseLook::Resume);
        window.setRecordingStatus("Recording pause ...", RecordingView::AlertColour);
        // No refresh follows the pause, so the display keeps the last text it drew.
        window.recordingCounters().statusCode = 3;
        QCOMPARE(pause->toolTip(), "Resume Recording");
        QCOMPARE(recording->text(), "Recording pause ...");
        QCOMPARE(timeText(window), "00:00:01");

        // Stopping resets every part the recording set: both looks, the meters, the line colour,
        // the status code and the duration. The refresh then brings the display back to Ready.
        window.setRecordLook(RecordingView::RecordLook::Start);
        window.setPauseLook(RecordingView::PauseLook::Pause);
        window.resetLevelMeters();
        window.setRecordingStatus("Ready for recording ...", RecordingView::NormalColour);
        window.recordingCounters().statusCode = 1;
        window.recordingCounters().durationSeconds = 0;
        window.refreshTimeDisplay();
        QCOMPARE(record->toolTip(), "Start Recording");
        QVERIFY(!pause->isEnabled());
        QCOMPARE(recording->textColour(), black);
        QCOMPARE(timeText(window), "Ready");
    }

    void recordingMessagesReachTheControl()
    {
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        QList<std::pair<qintptr, qintptr>> calls;
        int finishes = 0;
        int records = 0;
        // The window passes the queued call message on as this signal with its two values; the
        // check below expects the change to arrive as 2.
        connect(&window, &CHelloWorldDlg::linkCallPosted, this, [&](qintptr slot, qintptr change) {
            calls.append({slot, change});
        });
        connect(&window, &CHelloWorldDlg::finishRecordingPosted, this, [&] { ++finishes; });
        connect(&window, &CHelloWorldDlg::recordClicked, this, [&] { ++records; });
        PostWindowMessage(&window, WM_LINK_CALL, 3, LINK_CALL_STATUS_CHANGED);
        PostWindowMessage(&window, WM_FINISH_RECORDING);
        settle();
        QCOMPARE(calls, (QList<std::pair<qintptr, qintptr>>{{3, 2}}));
        QCOMPARE(finishes, 1);

        // The button is shown and enabled first; it starts disabled, as displayStates checks.
        window.show();
        window.setRecordButtonEnabled(true);
        QTest::mouseClick(window.button(CHelloWorldDlg::RecordButton), Qt::LeftButton);
        QCOMPARE(records, 1);
    }

    // A box from the background leaves the recording controls usable: clicks reach Stop and
    // Pause through the window system, where a blocking box would swallow them.
    void backgroundBoxesLeaveStopAndPauseUsable_data()
    {
        QTest::addColumn<bool>("applicationModal");
        QTest::addColumn<int>("clicksTaken");

        QTest::newRow("new version and notice") << false << 1;
        QTest::newRow("a box that blocks the program") << true << 0;
    }

    void backgroundBoxesLeaveStopAndPauseUsable()
    {
        QFETCH(bool, applicationModal);
        QFETCH(int, clicksTaken);

        // A local server answers both files the update check reads, and TSR_SITE_URL points the
        // window at it before the window starts.
        LocalHttpServer site;
        QVERIFY(site.listen());
        site.setReply("/ver.ini", LocalHttpServer::Reply::text("7.0.0"));
        site.setReply("/notice.ini", LocalHttpServer::Reply::text("1Sale"));
        qputenv("TSR_SITE_URL", site.baseUrl().toUtf8());
        MainWindowFixture f;
        // The presenter is installed before start, so the boxes the update check opens are created
        // by it and can be listed and answered.
        WidgetMessagePresenter boxes;
        MessageBoxService::install(&boxes);
        CHelloWorldDlg& window = f.start();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setRecordLook(RecordingView::RecordLook::Stop);
        window.setRecordButtonEnabled(true);

        // The update check is started by hand instead of waiting for its timer.
        window.updater().onStartTick();
        QTRY_VERIFY(window.updater().isFinished());
        QTRY_COMPARE(boxes.openBoxes().size(), 2);
        // Asked again while open, a box is not doubled.
        MessageBoxService::open(
            {nullptr, "Tallowin Skype Recorder", "Sale", MessageIcon::Information, MessageButtons::OkCancel}, {});
        QCOMPARE(boxes.openBoxes().size(), 2);
        QMessageBox blocking(QMessageBox::Information, "Tallowin Skype Recorder", "Blocking");
        if (applicationModal) {
            blocking.setWindowModality(Qt::ApplicationModal);
            blocking.show();
        }
        QCOMPARE(QApplication::activeModalWidget() != nullptr, applicationModal);

        int stops = 0;
        int pauses = 0;
        connect(&window, &CHelloWorldDlg::recordClicked, this, [&] { ++stops; });
        connect(&window, &CHelloWorldDlg::pauseClicked, this, [&] { ++pauses; });
        for (int id : {CHelloWorldDlg::RecordButton, CHelloWorldDlg::PauseButton}) {
            const QWidget* button = window.button(id);
            // Clicks go to the window handle at window coordinates, so they pass through Qt's
            // delivery, where an application-modal box blocks them.
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
        }
        settle();
        QCOMPARE(stops, clicksTaken);
        QCOMPARE(pauses, clicksTaken);

        // Answered later, the boxes still lead to their pages.
        blocking.hide();
        for (QMessageBox* box : boxes.openBoxes())
            box->button(QMessageBox::Ok)->click();
        QTRY_COMPARE(f.shell.openedUrls().size(), 2);
        QVERIFY(f.shell.openedUrls().contains(ProductSite::DownloadPage()));
        QVERIFY(f.shell.openedUrls().contains(ProductSite::NoticePage()));
        // The window is ended before the presenter is removed, and the site address is set back to
        // the one initTestCase uses, because later slots start windows that read it.
        f.end();
        MessageBoxService::install(nullptr);
        qputenv("TSR_SITE_URL", "http://127.0.0.1:9/");
    }

    void pagesOpenFromTheButtonsAndLinks_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("page");
        QTest::newRow("Help") << int(CHelloWorldDlg::HelpButton) << ProductSite::HelpPage();
        QTest::newRow("Support us") << int(CHelloWorldDlg::SupportLink) << ProductSite::SupportPage();
        QTest::newRow("status line") << int(CHelloWorldDlg::StatusLine) << ProductSite::IssuePage();
    }

    void pagesOpenFromTheButtonsAndLinks()
    {
        QFETCH(int, id);
        QFETCH(QString, page);
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        window.show();
        // button() gives null for label ids, so the support link and status line are looked up as
        // labels instead.
        QWidget* control = window.button(id) ? static_cast<QWidget*>(window.button(id)) : window.label(id);
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(5, 5));
        // Exactly one page must open, the one the control's row names.
        QCOMPARE(f.shell.openedUrls(), QStringList{page});
    }

    void supportLinkReactsLikeALink()
    {
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        CLabelEx* link = window.label(CHelloWorldDlg::SupportLink);
        QCOMPARE(link->text(), "Support us");
        QCOMPARE(link->textColour(), QColor(0, 0, 192));
        // An enter event alone switches the link to the brighter blue with an underline; no
        // pointer move is needed.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(link, &enter);
        QCOMPARE(link->textColour(), QColor(0, 0, 255));
        QVERIFY(link->hasUnderline());
    }

    void optionsButtonRunsTheOptionsOverTheWindow()
    {
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        window.show();
        QWidget* owner = nullptr;
        // The click runs the options dialog modally, so this timer fires inside that dialog's
        // loop. It records the parent and rejects the dialog; without the timer, the click would
        // not return.
        QTimer::singleShot(0, this, [&] {
            if (auto* options = qobject_cast<CDlgOptions*>(QApplication::activeModalWidget())) {
                owner = options->parentWidget();
                options->reject();
            }
        });
        QTest::mouseClick(window.button(CHelloWorldDlg::OptionsButton), Qt::LeftButton);
        QCOMPARE(owner, &window);
    }

    // The history window lists what the store holds at start, and what the recording control
    // adds later.
    void historyWindowIsFilledAndAddedTo()
    {
        MainWindowFixture f;
        // The data folder is created first so that the store can open its history file there.
        QDir().mkpath(AppPaths::DataFolder());
        RecordEntry stored;
        stored.type = 1;
        stored.name = "alice";
        stored.time = "1700000000";
        stored.file = f.env.path("alice.mp3");
        QVERIFY(RecordStore::Instance().Open(AppPaths::HistoryFile()));
        QVERIFY(RecordStore::Instance().Add(stored));
        // The store is destroyed, so the window opens the file on its own at start and lists what
        // was saved.
        RecordStore::DestroyInstance();

        CHelloWorldDlg& window = f.start();
        QCOMPARE(window.historyWindow()->counts().total, 1);
        QCOMPARE(window.historyWindow()->counts().fresh, 1);

        RecordEntry finished = stored;
        finished.name = "bob";
        finished.time = "1700000600";
        // An entry added later raises the total at once, without a restart.
        window.addToHistoryWindow(finished);
        QCOMPARE(window.historyWindow()->counts().total, 2);

        window.showHistoryWindow();
        QVERIFY(window.historyWindow()->isVisible());
    }

    // A recording the program could not finish last time is in the history window from the start.
    void leftOverRecordingIsListedAtStart()
    {
        MainWindowFixture f;
        const QString file = f.env.path("alice_2023-11-14_23-13-20.mp3");
        {
            // The inner scope ends the CMp3File before the note is written and the window starts.
            // There are 200 blocks of 160 silent 16-bit samples (320 bytes each), 32000 samples in
            // all; with 16000 passed to Open, the test expects a recorded duration of 2.
            CMp3File mp3;
            QVERIFY(mp3.Open(file, 16000, 32, 0));
            std::vector<std::int16_t> silence(160);
            for (int block = 0; block < 200; ++block)
                QVERIFY(mp3.Write(CBuffer(reinterpret_cast<unsigned char*>(silence.data()), 320)));
        }
        RecordEntry left;
        left.type = 2;
        left.name = "alice";
        left.time = "1700000000";
        left.file = file;
        RecordingNote note(AppPaths::RecordingNoteFile());
        // The note describes the unfinished recording. Starting the window must move it into the
        // store and remove the note, which the failed Read below checks.
        QVERIFY(note.Write(left));

        CHelloWorldDlg& window = f.start();
        QCOMPARE(window.historyWindow()->counts().total, 1);
        QCOMPARE(window.historyWindow()->counts().fresh, 1);
        QVERIFY(!note.Read());
        RecordEntry entered;
        QVERIFY(RecordStore::Instance().GetAt(0, entered));
        QCOMPARE(entered.file, file);
        QCOMPARE(entered.duration, 2);
    }

    void topmostTogglesAndIsSaved()
    {
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        CMyButtonST* button = window.button(CHelloWorldDlg::TopmostButton);
        QVERIFY(!window.isTopmost());
        // Without topmost, the button has its away picture; once topmost is set, it keeps only the
        // pressed one.
        QVERIFY(button->hasSlot(CMyButtonST::SlotAway));

        window.OnTopmost();
        QVERIFY(window.isTopmost());
        QVERIFY(!button->hasSlot(CMyButtonST::SlotAway)); // the single pressed picture
        // The setting is saved as soon as it is toggled, not at the end.
        QVERIFY(MainWindowFixture::storedSettings()->topmost);

        window.OnTopmost();
        QVERIFY(!window.isTopmost());
        QVERIFY(button->hasSlot(CMyButtonST::SlotAway));
        QVERIFY(!MainWindowFixture::storedSettings()->topmost);
    }

    void topmostSettingAppliesAtStart()
    {
        // The fixture's lambda edits the stored profile before the window starts.
        MainWindowFixture f([](CGeneralProfile& p) { p.topmost = true; });
        CHelloWorldDlg& window = f.start();
        QVERIFY(window.isTopmost());
        QVERIFY(!window.button(CHelloWorldDlg::TopmostButton)->hasSlot(CMyButtonST::SlotAway));
    }

    void aboutBoxFromTheWindowMenu()
    {
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        const QList<QAction*> items = window.systemMenu()->actions();
        QCOMPARE(items.size(), 4);
        QCOMPARE(items[1]->text(), "&About Tallowin Skype Recorder...");
        // The About item carries command 16, which OnSysCommand compares after masking its low
        // four bits.
        QCOMPARE(items[1]->data().toInt(), 16);

        QString title;
        QStringList lines;
        int boxes = 0;
        auto readAndClose = [&] {
            auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
            if (!about)
                return;
            ++boxes;
            title = about->windowTitle();
            for (const QLabel* label : about->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    lines << label->text();
            about->accept();
        };
        // The timer is queued before OnSysCommand, because the command runs the About box modally
        // and the timer must fire inside that loop.
        QTimer::singleShot(0, this, readAndClose);
        window.OnSysCommand(0x13); // the low four bits do not count
        QCOMPARE(boxes, 1);
        QCOMPARE(title, "About Tallowin Skype Recorder");
        QCOMPARE(lines, (QStringList{"Tallowin Skype Recorder (Version 6.0)", CAboutDlg::aboutLine()}));

        // 0x20 does not match the About command once masked, so no second box opens.
        window.OnSysCommand(0x20);
        QCOMPARE(boxes, 1);
    }

    // A frameless window has no system menu of the desktop's; the bar's right click gives its
    // commands. Close ends the program as Escape does.
    void barMenuMinimizesAndCloses()
    {
        MainWindowFixture f;
        // The window is not started here; DoModal runs it, and the timer acts from inside that
        // run.
        CHelloWorldDlg& window = *f.window;
        QStringList texts;
        QList<int> commands;
        bool minimised = false;
        QTimer::singleShot(0, &window, [&] {
            for (const QAction* item : window.systemMenu()->actions()) {
                texts << item->text();
                commands << item->data().toInt();
            }
            window.OnSysCommand(CHelloWorldDlg::SC_MINIMIZE);
            // Minimise must leave the window visible, not hidden.
            minimised = window.isMinimized() && window.isVisible();
            window.OnSysCommand(CHelloWorldDlg::SC_CLOSE + 3); // the low four bits do not count
        });
        QCOMPARE(window.DoModal(), int(QDialog::Rejected));
        QCOMPARE(texts, (QStringList{"Mi&nimize", "&About Tallowin Skype Recorder...", "", "&Close"}));
        // The command values are the Windows system command codes SC_MINIMIZE (0xF020) and
        // SC_CLOSE (0xF060), with 0x10 for About and 0 for the separator.
        QCOMPARE(commands, (QList<int>{0xF020, 0x10, 0, 0xF060}));
        QVERIFY(minimised);
    }

    // Without a notification area: Hide and start-hidden go to the taskbar, the tray's commands
    // are on the bar's menu, and the icon comes as soon as an area appears.
    void withoutTrayTheBarTakesOver()
    {
        MainWindowFixture f([](CGeneralProfile& p) {
            p.starthide = true;
            p.recside = 0;
            p.rectype = true;
            p.chatreply = false;
        });
        // The tray is made unavailable before DoModal, so the start-hidden path finds no tray.
        f.tray.available = false;
        CHelloWorldDlg& window = *f.window;
        bool minimisedAtStart = false;
        bool popupShown = false;
        QStringList menu;
        QTimer::singleShot(0, &window, [&] {
            minimisedAtStart = window.isVisible() && window.isMinimized();
            popupShown = window.notifier()->isVisible();
            window.reject();
        });
        window.DoModal();
        QVERIFY(minimisedAtStart);
        QVERIFY(popupShown);
        QVERIFY(!f.tray.added);
        QVERIFY(!window.isTrayShown());

        // Without a tray, Hide minimises the main window to the taskbar but still hides the
        // history window.
        window.showNormal();
        window.historyWindow()->show();
        QTest::mouseClick(window.button(CHelloWorldDlg::HideButton), Qt::LeftButton);
        QVERIFY(window.isVisible());
        QVERIFY(window.isMinimized());
        QVERIFY(!window.historyWindow()->isVisible());

        window.fillSystemMenu();
        QStringList texts;
        for (const QAction* item : window.systemMenu()->actions())
            texts << item->text() + (item->isChecked() ? "*" : "");
        QCOMPARE(texts, (QStringList{"Mi&nimize", "&About Tallowin Skype Recorder...", "", "Stick to Skype", "",
                                     "Only Record My Side", "Only Record Remote Side", "Record Both Sides*",
                                     "Enable Auto Recording*", "", "Enable Auto Chat Reply", "", "&Close"}));
        // Tray commands sent through the bar's menu are saved just as they are from the tray.
        window.OnSysCommand(CHelloWorldDlg::TrayMySide);
        QCOMPARE(MainWindowFixture::storedSettings()->recside, 1);

        // A notification area appears: the icon goes in, Hide hides again, the menu is short.
        f.tray.available = true;
        window.onTrayWatchTick();
        QVERIFY(f.tray.added);
        QVERIFY(window.isTrayShown());
        // A second tick adds the icon again, so the fake tray counts two adds.
        window.onTrayWatchTick();
        QCOMPARE(f.tray.adds, 2);
        window.fillSystemMenu();
        // With a tray present, the bar's menu returns to its four items.
        QCOMPARE(window.systemMenu()->actions().size(), 4);
        window.showNormal();
        QTest::mouseClick(window.button(CHelloWorldDlg::HideButton), Qt::LeftButton);
        QVERIFY(!window.isVisible());
    }

    void draggingByTheBodyMovesTheWindow()
    {
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        window.move(300, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        sendMouse(&window, QEvent::MouseButtonPress, QPoint(200, 15), Qt::LeftButton);
        sendMouse(&window, QEvent::MouseMove, QPoint(230, 25), Qt::LeftButton);
        sendMouse(&window, QEvent::MouseButtonRelease, QPoint(230, 25), Qt::NoButton);
        // The press at (200, 15) is on the body, so a move of (30, 10) takes the window from (300,
        // 300) to (330, 310).
        QCOMPARE(window.pos(), QPoint(330, 310));

        // A press on a control is the control's.
        QWidget* record = window.button(CHelloWorldDlg::RecordButton);
        // The events go to the window but land on the record button's area, so the window must not
        // start a drag.
        sendMouse(&window, QEvent::MouseButtonPress, record->geometry().center(), Qt::LeftButton);
        sendMouse(&window, QEvent::MouseMove, record->geometry().center() + QPoint(40, 40), Qt::LeftButton);
        sendMouse(&window, QEvent::MouseButtonRelease, record->geometry().center(), Qt::NoButton);
        QCOMPARE(window.pos(), QPoint(330, 310));
    }

    void hideHidesBothWindows()
    {
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        window.show();
        window.historyWindow()->show();
        QTest::mouseClick(window.button(CHelloWorldDlg::HideButton), Qt::LeftButton);
        QVERIFY(!window.isVisible());
        QVERIFY(!window.historyWindow()->isVisible());
        // Hiding to the tray relies on the icon being there.
        QVERIFY(f.tray.added);
    }

    // Hidden to the tray, the program goes on.
    void hiddenWindowKeepsTheProgramRunning()
    {
        MainWindowFixture f;
        CHelloWorldDlg& window = *f.window;
        bool runningAfterwards = false;
        QTimer::singleShot(0, &window, [&] {
            QTest::mouseClick(window.button(CHelloWorldDlg::HideButton), Qt::LeftButton);
            // The flag is set only if the loop still runs 50 ms after Hide. Had Hide ended
            // DoModal, this timer would never fire, and the flag would stay false.
            QTimer::singleShot(50, &window, [&] {
                runningAfterwards = true;
                window.reject();
            });
        });
        window.DoModal();
        QVERIFY(runningAfterwards);
    }

    void trayIconLivesWithTheWindow()
    {
        MainWindowFixture f;
        f.start();
        QVERIFY(f.tray.added);
        QCOMPARE(f.tray.tip, "Tallowin Skype Recorder");
        QVERIFY(!f.tray.removed);
        f.end();
        QVERIFY(f.tray.removed);
    }

    void trayMenuCheckMarks_data()
    {
        QTest::addColumn<int>("recside");
        QTest::addColumn<bool>("rectype");
        QTest::addColumn<bool>("chatreply");
        // Seven checks in all: the separators carry no check and are skipped below.
        QTest::addColumn<QList<bool>>("checks"); // stick, my side, remote side, both, auto, chat, exit
        QTest::newRow("both sides, automatic")
            << 0 << true << false << QList<bool>{false, false, false, true, true, false, false};
        QTest::newRow("my side only") << 1 << false << true
                                      << QList<bool>{false, true, false, false, false, true, false};
        QTest::newRow("remote side only")
            << 2 << true << true << QList<bool>{false, false, true, false, true, true, false};
        // A recside outside 0 to 2, such as 5, is checked as the remote side.
        QTest::newRow("recside 5 counts as remote")
            << 5 << false << false << QList<bool>{false, false, true, false, false, false, false};
    }

    void trayMenuCheckMarks()
    {
        QFETCH(int, recside);
        QFETCH(bool, rectype);
        QFETCH(bool, chatreply);
        QFETCH(QList<bool>, checks);
        MainWindowFixture f([&](CGeneralProfile& p) {
            p.recside = recside;
            p.rectype = rectype;
            p.chatreply = chatreply;
        });
        CHelloWorldDlg& window = f.start();
        // A right-button release on the window's own icon id makes the window build the tray menu;
        // the fake tray records each menu it is asked to show.
        PostWindowMessage(&window, WM_TRAY_CALLBACK, TRAY_ICON_ID, WM_RBUTTONUP);
        settle();
        QCOMPARE(f.tray.menus.size(), 1);

        QStringList texts;
        QList<bool> checked;
        for (const TrayMenuItem& item : f.tray.menus.first()) {
            // Items with command 0 are separators and are written as "-".
            texts << (item.command ? item.text : QStringLiteral("-"));
            if (item.command)
                checked << item.checked;
        }
        QCOMPARE(texts, (QStringList{"Stick to Skype", "-", "Only Record My Side", "Only Record Remote Side",
                                     "Record Both Sides", "Enable Auto Recording", "-", "Enable Auto Chat Reply", "-",
                                     "Exit"}));
        QCOMPARE(checked, checks);
    }

    void trayMenuActionsAreSavedAtOnce_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("recside");
        QTest::addColumn<bool>("rectype");
        QTest::addColumn<bool>("chatreply");
        // Stored before: recside 5, rectype on, chatreply off.
        QTest::newRow("only my side") << int(CHelloWorldDlg::TrayMySide) << 1 << true << false;
        QTest::newRow("only the remote side") << int(CHelloWorldDlg::TrayRemoteSide) << 2 << true << false;
        QTest::newRow("both sides") << int(CHelloWorldDlg::TrayBothSides) << 0 << true << false;
        QTest::newRow("auto recording") << int(CHelloWorldDlg::TrayAutoRecording) << 5 << false << false;
        QTest::newRow("auto chat reply") << int(CHelloWorldDlg::TrayChatReply) << 5 << true << true;
        // An answer of 0, a menu closed without a choice, saves nothing new.
        QTest::newRow("menu closed") << 0 << 5 << true << false;
    }

    void trayMenuActionsAreSavedAtOnce()
    {
        QFETCH(int, command);
        QFETCH(int, recside);
        QFETCH(bool, rectype);
        QFETCH(bool, chatreply);
        MainWindowFixture f([](CGeneralProfile& p) {
            p.recside = 5;
            p.rectype = true;
            p.chatreply = false;
        });
        CHelloWorldDlg& window = f.start();
        f.tray.answer = command;
        PostWindowMessage(&window, WM_TRAY_CALLBACK, TRAY_ICON_ID, WM_RBUTTONUP);
        settle();
        const auto stored = MainWindowFixture::storedSettings();
        QCOMPARE(stored->recside, recside);
        QCOMPARE(stored->rectype, rectype);
        QCOMPARE(stored->chatreply, chatreply);
    }

    // During a call the menu shows its partner's rule and switches it, saved at once.
    void trayMenuSwitchesTheCallPartnersRule()
    {
        // The stored rules hold a line without "=", which must survive when a new rule is
        // appended.
        MainWindowFixture f([](CGeneralProfile& p) { p.contactrules = "bob=never\nodd"; });
        CHelloWorldDlg& window = f.start();
        SkypeLink& link = SkypeLink::LinkInstance();
        link.contactDirectory().SetFullName("alice", "Alice & Co");
        link.callTable().UpdateCallStatus("101", 6);
        link.callTable().SetCallPartner("101", "alice");

        const auto ruleLines = [&] {
            QStringList lines;
            for (const TrayMenuItem& item : f.tray.menus.last()) {
                // Only the items whose commands fall in the rule range from RuleFollow to RuleAsk
                // are kept.
                if (item.command >= ContactRuleMenu::RuleFollow && item.command <= ContactRuleMenu::RuleAsk)
                    lines << item.text + (item.checked ? " *" : "");
            }
            return lines;
        };
        f.tray.answer = ContactRuleMenu::RuleNever;
        PostWindowMessage(&window, WM_TRAY_CALLBACK, TRAY_ICON_ID, WM_RBUTTONUP);
        settle();
        // The partner's full name contains an ampersand, which is doubled in the menu text so it
        // is not taken as a mnemonic. The first menu is built before the answer is applied, so
        // Follow is still the checked rule.
        QCOMPARE(ruleLines(), (QStringList{"Follow Auto Recording for Alice && Co *", "Always Record Alice && Co",
                                           "Never Record Alice && Co", "Ask Before Recording Alice && Co"}));
        // The new rule is appended as a new line, and the existing lines, including the one
        // without "=", are kept as they were.
        QCOMPARE(MainWindowFixture::storedSettings()->contactrules, "bob=never\nodd\nalice=never");

        f.tray.answer = 0;
        PostWindowMessage(&window, WM_TRAY_CALLBACK, TRAY_ICON_ID, WM_RBUTTONUP);
        settle();
        // The next menu shows the saved rule checked, and no other rule.
        QCOMPARE(ruleLines().filter(" *"), QStringList{"Never Record Alice && Co *"});

        // Without a call there is no partner and no rule to show.
        link.callTable().ClearCalls();
        PostWindowMessage(&window, WM_TRAY_CALLBACK, TRAY_ICON_ID, WM_RBUTTONUP);
        settle();
        QCOMPARE(ruleLines(), QStringList{});
    }

    void trayStickWithoutSkypeSwitchesBack()
    {
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        const QRect before = window.geometry();
        f.tray.answer = CHelloWorldDlg::TrayStick;
        PostWindowMessage(&window, WM_TRAY_CALLBACK, TRAY_ICON_ID, WM_RBUTTONUP);
        settle();
        // With nothing to dock to, the stick command turns itself off: the window is not docked,
        // the setting is saved off, and the geometry is unchanged.
        QVERIFY(!window.docking().isDocked());
        QVERIFY(!MainWindowFixture::storedSettings()->sticksky);
        QCOMPARE(window.geometry(), before);
    }

    void trayClicksOfAnotherIconAreIgnored()
    {
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        // Callbacks for another icon id are ignored, whether right or left.
        PostWindowMessage(&window, WM_TRAY_CALLBACK, 2, WM_RBUTTONUP);
        PostWindowMessage(&window, WM_TRAY_CALLBACK, 2, WM_LBUTTONUP);
        PostWindowMessage(&window, WM_TRAY_CALLBACK, TRAY_ICON_ID, 0x0201); // button down
        settle();
        QVERIFY(f.tray.menus.isEmpty());
        QVERIFY(!window.isVisible());
    }

    void trayLeftClickShowsBothWindows()
    {
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        window.move(300, 200);
        PostWindowMessage(&window, WM_TRAY_CALLBACK, TRAY_ICON_ID, WM_LBUTTONUP);
        settle();
        QVERIFY(window.isVisible());
        QVERIFY(window.historyWindow()->isVisible());
        // The history window is placed right under the main window: x 300, and y 200 + 98 = 298.
        QCOMPARE(window.historyWindow()->pos(), QPoint(300, 298));
    }

    void trayExitStopsTheWorkerAndEndsTheProgram()
    {
        MainWindowFixture f;
        f.tray.answer = CHelloWorldDlg::TrayExit;
        // The right click is posted from inside DoModal, and the fake tray answers TrayExit to the
        // menu.
        QTimer::singleShot(0, f.window.get(),
                           [&] { PostWindowMessage(f.window.get(), WM_TRAY_CALLBACK, TRAY_ICON_ID, WM_RBUTTONUP); });
        f.window->DoModal();
        // Exiting must have aborted the mix worker by the time DoModal returns.
        QVERIFY(AudioCapture::instance().mixWorker().isAborted());
    }

    void startHiddenShowsOnlyThePopup()
    {
        MainWindowFixture f([](CGeneralProfile& p) { p.starthide = true; });
        CHelloWorldDlg& window = *f.window;
        bool visibleAtStart = true;
        bool popupShown = false;
        QString popupText;
        bool visibleAfterTrayClick = false;
        QTimer::singleShot(0, &window, [&] {
            visibleAtStart = window.isVisible();
            popupShown = window.notifier()->isVisible();
            popupText = window.notifier()->text();
            // The window the user asks for from the tray stays.
            PostWindowMessage(&window, WM_TRAY_CALLBACK, TRAY_ICON_ID, WM_LBUTTONUP);
            QTimer::singleShot(50, &window, [&] {
                visibleAfterTrayClick = window.isVisible();
                window.reject();
            });
        });
        window.DoModal();
        QVERIFY(!visibleAtStart);
        QVERIFY(popupShown);
        QCOMPARE(popupText, "Tallowin Skype Recorder is Running!");
        QVERIFY(f.tray.added);
        QVERIFY(visibleAfterTrayClick);
    }

    void withoutStartHiddenTheWindowShows()
    {
        MainWindowFixture f;
        bool visible = false;
        QTimer::singleShot(0, f.window.get(), [&] {
            visible = f.window->isVisible();
            f.window->reject();
        });
        f.window->DoModal();
        QVERIFY(visible);
        // Without start-hidden, the window shows and the popup does not.
        QVERIFY(!f.window->notifier()->isVisible());
    }

    // The popup is set up at start: its skin, and its text between the margins of the skin.
    void popupIsReadyAtStart()
    {
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        CTaskbarNotifier* popup = window.notifier();
        QCOMPARE(popup->skinSize(), QSize(200, 90));
        // Both corners are included, so the text area is 180×50, leaving 10 pixels at the left,
        // right and bottom of the 200×90 skin and 30 at the top.
        QCOMPARE(popup->textArea(), QRect(QPoint(10, 30), QPoint(189, 79)));
        QCOMPARE(popup->state(), CTaskbarNotifier::AnimState::Hidden);
        QCOMPARE(popup->parentWidget(), &window);
    }

    void savedPositionAtStart_data()
    {
        QTest::addColumn<QString>("hispos");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QRect>("undocked");
        // A saved position is applied only when at least three numbers parse and the 438×98 window
        // lies strictly inside the 1920×1040 work area. At x 0 it is not strictly inside; y 950
        // puts its bottom at 1048. Text parses as 0. With fewer than three numbers, a negative or
        // an empty string, even the undocked rectangle stays empty.
        QTest::newRow("inside the work area") << "100,200,600,300" << true << QRect(100, 200, 438, 98);
        QTest::newRow("three numbers") << "100,200,600" << true << QRect(100, 200, 438, 98);
        QTest::newRow("left edge not strictly inside") << "0,200,600,300" << false << QRect(0, 200, 438, 98);
        QTest::newRow("bottom beyond the work area") << "100,950,600,300" << false << QRect(100, 950, 438, 98);
        QTest::newRow("text counts as 0") << "x,200,600,300" << false << QRect(0, 200, 438, 98);
        QTest::newRow("two numbers") << "100,200" << false << QRect();
        QTest::newRow("a negative") << "100,-5,600,300" << false << QRect();
        QTest::newRow("empty") << "" << false << QRect();
    }

    void savedPositionAtStart()
    {
        QFETCH(QString, hispos);
        QFETCH(bool, applied);
        QFETCH(QRect, undocked);
        MainWindowFixture f([&](CGeneralProfile& p) { p.hispos = hispos; });
        // The window is moved before start, so a position that is not applied leaves it at (40,
        // 30).
        f.window->move(40, 30);
        CHelloWorldDlg& window = f.start();
        QCOMPARE(window.workArea(), QRect(0, 0, 1920, 1040));
        QCOMPARE(window.pos(), applied ? QPoint(100, 200) : QPoint(40, 30));
        QCOMPARE(window.size(), QSize(438, 98));
        QCOMPARE(window.docking().undockedRect(), undocked);
    }

    void positionIsSavedAtTheEnd()
    {
        MainWindowFixture f;
        CHelloWorldDlg& window = f.start();
        window.move(300, 400);
        window.historyWindow()->move(10, 20);
        f.end();
        // The saved text is the main window's left, top, left + 438 and top + 98, so the history
        // window's own position plays no part.
        QCOMPARE(MainWindowFixture::storedSettings()->hispos, "300,400,738,498");
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
