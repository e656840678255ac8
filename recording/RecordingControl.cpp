#include "recording/RecordingControl.h"

#include "audio/AudioCapture.h"
#include "audio/SoundServerSource.h"
#include "history/RecordStore.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/RunOnThread.h"
#include "platform/WindowMessage.h"
#include "platform/WindowMessages.h"
#include "recording/ContactRules.h"
#include "recording/SoundCallWatcher.h"
#include "settings/CGeneralProfile.h"
#include "skype/SkypeLink.h"
#include "skype/StatusCodes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

namespace {

const QString recordingText = QStringLiteral("Recording in progress ...");
const QString pausedText = QStringLiteral("Recording pause ...");
const QString readyText = QStringLiteral("Ready for recording ...");
// The name of a recording made by hand from the default microphone and output.
const QString manualRecordingName = QStringLiteral("Microphone and speakers");

bool isEndedCallStatus(int status)
{
    return status == CallFailed || (status >= CallFinished && status <= CallCancelled);
}

} // namespace

RecordingControl::RecordingControl(RecordingView& view, RecordingCounters& counters, QObject* window)
    : m_view(view), m_counters(counters), m_window(window), m_note(AppPaths::RecordingNoteFile())
{
    m_durationTimer.setInterval(DurationTickMs);
    connect(&m_durationTimer, &QTimer::timeout, this, &RecordingControl::onDurationTick);
    connect(&m_question, &RecordingQuestion::recordChosen, this, &RecordingControl::onRecordChosen);
}

// The window's end has finished a running recording through FinishOnExit before this goes.
RecordingControl::~RecordingControl() = default;

bool RecordingControl::isRecording() const
{
    return AudioCapture::hasInstance() && isRecordingState(AudioCapture::instance().captureState());
}

void RecordingControl::OnRecordButton()
{
    if (isRecording())
        Stop();
    else
        Start();
}

void RecordingControl::OnPauseButton()
{
    if (AudioCapture::hasInstance() && AudioCapture::instance().captureState() == CaptureState::Paused)
        Resume();
    else
        Pause();
}

// The window shows a running recording only once its file is open: when the file cannot be
// created nothing else changes, so no time is counted and no record is added for a file that
// does not exist.
bool RecordingControl::Start()
{
    if (m_starting || isRecording())
        return false;
    if (SkypeLink::HasInstance() && !SkypeLink::LinkInstance().callTable().EarliestActiveCall().callId.isEmpty())
        return startSkypeCall();
    if (!m_soundWatcher || !CGeneralProfile::Instance().soundcalls || !m_soundWatcher->isConnected())
        return false;
    for (const SoundCallWatcher::Call& call : m_soundWatcher->activeCalls()) {
        if (!skypeOwns(call.app))
            return startSoundCall(call.app, call.name);
    }
    // By hand without Skype: whatever the microphone and the speakers carry.
    if (!skypeAttached())
        return startSoundCall(QString(), manualRecordingName);
    return false;
}

bool RecordingControl::startSkypeCall()
{
    SkypeLink& link = SkypeLink::LinkInstance();
    const CallTable& calls = link.callTable();
    const CallTable::ActiveCall call = calls.EarliestActiveCall();
    QString partner = call.partner;
    if (partner.isEmpty())
        partner = calls.PartnerOf(call.callId);
    if (partner.isEmpty())
        partner = call.callId;
    if (!openRecording(RecordingName(partner), link.IsIncomingCall() ? 1 : 2))
        return false;
    m_session.AddCallId(call.callId);
    noteCompanionCalls(call.callId);
    m_source = &m_skypePorts;
    m_source->beginCapture(QString());
    goLive();
    return true;
}

// The record is named after the app as the sound server reports it; no direction is known.
bool RecordingControl::startSoundCall(const QString& app, const QString& name)
{
    if (!openRecording(name, 3))
        return false;
    m_recordingSound = true;
    m_soundApp = app;
    m_soundName = name;
    m_source = m_soundSource.get();
    m_source->beginCapture(app);
    goLive();
    return true;
}

bool RecordingControl::openRecording(const QString& name, int direction)
{
    const CGeneralProfile& profile = CGeneralProfile::Instance();
    // The file's name and the record carry the same start, even when opening the file takes
    // longer than the rest of the second.
    const qint64 startSeconds = Clock::instance().nowSeconds();
    const QString basePath = profile.sfolder + QDir::separator() + MakeFileName(name, startSeconds);

    AudioCapture& audio = AudioCapture::instance();
    // A file that cannot be created is reported in a message box, during which call events go on
    // being handled; they must not start a second recording meanwhile.
    m_starting = true;
    const bool started = audio.startRecording(basePath, CGeneralProfile::sampleRateFromIndex(profile.asample),
                                              CGeneralProfile::bitrateFromIndex(profile.abitrate),
                                              CGeneralProfile::channelModeFromIndex(profile.amode));
    m_starting = false;
    if (!started)
        return false;
    m_session.BeginSession(name, direction, basePath, startSeconds);
    return true;
}

void RecordingControl::goLive()
{
    writeNote();
    AudioCapture& audio = AudioCapture::instance();
    // The receiving threads read the side as soon as the state says recording.
    audio.setSide(CGeneralProfile::Instance().recside);
    audio.setCaptureState(CaptureState::Recording);
    showRecording();
    m_counters.durationSeconds = 0;
    m_durationTimer.start();
    m_question.withdraw();
    m_undecidedCall.clear();
    m_startedByRule = false;
    m_notice.BeginRecording();
    tellPartners();
}

// Partners who join or become known later are told when they do.
void RecordingControl::tellPartners()
{
    const CGeneralProfile& profile = CGeneralProfile::Instance();
    if (profile.recnotice)
        m_notice.Tell(ActiveCallPartners(), profile.noticetxt);
}

QStringList RecordingControl::ActiveCallPartners()
{
    QStringList partners;
    if (!SkypeLink::HasInstance())
        return partners;
    const CallTable& calls = SkypeLink::LinkInstance().callTable();
    for (int slot = 0; slot < CallTable::SlotCount; ++slot) {
        const QString id = calls.CallIdAt(slot);
        if (id.isEmpty() || !isActiveCallStatus(calls.StatusAt(slot)))
            continue;
        for (const QString& handle : calls.PartnerOf(id).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (!handle.trimmed().isEmpty() && !partners.contains(handle.trimmed(), Qt::CaseInsensitive))
                partners.append(handle.trimmed());
        }
    }
    return partners;
}

// The other calls active now reach the file too (Skype sends the audio of every call in
// progress); they end the recording with the recorded one.
void RecordingControl::noteCompanionCalls(const QString& recordedCall)
{
    const CallTable& calls = SkypeLink::LinkInstance().callTable();
    for (int slot = 0; slot < CallTable::SlotCount; ++slot) {
        const QString id = calls.CallIdAt(slot);
        if (!id.isEmpty() && id != recordedCall && isActiveCallStatus(calls.StatusAt(slot)))
            m_session.AddCompanionCall(id);
    }
}

// A second stop while the first is being finished would finish the same recording twice.
void RecordingControl::Stop()
{
    if (!isRecording() || m_finishPending)
        return;
    m_finishPending = true;
    PostWindowMessage(m_window ? m_window.data() : static_cast<QObject*>(this), WM_FINISH_RECORDING);
    m_view.setRecordLook(RecordingView::RecordLook::Start);
    m_view.setPauseLook(RecordingView::PauseLook::Pause);
    m_view.resetLevelMeters();
    m_view.setRecordingStatus(readyText, RecordingView::NormalColour);
    m_counters.statusCode = RecordingCounters::Ready;
    m_durationTimer.stop();
    m_counters.durationSeconds = 0;
    m_view.refreshTimeDisplay();
}

// Without the audio capture the program is ending: the file has been closed with it.
void RecordingControl::OnFinishRecording()
{
    if (!m_finishPending || m_finishing || !AudioCapture::hasInstance())
        return;
    m_view.addToHistoryWindow(finishRecording());
}

// A finish a stop has posted would not be handled any more, so it is done here; the message,
// should it still come, then finds nothing pending.
void RecordingControl::FinishOnExit()
{
    if (m_finishing || !AudioCapture::hasInstance() || (!m_finishPending && !isRecording()))
        return;
    // While the queue is written, pause, resume and the call events leave the recording alone.
    m_finishPending = true;
    m_durationTimer.stop();
    finishRecording(true);
}

// The finish message a stop has posted may arrive while events are handled here; it must not
// finish the recording a second time.
RecordEntry RecordingControl::finishRecording(bool atExit)
{
    m_finishing = true;
    // Nothing more is taken from the source; what it delivered is still written.
    if (m_source)
        m_source->endCapture();
    m_source = nullptr;
    m_recordingSound = false;
    // Handles events while the worker writes what is queued.
    AudioCapture::instance().stopRecording();

    RecordEntry entry;
    m_session.FillEntry(entry);
    nameCallPartners(entry);
    RecordStore& store = RecordStore::Instance();
    store.Add(entry);
    // A record that only reached memory is entered from the note at the next start instead.
    // At exit the program waits for the save anyway; otherwise the note goes once the saver
    // has written the record, unless a new recording's note has taken its place by then.
    if (atExit) {
        if (store.IsSaved())
            m_note.Remove();
    } else {
        // The control may be gone by the time the saver answers; it is looked at only on
        // this thread.
        QPointer<RecordingControl> self(this);
        store.WhenSaved([self, file = entry.file](bool saved) {
            if (saved)
                RunOnThreadOf(QCoreApplication::instance(), [self, file] {
                    if (self)
                        self->m_note.RemoveIfFor(file);
                });
        });
    }
    m_session.ResetSession();
    m_finishPending = false;
    m_finishing = false;
    return entry;
}

// The record names the partners of every recorded call.
void RecordingControl::nameCallPartners(RecordEntry& entry) const
{
    if (!m_session.callIds().isEmpty() && SkypeLink::HasInstance())
        entry.name = SkypeLink::LinkInstance().callPartnerMap().PartnersForCalls(m_session.callIds());
}

// The note names the partners as the record would; until one of them is known it keeps the
// name the file was given.
void RecordingControl::writeNote()
{
    RecordEntry entry = m_session.entry();
    const QString startName = entry.name;
    nameCallPartners(entry);
    if (entry.name.isEmpty())
        entry.name = startName;
    m_note.Write(entry);
}

void RecordingControl::Pause()
{
    if (m_finishPending || !AudioCapture::hasInstance())
        return;
    AudioCapture& audio = AudioCapture::instance();
    const CaptureState state = audio.captureState();
    if (state != CaptureState::Recording && state != CaptureState::Resumed)
        return;
    audio.pause();
    showPaused();
    m_durationTimer.stop();
    m_session.PauseSession();
}

void RecordingControl::Resume()
{
    if (m_finishPending || !AudioCapture::hasInstance())
        return;
    AudioCapture& audio = AudioCapture::instance();
    if (audio.captureState() != CaptureState::Paused)
        return;
    audio.resume();
    showRecording();
    m_durationTimer.start();
    m_session.ResumeSession();
}

void RecordingControl::showRecording()
{
    const QString text = m_recordingSound ? QStringLiteral("Recording %1 ...").arg(m_soundName) : recordingText;
    m_view.setRecordingStatus(text, RecordingView::AlertColour);
    m_counters.statusCode = RecordingCounters::Recording;
    m_view.setRecordLook(RecordingView::RecordLook::Stop);
    m_view.setPauseLook(RecordingView::PauseLook::Pause);
}

void RecordingControl::showPaused()
{
    m_view.setPauseLook(RecordingView::PauseLook::Resume);
    m_view.setRecordingStatus(pausedText, RecordingView::AlertColour);
    m_counters.statusCode = RecordingCounters::Paused;
}

void RecordingControl::onDurationTick()
{
    ++m_counters.durationSeconds;
    m_view.refreshTimeDisplay();
}

bool RecordingControl::OnLinkCall(qintptr slot, qintptr change)
{
    if (change == LINK_CALL_PARTNER_KNOWN)
        onPartnerKnown(static_cast<int>(slot));
    if (change != LINK_CALL_STATUS_CHANGED)
        return false;
    if (slot < 0 || slot >= CallTable::SlotCount || !SkypeLink::HasInstance())
        return true;
    const CallTable& calls = SkypeLink::LinkInstance().callTable();
    const int index = static_cast<int>(slot);
    const int status = calls.StatusAt(index);
    if (status == CallInProgress)
        onCallInProgress(calls.CallIdAt(index));
    else if (isEndedCallStatus(status))
        onCallEnded(calls.CallIdAt(index));
    return true;
}

void RecordingControl::onCallInProgress(const QString& callId)
{
    const CGeneralProfile& profile = CGeneralProfile::Instance();
    if (!isRecording()) {
        if (profile.notifycov)
            m_view.bringToFront();
        decideRecording(callId);
    }
    m_view.setRecordButtonEnabled(true);
    // A further call joins the running recording: it goes into the same file and its record.
    // A partner who must never be recorded ends it instead, before the call is counted in.
    if (isRecording() && !callId.isEmpty()) {
        const bool ended = !m_finishPending && stopForNeverPartner();
        if (!ended)
            m_session.AddCallId(callId);
        if (!m_finishPending) {
            writeNote();
            tellPartners();
        }
    }
}

// The rules of the call's partners decide, or automatic recording when none has a rule. A
// partner not known yet might be one who must never be recorded: with rules to go by, the
// decision waits until every partner is known.
void RecordingControl::decideRecording(const QString& callId)
{
    const CGeneralProfile& profile = CGeneralProfile::Instance();
    const CallTable& calls = SkypeLink::LinkInstance().callTable();
    if (ContactRules::parse(profile.contactrules).hasRules() && calls.PartnerOf(callId).trimmed().isEmpty()) {
        m_undecidedCall = callId;
        return;
    }
    m_undecidedCall.clear();
    const QStringList partners = ActiveCallPartners();
    switch (ContactRules::decideForCall(partners, profile)) {
    case ContactRules::Decision::Record:
        m_startedByRule = Start();
        break;
    case ContactRules::Decision::Ask: {
        const ContactDirectory& contacts = SkypeLink::LinkInstance().contactDirectory();
        QStringList names;
        for (const QString& handle : partners) {
            const QString name = contacts.FullNameOf(handle);
            names.append(name.isEmpty() ? handle : name);
        }
        m_question.ask(callId, names.join(QStringLiteral(", ")));
        break;
    }
    case ContactRules::Decision::Skip:
        break;
    }
}

void RecordingControl::onPartnerKnown(int slot)
{
    if (slot < 0 || slot >= CallTable::SlotCount || !SkypeLink::HasInstance())
        return;
    const CallTable& calls = SkypeLink::LinkInstance().callTable();
    const QString callId = calls.CallIdAt(slot);
    if (isRecording() && !m_finishPending) {
        if (stopForNeverPartner())
            return;
        writeNote();
        tellPartners();
    } else if (!isRecording() && !callId.isEmpty() && callId == m_undecidedCall &&
               calls.StatusAt(slot) == CallInProgress) {
        decideRecording(callId);
    }
}

// Record starts at once, as long as the call is still on.
void RecordingControl::onRecordChosen(const QString& callId)
{
    if (!SkypeLink::HasInstance())
        return;
    const CallTable& calls = SkypeLink::LinkInstance().callTable();
    const int slot = calls.FindCall(callId);
    if (slot >= 0 && isActiveCallStatus(calls.StatusAt(slot)))
        m_startedByRule = Start();
}

// A partner who must never be recorded joined a recording the program started on its own: it
// ends there, kept as far as it went. One the user started by hand runs on.
bool RecordingControl::stopForNeverPartner()
{
    if (!m_startedByRule)
        return false;
    const ContactRules rules = ContactRules::parse(CGeneralProfile::Instance().contactrules);
    for (const QString& partner : ActiveCallPartners()) {
        if (rules.ruleFor(partner) == ContactRules::Rule::Never) {
            Stop();
            return true;
        }
    }
    return false;
}

// The recording ends with the last of its calls; a call that had nothing to do with it does
// not end it.
void RecordingControl::onCallEnded(const QString& callId)
{
    SkypeLink& link = SkypeLink::LinkInstance();
    const bool anyCallActive = link.callTable().AnyCallActive();
    if (callId == m_question.callId() || !anyCallActive)
        m_question.withdraw();
    if (callId == m_undecidedCall || !anyCallActive)
        m_undecidedCall.clear();
    if (isRecording() && !m_finishPending && m_session.IsRecordingCall(callId) && !anyCallActive) {
        stopAtCallEnd();
    }
    if (!anyCallActive) {
        link.ResetCallState();
        m_view.setRecordButtonEnabled(false);
    }
}

void RecordingControl::EnableSoundCalls()
{
    if (m_soundSource)
        return;
    m_soundWatcher = std::make_unique<SoundCallWatcher>();
    m_soundWatcher->setCallApps(SoundCallWatcher::parseCallApps(CGeneralProfile::Instance().callapps));
    connect(m_soundWatcher.get(), &SoundCallWatcher::callStarted, this, &RecordingControl::onSoundCallStarted);
    connect(m_soundWatcher.get(), &SoundCallWatcher::callEnded, this, &RecordingControl::onSoundCallEnded);
    connect(m_soundWatcher.get(), &SoundCallWatcher::connectedChanged, this, &RecordingControl::onSoundServerConnected);
    m_soundSource = std::make_unique<SoundServerSource>(AudioCapture::instance());
    // The list reaches the watcher on this thread; the watcher may be gone by then.
    QPointer<SoundCallWatcher> watcher(m_soundWatcher.get());
    m_soundSource->setStreamsHandler([watcher](const SoundStreams& streams, bool connected) {
        RunOnThreadOf(watcher.data(), [watcher, streams, connected] {
            if (watcher) {
                // The options may have changed the list since.
                if (CGeneralProfile::InstanceExists())
                    watcher->setCallApps(SoundCallWatcher::parseCallApps(CGeneralProfile::Instance().callapps));
                watcher->onStreams(streams, connected);
            }
        });
    });
    m_soundSource->start();
}

// Waits for libpulse's thread to end; only at the program's end.
void RecordingControl::ShutdownSoundCalls()
{
    if (m_source == m_soundSource.get())
        m_source = nullptr;
    if (m_soundSource)
        m_soundSource->stop();
    m_soundSource.reset();
    m_soundWatcher.reset();
}

bool RecordingControl::skypeAttached() const
{
    return SkypeLink::HasInstance() && SkypeLink::LinkInstance().isApiReady();
}

// While Skype's API is attached, Skype's calls come through its ports, never a second time
// through the sound server.
bool RecordingControl::skypeOwns(const QString& app) const
{
    return skypeAttached() && app.contains(QLatin1String("skype"), Qt::CaseInsensitive);
}

void RecordingControl::onSoundCallStarted(const QString& app, const QString& name)
{
    const CGeneralProfile& profile = CGeneralProfile::Instance();
    if (!profile.soundcalls || skypeOwns(app) || skypeOwns(name))
        return;
    if (!isRecording()) {
        if (profile.notifycov)
            m_view.bringToFront();
        if (profile.rectype)
            Start();
    }
    m_view.setRecordButtonEnabled(true);
}

void RecordingControl::onSoundCallEnded(const QString& app)
{
    if (!isRecording() || m_finishPending || !m_recordingSound || m_soundApp != app)
        return;
    stopAtCallEnd();
}

// The recorded call is over: the window comes forward and shows the history as the settings
// ask, and the recording is finished.
void RecordingControl::stopAtCallEnd()
{
    const CGeneralProfile& profile = CGeneralProfile::Instance();
    if (profile.notifyfinish)
        m_view.bringToFront();
    if (profile.notifyhistory)
        m_view.showHistoryWindow();
    Stop();
}

// Without Skype the record button records the microphone and the speakers.
void RecordingControl::onSoundServerConnected(bool connected)
{
    if (connected && !skypeAttached() && CGeneralProfile::Instance().soundcalls)
        m_view.setRecordButtonEnabled(true);
}

bool RecordingControl::handleMessage(const WindowMessage& message)
{
    switch (message.message()) {
    case WM_FINISH_RECORDING:
        OnFinishRecording();
        return true;
    case WM_LINK_CALL:
        return OnLinkCall(message.wParam(), message.lParam());
    default:
        return false;
    }
}

bool RecordingControl::event(QEvent* e)
{
    if (const WindowMessage* message = WindowMessage::from(e)) {
        if (handleMessage(*message))
            return true;
    }
    return QObject::event(e);
}

QString RecordingControl::MakeFileName(const QString& name, qint64 seconds)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
    const QString stamp = local.isValid() ? local.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) : QString();
    QString fileName = name + QLatin1Char('_') + stamp;
    for (const QChar unfit : QStringLiteral("\\/:*?\"<>|"))
        fileName.replace(unfit, QLatin1Char('-'));
    return fileName;
}

QString RecordingControl::RecordingName(const QString& partner)
{
    return partner.contains(QLatin1String("undisclosed_pstn:")) ? QStringLiteral("undisclosed_pstn") : partner;
}
