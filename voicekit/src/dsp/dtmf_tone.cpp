/*
 * Synthesises a DTMF key's two sines and adds them into a buffer. The constructor turns the event
 * into two phase steps and one amplitude, and MixInto advances both phases sample by sample until
 * the tone's length runs out.
 */
#include "dsp/dtmf_tone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace voicekit {

namespace {
// Keys in event order 0-9, *, #, A-D as (row, column) of the keypad.
constexpr int kRow[16] = {3, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 0, 1, 2, 3};
constexpr int kColumn[16] = {1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 2, 3, 3, 3, 3};
constexpr double kRowHz[4] = {697, 770, 852, 941};
constexpr double kColumnHz[4] = {1209, 1336, 1477, 1633};
}  // namespace

DtmfTone::DtmfTone(int event, int attenuation_db, int sample_rate, int length_samples)
    : m_remaining(length_samples) {
    // An invalid event or rate leaves the amplitude at zero but keeps the length, so the tone
    // stays Active for that long while MixInto adds nothing.
    if (event < 0 || event > 15 || sample_rate <= 0) {
        m_amplitude = 0;
        return;
    }
    const double two_pi = 2 * std::numbers::pi;
    // Event 0 maps to row 3 and column 1, which gives 941 Hz and 1336 Hz.
    m_step_low = two_pi * kRowHz[kRow[event]] / sample_rate;
    m_step_high = two_pi * kColumnHz[kColumn[event]] / sample_rate;
    // Each of the two tones at the level asked, relative to full scale.
    m_amplitude = 32767.0 * std::pow(10.0, -attenuation_db / 20.0) / 2.0;
}

void DtmfTone::MixInto(std::int16_t* samples, int count) {
    const int n = std::min(count, m_remaining);
    for (int i = 0; i < n; ++i) {
        const double tone = m_amplitude * (std::sin(m_phase_low) + std::sin(m_phase_high));
        // Wrapping each phase at 2 pi keeps it small, so sin stays precise over long tones.
        m_phase_low = std::fmod(m_phase_low + m_step_low, 2 * std::numbers::pi);
        m_phase_high = std::fmod(m_phase_high + m_step_high, 2 * std::numbers::pi);
        const int mixed = samples[i] + static_cast<int>(std::lround(tone));
        samples[i] = static_cast<std::int16_t>(std::clamp(mixed, -32768, 32767));
    }
    m_remaining -= n;
}

}  // namespace voicekit
