/*
 * Keeps the audio connections of all calls, keyed by call id and side, and drives them from one
 * precise 10 ms timer that pumps each connection and forgets those reporting closed. redirect()
 * applies the configured misbehaviour in order: audio off, a side that never connects, a
 * connection already waiting, lateness for the first request, and only then connects. Delayed
 * connections wait in m_waiting until a single-shot timer fires; closeCall() clears them and
 * erases the call's connections, whose destructors close their sockets. The pump timer is started
 * by a new connection and stopped once none is listed.
 */
#include "AudioStreams.h"

#include "StandInLog.h"

namespace {
// One tick is the length of one 320-byte block.
constexpr int tickMs = 10;

int milliseconds(double seconds)
{
    // Truncates: 1.5009 s gives 1500 ms.
    return static_cast<int>(seconds * 1000);
}
} // namespace

AudioStreams::AudioStreams(StandInLog& log, QObject* parent) : QObject(parent), m_log(log)
{
    m_timer.setInterval(tickMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AudioStreams::onTick);
}

AudioStreams::~AudioStreams() = default;

void AudioStreams::setSignal(Side side, AudioSignal signal)
{
    (side == Side::Mic ? m_mic : m_output) = std::move(signal);
}

bool AudioStreams::readSide(const QString& word, Side& side)
{
    if (word == QLatin1String("mic"))
        side = Side::Mic;
    else if (word == QLatin1String("output"))
        side = Side::Output;
    else
        return false;
    return true;
}

void AudioStreams::redirect(int callId, Side side, quint16 port)
{
    const Key key{callId, side};
    if (!m_enabled) {
        m_log.write(QStringLiteral("event"), describe(key) + QStringLiteral(": audio is off"));
        return;
    }
    if (m_absent[index(side)]) {
        m_log.write(QStringLiteral("event"), describe(key) + QStringLiteral(" never connects"));
        return;
    }
    if (m_waiting.count(key)) {
        // A request while waiting only updates the port that the delayed connect will use.
        m_waiting[key] = port;
        m_log.write(QStringLiteral("event"), describe(key) + QStringLiteral(" connects later"));
        return;
    }
    // insert() reports true only the first time a key is asked for, so lateness applies once per
    // call and side; requests after a close connect at once.
    const bool first = m_askedBefore.insert(key).second;
    if (first && m_late[index(side)] > 0) {
        connectLater(key, port, m_late[index(side)]);
        return;
    }
    connectNow(key, port);
}

void AudioStreams::connectLater(const Key& key, quint16 port, double seconds)
{
    m_waiting[key] = port;
    m_log.write(QStringLiteral("event"),
                describe(key) + QStringLiteral(" connects in ") + QString::number(seconds) + QStringLiteral(" s"));
    // The timer's context is this, so it is dropped with the object; the key is captured rather
    // than the port so that the latest port wins.
    QTimer::singleShot(milliseconds(seconds), this, [this, key] {
        const auto waiting = m_waiting.find(key);
        if (waiting == m_waiting.end())
            return; // the call ended meanwhile
        const quint16 latestPort = waiting->second; // the port asked for last
        m_waiting.erase(waiting);
        connectNow(key, latestPort);
    });
}

void AudioStreams::connectNow(const Key& key, quint16 port)
{
    // A connection the program closed stays listed until the next tick; asking again in between
    // must connect anew.
    const auto existing = m_connections.find(key);
    if (existing != m_connections.end()) {
        // Checked right now, since the tick may not yet have noticed a close.
        if (existing->second->isStillOpen()) {
            m_log.write(QStringLiteral("event"), describe(key) + QStringLiteral(" streams already"));
            return;
        }
        forget(m_connections, existing);
    }
    // The signal is passed by value, so each connection gets its own copy of the side's current
    // signal.
    auto connection = std::make_unique<AudioConnection>(port, key.second == Side::Mic ? m_mic : m_output, m_oddPieces);
    if (!connection->open()) {
        m_log.write(QStringLiteral("event"), describe(key) + QStringLiteral(" cannot connect to port ") +
                                                 QString::number(port) + QStringLiteral(": ") + connection->error());
        return;
    }
    m_log.write(QStringLiteral("event"), describe(key) + QStringLiteral(" connected to port ") + QString::number(port));
    m_connections.emplace(key, std::move(connection));
    if (!m_timer.isActive())
        m_timer.start();
}

void AudioStreams::closeCall(int callId, const QString& why)
{
    // Keys are (call id, side), so entry.first.first is the call id; removing the call's waiting
    // entries makes their pending timers find nothing.
    const auto ofCall = [callId](const auto& entry) { return entry.first.first == callId; };
    std::erase_if(m_waiting, ofCall);
    const auto close = [&](auto& connections) {
        for (auto it = connections.begin(); it != connections.end();) {
            if (!ofCall(*it)) {
                ++it;
                continue;
            }
            m_log.write(QStringLiteral("event"), describe(it->first) + QStringLiteral(" closed (") + why +
                                                     QStringLiteral(", ") + QString::number(it->second->bytesSent()) +
                                                     QStringLiteral(" bytes sent)"));
            // Erasing destroys the connection, and its destructor closes the socket.
            it = connections.erase(it);
        }
    };
    close(m_connections);
    close(m_seconds);
    if (openCount() == 0)
        m_timer.stop();
}

AudioConnection* AudioStreams::openConnection(const Key& key)
{
    const auto found = m_connections.find(key);
    // A listed connection may already be closed until the next tick forgets it; such a connection
    // counts as none.
    return found != m_connections.end() && found->second->isOpen() ? found->second.get() : nullptr;
}

bool AudioStreams::stall(int callId, Side side, double seconds, bool burst)
{
    AudioConnection* connection = openConnection({callId, side});
    if (!connection)
        return false;
    connection->stall(seconds, burst);
    m_log.write(QStringLiteral("event"),
                describe({callId, side}) + QStringLiteral(" stalls for ") + QString::number(seconds) +
                    QStringLiteral(" s, ") +
                    (burst ? QStringLiteral("then sends it at once") : QStringLiteral("lost")));
    return true;
}

bool AudioStreams::reopen(int callId, Side side, double seconds)
{
    const Key key{callId, side};
    AudioConnection* connection = openConnection(key);
    if (!connection)
        return false;
    const quint16 port = connection->port();
    m_log.write(QStringLiteral("event"), describe(key) + QStringLiteral(" closed (reopening, ") +
                                             QString::number(connection->bytesSent()) + QStringLiteral(" bytes sent)"));
    // Erasing closes the socket now; the reconnect to the same port comes after the given seconds
    // and skips the lateness check.
    m_connections.erase(key);
    connectLater(key, port, seconds);
    return true;
}

bool AudioStreams::reset(int callId, Side side)
{
    AudioConnection* connection = openConnection({callId, side});
    if (!connection)
        return false;
    // The connection closes at once with a RST but stays listed, so the next tick's pump() fails
    // and forget() logs the reason.
    connection->reset();
    return true; // the next tick logs the end
}

bool AudioStreams::openSecond(int callId, Side side)
{
    const Key key{callId, side};
    AudioConnection* first = openConnection(key);
    if (!first)
        return false;
    auto connection = std::make_unique<AudioConnection>(first->port(), m_second, m_oddPieces);
    if (!connection->open()) {
        m_log.write(QStringLiteral("event"),
                    describe(key) + QStringLiteral(" cannot open a second connection: ") + connection->error());
        // True because the side had an open connection; failing to open the second one is only
        // logged.
        return true;
    }
    m_log.write(QStringLiteral("event"), describe(key) + QStringLiteral(" opened a second connection to port ") +
                                             QString::number(first->port()));
    // The multimap lets a side hold several second connections.
    m_seconds.emplace(key, std::move(connection));
    return true;
}

void AudioStreams::onTick()
{
    const auto pumpAll = [this](auto& connections) {
        for (auto it = connections.begin(); it != connections.end();) {
            if (it->second->pump()) {
                ++it;
                continue;
            }
            it = forget(connections, it);
        }
    };
    pumpAll(m_connections);
    pumpAll(m_seconds);
    // Connections the pumps just forgot may have left none, so the timer stops until connectNow()
    // starts it again.
    if (openCount() == 0)
        m_timer.stop();
}

template <typename Map> typename Map::iterator AudioStreams::forget(Map& connections, typename Map::iterator ended)
{
    m_log.write(QStringLiteral("event"), describe(ended->first) + QStringLiteral(" ended: ") + ended->second->error());
    // Returns the entry after the erased one, so the caller's loop can go on.
    return connections.erase(ended);
}

QString AudioStreams::describe(const Key& key) const
{
    // For example "audio mic of call 3".
    return QStringLiteral("audio ") + (key.second == Side::Mic ? QStringLiteral("mic") : QStringLiteral("output")) +
           QStringLiteral(" of call ") + QString::number(key.first);
}
