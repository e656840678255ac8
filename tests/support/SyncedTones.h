#pragma once

#include <QString>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

// Playback streams on the sound server (PULSE_SERVER) that start at the very same moment: each is
// made paused with its whole sound (16 kHz mono: silence, then a tone) already handed over, and
// all are let go at once. Each stream carries the application name it is given, as a program of
// that name would. Ends its streams when it goes.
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
    // A stream of `appName` on `device` ("" for the default output) with a tone from onsetMs to
    // endMs; false when the server does not take it.
    bool add(const QString& appName, const QString& device, double frequency, int onsetMs, int endMs);
    // Every stream starts playing now.
    void start();

private:
    bool waitFor(pa_stream* stream);

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    std::vector<pa_stream*> m_streams;
};
