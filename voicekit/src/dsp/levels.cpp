#include "dsp/levels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace voicekit {

namespace {
constexpr double kFloorDbfs = -50.0;
constexpr double kDbPerStep = 5.0;
constexpr unsigned kTopLevel = 9;
}  // namespace

unsigned SpeechLevel(const std::int16_t* samples, int count) {
    int peak = 0;
    for (int i = 0; i < count; ++i) peak = std::max(peak, std::abs(int{samples[i]}));
    if (peak == 0) return 0;
    const double dbfs = 20.0 * std::log10(peak / 32767.0);
    const double steps = std::floor((dbfs - kFloorDbfs) / kDbPerStep);
    return static_cast<unsigned>(std::clamp(steps, 0.0, double{kTopLevel}));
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
