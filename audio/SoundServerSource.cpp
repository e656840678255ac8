#include "audio/SoundServerSource.h"

#include "audio/AudioCapture.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char ClientName[] = "Tallowin Skype Recorder";
// Shared by every instance and never reset, and fetch_add keeps each capture's number distinct
// across threads.
std::atomic<std::uint64_t> nextConnection{std::uint64_t(1) << 40}; // apart from the ports' numbers

// Gives an empty QString when the list is missing or lacks the key, so streams without these
// properties are still described.
QString property(const pa_proplist* properties, const char* key)
{
    const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

// Serves both sink-input and source-output info, which share index and proplist; the device is
// passed in because one names a sink and the other a source.
template <typename Info> SoundStream describe(const Info* info, bool recording, std::uint32_t device)
{
    SoundStream stream;
    stream.index = info->index;
    stream.recording = recording;
    stream.appName = property(info->proplist, PA_PROP_APPLICATION_NAME);
    stream.binary = property(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
    stream.device = device;
    return stream;
}

} // namespace

SoundServerSource::SoundServerSource(AudioCapture& audio) : m_audio(audio) {}

// Stopping here closes the captures and ends the loop thread before the members go away.
SoundServerSource::~SoundServerSource()
{
    stop();
}

void SoundServerSource::setStreamsHandler(StreamsHandler handler)
{
    m_handler = std::move(handler);
}

bool SoundServerSource::start()
{
    // A second start does nothing while the loop exists.
    if (m_mainloop)
        return true;
    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop)
        return false;
    // The context is set up before the loop thread runs, with m_stopping cleared first so that a
    // failed connect may still schedule its retry.
    pa_threaded_mainloop_lock(m_mainloop);
    m_stopping = false;
    connect();
    pa_threaded_mainloop_unlock(m_mainloop);
    // If the thread cannot start, the context made above is torn down and the loop freed, leaving
    // the object as it was before start.
    if (pa_threaded_mainloop_start(m_mainloop) < 0) {
        pa_threaded_mainloop_lock(m_mainloop);
        disconnect();
        pa_threaded_mainloop_unlock(m_mainloop);
        pa_threaded_mainloop_free(m_mainloop);
        m_mainloop = nullptr;
        return false;
    }
    return true;
}

void SoundServerSource::stop()
{
    if (!m_mainloop)
        return;
    // m_stopping is set before disconnect so that it neither reports an empty stream list nor
    // schedules a retry.
    pa_threaded_mainloop_lock(m_mainloop);
    m_stopping = true;
    m_capturing = false;
    closeAllCaptures();
    disconnect();
    if (m_retry) {
        pa_threaded_mainloop_get_api(m_mainloop)->time_free(m_retry);
        m_retry = nullptr;
    }
    pa_threaded_mainloop_unlock(m_mainloop);
    // The lock is released first because stopping waits for the loop thread to end.
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
    m_mainloop = nullptr;
}

bool SoundServerSource::beginCapture(const QString& app)
{
    if (!m_mainloop)
        return false;
    pa_threaded_mainloop_lock(m_mainloop);
    // Earlier captures are closed, so a new recording gets fresh connection numbers.
    closeAllCaptures();
    m_capturing = true;
    m_app = app;
    attachCaptures();
    // False only means the server is not ready yet; m_capturing stays set, so the captures open
    // once the sink and stream listings arrive after connecting.
    const bool connected = m_context != nullptr && pa_context_get_state(m_context) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(m_mainloop);
    return connected;
}

void SoundServerSource::endCapture()
{
    if (!m_mainloop)
        return;
    pa_threaded_mainloop_lock(m_mainloop);
    m_capturing = false;
    m_app.clear();
    closeAllCaptures();
    pa_threaded_mainloop_unlock(m_mainloop);
}

// Never starts a server of its own: an absent server is simply looked for again later.
void SoundServerSource::connect()
{
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, ClientName);
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_mainloop), ClientName, properties);
    pa_proplist_free(properties);
    if (!m_context) {
        scheduleRetry();
        return;
    }
    pa_context_set_state_callback(m_context, &SoundServerSource::contextStateCallback, this);
    // PA_CONTEXT_NOAUTOSPAWN keeps a server from being spawned. A connect that fails at once
    // releases the context and waits RetryMs; a later failure arrives through the state callback.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        disconnect();
        scheduleRetry();
    }
}

void SoundServerSource::disconnect()
{
    // exchange both clears the flag and tells whether a ready connection is being lost, so report
    // runs only then and not after failed attempts.
    const bool wasConnected = m_connected.exchange(false);
    if (m_context) {
        // Callbacks are detached first, so nothing during teardown calls back into this object.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    // All mirrored server state is dropped; onReady rebuilds it from full listings.
    m_ownClient = UINT32_MAX;
    m_streams.clear();
    m_sinkMonitors.clear();
    if (wasConnected && !m_stopping)
        report();
}

void SoundServerSource::scheduleRetry()
{
    // Only one timer exists at a time, and none once stopping.
    if (m_stopping || m_retry)
        return;
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(RetryMs) * PA_USEC_PER_MSEC);
    m_retry = pa_threaded_mainloop_get_api(m_mainloop)
                  ->time_new(pa_threaded_mainloop_get_api(m_mainloop), &when, &SoundServerSource::retryCallback, this);
}

void SoundServerSource::retryCallback(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self)
{
    auto* source = static_cast<SoundServerSource*>(self);
    // m_retry is cleared before connecting because scheduleRetry, which connect may call, returns
    // early while it is set.
    api->time_free(event);
    source->m_retry = nullptr;
    if (!source->m_stopping && !source->m_context)
        source->connect();
}

void SoundServerSource::contextStateCallback(pa_context*, void* self)
{
    static_cast<SoundServerSource*>(self)->onContextState();
}

// A server that goes away (or was never there) ends the captures with what they delivered; the
// recording control learns of it from the empty stream list.
void SoundServerSource::onContextState()
{
    // Intermediate states such as connecting or authorizing need nothing.
    switch (pa_context_get_state(m_context)) {
    case PA_CONTEXT_READY:
        onReady();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        // Captures close first, so the mix worker learns that each connection ended; disconnect
        // then reports the empty list, and the timer tries again after RetryMs.
        closeAllCaptures();
        disconnect();
        scheduleRetry();
        break;
    default:
        break;
    }
}

void SoundServerSource::onReady()
{
    // Our own client index lets the stream callbacks skip this program's capture streams, which
    // the server also lists as source outputs.
    m_ownClient = pa_context_get_index(m_context);
    m_connected.store(true);
    pa_context_set_subscribe_callback(
        m_context,
        [](pa_context*, pa_subscription_event_type_t type, std::uint32_t index, void* self) {
            static_cast<SoundServerSource*>(self)->onEvent(type, index);
        },
        this);
    // Sinks are followed for their monitor sources; sink inputs and source outputs are the
    // playback and recording streams.
    const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT |
                                             PA_SUBSCRIPTION_MASK_SINK);
    if (pa_operation* op = pa_context_subscribe(m_context, mask, nullptr, nullptr))
        pa_operation_unref(op);
    // Full listings cover streams and sinks that existed before subscribing; later changes come
    // through onEvent.
    requestSink(PA_INVALID_INDEX);
    requestStream(false, PA_INVALID_INDEX);
    requestStream(true, PA_INVALID_INDEX);
    report();
}

void SoundServerSource::onEvent(unsigned type, std::uint32_t index)
{
    // A new or changed stream or sink is queried again and replaced in the maps; only removals are
    // handled without a query.
    const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const bool removed = (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
    if (facility == PA_SUBSCRIPTION_EVENT_SINK) {
        if (removed)
            m_sinkMonitors.erase(index);
        else
            requestSink(index);
        return;
    }
    const bool recording = facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT;
    // Events of any other facility are ignored.
    if (!recording && facility != PA_SUBSCRIPTION_EVENT_SINK_INPUT)
        return;
    if (removed)
        removeStream(recording, index);
    else
        requestStream(recording, index);
}

// PA_INVALID_INDEX asks for every sink.
void SoundServerSource::requestSink(std::uint32_t index)
{
    // Each answer records which monitor source belongs to the sink and tries attaching again,
    // since a playback stream is captured only once its sink's monitor is known; the final call,
    // with eol set, carries no sink.
    const auto callback = [](pa_context*, const pa_sink_info* info, int eol, void* self) {
        auto* source = static_cast<SoundServerSource*>(self);
        if (eol != 0 || !info)
            return;
        source->m_sinkMonitors[info->index] = info->monitor_source;
        source->attachCaptures();
    };
    pa_operation* op = index == PA_INVALID_INDEX ? pa_context_get_sink_info_list(m_context, callback, this)
                                                 : pa_context_get_sink_info_by_index(m_context, index, callback, this);
    if (op)
        pa_operation_unref(op);
}

// PA_INVALID_INDEX asks for every stream of the kind.
void SoundServerSource::requestStream(bool recording, std::uint32_t index)
{
    pa_operation* op = nullptr;
    if (recording) {
        const auto callback = [](pa_context*, const pa_source_output_info* info, int eol, void* self) {
            auto* source = static_cast<SoundServerSource*>(self);
            // The final callback (eol nonzero) carries no info, and streams of this program's own
            // client are skipped.
            if (eol == 0 && info && info->client != source->m_ownClient)
                source->updateStream(describe(info, true, info->source));
        };
        op = index == PA_INVALID_INDEX ? pa_context_get_source_output_info_list(m_context, callback, this)
                                       : pa_context_get_source_output_info(m_context, index, callback, this);
    } else {
        const auto callback = [](pa_context*, const pa_sink_input_info* info, int eol, void* self) {
            auto* source = static_cast<SoundServerSource*>(self);
            if (eol == 0 && info && info->client != source->m_ownClient)
                source->updateStream(describe(info, false, info->sink));
        };
        op = index == PA_INVALID_INDEX ? pa_context_get_sink_input_info_list(m_context, callback, this)
                                       : pa_context_get_sink_input_info(m_context, index, callback, this);
    }
    if (op)
        pa_operation_unref(op);
}

void SoundServerSource::updateStream(const SoundStream& stream)
{
    // Keyed by kind and index, since a sink input and a source output may share an index; a
    // repeated update overwrites the entry.
    m_streams[{stream.recording, stream.index}] = stream;
    report();
    attachCaptures();
}

void SoundServerSource::removeStream(bool recording, std::uint32_t index)
{
    // Unknown streams, including this program's own, change nothing.
    if (m_streams.erase({recording, index}) == 0)
        return;
    // Only a playback stream's capture follows the stream itself. A recording stream's capture is
    // of its source device, which other streams may share, so it stays open.
    if (!recording) {
        const auto found = std::find_if(m_captures.begin(), m_captures.end(), [index](const auto& capture) {
            return capture->target == Target::SinkInput && capture->index == index;
        });
        if (found != m_captures.end())
            closeCapture(found->get());
    }
    report();
}

void SoundServerSource::report()
{
    if (!m_handler)
        return;
    SoundStreams streams;
    streams.reserve(m_streams.size());
    for (const auto& entry : m_streams)
        streams.push_back(entry.second);
    // connected lets the handler tell a server with no streams from no server at all.
    m_handler(streams, m_connected.load());
}

// Opens what the running capture still lacks; called again whenever the server's streams change.
void SoundServerSource::attachCaptures()
{
    if (!m_capturing || !m_connected.load())
        return;
    // With no application named, the whole default microphone and the default output's monitor are
    // recorded, with index 0 serving only as the key for hasCapture.
    if (m_app.isEmpty()) {
        openCapture(Target::DefaultSource, 0);
        openCapture(Target::DefaultMonitor, 0);
        return;
    }
    for (const auto& [key, stream] : m_streams) {
        if (!stream.belongsTo(m_app))
            continue;
        // Two streams recording from one source share that source's capture.
        if (stream.recording)
            openCapture(Target::Source, stream.device);
        else if (m_sinkMonitors.count(stream.device) != 0)
            openCapture(Target::SinkInput, stream.index);
    }
}

bool SoundServerSource::hasCapture(Target target, std::uint32_t index) const
{
    return std::any_of(m_captures.begin(), m_captures.end(),
                       [&](const auto& capture) { return capture->target == target && capture->index == index; });
}

void SoundServerSource::openCapture(Target target, std::uint32_t index)
{
    // Each target and index pair gets at most one capture, which attachCaptures relies on when it
    // runs again after every change.
    if (hasCapture(target, index))
        return;
    const bool mySide = target == Target::Source || target == Target::DefaultSource;
    // Mono signed 16-bit little-endian, so each sample is two bytes, as onRead assumes when it
    // halves byte counts.
    const pa_sample_spec spec{PA_SAMPLE_S16LE, CallTimeline::SampleRate, 1};
    pa_stream* stream = pa_stream_new(m_context, mySide ? "my side" : "remote side", &spec, nullptr);
    if (!stream)
        return;
    auto capture = std::make_unique<Capture>();
    capture->owner = this;
    capture->stream = stream;
    capture->target = target;
    capture->index = index;
    capture->side = mySide ? CallTimeline::MySide : CallTimeline::RemoteSide;
    // A reopened capture gets a new number, so the timeline treats it as a new connection.
    capture->connection = nextConnection.fetch_add(1);

    std::string device;
    switch (target) {
    case Target::Source:
        device = std::to_string(index);
        break;
    case Target::SinkInput:
        // The stream follows just that sink input, recorded through the monitor source of the sink
        // it plays on.
        pa_stream_set_monitor_stream(stream, index);
        device = std::to_string(m_sinkMonitors[m_streams[{false, index}].device]);
        break;
    case Target::DefaultSource:
        break;
    // @DEFAULT_MONITOR@ names the default sink's monitor; DefaultSource leaves the device empty,
    // so the server's default source is used.
    case Target::DefaultMonitor:
        device = "@DEFAULT_MONITOR@";
        break;
    }
    // Both callbacks carry the Capture pointer; closeCapture detaches them before the Capture is
    // freed.
    pa_stream_set_read_callback(
        stream,
        [](pa_stream*, std::size_t, void* data) {
            auto* c = static_cast<Capture*>(data);
            c->owner->onRead(*c);
        },
        capture.get());
    pa_stream_set_state_callback(
        stream,
        [](pa_stream* s, void* data) {
            const pa_stream_state_t state = pa_stream_get_state(s);
            // A stream that fails, for example when its device disappears and PA_STREAM_DONT_MOVE
            // keeps it from moving, closes its capture.
            if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
                auto* c = static_cast<Capture*>(data);
                c->owner->closeCapture(c);
            }
        },
        capture.get());
    pa_buffer_attr attributes;
    // All-ones fields ask PulseAudio for its defaults; only fragsize is chosen, setting how much
    // the server hands on at a time.
    std::memset(&attributes, 0xff, sizeof attributes);
    attributes.fragsize = FragmentBytes;
    // PA_STREAM_AUTO_TIMING_UPDATE keeps the timing info that updateClock reads refreshed without
    // being asked.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE | PA_STREAM_AUTO_TIMING_UPDATE);
    // If connecting fails, the stream is released and the capture discarded.
    if (pa_stream_connect_record(stream, device.empty() ? nullptr : device.c_str(), &attributes, flags) < 0) {
        pa_stream_unref(stream);
        return;
    }
    m_captures.push_back(std::move(capture));
    countCaptures();
}

// Whole blocks go to the timeline by when the server captured (or, for a monitor, played) them,
// as the stream's own sample count tells from the moment its first sample was captured: the
// microphone and a playback stream reach this program through different buffers, and placing
// them by when they arrive here would put one side behind the other. Until the server has
// reported that moment the reads wait here.
void SoundServerSource::onRead(Capture& capture)
{
    // All readable bytes are moved into pending first; the clock then takes the latest timing
    // report.
    takeReadable(capture);
    updateClock(capture);
    // Times here are microseconds on the mix worker's clock.
    const std::int64_t now = m_audio.mixWorker().now();
    if (capture.clockStart == Unknown) {
        // The first report comes with the stream, before any sound: ask for one about the sound.
        if (!capture.timingAsked) {
            capture.timingAsked = true;
            if (pa_operation* op = pa_stream_update_timing_info(capture.stream, nullptr, nullptr))
                pa_operation_unref(op);
        }
        // A server that never reports: the sound is placed where it arrives.
        if (capture.pending.size() < std::size_t(MaxHeldUs * 2 * CallTimeline::SampleRate / 1000000))
            return;
        // With no report after MaxHeldUs of sound, the clock is set so that the held sound ends
        // now: at 16000 samples per second, 32000 held bytes are 16000 samples, giving clockStart
        // = now - 1000000.
        capture.clockStart = now - std::int64_t(capture.pending.size() / 2) * 1000000 / CallTimeline::SampleRate;
    }
    // Only whole blocks go on; the remainder waits in pending for the next read.
    const int whole = int(capture.pending.size() / BlockPool::BlockBytes) * BlockPool::BlockBytes;
    if (whole == 0)
        return;
    // samples counts every sample through the end of this batch, so captured is the time of its
    // last sample, which is what the timeline takes as arrival. For example, with clockStart
    // 3000000, placed 16000 and whole 640 bytes at 16000 Hz, samples is 16320 and captured is
    // 4020000.
    const std::int64_t samples = capture.placed + whole / 2;
    std::int64_t captured = capture.clockStart + samples * 1000000 / CallTimeline::SampleRate;
    // A clock more than MaxHeldUs from now is not followed for this batch; the batch lands at the
    // present instead.
    if (std::abs(captured - now) > MaxHeldUs)
        captured = now;
    // When the side is not taken, the blocks are still consumed and counted, so placed stays in
    // step with the stream.
    if (m_audio.takesAudio(capture.side == CallTimeline::MySide)) {
        const CBuffer blocks(capture.pending.data(), whole);
        const MixWorker::Arrival arrival{capture.connection, captured};
        if (capture.side == CallTimeline::MySide)
            m_audio.mixWorker().PushMySide(blocks, arrival);
        else
            m_audio.mixWorker().PushRemoteSide(blocks, arrival);
    }
    capture.placed = samples;
    capture.pending.erase(capture.pending.begin(), capture.pending.begin() + whole);
}

// A hole in the stream (the server lost sound) is kept as silence, so the count stays true.
void SoundServerSource::takeReadable(Capture& capture)
{
    while (pa_stream_readable_size(capture.stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        // A failed peek or an empty buffer ends the loop; each successful peek is followed by
        // pa_stream_drop.
        if (pa_stream_peek(capture.stream, &data, &bytes) < 0 || bytes == 0)
            break;
        if (data) {
            const auto* first = static_cast<const unsigned char*>(data);
            capture.pending.insert(capture.pending.end(), first, first + bytes);
        } else {
            // For a hole, bytes gives its length with no data, so that many zero bytes are
            // inserted.
            capture.pending.insert(capture.pending.end(), bytes, 0);
        }
        pa_stream_drop(capture.stream);
    }
}

// From the server's report: at its moment, the stream had received writeIndex bytes; the source
// held sourceLatency more, captured but not yet handed on; and for a monitor, sinkLatency of
// them had not yet been played. Each new report sets the clock anew, so that it follows the
// device's own clock.
void SoundServerSource::updateClock(Capture& capture)
{
    const pa_timing_info* info = pa_stream_get_timing_info(capture.stream);
    // With no report yet, or one without a usable write index, the clock is left as it was.
    if (!info || info->write_index_corrupt || info->write_index <= 0)
        return;
    const std::int64_t stamp = std::int64_t(pa_timeval_load(&info->timestamp));
    // The same report is not applied twice.
    if (stamp == capture.reportStamp)
        return;
    capture.reportStamp = stamp;
    const std::int64_t reported = m_audio.mixWorker().now() - std::int64_t(pa_timeval_age(&info->timestamp));
    // For example, at 16000 Hz a write_index of 32000 bytes is 1000000 us; with source_usec 20000,
    // sink_usec 0 and reported 5000000, the first sample was captured at 3980000.
    const std::int64_t captured = info->write_index * 1000000 / (2 * CallTimeline::SampleRate) +
                                  std::int64_t(info->source_usec) - std::int64_t(info->sink_usec);
    capture.clockStart = reported - captured;
}

void SoundServerSource::closeCapture(Capture* capture)
{
    const auto found = std::find_if(m_captures.begin(), m_captures.end(),
                                    [capture](const auto& held) { return held.get() == capture; });
    // An already closed capture is ignored, so the state callback and an explicit close can both
    // arrive here.
    if (found == m_captures.end())
        return;
    // Ownership is taken from the list, so the Capture stays alive until this function returns.
    std::unique_ptr<Capture> owned = std::move(*found);
    m_captures.erase(found);
    // Callbacks are cleared first, so the disconnect's state change does not enter closeCapture
    // again.
    pa_stream_set_read_callback(owned->stream, nullptr, nullptr);
    pa_stream_set_state_callback(owned->stream, nullptr, nullptr);
    // Only a ready stream is disconnected; a failed or terminated one is just released.
    if (pa_stream_get_state(owned->stream) == PA_STREAM_READY)
        pa_stream_disconnect(owned->stream);
    pa_stream_unref(owned->stream);
    m_audio.mixWorker().ConnectionClosed(owned->side, owned->connection);
    countCaptures();
}

void SoundServerSource::closeAllCaptures()
{
    // Each close erases the last element, so the loop ends once the list is empty.
    while (!m_captures.empty())
        closeCapture(m_captures.back().get());
}

void SoundServerSource::countCaptures()
{
    // Stored atomically so other threads can read the number of open captures.
    m_captureCount.store(int(m_captures.size()));
}
