#include "history/CDlgRecHistory.h"
#include "history/RecordStore.h"
#include "mainwindow/CDlgRecordQuestion.h"
#include "mainwindow/CHelloWorldDlg.h"
#include "platform/AppPaths.h"
#include "recording/RecordingQuestion.h"
#include "settings/CGeneralProfile.h"
#include "support/Mp3Probe.h"
#include "support/StandInProcess.h"
#include "support/TestEnvironment.h"
#include "ui/CLabelEx.h"
#include "ui/CMyButtonST.h"

#include <QAbstractButton>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {
constexpr int CallTimeoutMs = 60000;
} // namespace

// The main window in the test's process, offscreen, with its real Skype link on the test's
// session bus and the stand-in Skype client as a separate process. The stand-in cannot press the
// window's buttons, so the cases that need the record button run here.
class TestE2eWindow : public QObject {
    Q_OBJECT

    static QStringList mp3Files()
    {
        // Only .mp3 files, sorted by name, so a case can compare the whole list with an empty one
        // or count the files the window has written.
        return QDir(AppPaths::DefaultRecordingFolder()).entryList({"*.mp3"}, QDir::Files, QDir::Name);
    }

    // The three notify flags are switched on in every case, so only automatic recording, the
    // per-contact rules ("name=rule" lines) and the recording notice differ between cases.
    static void saveSettings(bool rectype, const QString& contactrules = QString(), bool recnotice = false)
    {
        CGeneralProfile& profile = CGeneralProfile::Instance();
        profile.rectype = rectype;
        profile.contactrules = contactrules;
        profile.recnotice = recnotice;
        profile.notifycov = true;
        profile.notifyfinish = true;
        profile.notifyhistory = true;
        profile.setModified();
        profile.Save();
        CGeneralProfile::DestroyInstance();
    }

    // Runs inside the window's modal loop; a failed check ends it early.
    static void recordButtonRecordsTheCall(CHelloWorldDlg& window, StandInProcess& skype)
    {
        QVERIFY(QTest::qWaitFor([&] { return skype.commands().contains("search friends"); }, CallTimeoutMs));
        QAbstractButton* record = window.button(CHelloWorldDlg::RecordButton);
        QLabel* status = window.label(CHelloWorldDlg::RecordingStatusLine);
        QVERIFY(record && status);
        // With no call yet, the record button starts out disabled.
        QVERIFY(!record->isEnabled());

        skype.send("incoming-call echo123 0.5 -");
        QVERIFY(QTest::qWaitFor([&] { return record->isEnabled(); }, CallTimeoutMs));
        // The 1.5 s pause shows that, with automatic recording off, an enabled button alone starts
        // neither a file nor a record.
        QTest::qWait(1500);
        QCOMPARE(mp3Files(), QStringList{});
        QCOMPARE(RecordStore::Instance().Count(), 0);

        // The click starts recording synchronously: the status text and the single file are
        // checked right after it, with no wait.
        record->click();
        QCOMPARE(status->text(), "Recording in progress ...");
        QCOMPARE(mp3Files().size(), 1);
        const QString path = AppPaths::DefaultRecordingFolder() + "/" + mp3Files().first();
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(path).size() > 16000; }, CallTimeoutMs)); // 2 s written

        skype.send("hangup");
        // The store gains its entry only once the recording is closed, so this wait also marks the
        // end of the call's handling.
        QVERIFY(QTest::qWaitFor([] { return RecordStore::Instance().Count() == 1; }, CallTimeoutMs));
        QCOMPARE(status->text(), "Ready for recording ...");
        QVERIFY(!record->isEnabled());
        RecordEntry entry;
        QVERIFY(RecordStore::Instance().GetAt(0, entry));
        QCOMPARE(entry.name, "echo123");
        QCOMPARE(entry.type, 1);
        QCOMPARE(entry.file, path);
        QVERIFY(entry.duration >= 2);

        // The finished recording is in the history window, which comes forward (notifyhistory).
        CDlgRecHistory* history = window.historyWindow();
        // A finished call both adds the entry and brings the history window forward, where it
        // counts as one record and one fresh record.
        QVERIFY(history && history->isVisible());
        QCOMPARE(history->counts().total, 1);
        QCOMPARE(history->counts().fresh, 1);

        const Mp3Probe probe(path);
        QVERIFY2(probe.isValid(), qPrintable(probe.error()));
        QVERIFY(probe.seconds() > 1.5);
        QCOMPARE(probe.channels(), 2);
        QVERIFY(probe.toneAmplitude(0, 440) > 10 * probe.toneAmplitude(0, 880));
        QVERIFY(probe.toneAmplitude(1, 880) > 10 * probe.toneAmplitude(1, 440));
    }

private slots:
    void initTestCase() { QVERIFY(QDBusConnection::sessionBus().isConnected()); }

    // With automatic recording off a call in progress only enables the record button; the
    // recording starts when it is pressed and ends with the call.
    void automaticRecordingOffWaitsForTheRecordButton()
    {
        TestEnvironment env;
        saveSettings(false);
        StandInProcess skype(TSR_SKYPE_STANDIN);
        QVERIFY(skype.waitUntilReady());

        CHelloWorldDlg window;
        // A zero-delay timer whose context is the window fires once DoModal's loop is running. A
        // failed check returns only from the helper, so reject still runs and DoModal returns.
        QTimer::singleShot(0, &window, [&] {
            recordButtonRecordsTheCall(window, skype);
            window.reject();
        });
        window.DoModal();
    }

    // Runs the window with the stand-in (friends with full names) until `run` returns.
    static void runWindow(const std::function<void(CHelloWorldDlg&, StandInProcess&)>& run)
    {
        // The full names are needed for the question text, which names echo123 as "Echo Sound
        // Test".
        StandInProcess skype(TSR_SKYPE_STANDIN, {"--friends", "echo123=Echo Sound Test, alice=Alice Archer"});
        QVERIFY(skype.waitUntilReady());
        CHelloWorldDlg window;
        QTimer::singleShot(0, &window, [&] {
            QVERIFY(QTest::qWaitFor([&] { return skype.commands().contains("search friends"); }, CallTimeoutMs));
            run(window, skype);
            window.reject();
        });
        window.DoModal();
    }

    static bool recorded() { return RecordStore::Instance().Count() == 1; }

    static void callEndsWith(StandInProcess& skype, int records)
    {
        skype.send("hangup");
        QVERIFY(
            QTest::qWaitFor([&] { return skype.lines("notify").filter("STATUS FINISHED").size() > 0; }, CallTimeoutMs));
        QVERIFY(QTest::qWaitFor([&] { return RecordStore::Instance().Count() == records; }, CallTimeoutMs));
        QTest::qWait(500);
        QCOMPARE(RecordStore::Instance().Count(), records);
        QCOMPARE(mp3Files().size(), records);
    }

    static void callRecorded(StandInProcess& skype)
    {
        // Requires exactly one file, then more than 8000 bytes in it, so real audio is written
        // before the hangup. The decoded file must then last over 0.5 s.
        QVERIFY(QTest::qWaitFor([] { return mp3Files().size() == 1; }, CallTimeoutMs));
        const QString path = AppPaths::DefaultRecordingFolder() + "/" + mp3Files().first();
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(path).size() > 8000; }, CallTimeoutMs));
        callEndsWith(skype, 1);
        const Mp3Probe probe(path);
        QVERIFY2(probe.isValid(), qPrintable(probe.error()));
        QVERIFY(probe.seconds() > 0.5);
    }

    static CDlgRecordQuestion* questionBox(CHelloWorldDlg& window)
    {
        // Found by object name among the window's children; returns null if no such child exists.
        return window.findChild<CDlgRecordQuestion*>("recordQuestion");
    }

    // ---- rules per contact ----

    // "never" wins over automatic recording: no file, no record, only the record button.
    void neverRecordsNothing()
    {
        TestEnvironment env;
        // The contact's "never" is set together with automatic recording on, so the rule has to
        // override it.
        saveSettings(true, "echo123=never");
        runWindow([](CHelloWorldDlg& window, StandInProcess& skype) {
            skype.send("incoming-call echo123 0.5 -");
            QVERIFY(QTest::qWaitFor([&] { return window.button(CHelloWorldDlg::RecordButton)->isEnabled(); },
                                    CallTimeoutMs));
            QTest::qWait(1500);
            QCOMPARE(mp3Files(), QStringList{});
            callEndsWith(skype, 0);
        });
    }

    void alwaysRecordsWithAutomaticRecordingOff()
    {
        TestEnvironment env;
        // Several rules are separated by newlines; the rule for bob must not affect echo123.
        saveSettings(false, "bob=never\necho123=always");
        runWindow([](CHelloWorldDlg&, StandInProcess& skype) {
            skype.send("incoming-call echo123 0.5 -");
            callRecorded(skype);
        });
    }

    // The question names the contact by the full name; Record starts the recording at once.
    void askAnsweredWithRecord()
    {
        TestEnvironment env;
        saveSettings(false, "echo123=ask");
        runWindow([](CHelloWorldDlg& window, StandInProcess& skype) {
            CDlgRecordQuestion* box = questionBox(window);
            // The question box exists before any call but stays hidden until one comes in.
            QVERIFY(box && !box->isVisible());
            skype.send("incoming-call echo123 0.5 -");
            QVERIFY(QTest::qWaitFor([&] { return box->isVisible(); }, CallTimeoutMs));
            QCOMPARE(box->text(), "Record the call with Echo Sound Test?");
            QCOMPARE(mp3Files(), QStringList{});
            box->recordButton()->click();
            // Record hides the box and creates the file in the same step, before any polling.
            QVERIFY(!box->isVisible());
            QCOMPARE(mp3Files().size(), 1);
            QCOMPARE(window.label(CHelloWorldDlg::RecordingStatusLine)->text(), "Recording in progress ...");
            callRecorded(skype);
        });
    }

    // No answer in time counts as Skip (the wait is shortened here).
    void askUnansweredSkips()
    {
        TestEnvironment env;
        saveSettings(true, "echo123=ask");
        // The timeout is static and outlives this case, so it is set back to the default once
        // runWindow returns.
        RecordingQuestion::setTimeoutMs(1500);
        runWindow([](CHelloWorldDlg& window, StandInProcess& skype) {
            CDlgRecordQuestion* box = questionBox(window);
            QVERIFY(box);
            skype.send("incoming-call echo123 0.5 -");
            QVERIFY(QTest::qWaitFor([&] { return box->isVisible(); }, CallTimeoutMs));
            QVERIFY(QTest::qWaitFor([&] { return !box->isVisible(); }, CallTimeoutMs));
            // The extra second after the box hides shows that no recording started late.
            QTest::qWait(1000);
            QCOMPARE(mp3Files(), QStringList{});
            callEndsWith(skype, 0);
        });
        RecordingQuestion::setTimeoutMs(RecordingQuestion::DefaultTimeoutMs);
    }

    // Each partner is told once, in a chat of its own that Skype does not open; the call is
    // recorded all the same.
    void noticeTellsEachPartnerOnce()
    {
        TestEnvironment env;
        saveSettings(true, QString(), true);
        runWindow([](CHelloWorldDlg&, StandInProcess& skype) {
            skype.send("incoming-call echo123 0.5 -");
            // The first call is recording before the second partner calls, so both notices come
            // during recorded calls.
            QVERIFY(QTest::qWaitFor([] { return mp3Files().size() == 1; }, CallTimeoutMs));
            skype.send("incoming-call alice 0.5 -");
            const auto told = [&] { return skype.lines("event").filter("chat message to ").size(); };
            QVERIFY(QTest::qWaitFor([&] { return told() == 2; }, CallTimeoutMs));
            QTest::qWait(1500);
            const QStringList events = skype.lines("event").filter("chat message to ");
            QCOMPARE(events.size(), 2);
            for (const QString& event : events)
                QVERIFY2(event.endsWith(": This call is being recorded."), qPrintable(event));
            const QStringList creates = skype.commands().filter("chat create");
            // One chat is created per partner, in call order, and no chat is ever opened.
            QCOMPARE(creates, (QStringList{"chat create echo123", "chat create alice"}));
            QVERIFY(skype.commands().filter("open chat").isEmpty());
            QVERIFY(events[0].contains("echo123") && events[1].contains("alice"));
            skype.send("hangup 102");
            callEndsWith(skype, 1);
            QCOMPARE(RecordStore::Instance().Count(), 1);
        });
    }
};

// QTEST_MAIN, unlike the GUI-less variant in the other tests, gives the widgets the application
// object they need.
QTEST_MAIN(TestE2eWindow)
#include "tst_e2e_window.moc"
