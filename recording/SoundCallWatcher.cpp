/*
 * Turns the sound server's stream lists into call start and end signals for each entry of the
 * call-app list. onStreams stores the streams and connection state, and setCallApps stores the
 * list; both run evaluate again. evaluate gives each stream to the first list entry it belongs to.
 * An entry is in a call while it has a playing and a recording stream together, and an end timer
 * for that app starts once this stops. endCall runs from that timer or when the app leaves the
 * list; it clears the state and emits callEnded.
 */
#include "recording/SoundCallWatcher.h"

SoundCallWatcher::SoundCallWatcher(QObject* parent) : QObject(parent) {}

SoundCallWatcher::~SoundCallWatcher() = default;

QStringList SoundCallWatcher::parseCallApps(const QString& text)
{
    QStringList apps;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString app = line.trimmed();
        if (!app.isEmpty())
            apps.append(app);
    }
    return apps;
}

void SoundCallWatcher::setCallApps(const QStringList& apps)
{
    // An unchanged list leaves states and timers untouched.
    if (apps == m_apps)
        return;
    m_apps = apps;
    evaluate();
}

void SoundCallWatcher::onStreams(const SoundStreams& streams, bool connected)
{
    m_streams = streams;
    // connectedChanged fires only on a change, while the streams are evaluated on every report.
    if (connected != m_connected) {
        m_connected = connected;
        emit connectedChanged(connected);
    }
    evaluate();
}

bool SoundCallWatcher::isInCall(const QString& app) const
{
    const auto found = m_states.find(app);
    return found != m_states.end() && found->second.inCall;
}

QList<SoundCallWatcher::Call> SoundCallWatcher::activeCalls() const
{
    QList<Call> calls;
    for (const QString& app : m_apps) {
        const auto found = m_states.find(app);
        if (found != m_states.end() && found->second.inCall)
            calls.append({app, found->second.name});
    }
    return calls;
}

// A stream belongs to the first entry of the list that names it, so two names of one program
// never make two calls.
void SoundCallWatcher::evaluate()
{
    std::map<QString, std::pair<bool, bool>> open; // app -> (playing, recording)
    std::map<QString, QString> names;
    for (const SoundStream& stream : m_streams) {
        for (const QString& app : m_apps) {
            if (!stream.belongsTo(app))
                continue;
            // open[app] starts as (false, false); one stream of each kind makes both true.
            auto& [playing, recording] = open[app];
            (stream.recording ? recording : playing) = true;
            if (names[app].isEmpty())
                names[app] = stream.appName.isEmpty() ? stream.binary : stream.appName;
            break;
        }
    }
    for (const QString& app : m_apps) {
        const auto found = open.find(app);
        const bool inCall = found != open.end() && found->second.first && found->second.second;
        AppState& state = m_states[app];
        if (inCall) {
            // When both streams are open again before the delay ends, the pending end is cancelled
            // and the call goes on without a new callStarted.
            if (state.endTimer)
                state.endTimer->stop();
            if (!state.inCall) {
                state.inCall = true;
                // Falls back to the list entry itself when no stream carried a name.
                state.name = names[app].isEmpty() ? app : names[app];
                emit callStarted(app, state.name);
            }
        } else if (state.inCall) {
            if (!state.endTimer) {
                // Made once per app and kept; the lambda copies app, so it still names the right
                // entry later.
                state.endTimer = std::make_unique<QTimer>();
                state.endTimer->setSingleShot(true);
                connect(state.endTimer.get(), &QTimer::timeout, this, [this, app] { endCall(app); });
            }
            // A running timer is not restarted, so the delay counts from the first evaluation that
            // saw the call stop, not from the latest stream report.
            if (!state.endTimer->isActive())
                state.endTimer->start(m_endDelayMs);
        }
    }
    // An app taken off the list ends its call at once.
    for (auto& [app, state] : m_states) {
        // endCall finds the existing entry for app, so the map gains no entries during this loop.
        if (state.inCall && !m_apps.contains(app))
            endCall(app);
    }
}

void SoundCallWatcher::endCall(const QString& app)
{
    AppState& state = m_states[app];
    if (!state.inCall)
        return;
    state.inCall = false;
    if (state.endTimer)
        state.endTimer->stop();
    emit callEnded(app);
}
