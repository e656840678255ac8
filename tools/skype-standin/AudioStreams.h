#pragma once

#include "AudioConnection.h"
#include "AudioSignal.h"

#include <QObject>
#include <QTimer>

#include <map>
#include <memory>
#include <set>

class StandInLog;

// The audio Skype sends for its calls once a program asked for it with the two "alter call"
// commands: per call, the microphone (my side) to one port and the call's output (the remote
// side) to the other. A call has at most one connection per side; asking again while it is
// open changes nothing, asking after it closed opens a new one.
//
// The streams can also misbehave as real ones do: a side connects late or never, stalls,
// closes and comes back later, fails with a reset, or gets a second connection beside the
// first (another call's audio).
class AudioStreams : public QObject {
    Q_OBJECT

public:
    enum class Side { Mic, Output };

    explicit AudioStreams(StandInLog& log, QObject* parent = nullptr);
    ~AudioStreams() override;

    // Without audio the commands are only logged.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    void setOddPieces(bool odd) { m_oddPieces = odd; }
    void setSignal(Side side, AudioSignal signal);
    // What a second connection on a side plays.
    void setSecondSignal(AudioSignal signal) { m_second = std::move(signal); }
    // The side's first connection of each call opens this long after it was asked for.
    void setLate(Side side, double seconds) { m_late[index(side)] = seconds; }
    // The side never connects.
    void setAbsent(Side side, bool absent) { m_absent[index(side)] = absent; }

    // Streams the side of the call to the port, unless it streams already.
    void redirect(int callId, Side side, quint16 port);
    // Skype closes the call's connections (the call ended, or the script says so).
    void closeCall(int callId, const QString& why);

    // What a script does to the side of a call; false when the side has no open connection.
    bool stall(int callId, Side side, double seconds, bool burst);
    bool reopen(int callId, Side side, double seconds);
    bool reset(int callId, Side side);
    bool openSecond(int callId, Side side);

    int openCount() const { return int(m_connections.size() + m_seconds.size()); }

    // "mic" or "output".
    static bool readSide(const QString& word, Side& side);

private:
    using Key = std::pair<int, Side>;
    using Connections = std::map<Key, std::unique_ptr<AudioConnection>>;

    static int index(Side side) { return side == Side::Mic ? 0 : 1; }
    void connectLater(const Key& key, quint16 port, double seconds);
    void connectNow(const Key& key, quint16 port);
    AudioConnection* openConnection(const Key& key);
    void onTick();
    // Logs that the connection ended and drops it; the next one.
    template <typename Map> typename Map::iterator forget(Map& connections, typename Map::iterator ended);
    QString describe(const Key& key) const;

    StandInLog& m_log;
    bool m_enabled = true;
    bool m_oddPieces = false;
    AudioSignal m_mic = AudioSignal::tone(440);
    AudioSignal m_output = AudioSignal::tone(880);
    AudioSignal m_second = AudioSignal::tone(660);
    double m_late[2] = {0, 0};
    bool m_absent[2] = {false, false};
    Connections m_connections;
    std::multimap<Key, std::unique_ptr<AudioConnection>> m_seconds;
    std::map<Key, quint16> m_waiting; // connections planned for later, with their ports
    std::set<Key> m_askedBefore;
    QTimer m_timer;
};
