#include "dsp/ilbc/start_state.h"

#include <cmath>

namespace voicekit::ilbc {

namespace {

// The quantiser's levels are laid out for a block whose peak is this.
constexpr float kPeakLevel = 4.5f;
// Peaks below this are coded as this (log10 of the smallest scale).
constexpr float kSmallestPeak = 10.0f;

// Filters `length` samples (zero-padded to twice that) through the all-pass
// filter whose numerator is the predictor reversed, and folds the tail back
// onto the head.
void FoldedAllPass(const float* in, const float* a, int length, float* out) {
    float work[2 * kStateBlock];
    for (int n = 0; n < 2 * length; ++n) {
        float acc = 0.0f;
        for (int k = 0; k <= kOrder; ++k) {
            const int at = n - k;
            if (at >= 0 && at < length) acc += a[kOrder - k] * in[at];
        }
        for (int k = 1; k <= kOrder && k <= n; ++k) acc -= a[k] * work[n - k];
        work[n] = acc;
    }
    for (int n = 0; n < length; ++n) out[n] = work[n] + work[n + length];
}

int Nearest(const float* table, int size, float value) {
    int best = 0;
    float best_distance = std::fabs(value - table[0]);
    for (int i = 1; i < size; ++i) {
        const float distance = std::fabs(value - table[i]);
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return best;
}

}  // namespace

StatePlace ChooseStatePlace(const Mode& mode, const float* residual) {
    StatePlace place{1, true};
    float best = -1.0f;
    for (int start = 1; start < mode.subframes; ++start) {
        float energy = 0.0f;
        const float* block = residual + (start - 1) * kSubframe;
        for (int n = 0; n < kStateBlock; ++n) energy += block[n] * block[n];
        if (energy > best) {
            best = energy;
            place.start = start;
        }
    }
    const float* block = residual + (place.start - 1) * kSubframe;
    const int tail = kStateBlock - mode.state_short;
    float head_energy = 0.0f, tail_energy = 0.0f;
    for (int n = 0; n < mode.state_short; ++n) {
        head_energy += block[n] * block[n];
        tail_energy += block[n + tail] * block[n + tail];
    }
    place.state_first = head_energy >= tail_energy;
    return place;
}

void QuantiseState(const float* residual, const float* a, int length, int* scale, int* levels,
                   float* rebuilt) {
    float spread[kStateBlock];
    FoldedAllPass(residual, a, length, spread);
    float peak = 0.0f;
    for (int n = 0; n < length; ++n) peak = std::fmax(peak, std::fabs(spread[n]));
    if (peak < kSmallestPeak) peak = kSmallestPeak;
    *scale = Nearest(kStateScaleLog10, 64, std::log10(peak));
    const float gain = kPeakLevel / std::pow(10.0f, kStateScaleLog10[*scale]);
    for (int n = 0; n < length; ++n) levels[n] = Nearest(kStateLevels, 8, spread[n] * gain);
    RebuildState(*scale, levels, a, length, rebuilt);
}

void RebuildState(int scale, const int* levels, const float* a, int length, float* out) {
    // The transpose of the folded all-pass: run it on the time-reversed
    // levels and reverse again.
    const float amplitude = std::pow(10.0f, kStateScaleLog10[scale]) / kPeakLevel;
    float reversed[kStateBlock] = {};
    for (int n = 0; n < length; ++n) reversed[n] = amplitude * kStateLevels[levels[length - 1 - n]];
    float folded[kStateBlock] = {};
    FoldedAllPass(reversed, a, length, folded);
    for (int n = 0; n < length; ++n) out[n] = folded[length - 1 - n];
}

}  // namespace voicekit::ilbc
