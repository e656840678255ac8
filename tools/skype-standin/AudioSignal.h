#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// What the stand-in plays into one side of a call: 16-bit mono samples at 16000 Hz, a steady
// tone, a recording played in a loop, or clicks. Samples are numbered on the stand-in's own
// clock (sample 0 at its start), so that what both sides play at the same moment is known.
class AudioSignal {
public:
    static constexpr int SampleRate = 16000;

    static AudioSignal tone(double frequency, double amplitude = 8000.0);
    // The text spoken by espeak-ng, when it is installed and works.
    static std::optional<AudioSignal> speech(const QString& text);
    // A 20 ms burst of the tone in every second of the stand-in's clock, silence in between:
    // where each side's clicks lie in a recording shows how the sides stand. The burst starts
    // 0, 70, 140, 210 or 280 ms into the second, in turn, so that a shift by whole seconds
    // shows too.
    static AudioSignal clicks(double frequency, double amplitude = 8000.0);

    // `count` samples from sample `first` of the stand-in's clock.
    void fill(std::int16_t* out, int count, std::int64_t first);

private:
    static bool isClick(std::int64_t position);

    double m_frequency = 0;
    double m_amplitude = 0;
    std::vector<std::int16_t> m_loop; // empty for a tone
    bool m_clicks = false;
};
