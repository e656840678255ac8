#include "support/Mp3Probe.h"
#include "support/ProgramProcess.h"
#include "support/StandInProcess.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QFile>
#include <QTest>

#include <cmath>

namespace {
// Generous: a call's whole life, with the program and the stand-in starting beside it.
constexpr int CallTimeoutMs = 60000;
// The stand-in clicks each side's tone once a second (see its --clicks).
constexpr double MyTone = 1000;
constexpr double RemoteTone = 1500;
constexpr double SecondTone = 660;
constexpr double ClickAmplitude = 8000;
// How far the two sides may stand apart in the file.
constexpr double MaxStepSeconds = 0.020;

// A click: where the tone starts and where it ends, in seconds.
struct Click {
    double onset = 0;
    double end = 0;
};

// The clicks of a tone in a channel: the 10 ms windows, moved on in 1 ms steps, in which the
// tone is at least half as loud as a click.
QList<Click> clicks(const Mp3Probe& probe, int channel, double frequency)
{
    QList<Click> found;
    const std::int64_t window = probe.sampleRate() / 100;
    const std::int64_t hop = probe.sampleRate() / 1000;
    for (std::int64_t first = 0; first + window <= probe.frames(); first += hop) {
        if (probe.toneAmplitude(channel, frequency, first, window) < ClickAmplitude / 2)
            continue;
        const double at = double(first) / probe.sampleRate();
        if (found.isEmpty() || at - found.last().end > 0.5)
            found.append({at, at});
        else
            found.last().end = at;
    }
    return found;
}

// The largest distance from a click of the remote side to the nearest click of my side. A click
// cut short where a side's audio begins or ends keeps one true edge, so the closer of the two
// edges counts.
double largestStep(const QList<Click>& mine, const QList<Click>& theirs)
{
    double largest = 0;
    for (const Click& remote : theirs) {
        double nearest = 1e9;
        for (const Click& my : mine)
            nearest = std::min({nearest, std::abs(remote.onset - my.onset), std::abs(remote.end - my.end)});
        largest = std::max(largest, nearest);
    }
    return largest;
}
} // namespace

// Calls whose two audio streams behave as real ones do — a side connects late or never, stalls,
// reconnects, fails, or gets a second call's audio beside it — recorded by the real program from
// the stand-in Skype client over TCP, on the test's own session bus. The stand-in clicks each
// side once a second on its own clock; the decoded MP3 shows how the sides stand.
class TestE2eStreams : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<StandInProcess> m_skype;
    std::unique_ptr<ProgramProcess> m_program;

    // The stand-in with these arguments, then the program, attached. A failure ends only this
    // helper, so callers stop when the test has failed.
    void startBoth(const QStringList& standInArguments)
    {
        const QStringList clicks = {"--clicks",
                                    "--mic-tone",
                                    QString::number(MyTone),
                                    "--output-tone",
                                    QString::number(RemoteTone),
                                    "--second-tone",
                                    QString::number(SecondTone)};
        m_skype = std::make_unique<StandInProcess>(TSR_SKYPE_STANDIN, clicks + standInArguments);
        QVERIFY(m_skype->waitUntilReady());
        m_program = m_skype->startAttachedProgram(TSR_PROGRAM, *m_env);
        QVERIFY(m_program);
    }

    bool historyHasARecord() const
    {
        QFile file(m_program->historyFile());
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("<rec");
    }

    bool hasEvent(const QString& start)
    {
        const QStringList events = m_skype->lines("event");
        return std::any_of(events.begin(), events.end(), [&](const QString& line) { return line.startsWith(start); });
    }

    QString recordedFile() const
    {
        const QStringList files = m_program->mp3Files();
        return files.size() == 1 ? m_program->recordingFolder() + "/" + files.first() : QString();
    }

private slots:
    void initTestCase() { QVERIFY(QDBusConnection::sessionBus().isConnected()); }

    void init() { m_env = std::make_unique<TestEnvironment>(); }

    void cleanup()
    {
        m_program.reset();
        m_skype.reset();
        m_env.reset();
    }

    void sidesStayInStep_data()
    {
        QTest::addColumn<QStringList>("standIn");   // the stand-in's options
        QTest::addColumn<QStringList>("script");    // run once my side streams; the call then ends
        QTest::addColumn<double>("talkSeconds");    // how long the script lets the call go on
        QTest::addColumn<bool>("remoteHeard");      // false: the remote side never connects
        QTest::addColumn<bool>("secondConnection"); // a second call's audio on the remote side

        QTest::newRow("steady streams") << QStringList{} << QStringList{"wait 5"} << 5.0 << true << false;
        QTest::newRow("remote side connects 1.5 s late")
            << QStringList{"--late-output", "1.5"} << QStringList{"wait 6"} << 6.0 << true << false;
        QTest::newRow("remote side stalls 1 s, that second lost")
            << QStringList{} << QStringList{"wait 2", "audio-stall output 1 drop", "wait 4"} << 6.0 << true << false;
        QTest::newRow("remote side stalls 1 s, then sends it at once")
            << QStringList{} << QStringList{"wait 2", "audio-stall output 1 burst", "wait 4"} << 6.0 << true << false;
        QTest::newRow("remote connection closes and reopens 0.5 s later")
            << QStringList{} << QStringList{"wait 2", "audio-reopen output 0.5", "wait 4"} << 6.0 << true << false;
        QTest::newRow("remote side never connects")
            << QStringList{"--absent", "output"} << QStringList{"wait 5"} << 5.0 << false << false;
        QTest::newRow("second connection beside the remote one")
            << QStringList{} << QStringList{"wait 1.5", "audio-second output", "wait 4.5"} << 6.0 << true << true;
        QTest::newRow("one of two remote connections fails with a reset")
            << QStringList{}
            << QStringList{"wait 1.5", "audio-second output", "wait 1", "audio-reset output", "wait 3.5"} << 6.0 << true
            << true;
        QTest::newRow("remote connection fails with a reset")
            << QStringList{} << QStringList{"wait 2", "audio-reset output", "wait 4"} << 6.0 << true << false;
    }

    // Whatever the streams do, the file is as long as the call, my side's clicks are in the left
    // channel and the remote side's in the right, within 20 ms of each other; a side that never
    // came leaves its channel silent.
    void sidesStayInStep()
    {
        QFETCH(QStringList, standIn);
        QFETCH(QStringList, script);
        QFETCH(double, talkSeconds);
        QFETCH(bool, remoteHeard);
        QFETCH(bool, secondConnection);
        startBoth(standIn);
        if (QTest::currentTestFailed())
            return;
        m_skype->send("incoming-call echo123 0.5 -");
        QVERIFY(QTest::qWaitFor([this] { return hasEvent("audio mic of call 101 connected"); }, CallTimeoutMs));
        for (const QString& line : script)
            m_skype->send(line);
        m_skype->send("hangup 101");
        QVERIFY(QTest::qWaitFor([this] { return historyHasARecord(); }, CallTimeoutMs));
        QVERIFY(m_program->endsWhenAsked());

        const Mp3Probe probe(recordedFile());
        QVERIFY2(probe.isValid(), qPrintable(probe.error()));
        QCOMPARE(probe.channels(), 2);
        QVERIFY2(probe.seconds() > talkSeconds - 1 && probe.seconds() < talkSeconds + 1.5,
                 qPrintable(QString::number(probe.seconds())));

        const QList<Click> mine = clicks(probe, 0, MyTone);
        QVERIFY2(mine.size() >= talkSeconds - 1, qPrintable(QString::number(mine.size())));
        QVERIFY(clicks(probe, 1, MyTone).isEmpty()); // my side is never in the remote channel
        const QList<Click> theirs = clicks(probe, 1, RemoteTone);
        if (!remoteHeard) {
            QVERIFY2(probe.rms(1) < 100, qPrintable(QString::number(probe.rms(1))));
            return;
        }
        QVERIFY2(theirs.size() >= talkSeconds - 3, qPrintable(QString::number(theirs.size())));
        const double step = largestStep(mine, theirs);
        qInfo("step between the sides: %.1f ms", step * 1000);
        QVERIFY2(step <= MaxStepSeconds, qPrintable(QString::number(step * 1000) + " ms"));
        if (secondConnection) {
            const std::int64_t last = probe.frames() - probe.sampleRate() * 3;
            QVERIFY(probe.toneAmplitude(1, SecondTone, last, probe.sampleRate() * 2) > ClickAmplitude / 2);
        }
    }
};

QTEST_GUILESS_MAIN(TestE2eStreams)
#include "tst_e2e_streams.moc"
