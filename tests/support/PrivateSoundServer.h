#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

// A PulseAudio daemon of the test's own (`pulseaudio -n` with a small script), in a folder of its
// own, reached through PULSE_SERVER, which the constructor points at it for the test and the
// programs it starts (even before the daemon runs). Its devices: the null sink "speaker" (the
// default output), the null sink "micsink" and "mic", a source remapped from micsink's monitor,
// which is the default microphone: what is played into micsink is what the microphone hears.
// Killed when the object goes.
class PrivateSoundServer {
public:
    // What the players and recorders ask of the server: enough that a player fed in time never
    // runs dry on a busy machine (a player that runs dry plays the rest of its sound later).
    static constexpr int LatencyMs = 60;
    // A recorder asks for sound in 10 ms pieces, as call apps do.
    static constexpr int RecordLatencyMs = 10;

    PrivateSoundServer();
    ~PrivateSoundServer();

    // The daemon and the programs the tests use are there.
    static bool isInstalled();

    bool isValid() const { return m_dir.isValid(); }
    // Starts the daemon and waits until it answers.
    bool start();
    // Ends the daemon at once, as a crash would.
    void kill();
    bool isRunning() const { return m_daemon.state() == QProcess::Running; }
    QString address() const;

    // pactl's answer to the arguments ("" when it fails).
    static QString pactl(const QStringList& arguments);
    // The clients that have a stream of the kind ("sink-inputs" or "source-outputs") open now,
    // by name.
    static QStringList streamClients(const QString& kind);

    // Another program on the server: pacat playing what is written to it (16 kHz mono s16le),
    // or parec recording (its sound is thrown away). Ended when the server object goes.
    QProcess* play(const QString& clientName, const QString& device = QString());
    QProcess* record(const QString& clientName, const QString& device = QString());

    QString log() const;

private:
    QProcess* client(const QString& program, const QString& clientName, const QString& device);

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QByteArray m_savedServer;
    std::vector<std::unique_ptr<QProcess>> m_clients;
};
