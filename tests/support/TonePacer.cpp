#include "support/TonePacer.h"

#include <QProcess>
#include <cmath>

void TonePacer::add(QProcess* player, double frequency, qint64 onsetMs)
{
    m_voices.push_back({player, frequency, onsetMs * Rate / 1000, 0});
}

void TonePacer::start()
{
    m_clock.start();
    connect(&m_timer, &QTimer::timeout, this, &TonePacer::feed);
    m_timer.start(5);
    feed();
}

void TonePacer::feed()
{
    const qint64 target = (m_clock.elapsed() + LeadMs) * Rate / 1000;
    for (Voice& voice : m_voices) {
        if (voice.player->state() != QProcess::Running || voice.written >= target)
            continue;
        QByteArray bytes(int(target - voice.written) * 2, Qt::Uninitialized);
        auto* samples = reinterpret_cast<qint16*>(bytes.data());
        for (qint64 i = voice.written; i < target; ++i) {
            samples[i - voice.written] =
                i >= voice.onset ? qint16(Amplitude * std::sin(2 * M_PI * voice.frequency * double(i) / Rate)) : 0;
        }
        voice.player->write(bytes);
        voice.written = target;
    }
}
