#include "support/SyncedTones.h"

#include <pulse/pulseaudio.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace {
constexpr int TimeoutMs = 20000;
} // namespace

SyncedTones::SyncedTones() : m_mainloop(pa_threaded_mainloop_new())
{
    pa_threaded_mainloop_start(m_mainloop);
}

SyncedTones::~SyncedTones()
{
    pa_threaded_mainloop_lock(m_mainloop);
    for (const Tone& tone : m_tones) {
        pa_stream_disconnect(tone.stream);
        pa_stream_unref(tone.stream);
    }
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    pa_threaded_mainloop_unlock(m_mainloop);
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
}

// Polls the state from this thread: the test has nothing else to do meanwhile.
bool SyncedTones::connect()
{
    pa_threaded_mainloop_lock(m_mainloop);
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "synced tones");
    const bool started = pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    pa_threaded_mainloop_unlock(m_mainloop);
    if (!started)
        return false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < TimeoutMs) {
        pa_threaded_mainloop_lock(m_mainloop);
        const pa_context_state_t state = pa_context_get_state(m_context);
        pa_threaded_mainloop_unlock(m_mainloop);
        if (state == PA_CONTEXT_READY)
            return true;
        if (!PA_CONTEXT_IS_GOOD(state))
            return false;
        QThread::msleep(10);
    }
    return false;
}

// A tone that sounds from the common start on is written at once; the others in start().
bool SyncedTones::add(const QString& appName, const QString& device, double frequency, int onsetMs, int endMs)
{
    const std::int64_t total = std::int64_t(MaxStartMs + endMs) * Rate / 1000;
    const QByteArray data = sound(frequency, onsetMs == 0 ? 0 : total, total);

    pa_threaded_mainloop_lock(m_mainloop);
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, appName.toUtf8().constData());
    const pa_sample_spec spec{PA_SAMPLE_S16LE, Rate, 1};
    pa_stream* stream = pa_stream_new_with_proplist(m_context, "tone", &spec, nullptr, properties);
    pa_proplist_free(properties);
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(data.size());
    attributes.tlength = uint32_t(Rate * 2 * 60 / 1000); // a player of low latency, as a call app is
    attributes.prebuf = 0;
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(-1);
    const QByteArray deviceName = device.toUtf8();
    const bool connected =
        stream && pa_stream_connect_playback(stream, device.isEmpty() ? nullptr : deviceName.constData(), &attributes,
                                             PA_STREAM_START_CORKED, nullptr, nullptr) >= 0;
    if (stream)
        m_tones.push_back({stream, frequency, onsetMs, endMs});
    pa_threaded_mainloop_unlock(m_mainloop);
    if (!connected || !waitFor(stream))
        return false;
    pa_threaded_mainloop_lock(m_mainloop);
    const bool written =
        pa_stream_write(stream, data.constData(), std::size_t(data.size()), nullptr, 0, PA_SEEK_RELATIVE) >= 0;
    pa_threaded_mainloop_unlock(m_mainloop);
    return written;
}

// Silence for the first `silent` samples, then the tone, up to `total` samples.
QByteArray SyncedTones::sound(double frequency, std::int64_t silent, std::int64_t total)
{
    QByteArray data(int(total * 2), Qt::Uninitialized);
    auto* samples = reinterpret_cast<qint16*>(data.data());
    for (std::int64_t i = 0; i < total; ++i)
        samples[i] = i >= silent ? qint16(Amplitude * std::sin(2 * M_PI * frequency * double(i) / Rate)) : 0;
    return data;
}

bool SyncedTones::waitFor(pa_stream* stream)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < TimeoutMs) {
        pa_threaded_mainloop_lock(m_mainloop);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        pa_threaded_mainloop_unlock(m_mainloop);
        if (state == PA_STREAM_READY)
            return true;
        if (!PA_STREAM_IS_GOOD(state))
            return false;
        QThread::msleep(10);
    }
    return false;
}

bool SyncedTones::start()
{
    pa_threaded_mainloop_lock(m_mainloop);
    for (const Tone& tone : m_tones) {
        if (pa_operation* op = pa_stream_cork(tone.stream, 0, nullptr, nullptr))
            pa_operation_unref(op);
    }
    pa_threaded_mainloop_unlock(m_mainloop);

    std::vector<std::int64_t> starts;
    QElapsedTimer clock;
    clock.start();
    while (starts.empty() && clock.elapsed() < TimeoutMs) {
        QThread::msleep(20);
        starts = startTimes();
    }
    if (starts.empty())
        return false;
    const std::int64_t common = *std::max_element(starts.begin(), starts.end());
    pa_threaded_mainloop_lock(m_mainloop);
    bool written = true;
    for (std::size_t i = 0; i < m_tones.size(); ++i) {
        const Tone& tone = m_tones[i];
        const std::int64_t lead = (common - starts[i]) * Rate / 1000000;
        if (tone.onsetMs == 0)
            continue;
        const std::int64_t onset = lead + std::int64_t(tone.onsetMs) * Rate / 1000;
        const std::int64_t end = lead + std::int64_t(tone.endMs) * Rate / 1000;
        written = written && lead <= std::int64_t(MaxStartMs) * Rate / 1000;
        const QByteArray data = sound(tone.frequency, 0, end - onset);
        written = written && pa_stream_write(tone.stream, data.constData(), std::size_t(data.size()), nullptr,
                                             onset * 2, PA_SEEK_ABSOLUTE) >= 0;
    }
    pa_threaded_mainloop_unlock(m_mainloop);
    return written;
}

// The sample a playback stream plays at the moment of its timing report is the one read from it
// minus what its sink holds.
std::vector<std::int64_t> SyncedTones::startTimes()
{
    std::vector<pa_operation*> updates;
    pa_threaded_mainloop_lock(m_mainloop);
    for (const Tone& tone : m_tones)
        updates.push_back(pa_stream_update_timing_info(tone.stream, nullptr, nullptr));
    pa_threaded_mainloop_unlock(m_mainloop);
    std::vector<std::int64_t> starts;
    for (pa_operation* op : updates) {
        QElapsedTimer clock;
        clock.start();
        while (op && clock.elapsed() < TimeoutMs) {
            pa_threaded_mainloop_lock(m_mainloop);
            const bool running = pa_operation_get_state(op) == PA_OPERATION_RUNNING;
            pa_threaded_mainloop_unlock(m_mainloop);
            if (!running)
                break;
            QThread::msleep(2);
        }
    }
    pa_threaded_mainloop_lock(m_mainloop);
    for (std::size_t i = 0; i < m_tones.size(); ++i) {
        if (updates[i])
            pa_operation_unref(updates[i]);
        const pa_timing_info* info = pa_stream_get_timing_info(m_tones[i].stream);
        if (!info || info->read_index <= 0)
            continue;
        const std::int64_t reported = std::int64_t(pa_rtclock_now()) - std::int64_t(pa_timeval_age(&info->timestamp));
        const std::int64_t played = info->read_index * 1000000 / (2 * Rate) - std::int64_t(info->sink_usec);
        starts.push_back(reported - played);
    }
    pa_threaded_mainloop_unlock(m_mainloop);
    if (starts.size() != m_tones.size())
        starts.clear();
    return starts;
}
