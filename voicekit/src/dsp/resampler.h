#pragma once

#include <cstdint>
#include <memory>

#include "dsp/half_band.h"

struct SpeexResamplerState_;

namespace voicekit {

// Mono 16-bit rate conversion through the speexdsp resampler; a change by
// exactly two (the kit's 16 kHz to the codecs' 8 kHz and back) goes through
// the cheaper half-band filter. A resampler of equal rates copies.
class Resampler {
  public:
    Resampler(int input_rate, int output_rate, int quality = 3);
    ~Resampler();
    Resampler(Resampler&&) noexcept;
    Resampler& operator=(Resampler&&) noexcept;

    bool Valid() const { return m_same_rate || m_half_band || m_state != nullptr; }
    int InputRate() const { return m_input_rate; }
    int OutputRate() const { return m_output_rate; }

    // Converts input_count samples; answers the number of samples written
    // (at most output_capacity).
    int Process(const std::int16_t* input, int input_count, std::int16_t* output,
                int output_capacity);
    void Reset();

  private:
    struct Deleter {
        void operator()(SpeexResamplerState_* state) const;
    };
    int m_input_rate;
    int m_output_rate;
    bool m_same_rate;
    std::unique_ptr<SpeexResamplerState_, Deleter> m_state;
    std::unique_ptr<HalfBand> m_half_band;
};

}  // namespace voicekit
