#include "support/SyncedTones.h"

#include <pulse/pulseaudio.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>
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
    for (pa_stream* stream : m_streams) {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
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

bool SyncedTones::add(const QString& appName, const QString& device, double frequency, int onsetMs, int endMs)
{
    const qint64 total = qint64(endMs) * Rate / 1000;
    const qint64 onset = qint64(onsetMs) * Rate / 1000;
    QByteArray sound(int(total * 2), Qt::Uninitialized);
    auto* samples = reinterpret_cast<qint16*>(sound.data());
    for (qint64 i = 0; i < total; ++i)
        samples[i] = i >= onset ? qint16(Amplitude * std::sin(2 * M_PI * frequency * double(i) / Rate)) : 0;

    pa_threaded_mainloop_lock(m_mainloop);
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, appName.toUtf8().constData());
    const pa_sample_spec spec{PA_SAMPLE_S16LE, Rate, 1};
    pa_stream* stream = pa_stream_new_with_proplist(m_context, "tone", &spec, nullptr, properties);
    pa_proplist_free(properties);
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(sound.size());
    attributes.tlength = uint32_t(Rate * 2 * 60 / 1000); // a player of low latency, as a call app is
    attributes.prebuf = 0;
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(-1);
    const QByteArray deviceName = device.toUtf8();
    const bool connected =
        stream && pa_stream_connect_playback(stream, device.isEmpty() ? nullptr : deviceName.constData(), &attributes,
                                             PA_STREAM_START_CORKED, nullptr, nullptr) >= 0;
    if (stream)
        m_streams.push_back(stream);
    pa_threaded_mainloop_unlock(m_mainloop);
    if (!connected || !waitFor(stream))
        return false;
    pa_threaded_mainloop_lock(m_mainloop);
    const bool written =
        pa_stream_write(stream, sound.constData(), std::size_t(sound.size()), nullptr, 0, PA_SEEK_RELATIVE) >= 0;
    pa_threaded_mainloop_unlock(m_mainloop);
    return written;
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

void SyncedTones::start()
{
    pa_threaded_mainloop_lock(m_mainloop);
    for (pa_stream* stream : m_streams) {
        if (pa_operation* op = pa_stream_cork(stream, 0, nullptr, nullptr))
            pa_operation_unref(op);
    }
    pa_threaded_mainloop_unlock(m_mainloop);
}
