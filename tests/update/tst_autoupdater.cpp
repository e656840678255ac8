/*
 * Tests CAutoUpdater against a local HTTP server whose address reaches the updater through
 * TSR_SITE_URL, while a recording shell and message presenter note the pages opened and the boxes
 * asked for. Each test sets replies for /ver.ini and /notice.ini, starts the checks and waits for
 * them to end. It then compares the per-check results, the boxes and the opened pages. init builds
 * a fresh server, shell and presenter for every test, and cleanup destroys them again.
 */
#include "platform/ProductSite.h"
#include "support/LocalHttpServer.h"
#include "support/RecordingMessagePresenter.h"
#include "support/RecordingShell.h"
#include "update/CAutoUpdater.h"

#include <QPointer>
#include <QTest>
#include <functional>

using Reply = LocalHttpServer::Reply;
// Lets Reply values be stored in QTest data columns and read back with QFETCH.
Q_DECLARE_METATYPE(LocalHttpServer::Reply)

namespace {

// The exact text the version box must carry; it is compared character for character.
const QString newVersionText = QStringLiteral("New version is available! Click 'OK' to update Now!");
const QString productName = QStringLiteral("Tallowin Skype Recorder");

// Notes which pages were already open when each box came up, and can act while a box is shown.
class WatchingPresenter : public RecordingMessagePresenter {
public:
    // Only a reference is kept, so the shell must outlive this presenter.
    explicit WatchingPresenter(const RecordingShell& shell) : m_shell(shell) {}

    MessageResult present(const MessageRequest& request) override
    {
        // Notes how many pages were already open when this box appeared, so a test can tell a page
        // opened after the answer from one opened before the box.
        pagesOpenAtBox.append(m_shell.openedUrls().size());
        // The hook runs before the base class records and answers the request, so a test can
        // abandon or delete the updater while a box is up.
        if (whileShown)
            whileShown();
        return RecordingMessagePresenter::present(request);
    }

    QList<qsizetype> pagesOpenAtBox;
    std::function<void()> whileShown;

private:
    const RecordingShell& m_shell;
};

} // namespace

class TestAutoUpdater : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<RecordingShell> m_shell;
    std::unique_ptr<WatchingPresenter> m_presenter;
    // A plain object passed to every updater; the version box is expected to name it as its owner.
    QObject m_mainWindow;

    // Runs both checks at once (no start delay) and waits until they have ended.
    std::unique_ptr<CAutoUpdater> runChecks(int timeLimitMs = 5000)
    {
        auto updater = std::make_unique<CAutoUpdater>(&m_mainWindow);
        updater->setTimeLimit(timeLimitMs);
        updater->onStartTick();
        // The outcome is not used here because each test checks isFinished itself and fails there
        // if the 20-second wait ran out.
        [[maybe_unused]] const bool ended = QTest::qWaitFor([&] { return updater->isFinished(); }, 20000);
        return updater;
    }

private slots:
    void init()
    {
        m_server = std::make_unique<LocalHttpServer>();
        QVERIFY(m_server->listen());
        // Points the updater's site at this test's server, before any updater of the test is
        // built.
        qputenv("TSR_SITE_URL", m_server->baseUrl().toUtf8());
        m_shell = std::make_unique<RecordingShell>();
        m_presenter = std::make_unique<WatchingPresenter>(*m_shell);
    }

    void cleanup()
    {
        // Torn down in reverse order of init because the presenter still refers to the shell.
        m_presenter.reset();
        m_shell.reset();
        m_server.reset();
        qunsetenv("TSR_SITE_URL");
    }

    void versionCheck_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<int>("result");

        // Only the same version text gives 0; older and newer both give one shared code, so any
        // mismatch counts, and a trailing line end also makes a mismatch.
        QTest::newRow("same version") << Reply::text("6.6.6") << 0;
        QTest::newRow("newer") << Reply::text("6.6.7") << 8;
        QTest::newRow("older") << Reply::text("6.6.5") << 8;
        QTest::newRow("line end") << Reply::text("6.6.6\n") << 8;
        // The text ends at the first zero byte, so the junk after it is ignored and the version
        // matches.
        QTest::newRow("text ends at a zero byte") << Reply::text(QByteArray("6.6.6\0junk", 10)) << 0;
        // Bodies that are not version text, such as markup or nothing at all, share one code that
        // differs from the code for HTTP failures.
        QTest::newRow("HTML page") << Reply::text("<html><body>Moved</body></html>") << 3;
        QTest::newRow("empty reply") << Reply::text("") << 3;
        // HTTP error statuses and a dropped connection share one code whatever the body, even when
        // the body is longer than the read limit.
        QTest::newRow("404 whatever its body") << Reply::text("6.6.7", 404) << 2;
        QTest::newRow("404 longer than what is read") << Reply::text("6.6.7" + QByteArray(5000, ' '), 404) << 2;
        QTest::newRow("server error") << Reply::text("6.6.7", 500) << 2;
        QTest::newRow("closed without answer") << Reply::closeAtOnce() << 2;
    }

    void versionCheck()
    {
        QFETCH(Reply, reply);
        QFETCH(int, result);

        m_server->setReply("/ver.ini", reply);
        const auto updater = runChecks();
        QVERIFY(updater->isFinished());
        QCOMPARE(updater->result(CAutoUpdater::VersionCheck), result);
        // No reply is set for the notice path, and the notice check is expected to end as
        // CannotOpen.
        QCOMPARE(updater->result(CAutoUpdater::NoticeCheck), CAutoUpdater::CannotOpen);
        // Only a NewVersion result may show a box; every other result must stay silent and open no
        // page.
        if (result != CAutoUpdater::NewVersion) {
            QCOMPARE(m_presenter->count(), 0);
            QCOMPARE(m_shell->openedUrls(), QStringList());
            return;
        }
        QCOMPARE(m_presenter->count(), 1);
        const MessageRequest box = m_presenter->requests().first();
        QCOMPARE(box.owner, &m_mainWindow);
        QCOMPARE(box.caption, productName);
        QCOMPARE(box.text, newVersionText);
        QCOMPARE(box.icon, MessageIcon::Information);
        QCOMPARE(box.buttons, MessageButtons::Ok);
        // No page was open while the box was shown, so the download page opens only after the box
        // is answered.
        QCOMPARE(m_presenter->pagesOpenAtBox, QList<qsizetype>{0});
        QCOMPARE(m_shell->openedUrls(), QStringList{ProductSite::DownloadPage()});
    }

    void notice_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<MessageResult>("answer");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("pageOpened");

        // A leading '1' flags the notice and the rest of the body is shown; OK opens the notice
        // page and Cancel does not.
        QTest::newRow("flagged, OK") << Reply::text("1Hello") << MessageResult::Ok << "Hello" << true;
        QTest::newRow("flagged, Cancel") << Reply::text("1Hello") << MessageResult::Cancel << "Hello" << false;
        // Leading spaces, CR LF, a trailing line end and non-ASCII text after the flag all reach
        // the box unchanged.
        QTest::newRow("text unchanged") << Reply::text("1 Grüße\r\nvon uns \n") << MessageResult::Cancel
                                        << QString::fromUtf8(" Grüße\r\nvon uns \n") << false;
        // A null expected text means no box at all: a '0' flag, or an empty body with no flag.
        QTest::newRow("not flagged") << Reply::text("0Hello") << MessageResult::Ok << QString() << false;
        QTest::newRow("empty") << Reply::text("") << MessageResult::Ok << QString() << false;
    }

    void notice()
    {
        QFETCH(Reply, reply);
        QFETCH(MessageResult, answer);
        QFETCH(QString, shown);
        QFETCH(bool, pageOpened);

        m_server->setReply("/ver.ini", Reply::text("6.6.6"));
        m_server->setReply("/notice.ini", reply);
        m_presenter->setAnswer(answer);
        const auto updater = runChecks();
        QVERIFY(updater->isFinished());

        if (shown.isNull()) {
            QCOMPARE(m_presenter->count(), 0);
        } else {
            QCOMPARE(m_presenter->count(), 1);
            const MessageRequest box = m_presenter->requests().first();
            // Unlike the version box, the notice box has no owner and offers OK and Cancel.
            QCOMPARE(box.owner, nullptr);
            QCOMPARE(box.caption, productName);
            QCOMPARE(box.text, shown);
            QCOMPARE(box.icon, MessageIcon::Information);
            QCOMPARE(box.buttons, MessageButtons::OkCancel);
        }
        QCOMPARE(m_shell->openedUrls(), pageOpened ? QStringList{ProductSite::NoticePage()} : QStringList());
    }

    void newVersionThenNotice()
    {
        m_server->setReply("/ver.ini", Reply::text("7.0.0"));
        m_server->setReply("/notice.ini", Reply::text("1Sale"));
        const auto updater = runChecks();
        QVERIFY(updater->isFinished());
        // Both boxes appear with the version box first, and both pages open in that same order.
        QCOMPARE(m_presenter->count(), 2);
        QCOMPARE(m_presenter->requests()[0].text, newVersionText);
        QCOMPARE(m_presenter->requests()[1].text, "Sale");
        QCOMPARE(m_shell->openedUrls(), (QStringList{ProductSite::DownloadPage(), ProductSite::NoticePage()}));
    }

    void startWaitsForItsTick()
    {
        CAutoUpdater updater(&m_mainWindow);
        // start() alone sends nothing; the two requests go out only once onStartTick runs.
        updater.start();
        QTest::qWait(200);
        QCOMPARE(m_server->requests().size(), 0);
        updater.onStartTick();
        QTRY_COMPARE(m_server->requests().size(), 2);
    }

    void requestsBypassCachesAndRunOncePerRun()
    {
        m_server->setReply("/ver.ini", Reply::text("6.6.6"));
        const auto updater = runChecks();
        QVERIFY(updater->isFinished());
        // A second start and tick on a finished updater must send nothing more, so exactly two
        // requests are expected in total.
        updater->start();
        updater->onStartTick();
        QTest::qWait(200);

        const QList<LocalHttpServer::Request> requests = m_server->requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].path, "/ver.ini");
        QCOMPARE(requests[1].path, "/notice.ini");
        // Every request must carry headers that tell caches to pass it through to the server.
        for (const LocalHttpServer::Request& request : requests) {
            QCOMPARE(request.method, "GET");
            QCOMPARE(request.headers.value("cache-control"), "no-cache");
            QCOMPARE(request.headers.value("pragma"), "no-cache");
            QCOMPARE(request.headers.value("user-agent"), "Update");
        }
    }

    void refusedConnectionIsSilent()
    {
        // The site points at an address that refuses connections; both checks must end as
        // CannotOpen without showing anything.
        qputenv("TSR_SITE_URL", LocalHttpServer::refusingUrl().toUtf8());
        const auto updater = runChecks();
        QVERIFY(updater->isFinished());
        QCOMPARE(updater->result(CAutoUpdater::VersionCheck), CAutoUpdater::CannotOpen);
        QCOMPARE(updater->result(CAutoUpdater::NoticeCheck), CAutoUpdater::CannotOpen);
        QCOMPARE(m_presenter->count(), 0);
        QCOMPARE(m_shell->openedUrls(), QStringList());
    }

    void stallingServersEndAtTheTimeLimit_data()
    {
        QTest::addColumn<Reply>("reply");

        QTest::newRow("never answers") << Reply::neverAnswer();
        QTest::newRow("a byte at a time") << Reply::trickle("6.6.7");
    }

    void stallingServersEndAtTheTimeLimit()
    {
        QFETCH(Reply, reply);

        m_server->setReply("/ver.ini", reply);
        m_server->setReply("/notice.ini", reply);
        // A 300 ms limit ends both checks whether the server sends nothing or sends one byte at a
        // time, and no box is shown.
        const auto updater = runChecks(300);
        QVERIFY(updater->isFinished());
        QCOMPARE(updater->result(CAutoUpdater::VersionCheck), CAutoUpdater::CannotOpen);
        QCOMPARE(updater->result(CAutoUpdater::NoticeCheck), CAutoUpdater::CannotOpen);
        QCOMPARE(m_presenter->count(), 0);
        QTRY_COMPARE(m_server->requests().size(), 2);
        // The stalled connection has to be closed from the client side.
        QTRY_VERIFY(m_server->requests()[0].closedByClient);
    }

    void endlessReplyIsCutAfter4096Bytes()
    {
        m_server->setReply("/ver.ini", Reply::text("6.6.6"));
        const qint64 megabytes64 = 64LL << 20;
        // The notice body is a '1' flag followed by 64 MiB of 'x'.
        m_server->setReply("/notice.ini", Reply::endless("1", megabytes64, 'x'));
        const auto updater = runChecks();
        QVERIFY(updater->isFinished());
        QCOMPARE(m_presenter->count(), 1);
        // Reading stops at MaxReadBytes; one byte goes to the flag, which leaves MaxReadBytes - 1
        // characters of text.
        QCOMPARE(m_presenter->requests().first().text, QString(CAutoUpdater::MaxReadBytes - 1, QLatin1Char('x')));
        QTRY_VERIFY(m_server->requests().value(1).closedByClient);
        // The client closed the connection before the server could send the whole body.
        QVERIFY(m_server->requests()[1].bodyBytesSent < megabytes64);
    }

    void destroyingTheUpdaterAbortsAtOnce()
    {
        m_server->setReply("/ver.ini", Reply::neverAnswer());
        auto updater = std::make_unique<CAutoUpdater>(&m_mainWindow); // default limit of 15 s
        updater->onStartTick();
        QTRY_COMPARE(m_server->requests().size(), 1);
        updater.reset();
        // 3000 ms is well below the default limit, so the close has to come from destroying the
        // updater.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->requests()[0].closedByClient, 3000);
    }

    // Boxes closed because the program ends lead to no page, whatever their answer.
    void abandonedBoxesOpenNoPage()
    {
        m_server->setReply("/ver.ini", Reply::text("6.6.7"));
        m_server->setReply("/notice.ini", Reply::text("1Sale"));
        auto updater = std::make_unique<CAutoUpdater>(&m_mainWindow);
        // abandonAnswers is called while each box is up; both boxes still appear, but neither
        // opens its page.
        m_presenter->whileShown = [&] { updater->abandonAnswers(); };
        updater->onStartTick();
        QTRY_VERIFY(updater->isFinished());
        QCOMPARE(m_presenter->count(), 2);
        QCOMPARE(m_shell->openedUrls(), QStringList());
    }

    void programEndingDuringTheBoxIsSafe()
    {
        m_server->setReply("/ver.ini", Reply::text("6.6.7"));
        QPointer<CAutoUpdater> updater = new CAutoUpdater(&m_mainWindow);
        // The updater is deleted from inside the first box, and the QPointer turns null once it is
        // gone.
        m_presenter->whileShown = [&] { delete updater.data(); };
        updater->onStartTick();
        QTRY_VERIFY(updater.isNull());
        QCOMPARE(m_presenter->count(), 1);
        // The extra wait gives a late page opening or a notice request time to show up; the checks
        // below expect neither.
        QTest::qWait(100);
        QCOMPARE(m_shell->openedUrls(), QStringList());
        QCOMPARE(m_server->requests().size(), 1);
    }
};

// Runs the tests under a non-GUI application object.
QTEST_GUILESS_MAIN(TestAutoUpdater)
#include "tst_autoupdater.moc"
