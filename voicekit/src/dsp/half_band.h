#pragma once

#include <array>
#include <cstdint>

namespace voicekit {

// Rate change by exactly two, either way, through one linear-phase half-band
// filter (Kaiser-windowed, flat to about 3.4 kHz at 8 kHz, 70 dB down from
// 4.6 kHz). Half its taps are zero, so each output is one short dot product
// over a polyphase branch: a fraction of a general resampler's cost on the
// kit's every frame (16 kHz inside, 8 kHz on the wire). Keeps its state from
// call to call.
class HalfBand {
  public:
    HalfBand();

    // 2 to 1: answers the samples written (one for every second input).
    int Decimate(const std::int16_t* input, int count, std::int16_t* output, int capacity);
    // 1 to 2: answers the samples written (two for every input).
    int Interpolate(const std::int16_t* input, int count, std::int16_t* output, int capacity);
    void Reset();

    // Nonzero taps on each side of the centre.
    static constexpr int kPairs = 16;
    static constexpr int kBranch = 2 * kPairs;

  private:
    // Inputs taken at one pass; longer calls go in several.
    static constexpr int kChunk = 512;

    float Branch(const float* window) const;

    // The nonzero side taps, at odd distances from the centre, as the
    // branch's samples lie: farthest left first, farthest right last.
    std::array<float, kBranch> m_branch_taps{};
    // Decimating, input by pairs: each output takes the second samples of
    // the last kBranch pairs through the taps and the first sample of the
    // pair kPairs - 1 back as the centre. What the next call needs of the
    // earlier pairs, oldest first, and a first sample still without its
    // second.
    std::array<float, kBranch - 1> m_seconds{};
    std::array<float, kPairs - 1> m_firsts{};
    bool m_has_first = false;
    float m_first = 0;
    // Interpolating: the last inputs, oldest first.
    std::array<float, kBranch - 1> m_inputs{};
};

}  // namespace voicekit
