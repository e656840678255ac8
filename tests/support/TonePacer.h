#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <vector>

class QProcess;

// Writes tones (16 kHz mono s16le) into players such as pacat at the pace the sound server plays
// them, a little ahead, all from one clock: tones that start at the same moment here start
// together on the server, whatever time each player took to connect. A player may take a second
// or two after its first sound to really start playing (pacat does): tones that are compared
// start later than that.
class TonePacer : public QObject {
public:
    static constexpr int Rate = 16000;
    static constexpr qint64 LeadMs = 100;
    static constexpr double Amplitude = 8000;

    // A tone from onsetMs on (counted from start()), silence before.
    void add(QProcess* player, double frequency, qint64 onsetMs);
    void start();

private:
    struct Voice {
        QProcess* player;
        double frequency;
        qint64 onset;
        qint64 written;
    };

    void feed();

    QElapsedTimer m_clock;
    QTimer m_timer;
    std::vector<Voice> m_voices;
};
