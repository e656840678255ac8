#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

// Playback streams on the sound server (PULSE_SERVER) whose tones sound at the very same moment,
// as the server's own clock tells: each stream (16 kHz mono) starts with silence; once every one
// plays, each stream's play position is read from the server and the tones are written where
// they all come out at one moment. Simply starting them together is not enough: a sink that sat
// idle has rendered up to seconds of silence ahead, and a stream joining it starts only once
// that has played, at a different moment on each sink. Each stream carries the application name
// it is given, as a program of that name would. Ends its streams when it goes.
class SyncedTones {
public:
    static constexpr int Rate = 16000;
    static constexpr double Amplitude = 8000;

    SyncedTones();
    ~SyncedTones();
    SyncedTones(const SyncedTones&) = delete;
    SyncedTones& operator=(const SyncedTones&) = delete;

    // Waits until the server has taken the connection.
    bool connect();
    // The longest a stream may wait for its sink's silence rendered ahead.
    static constexpr int MaxStartMs = 2500;

    // A stream of `appName` on `device` ("" for the default output) with a tone from onsetMs to
    // endMs after the common start; false when the server does not take it.
    bool add(const QString& appName, const QString& device, double frequency, int onsetMs, int endMs);
    // Every stream starts playing; returns once every tone is in place (the common start, when
    // the last stream began to play, lies just behind), false when a stream does not play.
    bool start();

private:
    struct Tone {
        pa_stream* stream = nullptr;
        double frequency = 0;
        int onsetMs = 0;
        int endMs = 0;
    };

    bool waitFor(pa_stream* stream);
    // When, on the monotonic clock in microseconds, each stream's first sample played; empty
    // until every stream has begun to play.
    std::vector<std::int64_t> startTimes();
    static QByteArray sound(double frequency, std::int64_t silent, std::int64_t total);

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    std::vector<Tone> m_tones;
};
