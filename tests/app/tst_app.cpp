#include "mainwindow/CHelloWorldDlg.h"
#include "platform/AppPaths.h"
#include "platform/MessageBoxService.h"
#include "platform/ProductSite.h"
#include "platform/WidgetMessagePresenter.h"
#include "platform/WindowMessage.h"
#include "platform/WindowMessages.h"
#include "skype/SkypeLink.h"
#include "support/ProgramProcess.h"
#include "support/RecordingMessagePresenter.h"
#include "support/RecordingShell.h"
#include "support/StandInProcess.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <algorithm>

class TestApp : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function and destroys any link still left, so the next test's
    // HasInstance checks start from none.
    void cleanup() { SkypeLink::ShutdownLink(); }

    void windowLifeBringsSubsystemsUpAndDown_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("Escape") << "escape";
        QTest::newRow("closing the window") << "close";
    }

    void windowLifeBringsSubsystemsUpAndDown()
    {
        QFETCH(QString, ending);
        TestEnvironment env;
        // Both folders must be absent first, so that finding them afterwards proves the dialog's
        // initialisation made them.
        QVERIFY(!QFileInfo::exists(AppPaths::DefaultRecordingFolder()));
        QVERIFY(!QFileInfo::exists(AppPaths::DataFolder()));

        bool linkStartedWhileRunning = false;
        auto dialog = std::make_unique<CHelloWorldDlg>();
        // A zero-delay shot runs only once DoModal's event loop is going, so HasInstance is
        // sampled while the window is up.
        QTimer::singleShot(0, dialog.get(), [&] {
            linkStartedWhileRunning = SkypeLink::HasInstance();
            if (ending == "escape")
                QTest::keyClick(dialog.get(), Qt::Key_Escape);
            else
                dialog->close();
        });
        // Escape and closing the window must both end the dialog as Rejected.
        QCOMPARE(dialog->DoModal(), int(QDialog::Rejected));

        QVERIFY(dialog->isInitialised());
        QCOMPARE(dialog->windowTitle(), "Tallowin Skype Recorder");
        QVERIFY(!dialog->windowIcon().isNull());
        QVERIFY(QFileInfo(AppPaths::DefaultRecordingFolder()).isDir());
        QVERIFY(QFileInfo(AppPaths::DataFolder()).isDir());
        QVERIFY(linkStartedWhileRunning);

        // Destroying the dialog must take the link down with it.
        dialog.reset();
        QVERIFY(!SkypeLink::HasInstance());
    }

    void refusalShowsTheMessageThenTheIssuePage()
    {
        TestEnvironment env;
        RecordingMessagePresenter boxes;
        RecordingShell shell;
        int boxesWhenPageOpened = -1;
        CHelloWorldDlg dialog;
        // The inner shot is queued after the posted refusal, so it runs once that refusal has been
        // handled.
        QTimer::singleShot(0, &dialog, [&] {
            PostWindowMessage(&dialog, WM_LINK_REFUSED);
            QTimer::singleShot(0, &dialog, [&] {
                // The box count when the page is first seen open, or -1 if no page opened: 1 means
                // the warning came before the page.
                boxesWhenPageOpened = shell.openedUrls().isEmpty() ? -1 : boxes.count();
                dialog.reject();
            });
        });
        dialog.DoModal();

        QCOMPARE(boxes.count(), 1);
        const MessageRequest box = boxes.requests().first();
        QCOMPARE(box.owner, &dialog);
        QCOMPARE(box.caption, "Tallowin Skype Recorder");
        QCOMPARE(box.text, "Your skype refused me to access it.\nPlease visit the page (" + ProductSite::IssuePage() +
                               ") to resolve the issue!");
        QCOMPARE(box.icon, MessageIcon::Warning);
        QCOMPARE(box.buttons, MessageButtons::Ok);
        QCOMPARE(shell.openedUrls(), QStringList{ProductSite::IssuePage()});
        QCOMPARE(boxesWhenPageOpened, 1);
    }

    void endRequestClosesAnOpenMessageBoxToo()
    {
        TestEnvironment env;
        WidgetMessagePresenter boxes;
        // The real widget presenter is installed so that an actual QMessageBox appears; it is
        // removed again before the test returns.
        MessageBoxService::install(&boxes);
        RecordingShell shell;
        CHelloWorldDlg dialog;
        QTimer poll;
        // Every 10 ms the poll looks for a visible message box; it stops before asking the dialog
        // to end, so EndOnRequest is called only once.
        connect(&poll, &QTimer::timeout, &dialog, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (qobject_cast<QMessageBox*>(window) && window->isVisible()) {
                    poll.stop();
                    dialog.EndOnRequest();
                }
            }
        });
        QTimer::singleShot(0, &dialog, [&] {
            PostWindowMessage(&dialog, WM_LINK_REFUSED);
            poll.start(10);
        });
        // DoModal must return, with Rejected, even though the box was still open when the end was
        // asked for.
        QCOMPARE(dialog.DoModal(), int(QDialog::Rejected));
        MessageBoxService::install(nullptr);
        QCOMPARE(shell.openedUrls(), QStringList{}); // ending, the program opens no page
    }

    void secondCopyEndsAtOnceWithoutWindow()
    {
        TestEnvironment first;
        TestEnvironment second;
        const QString runtime = first.path("run");
        ProgramProcess running(TSR_PROGRAM, first.home(), runtime);
        QVERIFY(running.waitUntilRunning());
        // However long the first copy has been running, its lock holds.
        QFile lock(runtime + "/MARROWICK_CALLRECORDER");
        QVERIFY(lock.open(QIODevice::ReadWrite));
        // Moving its modification time a day back checks that the lock's age alone does not let a
        // second copy in.
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
        lock.close();

        ProgramProcess another(TSR_PROGRAM, second.home(), runtime);
        // The second copy must exit by itself within 20 s, with code 0 and nothing on either
        // output.
        QVERIFY(another.process().waitForFinished(20000));
        QCOMPARE(another.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(another.process().exitCode(), 0);
        QCOMPARE(another.process().readAllStandardOutput(), QByteArray());
        QCOMPARE(another.process().readAllStandardError(), QByteArray());
        QVERIFY(!QFileInfo::exists(another.recordingFolder())); // its window never initialised
        QCOMPARE(running.process().state(), QProcess::Running);

        // Once the first copy has ended, its lock is released and a new copy can run.
        QVERIFY(running.endsWhenAsked());

        ProgramProcess next(TSR_PROGRAM, second.home(), runtime);
        QVERIFY(next.waitUntilRunning());
    }

    void programAskedToEndWhileShowingTheRefusal()
    {
        TestEnvironment env;
        StandInProcess skype(TSR_SKYPE_STANDIN, {"--access", "refuse"});
        QVERIFY(skype.waitUntilReady());
        ProgramProcess program(TSR_PROGRAM, env.home(), env.path("run"));
        QVERIFY(program.waitUntilRunning());
        QTRY_COMPARE(skype.lines("reply"), QStringList{"ERROR 68"});
        QTest::qWait(200); // let the refusal's message box come up

        QVERIFY(program.endsWhenAsked());
    }

    // Skype keeps the program waiting (its user has not allowed it yet, or it answers a command
    // only after ten minutes): the program still ends at once when asked.
    void programEndsWhileSkypeKeepsItWaiting_data()
    {
        QTest::addColumn<QStringList>("standInArguments");
        QTest::addColumn<QString>("awaitedLine");
        QTest::newRow("approval pending") << QStringList{"--approval-delay", "-"} << "event NAME of";
        QTest::newRow("answer pending") << QStringList{"--answer-delay", "600000"} << "command get currentuserhandle";
    }

    void programEndsWhileSkypeKeepsItWaiting()
    {
        QFETCH(QStringList, standInArguments);
        QFETCH(QString, awaitedLine);
        TestEnvironment env;
        StandInProcess skype(TSR_SKYPE_STANDIN, standInArguments);
        QVERIFY(skype.waitUntilReady());
        ProgramProcess program(TSR_PROGRAM, env.home(), env.path("run"));
        QVERIFY(program.waitUntilRunning());
        const auto reached = [&] {
            const QStringList log = skype.log();
            return std::any_of(log.cbegin(), log.cend(),
                               [&](const QString& line) { return line.startsWith(awaitedLine); });
        };
        // Up to 20 s, as the program may need a while to attach before it reaches that point.
        QTRY_VERIFY_WITH_TIMEOUT(reached(), 20000);

        QVERIFY(program.endsWhenAsked());
    }

    void killedCopyDoesNotBlockTheNext()
    {
        TestEnvironment first;
        TestEnvironment second;
        const QString runtime = first.path("run");
        ProgramProcess killed(TSR_PROGRAM, first.home(), runtime);
        QVERIFY(killed.waitUntilRunning());
        // A kill leaves the program no chance to clean up, so its lock file stays behind.
        killed.process().kill();
        QVERIFY(killed.process().waitForFinished(20000));
        QVERIFY(QFileInfo::exists(runtime + "/MARROWICK_CALLRECORDER")); // left behind

        // The same runtime folder is used, so the next copy must run despite the lock file that
        // was left behind.
        ProgramProcess next(TSR_PROGRAM, second.home(), runtime);
        QVERIFY(next.waitUntilRunning());
        QVERIFY(next.endsWhenAsked());
    }
};

QTEST_MAIN(TestApp)
#include "tst_app.moc"
