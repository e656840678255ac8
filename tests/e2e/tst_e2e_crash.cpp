#include "history/RecordEntry.h"
#include "support/Mp3Probe.h"
#include "support/ProgramProcess.h"
#include "support/StandInProcess.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

namespace {
// Generous: the program and the stand-in start beside other work on a loaded machine.
constexpr int TimeoutMs = 60000;
} // namespace

// The program killed in the middle of a recording, with everything real: the program and the
// stand-in Skype client as separate processes on the test's own session bus, the call's audio
// over TCP, the MP3 file decoded back, record.xml read from disk after the next starts.
class TestE2eCrash : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<StandInProcess> m_skype;
    std::unique_ptr<ProgramProcess> m_program;

    // A copy of the program, attached to the stand-in: its start-up has run. A failure ends only
    // this helper, so callers stop when the test has failed.
    void startProgram()
    {
        m_program = m_skype->startAttachedProgram(TSR_PROGRAM, *m_env);
        QVERIFY(m_program);
    }

    QString notePath() const { return QFileInfo(m_program->historyFile()).path() + "/recording.note"; }

private slots:
    void initTestCase() { QVERIFY(QDBusConnection::sessionBus().isConnected()); }

    void init() { m_env = std::make_unique<TestEnvironment>(); }

    void cleanup()
    {
        m_program.reset();
        m_skype.reset();
        m_env.reset();
    }

    // Killed at any moment, the program leaves a file that plays up to at most a second before;
    // the next start enters the recording in record.xml, once, however often it starts.
    void killedRecordingIsEnteredOnce_data()
    {
        QTest::addColumn<int>("recordMs");
        QTest::newRow("killed after 1.7 s") << 1700;
        QTest::newRow("killed after 4.3 s") << 4300;
    }

    void killedRecordingIsEnteredOnce()
    {
        QFETCH(int, recordMs);
        m_skype = std::make_unique<StandInProcess>(TSR_SKYPE_STANDIN);
        QVERIFY(m_skype->waitUntilReady());
        startProgram();
        if (QTest::currentTestFailed())
            return;
        m_skype->send("incoming-call echo123 0.5 -");
        QVERIFY(QTest::qWaitFor([this] { return !m_program->mp3Files().isEmpty(); }, TimeoutMs));
        QElapsedTimer recording;
        recording.start();
        const QString path = m_program->recordingFolder() + "/" + m_program->mp3Files().first();
        QVERIFY(QTest::qWaitFor([this] { return QFileInfo::exists(notePath()); }, TimeoutMs));
        QTest::qWait(recordMs - int(recording.elapsed()));

        m_program->process().kill();
        const double recorded = recording.nsecsElapsed() / 1e9;
        QVERIFY(m_program->process().waitForFinished(TimeoutMs));
        QCOMPARE(m_program->process().exitStatus(), QProcess::CrashExit);
        const Mp3Probe probe(path);
        QVERIFY2(probe.isValid(), qPrintable(probe.error()));
        const QString lengths = QString("%1 s in the file after %2 s").arg(probe.seconds()).arg(recorded);
        qInfo("%s", qPrintable(lengths));
        QVERIFY2(probe.seconds() >= recorded - 1.0 && probe.seconds() <= recorded + 1.0, qPrintable(lengths));
        QVERIFY(QFileInfo::exists(notePath()));
        QVERIFY(m_program->records().isEmpty());

        m_skype->send("hangup 101");
        for (int start = 0; start < 2; ++start) {
            startProgram();
            if (QTest::currentTestFailed())
                return;
            QVERIFY(!QFileInfo::exists(notePath()));
            QVERIFY(m_program->endsWhenAsked());
        }
        QCOMPARE(m_program->mp3Files(), QStringList{QFileInfo(path).fileName()});
        const QList<RecordEntry> stored = m_program->records();
        QCOMPARE(stored.size(), 1);
        const RecordEntry& entry = stored.first();
        QCOMPARE(entry.file, path);
        QCOMPARE(entry.name, "echo123");
        QCOMPARE(entry.type, 1);
        QCOMPARE(entry.isNew, true);
        QVERIFY2(qAbs(entry.duration - probe.seconds()) <= 0.6,
                 qPrintable(QString("%1 s recorded, %2 s in the file").arg(entry.duration).arg(probe.seconds())));
        QVERIFY(path.contains(QDateTime::fromSecsSinceEpoch(entry.time.toLongLong()).toString("_yyyy-MM-dd_HH-mm-ss")));
    }
};

QTEST_GUILESS_MAIN(TestE2eCrash)
#include "tst_e2e_crash.moc"
