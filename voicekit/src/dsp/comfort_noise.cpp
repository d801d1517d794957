/*
 * Measures a frame's level in RFC 3389 dBov and turns such a level back into uniform white noise.
 * The noise comes from a xorshift generator whose state carries over between calls.
 */
#include "dsp/comfort_noise.h"

#include <algorithm>
#include <cmath>

namespace voicekit {

std::uint8_t NoiseLevelDbov(const std::int16_t* samples, int count) {
    if (count <= 0) return 127;
    double energy = 0;
    for (int i = 0; i < count; ++i) energy += static_cast<double>(samples[i]) * samples[i];
    const double rms = std::sqrt(energy / count);
    if (rms < 1.0) return 127;
    // An RMS of 3277 gives 20 dB. The cast truncates, so 20.9 becomes 20, and a full-scale RMS
    // clamps to 0.
    const double level = -20.0 * std::log10(rms / 32768.0);
    return static_cast<std::uint8_t>(std::clamp(level, 0.0, 127.0));
}

void ComfortNoise::SetLevel(std::uint8_t level_dbov) {
    const double rms = 32768.0 * std::pow(10.0, -std::min<int>(level_dbov, 127) / 20.0);
    // Uniform noise in [-a, a] has an RMS of a / sqrt(3).
    m_amplitude = rms * std::sqrt(3.0);
}

void ComfortNoise::Generate(std::int16_t* samples, int count) {
    for (int i = 0; i < count; ++i) {
        // Xorshift with shifts 13, 17 and 5: a nonzero state never reaches zero, and unit spans
        // [-1, 1].
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        const double unit = static_cast<double>(m_state) / 4294967295.0 * 2.0 - 1.0;
        samples[i] = static_cast<std::int16_t>(std::clamp(unit * m_amplitude, -32768.0, 32767.0));
    }
}

}  // namespace voicekit
