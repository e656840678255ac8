#pragma once

#include "audio/CallTimeline.h"
#include "audio/CaptureSource.h"
#include "audio/SoundStream.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class AudioCapture;
struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;

// The desktop's sound server (PulseAudio, or PipeWire through its PulseAudio interface) as a
// source of call audio. It keeps a list of every program's playback and recording streams and
// reports it whenever it changes; while a capture runs it records, at 16000 Hz mono 16-bit (the
// server resamples):
// - my side: the source(s) the call app records from (for a manual recording: the default
//   source);
// - the remote side: each playback stream of the call app on its own, through the monitor of
//   its sink restricted to that stream, so other programs' sounds never enter (for a manual
//   recording: the default sink's monitor).
// Each captured stream is a connection of its side on the recording's timeline, like one of
// Skype's connections.
//
// Everything talking to the server runs on libpulse's own thread: the user-interface thread
// never waits for the server. The server may be absent: the source tries again every RetryMs,
// and after the server has gone or restarted it connects anew.
class SoundServerSource final : public CaptureSource {
public:
    static constexpr int RetryMs = 1000;
    static constexpr int FragmentBytes = 640; // 20 ms of 16 kHz mono
    // A stream clock further than this from the arrival of its reads is taken for a wrong one.
    static constexpr std::int64_t MaxHeldUs = 2000000;
    static constexpr std::int64_t Unknown = INT64_MIN;

    // Called on libpulse's thread with every program's streams (not this program's own) each
    // time they change; empty, with connected false, while there is no server.
    using StreamsHandler = std::function<void(const SoundStreams& streams, bool connected)>;

    explicit SoundServerSource(AudioCapture& audio);
    ~SoundServerSource() override;
    SoundServerSource(const SoundServerSource&) = delete;
    SoundServerSource& operator=(const SoundServerSource&) = delete;

    // Before start().
    void setStreamsHandler(StreamsHandler handler);
    // Starts libpulse's thread and looks for the server. False when the thread cannot start.
    bool start();
    // Ends every capture and libpulse's thread (waits for it).
    void stop();

    bool isConnected() const { return m_connected.load(); }
    // Streams this source records now.
    int captureCount() const { return m_captureCount.load(); }

    bool beginCapture(const QString& app) override;
    void endCapture() override;

private:
    enum class Target { Source, SinkInput, DefaultSource, DefaultMonitor };
    struct Capture {
        SoundServerSource* owner = nullptr;
        pa_stream* stream = nullptr;
        Target target = Target::Source;
        std::uint32_t index = 0; // the source, or the sink input
        CallTimeline::Side side = CallTimeline::MySide;
        std::uint64_t connection = 0;
        std::vector<unsigned char> pending; // read, not yet placed
        std::int64_t placed = 0;            // samples placed so far
        // When the stream's first sample was captured (or played, on a monitor), on the mixing
        // worker's clock, as the server's latest timing report tells; Unknown before the first.
        std::int64_t clockStart = Unknown;
        std::int64_t reportStamp = 0; // the report it comes from
        bool timingAsked = false;
    };

    void connect();
    void disconnect();
    void scheduleRetry();
    void onContextState();
    void onReady();
    void onEvent(unsigned type, std::uint32_t index);
    void requestStream(bool recording, std::uint32_t index);
    void requestSink(std::uint32_t index);
    void updateStream(const SoundStream& stream);
    void removeStream(bool recording, std::uint32_t index);
    void report();
    void attachCaptures();
    void openCapture(Target target, std::uint32_t index);
    bool hasCapture(Target target, std::uint32_t index) const;
    void onRead(Capture& capture);
    void takeReadable(Capture& capture);
    void updateClock(Capture& capture);
    void closeCapture(Capture* capture);
    void closeAllCaptures();
    void countCaptures();

    static void contextStateCallback(pa_context* context, void* self);
    static void retryCallback(struct pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv, void* self);

    AudioCapture& m_audio;
    StreamsHandler m_handler;
    pa_threaded_mainloop* m_mainloop = nullptr;

    // From here on: libpulse's thread, or another thread holding the mainloop's lock.
    pa_context* m_context = nullptr;
    pa_time_event* m_retry = nullptr;
    std::uint32_t m_ownClient = UINT32_MAX;
    std::map<std::pair<bool, std::uint32_t>, SoundStream> m_streams; // (recording, index)
    std::map<std::uint32_t, std::uint32_t> m_sinkMonitors;           // sink -> its monitor source
    std::vector<std::unique_ptr<Capture>> m_captures;
    bool m_capturing = false;
    QString m_app;
    bool m_stopping = false;

    std::atomic<bool> m_connected{false};
    std::atomic<int> m_captureCount{0};
};
