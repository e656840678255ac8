#include "AudioSignal.h"

#include <QProcess>
#include <QtEndian>

#include <cmath>
#include <numbers>

namespace {
struct Wave {
    int rate = 0;
    std::vector<std::int16_t> samples;
};

// The samples of the 16-bit mono WAV espeak-ng writes to its standard output. It cannot seek
// there, so the sizes in its headers are placeholders: the data runs to the end.
std::optional<Wave> readWave(const QByteArray& wav)
{
    // A RIFF header is 12 bytes: the tag, a size and the WAVE type; chunks follow, each an id and
    // a 32-bit little-endian size before its body.
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return std::nullopt;
    Wave wave;
    qsizetype at = 12;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(wav.constData() + at + 4);
        at += 8;
        // In the fmt chunk the channel count is at offset 2, the rate at 4 and the bits per sample
        // at 14; only 16-bit mono is taken.
        if (id == "fmt " && at + 16 <= wav.size()) {
            const auto channels = qFromLittleEndian<quint16>(wav.constData() + at + 2);
            const auto bits = qFromLittleEndian<quint16>(wav.constData() + at + 14);
            if (channels != 1 || bits != 16)
                return std::nullopt;
            wave.rate = static_cast<int>(qFromLittleEndian<quint32>(wav.constData() + at + 4));
        } else if (id == "data") {
            // The declared size is capped by the bytes left and rounded down to whole samples:
            // 1001 bytes remaining give 500 samples. The fmt chunk must come first, or the rate is
            // still 0 below and the wave is refused.
            const qsizetype bytes = std::min<qsizetype>(size, wav.size() - at) / 2 * 2;
            for (qsizetype i = 0; i < bytes; i += 2)
                wave.samples.push_back(qFromLittleEndian<qint16>(wav.constData() + at + i));
            break;
        }
        at += size;
    }
    if (wave.rate <= 0 || wave.samples.empty())
        return std::nullopt;
    return wave;
}

// Linear interpolation is plenty for speech that only has to be recognisable.
std::vector<std::int16_t> resample(const Wave& wave, int rate)
{
    // With 22050 Hz input the step is 1.378: output sample 1 lies at input 1.378, 37.8% of the way
    // from sample 1 to sample 2.
    const double step = double(wave.rate) / rate;
    const auto count = static_cast<std::size_t>(double(wave.samples.size()) / step);
    std::vector<std::int16_t> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double source = double(i) * step;
        const auto first = static_cast<std::size_t>(source);
        // The last input sample pairs with itself, so reading never runs past the end.
        const std::size_t second = std::min(first + 1, wave.samples.size() - 1);
        const double fraction = source - double(first);
        out[i] = static_cast<std::int16_t>(
            std::lround(wave.samples[first] * (1.0 - fraction) + wave.samples[second] * fraction));
    }
    return out;
}
} // namespace

AudioSignal AudioSignal::tone(double frequency, double amplitude)
{
    AudioSignal signal;
    signal.m_frequency = frequency;
    signal.m_amplitude = amplitude;
    return signal;
}

bool AudioSignal::isClick(std::int64_t position)
{
    // Clicks last 320 samples (20 ms) and their offsets step by 1120 samples (70 ms). Position
    // 34500 is in second 2, 2500 samples in; minus 2 * 1120 leaves 260, inside the click.
    constexpr std::int64_t clickSamples = SampleRate / 50;
    constexpr std::int64_t stepSamples = SampleRate * 70 / 1000;
    const std::int64_t second = position / SampleRate;
    const std::int64_t into = position % SampleRate - (second % 5) * stepSamples;
    return into >= 0 && into < clickSamples;
}

AudioSignal AudioSignal::clicks(double frequency, double amplitude)
{
    AudioSignal signal = tone(frequency, amplitude);
    signal.m_clicks = true;
    return signal;
}

std::optional<AudioSignal> AudioSignal::speech(const QString& text)
{
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("--stdout"), text});
    // Waits up to 10 s; a timeout, a crash or a non-zero exit all mean no speech.
    if (!espeak.waitForFinished(10000) || espeak.exitStatus() != QProcess::NormalExit || espeak.exitCode() != 0)
        return std::nullopt;
    const std::optional<Wave> wave = readWave(espeak.readAllStandardOutput());
    if (!wave)
        return std::nullopt;
    AudioSignal signal;
    signal.m_loop = resample(*wave, SampleRate);
    // A short pause between the repetitions.
    signal.m_loop.resize(signal.m_loop.size() + SampleRate / 2, 0);
    return signal;
}

void AudioSignal::fill(std::int16_t* out, int count, std::int64_t first)
{
    for (int i = 0; i < count; ++i) {
        const std::int64_t position = first + i;
        if (!m_loop.empty()) {
            // Indexing by absolute position modulo the loop length puts every connection at the
            // same point of the recording at the same moment.
            out[i] = m_loop[static_cast<std::size_t>(position % std::int64_t(m_loop.size()))];
        } else if (m_clicks && !isClick(position)) {
            out[i] = 0;
        } else {
            // The position within the second keeps the argument small; for whole-number
            // frequencies sin is unchanged by that wrap, so the tone stays continuous across
            // seconds.
            const double phase = 2.0 * std::numbers::pi * m_frequency * double(position % SampleRate) / SampleRate;
            out[i] = static_cast<std::int16_t>(std::lround(m_amplitude * std::sin(phase)));
        }
    }
}
