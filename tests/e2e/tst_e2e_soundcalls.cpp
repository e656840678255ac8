#include "history/RecordEntry.h"
#include "support/Mp3Probe.h"
#include "support/PrivateSoundServer.h"
#include "support/ProgramProcess.h"
#include "support/StandInProcess.h"
#include "support/SyncedTones.h"
#include "support/TestEnvironment.h"
#include "support/TonePacer.h"

#include <QDBusConnection>
#include <QFile>
#include <QTest>
#include <cmath>

namespace {

// Generous: a call's whole life, with the program and the sound server starting beside it.
constexpr int CallTimeoutMs = 60000;
constexpr double MySideTone = 440; // fed into the microphone
constexpr double AppTone = 880;    // played by the call app
constexpr double OtherTone = 1500; // played by another program at the same time
constexpr double Amplitude = TonePacer::Amplitude;
constexpr int ToneStartMs = 4000;
// How far apart the two sides may be.
constexpr double InStepLimit = 0.020;

// Where a tone first sounds in a channel, in seconds: the first 5 ms stretch that holds it at
// half its level.
double onsetOf(const Mp3Probe& probe, int channel, double frequency)
{
    const std::int64_t window = probe.sampleRate() / 200;
    for (std::int64_t first = 0; first + window <= probe.frames(); first += window / 5) {
        if (probe.toneAmplitude(channel, frequency, first, window) > Amplitude / 2)
            return double(first) / probe.sampleRate();
    }
    return -1;
}

} // namespace

// Calls of other apps recorded through a private PulseAudio daemon: the program as a separate
// process, the call app played by pacat and parec under a name of the call app list, the MP3
// decoded back, record.xml read from disk.
class TestE2eSoundCalls : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<PrivateSoundServer> m_sound;
    std::unique_ptr<ProgramProcess> m_program;
    std::unique_ptr<StandInProcess> m_skype;
    std::unique_ptr<TonePacer> m_pacer;

    // The program, running and known to the sound server. A failure ends only this helper, so
    // callers stop when the test has failed.
    void startProgram()
    {
        m_program = std::make_unique<ProgramProcess>(TSR_PROGRAM, m_env->home(), m_env->path("run"));
        QVERIFY(m_program->waitUntilRunning());
        // The program's own client is on the server once it has found it.
        QVERIFY(QTest::qWaitFor(
            [] {
                return PrivateSoundServer::pactl({"list", "clients"}).contains("Tallowin Skype Recorder");
            },
            CallTimeoutMs));
    }

    // The call app `app` plays its tone and records the microphone, which hears the other side's
    // tone; another program plays a third tone all along. Both call tones start ToneStartMs in,
    // once every player really plays.
    QProcess* startCall(const QString& app)
    {
        QProcess* recorder = m_sound->record(app);
        QProcess* player = m_sound->play(app);
        QProcess* feeder = m_sound->play("feeder", "micsink");
        QProcess* other = m_sound->play("music player");
        m_pacer = std::make_unique<TonePacer>();
        m_pacer->add(player, AppTone, ToneStartMs);
        m_pacer->add(feeder, MySideTone, ToneStartMs);
        m_pacer->add(other, OtherTone, 0);
        // Paced from the moment every player has its stream, so none is held back by its start.
        if (!QTest::qWaitFor([] { return PrivateSoundServer::streamClients("sink-inputs").size() >= 3; },
                             CallTimeoutMs))
            return nullptr;
        m_pacer->start();
        return recorder;
    }

    // The call app hangs up: it closes its recording and its playback stream.
    void hangUp(QProcess* recorder)
    {
        recorder->kill();
        m_pacer.reset();
    }

    bool historyHasARecord() const
    {
        QFile file(m_program->historyFile());
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("<rec");
    }

private slots:
    void initTestCase() { QVERIFY(QDBusConnection::sessionBus().isConnected()); }

    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        if (!PrivateSoundServer::isInstalled())
            QSKIP("pulseaudio and pactl are needed (scripts/install-deps installs them)");
        m_sound = std::make_unique<PrivateSoundServer>();
        QVERIFY(m_sound->isValid());
    }

    void cleanup()
    {
        m_pacer.reset();
        m_program.reset();
        m_skype.reset();
        m_sound.reset();
        m_env.reset();
    }

    // A Zoom call: one MP3 named after the app, my side (the microphone) left, the app's sound
    // right, both in step, and nothing of the music another program plays meanwhile. The app's
    // tone and the microphone's sound come out at one moment on the server's clock (SyncedTones),
    // so that the two sides can be compared; the app records the microphone with parec.
    void callOfAListedAppIsRecordedAlone()
    {
        QVERIFY2(m_sound->start(), qPrintable(m_sound->log()));
        startProgram();
        if (QTest::currentTestFailed())
            return;
        SyncedTones tones;
        QVERIFY(tones.connect());
        constexpr int onsetMs = 1000;
        constexpr int endMs = 5000;
        QVERIFY(tones.add("zoom", "", AppTone, onsetMs, endMs));
        QVERIFY(tones.add("feeder", "micsink", MySideTone, onsetMs, endMs));
        QVERIFY(tones.add("music player", "", OtherTone, 0, endMs));
        QProcess* recorder = m_sound->record("zoom");
        QVERIFY(QTest::qWaitFor([this] { return !m_program->mp3Files().isEmpty(); }, CallTimeoutMs));
        QVERIFY(tones.start());
        QTest::qWait(endMs + 500);
        recorder->kill();
        QVERIFY(QTest::qWaitFor([this] { return historyHasARecord(); }, CallTimeoutMs));
        QVERIFY(m_program->endsWhenAsked());

        QCOMPARE(m_program->mp3Files().size(), 1);
        const QList<RecordEntry> stored = m_program->records();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().name, "zoom");
        QCOMPARE(stored.first().type, 3);
        QVERIFY2(stored.first().duration >= 5, qPrintable(QString::number(stored.first().duration)));

        const Mp3Probe probe(stored.first().file);
        QVERIFY2(probe.isValid(), qPrintable(probe.error()));
        QCOMPARE(probe.channels(), 2);
        const double mySide = onsetOf(probe, 0, MySideTone);
        const double remote = onsetOf(probe, 1, AppTone);
        qInfo("tone onsets: my side %.4f s, remote side %.4f s", mySide, remote);
        QVERIFY(mySide > 0 && remote > 0);
        QVERIFY2(std::abs(mySide - remote) <= InStepLimit, qPrintable(QString::number(mySide - remote)));
        const std::int64_t second = probe.sampleRate();
        const auto middle = std::int64_t((remote + 1) * double(second));
        QVERIFY(probe.toneAmplitude(0, MySideTone, middle, second) > Amplitude / 2);
        QVERIFY(probe.toneAmplitude(1, AppTone, middle, second) > Amplitude / 2);
        for (int channel : {0, 1}) {
            QVERIFY(probe.toneAmplitude(channel, OtherTone) < 50);
            QVERIFY(probe.toneAmplitude(channel, channel == 0 ? AppTone : MySideTone, middle, second) < 50);
        }
    }

    // A program that plays and records but is not on the list makes no recording.
    void appNotInTheListIsNotRecorded()
    {
        QVERIFY2(m_sound->start(), qPrintable(m_sound->log()));
        startProgram();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(startCall("some game"));
        QTest::qWait(4000);
        QVERIFY(m_program->mp3Files().isEmpty());
        QVERIFY(m_program->endsWhenAsked());
        QVERIFY(m_program->mp3Files().isEmpty());
        QVERIFY(m_program->records().isEmpty());
    }

    // The sound server dies in the middle of a call: the recording ends with what it had, and the
    // program goes on (and ends normally when asked).
    void serverKilledMidCallEndsTheRecording()
    {
        QVERIFY2(m_sound->start(), qPrintable(m_sound->log()));
        startProgram();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(startCall("Discord"));
        QVERIFY(QTest::qWaitFor([this] { return !m_program->mp3Files().isEmpty(); }, CallTimeoutMs));
        QTest::qWait(ToneStartMs + 2000);
        m_pacer.reset();
        m_sound->kill();
        QVERIFY(QTest::qWaitFor([this] { return historyHasARecord(); }, CallTimeoutMs));
        QCOMPARE(m_program->process().state(), QProcess::Running);
        QVERIFY(m_program->endsWhenAsked());

        const QList<RecordEntry> stored = m_program->records();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().name, "Discord");
        const Mp3Probe probe(stored.first().file);
        QVERIFY2(probe.isValid(), qPrintable(probe.error()));
        QVERIFY2(probe.seconds() > ToneStartMs / 1000.0, qPrintable(QString::number(probe.seconds())));
        QVERIFY(onsetOf(probe, 0, MySideTone) > 0);
        QVERIFY(onsetOf(probe, 1, AppTone) > 0);
    }

    // The program starts while there is no sound server; one that comes later is found.
    void serverStartedLaterIsFound()
    {
        m_program = std::make_unique<ProgramProcess>(TSR_PROGRAM, m_env->home(), m_env->path("run"));
        QVERIFY(m_program->waitUntilRunning());
        QTest::qWait(1500);
        QVERIFY2(m_sound->start(), qPrintable(m_sound->log()));
        QVERIFY(QTest::qWaitFor(
            [] {
                return PrivateSoundServer::pactl({"list", "clients"}).contains("Tallowin Skype Recorder");
            },
            CallTimeoutMs));
        QProcess* recorder = startCall("signal-desktop");
        QVERIFY(recorder);
        QVERIFY(QTest::qWaitFor([this] { return !m_program->mp3Files().isEmpty(); }, CallTimeoutMs));
        QTest::qWait(2000);
        hangUp(recorder);
        QVERIFY(QTest::qWaitFor([this] { return historyHasARecord(); }, CallTimeoutMs));
        QVERIFY(m_program->endsWhenAsked());
        const QList<RecordEntry> stored = m_program->records();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().name, "signal-desktop");
    }

    // Skype attached, and its call also shows on the sound server: one recording, from Skype's
    // ports only, named after the call partner.
    void skypeCallIsRecordedOnceFromItsPorts()
    {
        QVERIFY2(m_sound->start(), qPrintable(m_sound->log()));
        m_skype = std::make_unique<StandInProcess>(TSR_SKYPE_STANDIN);
        QVERIFY(m_skype->waitUntilReady());
        startProgram();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QTest::qWaitFor([this] { return m_skype->commands().contains("search friends"); }, CallTimeoutMs));
        QProcess* recorder = startCall("skypeforlinux");
        QVERIFY(recorder);
        m_skype->send("incoming-call echo123 1 5");
        QVERIFY(QTest::qWaitFor([this] { return historyHasARecord(); }, CallTimeoutMs));
        hangUp(recorder);
        QTest::qWait(SoundCallEndMs);
        QVERIFY(m_program->endsWhenAsked());

        QCOMPARE(m_program->mp3Files().size(), 1);
        const QList<RecordEntry> stored = m_program->records();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().name, "echo123");
        QCOMPARE(stored.first().type, 1);
        // The stand-in's tones (440 Hz mine, 880 Hz the remote side's) and nothing of the music.
        const Mp3Probe probe(stored.first().file);
        QVERIFY2(probe.isValid(), qPrintable(probe.error()));
        QVERIFY(probe.toneAmplitude(0, OtherTone) < 50 && probe.toneAmplitude(1, OtherTone) < 50);
    }

private:
    static constexpr int SoundCallEndMs = 4000;
};

QTEST_GUILESS_MAIN(TestE2eSoundCalls)
#include "tst_e2e_soundcalls.moc"
