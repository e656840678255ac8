/*
 * Tests call detection from sound-server stream lists, then recording through a PulseAudio daemon
 * private to the test. The watcher tests hand SoundCallWatcher stream lists built by streamsFrom
 * and check which apps count as in a call, the callStarted and callEnded signals, and the end
 * delay. The control tests start the private server and build a RecordingControl over
 * FakeRecordingView and the counters. startControl waits until the control's watcher is connected
 * before anything plays. The results are read back from the MP3 file with Mp3Probe and from the
 * entries the view was handed.
 */
#include "audio/AudioCapture.h"
#include "audio/SoundServerSource.h"
#include "history/RecordStore.h"
#include "recording/RecordingControl.h"
#include "recording/SoundCallWatcher.h"
#include "settings/CGeneralProfile.h"
#include "support/Mp3Probe.h"
#include "support/PrivateSoundServer.h"
#include "support/TestEnvironment.h"
#include "support/TonePacer.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

// The tests on a real sound server need its programs.
#define REQUIRE_SOUND_SERVER()                                                                                         \
    if (!PrivateSoundServer::isInstalled())                                                                            \
    QSKIP("pulseaudio and pactl are needed (scripts/install-deps installs them)")

namespace {

// Upper bound for every qWaitFor here; qWaitFor returns as soon as its condition holds, so the
// large value only costs time when a check fails.
constexpr int WaitMs = 30000; // generous: the server and its clients start beside the test

// Keeps only what the tests look at: the last status text, whether the record button is enabled,
// how often the window was brought up, and the history entries handed over. Every other view call
// is ignored.
class FakeRecordingView : public RecordingView {
public:
    void setRecordingStatus(const QString& text, quint32) override { status = text; }
    void setRecordLook(RecordLook) override {}
    void setPauseLook(PauseLook) override {}
    void setRecordButtonEnabled(bool enabled) override { recordEnabled = enabled; }
    void resetLevelMeters() override {}
    void refreshTimeDisplay() override {}
    void bringToFront() override { ++broughtToFront; }
    void showHistoryWindow() override {}
    void addToHistoryWindow(const RecordEntry& entry) override { historyItems.append(entry); }

    QString status;
    bool recordEnabled = false;
    int broughtToFront = 0;
    QList<RecordEntry> historyItems;
};

// "play:zoom" a playback stream of the application zoom; "rec:bin=zoom" a recording stream of a
// program whose binary is zoom.
SoundStreams streamsFrom(const QStringList& texts)
{
    // Streams are numbered by their place in the list. For example, {"play:zoom", "rec:bin=zoom"}
    // gives stream 0 playing with appName "zoom" and stream 1 recording with binary "zoom".
    // section(':', 1) takes only the part after the first colon and before any second one.
    SoundStreams streams;
    std::uint32_t index = 0;
    for (const QString& text : texts) {
        SoundStream stream;
        stream.index = index++;
        stream.recording = text.startsWith("rec:");
        const QString who = text.section(':', 1);
        if (who.startsWith("bin="))
            stream.binary = who.mid(4);
        else
            stream.appName = who;
        streams.push_back(stream);
    }
    return streams;
}

// Keeps the order of activeCalls, which the QCOMPARE against the expected list depends on.
QStringList appsOf(const QList<SoundCallWatcher::Call>& calls)
{
    QStringList apps;
    for (const SoundCallWatcher::Call& call : calls)
        apps << call.app;
    return apps;
}

} // namespace

// The call watcher on stream lists made up here; the recording control with the sound server
// source on a private PulseAudio daemon, real MP3 files and a real history.
class TestSoundCalls : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<PrivateSoundServer> m_sound;
    FakeRecordingView m_view;
    RecordingCounters m_counters;
    std::unique_ptr<RecordingControl> m_control;

    QString folder() const { return m_env->path("Rec"); }

    // The server must be running before the control is made. The wait for isConnected makes sure
    // streams the test opens afterwards are seen by the watcher, and that the record button state
    // reflects a connected server.
    void startControl()
    {
        QVERIFY2(m_sound->start(), qPrintable(m_sound->log()));
        m_control = std::make_unique<RecordingControl>(m_view, m_counters);
        m_control->EnableSoundCalls();
        QVERIFY(QTest::qWaitFor([this] { return m_control->soundCallWatcher()->isConnected(); }, WaitMs));
    }

    // The history entry reaches the view only some time after Stop, so later checks on
    // historyItems must wait for it.
    void finish()
    {
        m_control->Stop();
        QVERIFY(QTest::qWaitFor([this] { return !m_view.historyItems.isEmpty(); }, WaitMs));
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_sound = std::make_unique<PrivateSoundServer>();
        // The test object and its members live across all test functions, so the view and counters
        // are reset by assignment here.
        m_view = FakeRecordingView();
        m_counters = RecordingCounters();
        QVERIFY(QDir().mkpath(folder()));
        CGeneralProfile& profile = CGeneralProfile::Instance();
        profile.Defaults();
        // Recordings go into this run's own folder, which init has just created.
        profile.sfolder = folder();
        QVERIFY(RecordStore::Instance().Open(m_env->path("record.xml")));
    }

    // A control left running is finished and its sound calls shut down first. It is destroyed
    // before the capture, history and profile singletons are, and the sound server is stopped
    // after them.
    void cleanup()
    {
        if (m_control) {
            m_control->FinishOnExit();
            m_control->ShutdownSoundCalls();
        }
        m_control.reset();
        AudioCapture::destroyInstance();
        RecordStore::DestroyInstance();
        CGeneralProfile::DestroyInstance();
        m_sound.reset();
        m_env.reset();
    }

    // ---- the call watcher ----

    void callsAreFoundFromStreams_data()
    {
        QTest::addColumn<QStringList>("apps");
        QTest::addColumn<QStringList>("streams");
        QTest::addColumn<QStringList>("calls");
        // The default app list, parsed once, serves every row except the one with a list of the
        // user's own.
        const QStringList list = SoundCallWatcher::parseCallApps(CGeneralProfile::defaultCallApps());
        QTest::newRow("plays and records") << list << QStringList{"play:zoom", "rec:zoom"} << QStringList{"zoom"};
        QTest::newRow("only plays") << list << QStringList{"play:zoom", "play:zoom"} << QStringList{};
        QTest::newRow("only records") << list << QStringList{"rec:Discord"} << QStringList{};
        // The playback and recording names differ only in case, and the call is still found.
        QTest::newRow("name in another case")
            << list << QStringList{"play:DISCORD", "rec:discord"} << QStringList{"Discord"};
        QTest::newRow("binary") << list << QStringList{"play:bin=teams", "rec:bin=Teams"} << QStringList{"teams"};
        // Each stream matches a different list entry, one by name and one by binary, and that does
        // not make a call.
        QTest::newRow("names of two entries")
            << list << QStringList{"play:ZOOM VoiceEngine", "rec:bin=zoom"} << QStringList{};
        QTest::newRow("two programs, one plays, one records")
            << list << QStringList{"play:slack", "rec:zoom"} << QStringList{};
        QTest::newRow("not on the list") << list << QStringList{"play:firefox", "rec:firefox"} << QStringList{};
        QTest::newRow("added by the user")
            << QStringList{"firefox"} << QStringList{"play:Firefox", "rec:firefox"} << QStringList{"firefox"};
        // Matching is by the whole name: "zoomer" does not match "zoom".
        QTest::newRow("part of a name is not the name")
            << list << QStringList{"play:zoomer", "rec:zoomer"} << QStringList{};
        QTest::newRow("two calls") << list << QStringList{"play:zoom", "rec:zoom", "rec:slack", "play:slack"}
                                   << QStringList{"zoom", "slack"};
    }

    void callsAreFoundFromStreams()
    {
        QFETCH(QStringList, apps);
        QFETCH(QStringList, streams);
        QFETCH(QStringList, calls);
        SoundCallWatcher watcher;
        watcher.setCallApps(apps);
        QSignalSpy started(&watcher, &SoundCallWatcher::callStarted);
        watcher.onStreams(streamsFrom(streams), true);
        // The calls come back in the order the expected list gives them.
        QCOMPARE(appsOf(watcher.activeCalls()), calls);
        // callStarted fires once for each call found, never for a call that only plays or only
        // records.
        QCOMPARE(started.size(), calls.size());
    }

    void callAppListIsReadLineByLine()
    {
        // Each line is trimmed and empty lines are dropped; a "\r\n" ending counts as a line
        // break.
        QCOMPARE(SoundCallWatcher::parseCallApps("  zoom \n\n\tZOOM VoiceEngine\r\n"),
                 (QStringList{"zoom", "ZOOM VoiceEngine"}));
        // A text of blanks gives an empty list.
        QVERIFY(SoundCallWatcher::parseCallApps(" \n").isEmpty());
    }

    // Either stream closing ends the call after the delay; reopened before then, the call goes on.
    void callEndsAfterTheDelayUnlessReopened()
    {
        SoundCallWatcher watcher;
        watcher.setCallApps({"zoom"});
        // With a 300 ms delay, the 600 ms wait below is long enough that a pending end would
        // already have fired.
        watcher.setEndDelay(300);
        QSignalSpy started(&watcher, &SoundCallWatcher::callStarted);
        QSignalSpy ended(&watcher, &SoundCallWatcher::callEnded);
        const SoundStreams call = streamsFrom({"play:Zoom", "rec:zoom"});
        watcher.onStreams(call, true);
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.first().at(1).toString(), "Zoom"); // the name the server reports

        // Only the playback stream is left; inside the delay the app still counts as in the call.
        watcher.onStreams(streamsFrom({"play:Zoom"}), true);
        QVERIFY(watcher.isInCall("zoom"));
        // Reopening the recording stream before the delay runs out cancels the pending end.
        watcher.onStreams(call, true);
        QTest::qWait(600);
        QCOMPARE(ended.size(), 0);

        // This time only the recording stream is left, and the call ends after the delay. started
        // stays at 1 because the reopened streams continued the call rather than starting a new
        // one.
        watcher.onStreams(streamsFrom({"rec:zoom"}), true);
        QVERIFY(QTest::qWaitFor([&] { return ended.size() == 1; }, WaitMs));
        QVERIFY(!watcher.isInCall("zoom"));
        QCOMPARE(started.size(), 1);

        // The server going away ends a call the same way; taking the app off the list at once.
        watcher.onStreams(call, true);
        // false reports the server gone; the call then ends after the same delay.
        watcher.onStreams({}, false);
        QVERIFY(QTest::qWaitFor([&] { return ended.size() == 2; }, WaitMs));
        watcher.onStreams(call, true);
        // Removing the app from the list ends its call at once: ended reaches 3 with no wait.
        watcher.setCallApps({"slack"});
        QCOMPARE(ended.size(), 3);
    }

    // ---- the recording control on a real sound server ----

    // No Skype: the record button is enabled once the server is there and records the default
    // microphone on the left and the default output on the right.
    void manualRecordingWithoutSkypeTakesMicrophoneAndSpeakers()
    {
        REQUIRE_SOUND_SERVER();
        startControl();
        QVERIFY(m_view.recordEnabled);
        // The 440 Hz tone into micsink is expected on the left channel below, and the 880 Hz
        // player on the right.
        QProcess* feeder = m_sound->play("feeder", "micsink");
        QProcess* player = m_sound->play("music player");
        TonePacer pacer;
        pacer.add(feeder, 440, 0);
        pacer.add(player, 880, 0);
        // Tones are only started once both players appear as sink inputs on the server.
        QVERIFY(QTest::qWaitFor([] { return PrivateSoundServer::streamClients("sink-inputs").size() == 2; }, WaitMs));
        pacer.start();

        m_control->OnRecordButton();
        QVERIFY(m_control->isRecording());
        QVERIFY(m_control->isRecordingSound());
        QCOMPARE(m_view.status, "Recording Microphone and speakers ...");
        // Two captures are running: one for the microphone and one for the output.
        QVERIFY(QTest::qWaitFor([this] { return m_control->soundSource()->captureCount() == 2; }, WaitMs));
        // The players take a moment to really start playing.
        QTest::qWait(4000);
        finish();
        // Stopping releases both captures.
        QCOMPARE(m_control->soundSource()->captureCount(), 0);

        const RecordEntry& entry = m_view.historyItems.first();
        QCOMPARE(entry.name, "Microphone and speakers");
        QCOMPARE(entry.type, 3);
        const Mp3Probe probe(entry.file);
        QVERIFY2(probe.isValid(), qPrintable(probe.error()));
        // sampleRate frames make up one second, so last is where the final second begins. For
        // example, 5 s at 16000 Hz gives 80000 frames and last = 64000. The tone amplitude is
        // measured over that last second only.
        const std::int64_t second = probe.sampleRate();
        QVERIFY2(probe.seconds() > 3, qPrintable(QString::number(probe.seconds())));
        const std::int64_t last = probe.frames() - second;
        QVERIFY(probe.toneAmplitude(0, 440, last, second) > TonePacer::Amplitude / 2);
        QVERIFY(probe.toneAmplitude(1, 880, last, second) > TonePacer::Amplitude / 2);
        // Over the whole file, each channel barely holds the other channel's tone, so the two
        // sources are not mixed.
        QVERIFY(probe.toneAmplitude(0, 880) < 50);
        QVERIFY(probe.toneAmplitude(1, 440) < 50);
    }

    // A call app's call starts a recording only with automatic recording and the calls of other
    // apps both on; it enables the record button whenever those calls are looked at.
    void callOfAnAppFollowsTheSettings_data()
    {
        QTest::addColumn<bool>("rectype");
        QTest::addColumn<bool>("soundcalls");
        QTest::newRow("automatic") << true << true;
        QTest::newRow("manual") << false << true;
        QTest::newRow("other apps off") << true << false;
    }

    void callOfAnAppFollowsTheSettings()
    {
        QFETCH(bool, rectype);
        QFETCH(bool, soundcalls);
        REQUIRE_SOUND_SERVER();
        // Automatic recording is set before the control starts. The calls setting is changed only
        // afterwards, so the expected results show it takes effect for a call that begins later.
        CGeneralProfile::Instance().rectype = rectype;
        startControl();
        CGeneralProfile::Instance().soundcalls = soundcalls;
        // Cleared so the check below shows the call itself enabled the button.
        m_view.recordEnabled = false;
        QSignalSpy started(m_control->soundCallWatcher(), &SoundCallWatcher::callStarted);
        // One program both recording and playing forms a call on the list.
        QProcess* recorder = m_sound->record("Element");
        m_sound->play("Element");
        QVERIFY(QTest::qWaitFor([&] { return started.size() == 1; }, WaitMs));

        // Recording needs both settings; the button and bringing the window up depend only on the
        // calls setting.
        QCOMPARE(m_control->isRecording(), rectype && soundcalls);
        QCOMPARE(m_view.recordEnabled, soundcalls);
        QCOMPARE(m_view.broughtToFront, soundcalls ? 1 : 0);
        if (!m_control->isRecording())
            return;
        QCOMPARE(m_view.status, "Recording Element ...");
        // Killing the recorder closes its stream, which ends the call and with it the recording;
        // the entry then reaches the history.
        recorder->kill();
        QVERIFY(QTest::qWaitFor([this] { return !m_view.historyItems.isEmpty(); }, WaitMs));
        QCOMPARE(m_view.historyItems.first().name, "Element");
        QCOMPARE(RecordStore::Instance().Count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSoundCalls)
#include "tst_soundcalls.moc"
