/*
 * Two measures for the tone tests. GoertzelPower gives the power at one frequency divided by the
 * squared block length, so blocks of different lengths compare. Energy gives the mean square
 * sample value, or 0 for an empty block.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace telvane::tones {

// Relative power of one frequency in a block of samples.
inline double GoertzelPower(const std::vector<std::int16_t>& samples, double hz,
                            double rate = 16000.0) {
    // For example, 1000 Hz at the 16 kHz default gives 2cos(π/8) ≈ 1.848.
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hz / rate);
    double s1 = 0.0;
    double s2 = 0.0;
    for (std::int16_t sample : samples) {
        const double s0 = sample + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Power at the chosen frequency, taken from the last two filter states once every sample has
    // been run through.
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return power / (static_cast<double>(samples.size()) * samples.size());
}

inline double Energy(const std::vector<std::int16_t>& samples) {
    double sum = 0.0;
    for (std::int16_t sample : samples) sum += static_cast<double>(sample) * sample;
    return samples.empty() ? 0.0 : sum / static_cast<double>(samples.size());
}

}  // namespace telvane::tones
