#pragma once

#include "audio/SkypePortsSource.h"
#include "recording/RecordingCounters.h"
#include "recording/RecordingNote.h"
#include "recording/RecordingNotice.h"
#include "recording/RecordingQuestion.h"
#include "recording/RecordingSession.h"
#include "recording/RecordingView.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

class SoundCallWatcher;
class SoundServerSource;

class WindowMessage;

// Decides when a recording starts and ends, names its file, drives the audio capture and adds
// the finished recording to the history. It belongs to the main window, which shows what it is
// told through RecordingView and holds the counters of its time display, and runs on the
// user-interface thread. Its inputs: the record and pause buttons, the Skype link's call events
// (WM_LINK_CALL), the calls of other apps that the sound server shows (SoundCallWatcher) and its
// own WM_FINISH_RECORDING.
//
// Uses the process-wide SkypeLink, AudioCapture, CGeneralProfile and RecordStore as they stand
// when it acts; a missing link means no call, so nothing starts. While a recording runs, what its
// record will hold is kept in the recording note (AppPaths::RecordingNoteFile()), so that the
// next start can enter it should the program die before it is finished.
class RecordingControl : public QObject {
    Q_OBJECT

public:
    static constexpr int DurationTickMs = 1000;

    // counters: the window's durationSeconds and statusCode, kept current here. window: where
    // WM_FINISH_RECORDING is posted (it hands the message back, to handleMessage() or
    // OnFinishRecording()); without one the control posts it to itself.
    RecordingControl(RecordingView& view, RecordingCounters& counters, QObject* window = nullptr);
    ~RecordingControl() override;

    // The record button: Stop while a recording runs, otherwise Start.
    void OnRecordButton();
    // The pause button: Pause or Resume.
    void OnPauseButton();

    // Starts recording the earliest active call. False when there is none, when a recording
    // runs already, or when the file could not be created (the writer has said why).
    bool Start();
    // Shows the recording as stopped at once and posts WM_FINISH_RECORDING, which ends it.
    void Stop();
    // WM_FINISH_RECORDING: lets the audio path write what is queued, closes the file and adds the
    // record to the history.
    void OnFinishRecording();
    // The program's end, before the audio capture and the record store go: a recording still
    // running or paused, or stopped with its finish still pending, is finished as
    // OnFinishRecording does and entered in the record store, which saves it. The window is
    // not told: it is being taken down. Everything that arrived is written first, handling
    // events meanwhile (after Exit's abort no more audio is taken), so the file is as long as
    // the record says.
    void FinishOnExit();
    void Pause();
    void Resume();

    // WM_LINK_CALL. Only status changes (lParam 2) are taken; false for anything else, which the
    // window passes on to default processing. A partner that becomes known (lParam 1) is noted
    // for the running recording's record all the same.
    bool OnLinkCall(qintptr slot, qintptr change);

    // The duration timer's tick, every second while a recording runs and is not paused.
    void onDurationTick();

    // The two messages the control handles, routed by the window; false when the message is not
    // one of them (or a WM_LINK_CALL that is not a status change).
    bool handleMessage(const WindowMessage& message);

    // File name of a recording with this partner started at `seconds`: the partner, "_" and the
    // local time, with the characters a file name cannot hold replaced by "-". No extension.
    static QString MakeFileName(const QString& name, qint64 seconds);
    // The partner a recording is named after: "undisclosed_pstn" for any undisclosed number.
    static QString RecordingName(const QString& partner);

    // Calls of other apps, found through the desktop's sound server: makes the sound server
    // source and the call watcher and starts looking for the server (on libpulse's thread).
    // After the audio capture exists; ShutdownSoundCalls() before it goes.
    void EnableSoundCalls();
    void ShutdownSoundCalls();
    SoundServerSource* soundSource() const { return m_soundSource.get(); }
    SoundCallWatcher* soundCallWatcher() const { return m_soundWatcher.get(); }
    // The running recording comes from the sound server: an app's call, or the default
    // microphone and output recorded by hand.
    bool isRecordingSound() const { return m_recordingSound; }

    // A call of another app, reported by the watcher.
    void onSoundCallStarted(const QString& app, const QString& name);
    void onSoundCallEnded(const QString& app);

    // A recording runs (recording, paused or resumed) as far as the audio capture is concerned.
    bool isRecording() const;
    // Stopped on the screen, WM_FINISH_RECORDING not yet handled.
    bool isFinishPending() const { return m_finishPending; }
    bool isDurationTimerRunning() const { return m_durationTimer.isActive(); }
    const RecordingSession& session() const { return m_session; }
    // The question for a call whose partner's rule says "ask"; the main window shows it.
    RecordingQuestion& question() { return m_question; }
    const RecordingNotice& notice() const { return m_notice; }

    // The handles of the partners of every active call; the current call's partners for the
    // rules and the notice.
    static QStringList ActiveCallPartners();

protected:
    bool event(QEvent* e) override;

private:
    void stopAtCallEnd();
    bool startSkypeCall();
    bool startSoundCall(const QString& app, const QString& name);
    bool openRecording(const QString& name, int direction);
    void goLive();
    bool skypeAttached() const;
    bool skypeOwns(const QString& app) const;
    void onSoundServerConnected(bool connected);
    void showRecording();
    void showPaused();
    void onCallInProgress(const QString& callId);
    void onCallEnded(const QString& callId);
    void decideRecording(const QString& callId);
    void onPartnerKnown(int slot);
    void onRecordChosen(const QString& callId);
    void tellPartners();
    bool stopForNeverPartner();
    void noteCompanionCalls(const QString& recordedCall);
    RecordEntry finishRecording(bool atExit = false);
    void nameCallPartners(RecordEntry& entry) const;
    void writeNote();

    RecordingView& m_view;
    RecordingCounters& m_counters;
    QPointer<QObject> m_window;
    RecordingSession m_session;
    RecordingNote m_note;
    QTimer m_durationTimer;
    bool m_finishPending = false;
    bool m_finishing = false;
    bool m_starting = false;
    // A call in progress whose partner was not known yet when the rules were to decide.
    QString m_undecidedCall;
    // The running recording was started by the rules or automatic recording, not by hand.
    bool m_startedByRule = false;
    RecordingQuestion m_question;
    RecordingNotice m_notice;

    SkypePortsSource m_skypePorts;
    std::unique_ptr<SoundServerSource> m_soundSource;
    CaptureSource* m_source = nullptr; // what feeds the running recording
    std::unique_ptr<SoundCallWatcher> m_soundWatcher;
    bool m_recordingSound = false;
    QString m_soundApp;
    QString m_soundName;
};
