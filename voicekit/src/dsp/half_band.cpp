#include "dsp/half_band.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace voicekit {

namespace {

// 70 dB of stopband.
constexpr double kKaiserBeta = 7.0;
// Four samples at a time (the compiler's vector extension, SSE on x86-64),
// in two partial sums so that the additions need not wait on each other.
using Vector = float __attribute__((vector_size(16)));
constexpr int kVectorFloats = 4;

Vector Load(const float* from) {
    Vector vector;
    std::memcpy(&vector, from, sizeof vector);
    return vector;
}

// Rounded to the nearest, halves away from zero, saturating.
std::int16_t ToSample(float value) {
    const float clamped = std::clamp(value, -32768.0f, 32767.0f);
    return static_cast<std::int16_t>(clamped + (clamped >= 0 ? 0.5f : -0.5f));
}

}  // namespace

HalfBand::HalfBand() {
    // The ideal half-band's odd taps, sin(pi n / 2) / (pi n), windowed, then
    // scaled so that a constant passes unchanged (centre 0.5 plus both sides).
    const double half_span = 2.0 * kPairs - 1.0;
    const double window_scale = std::cyl_bessel_i(0.0, kKaiserBeta);
    std::array<double, kPairs> taps{};
    double sum = 0;
    for (int i = 0; i < kPairs; ++i) {
        const double n = 2.0 * i + 1.0;
        const double ratio = n / half_span;
        const double window =
            std::cyl_bessel_i(0.0, kKaiserBeta * std::sqrt(1.0 - ratio * ratio)) / window_scale;
        const double sign = i % 2 == 0 ? 1.0 : -1.0;
        taps[static_cast<std::size_t>(i)] = sign / (std::numbers::pi * n) * window;
        sum += taps[static_cast<std::size_t>(i)];
    }
    for (int i = 0; i < kPairs; ++i) {
        const auto tap = static_cast<float>(taps[static_cast<std::size_t>(i)] * 0.25 / sum);
        m_branch_taps[static_cast<std::size_t>(kPairs - 1 - i)] = tap;
        m_branch_taps[static_cast<std::size_t>(kPairs + i)] = tap;
    }
}

void HalfBand::Reset() {
    m_seconds.fill(0);
    m_firsts.fill(0);
    m_has_first = false;
    m_first = 0;
    m_inputs.fill(0);
}

float HalfBand::Branch(const float* window) const {
    static_assert(kBranch % (2 * kVectorFloats) == 0);
    const float* taps = m_branch_taps.data();
    Vector first{};
    Vector second{};
    for (int j = 0; j < kBranch; j += 2 * kVectorFloats) {
        first += Load(taps + j) * Load(window + j);
        second += Load(taps + j + kVectorFloats) * Load(window + j + kVectorFloats);
    }
    const Vector sum = first + second;
    return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

// The history and the new samples lie together in one buffer, so that each
// output's window is read straight from it.
int HalfBand::Decimate(const std::int16_t* input, int count, std::int16_t* output, int capacity) {
    constexpr int kSecondsKept = kBranch - 1;
    constexpr int kFirstsKept = kPairs - 1;
    int written = 0;
    while (count > 0) {
        const int take = std::min(count, kChunk);
        float seconds[kSecondsKept + kChunk / 2 + 1];
        float firsts[kFirstsKept + kChunk / 2 + 1];
        std::copy(m_seconds.begin(), m_seconds.end(), seconds);
        std::copy(m_firsts.begin(), m_firsts.end(), firsts);
        int pairs = 0;
        for (int i = 0; i < take; ++i) {
            if (!m_has_first) {
                m_first = input[i];
                m_has_first = true;
                continue;
            }
            firsts[kFirstsKept + pairs] = m_first;
            seconds[kSecondsKept + pairs] = input[i];
            m_has_first = false;
            ++pairs;
        }
        for (int pair = 0; pair < pairs && written < capacity; ++pair) {
            output[written++] = ToSample(0.5f * firsts[pair] + Branch(seconds + pair));
        }
        std::copy(seconds + pairs, seconds + pairs + kSecondsKept, m_seconds.begin());
        std::copy(firsts + pairs, firsts + pairs + kFirstsKept, m_firsts.begin());
        input += take;
        count -= take;
    }
    return written;
}

int HalfBand::Interpolate(const std::int16_t* input, int count, std::int16_t* output,
                          int capacity) {
    constexpr int kKept = kBranch - 1;
    int written = 0;
    while (count > 0 && written + 2 <= capacity) {
        const int take = std::min({count, kChunk, (capacity - written) / 2});
        float samples[kKept + kChunk];
        std::copy(m_inputs.begin(), m_inputs.end(), samples);
        std::copy(input, input + take, samples + kKept);
        // For each input, the window of the last kBranch ends with it: the
        // even output is the input kPairs back, the odd one lies halfway to
        // the next.
        for (int i = 0; i < take; ++i) {
            const float* window = samples + i;
            output[written++] = ToSample(window[kPairs - 1]);
            output[written++] = ToSample(2.0f * Branch(window));
        }
        std::copy(samples + take, samples + take + kKept, m_inputs.begin());
        input += take;
        count -= take;
    }
    return written;
}

}  // namespace voicekit
