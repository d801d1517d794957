#include "dsp/levels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace voicekit {

namespace {
constexpr double kFloorDbfs = -50.0;
constexpr double kDbPerStep = 5.0;
constexpr unsigned kTopLevel = 9;

// The level a peak shows: 5 dB a step above the floor.
unsigned LevelOfPeak(int peak) {
    if (peak == 0) return 0;
    const double dbfs = 20.0 * std::log10(peak / 32767.0);
    const double steps = std::floor((dbfs - kFloorDbfs) / kDbPerStep);
    return static_cast<unsigned>(std::clamp(steps, 0.0, double{kTopLevel}));
}

// The lowest peak of each level from 1 to 9, found once: the meter runs on
// every frame of every call, a logarithm there costs more than the frame.
std::array<int, kTopLevel> LevelThresholds() {
    std::array<int, kTopLevel> thresholds{};
    for (unsigned level = 1; level <= kTopLevel; ++level) {
        int low = 1;
        int high = 32768;
        while (low < high) {
            const int middle = (low + high) / 2;
            if (LevelOfPeak(middle) >= level) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        thresholds[level - 1] = low;
    }
    return thresholds;
}

}  // namespace

unsigned SpeechLevel(const std::int16_t* samples, int count) {
    static const std::array<int, kTopLevel> thresholds = LevelThresholds();
    int peak = 0;
    for (int i = 0; i < count; ++i) peak = std::max(peak, std::abs(int{samples[i]}));
    unsigned level = 0;
    while (level < kTopLevel && peak >= thresholds[level]) ++level;
    return level;
}

void ApplyGain(std::int16_t* samples, int count, float gain) {
    if (gain == 1.0f) return;
    for (int i = 0; i < count; ++i) {
        const float scaled = std::round(samples[i] * gain);
        samples[i] = static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
    }
}

void MixSaturated(std::int16_t* into, const std::int16_t* add, int count) {
    for (int i = 0; i < count; ++i) {
        into[i] = static_cast<std::int16_t>(std::clamp(into[i] + add[i], -32768, 32767));
    }
}

}  // namespace voicekit
